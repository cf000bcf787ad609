/*
 * Starts the process: parses the command line, prepares Qt and hands over to DeskProgram, whose
 * result becomes the exit status. Parsing comes first, so help and option errors work without a
 * display. The platform is settled next, because QApplication reads it when constructed, and the
 * settings are opened last.
 */
#include "desk/app/CommandLine.h"
#include "desk/app/DeskProgram.h"
#include "desk/window/DeskSetup.h"

#include <QApplication>
#include <QIcon>
#include <QSettings>

#include <cstdio>

namespace {

bool hasDisplay()
{
  if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    return true;
  // These platforms draw without a window system; any other one would abort without a display.
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  // Compared by prefix, because Qt allows parameters after the platform's name, separated by a
  // colon.
  return platform.startsWith("offscreen") || platform.startsWith("minimal") || platform.startsWith("vnc");
}

void writeLine(FILE* stream, const QString& text)
{
  std::fputs(text.toLocal8Bit().constData(), stream);
  std::fputc('\n', stream);
}

} // namespace

int main(int argc, char** argv)
{
  // QSettings derives its file's place from these two names, so they must be set before the
  // settings object below is created.
  QCoreApplication::setOrganizationName(QStringLiteral("expert-register"));
  QCoreApplication::setApplicationName(QStringLiteral("expert-desk"));

  QStringList arguments;
  for (int i = 0; i < argc; ++i)
    arguments.append(QString::fromLocal8Bit(argv[i]));
  const desk::CommandLine commandLine(arguments);
  if (!commandLine.error().isEmpty()) {
    writeLine(stderr, QStringLiteral("expert-desk: ") + commandLine.error());
    writeLine(stderr, QStringLiteral("expert-desk --help 列出所有选项。"));
    // 2 marks a run that did not start, whereas DeskProgram::fail() gives 1.
    return 2;
  }
  const desk::DeskOptions& options = commandLine.options();
  if (options.help) {
    writeLine(stdout, commandLine.helpText());
    return 0;
  }

  // Without a display Qt would abort; the console tasks show no window at all.
  if (options.maintain || options.demo || options.addTenant || options.checkDraws) {
    // A platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
  } else if (!hasDisplay()) {
    writeLine(stderr, QStringLiteral("expert-desk: 没有图形显示 (DISPLAY 未设置); 请在桌面中运行, "
                                     "或用 `xvfb-run -a scripts/run` 启动"));
    return 2;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(desk::setup::programName());
  QApplication::setApplicationVersion(desk::setup::version());
  QApplication::setWindowIcon(desk::setup::programIcon());
  // The desktop finds the program's entry and icon by this name.
  QApplication::setDesktopFileName(QStringLiteral("expert-desk"));
  if (!desk::setup::installChinese(app))
    writeLine(stderr, QStringLiteral("expert-desk: 找不到 Qt 的中文翻译 (软件包 qt6-translations-l10n), "
                                     "对话框的按钮将显示英文"));
  QSettings settings;
  // options refers into commandLine; that object and settings live until main() returns, as
  // DeskProgram's references need.
  return desk::DeskProgram(options, settings).run();
}
