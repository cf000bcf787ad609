/*
 * Stands in for the main window when the program runs without one. Progress goes to stdout and
 * errors to stderr, so the two can be redirected separately; toolbar requests are dropped and
 * printing is refused with a message.
 */
#include "desk/app/ConsoleUi.h"

#include "desk/window/HostToolBar.h"
#include "platform/printing/PrintDocument.h"

#include <cstdio>

namespace desk {

namespace {

void writeLine(FILE* stream, const QString& text)
{
  std::fputs(text.toLocal8Bit().constData(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

} // namespace

void ConsoleUi::showError(const QString& text, const QString& detail)
{
  writeLine(stderr, QStringLiteral("错误: ") + text);
  writeLine(stderr, QStringLiteral("详细信息: ") + detail);
}

void ConsoleUi::progress(QObject*, int value)
{
  // A negative value opens the run and gives its length: -5 stores 5 steps, a later 3 prints 3/5,
  // and 0 ends it.
  if (value < 0) {
    steps_ = -value;
    writeLine(stdout, QStringLiteral("数据表维护: 共 %1 步").arg(steps_));
  } else if (value > 0) {
    writeLine(stdout, QStringLiteral("数据表维护: 第 %1/%2 步完成").arg(value).arg(steps_));
  } else {
    writeLine(stdout, QStringLiteral("数据表维护: 结束"));
  }
}

// There is no toolbar to hold buttons or states, so both calls do nothing.
void ConsoleUi::addUserButton(TUserForm*, QAbstractButton*) {}

void ConsoleUi::setToolState(TUserForm*, QObject*, TUserToolBar, bool) {}

QString ConsoleUi::toolCaption(TUserToolBar command) const
{
  return HostToolBar::caption(command);
}

void ConsoleUi::printGrid(plat::DBGrid*, const QString& title, const QString&, bool)
{
  writeLine(stderr, QStringLiteral("错误: 没有窗口时无法打印 %1").arg(title));
}

void ConsoleUi::printDocument(const plat::PrintDocument& document, bool)
{
  writeLine(stderr, QStringLiteral("错误: 没有窗口时无法打印 %1").arg(document.title()));
}

} // namespace desk
