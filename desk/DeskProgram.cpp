/*
 * Takes the program from its options to an exit status. run() settles the connection string,
 * tenant and module path, loads the module, prepares the database and builds the session;
 * runConsole or runWindow then does the work. The local objects in run() are declared in the order
 * they depend on each other, because they are destroyed in reverse: the session goes first, then
 * the connections close, and the module is unloaded last. Expected failures end in fail(), whose
 * result becomes the exit status.
 */
#include "desk/DeskProgram.h"

#include "desk/ConsoleUi.h"
#include "platform/data/Connection.h"
#include "desk/Database.h"
#include "platform/data/DatabaseError.h"
#include "desk/DemoData.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "desk/HostServices.h"
#include "desk/HostSession.h"
#include "desk/Maintenance.h"
#include "desk/MainWindow.h"
#include "desk/ModuleLoader.h"

#include <QApplication>
#include <QSettings>
#include <QStatusBar>
#include <QUrl>
#include <QUrlQuery>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

// Flushed at once so that the lines keep their order relative to stderr when both go to a pipe or
// file.
void printLine(const QString& text)
{
  std::fputs(text.toLocal8Bit().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// A driver's message may quote the connection string; its password is never shown.
QString withoutPassword(QString text, const QString& connectionString)
{
  const QUrl url(connectionString);
  // The password may stand before the host or in the query, so both are masked. Empty ones are
  // skipped, since replacing an empty string would put the stars between all the characters.
  for (const QString& password : {url.password(), QUrlQuery(url).queryItemValue(QStringLiteral("password"))})
    if (!password.isEmpty())
      text.replace(password, QStringLiteral("******"));
  return text;
}

} // namespace

DeskProgram::DeskProgram(const DeskOptions& options, QSettings& settings)
    : options_(options)
    , settings_(settings)
{
}

// Returns 1 so that callers can report and leave in one statement. Windowless runs write to
// stderr, because a message box would wait for a user who may not be there.
int DeskProgram::fail(const QString& text) const
{
  if (windowless()) {
    std::fputs((QStringLiteral("expert-desk: ") + text).toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
  } else {
    plat::messageBox({nullptr, text, QStringLiteral("专家库"), plat::mbOk, plat::MessageIcon::Error, {}});
  }
  return 1;
}

int DeskProgram::run()
{
  // The command line wins over the saved setting, and the setting over the default file. The
  // tenant below follows the same order, ending at 1.
  QString connectionString = options_.database;
  if (connectionString.isEmpty())
    connectionString = settings_.value(QStringLiteral("database/connection")).toString();
  if (connectionString.isEmpty())
    connectionString = Database::defaultConnectionString();
  int inc = 1;
  if (options_.tenant) {
    inc = *options_.tenant;
  } else if (settings_.contains(QStringLiteral("database/tenant"))) {
    bool ok = false;
    inc = settings_.value(QStringLiteral("database/tenant")).toInt(&ok);
    // A bad setting stops the run instead of falling back to tenant 1, which would open another
    // tenant's data. Text such as "abc" clears ok; "0" converts but fails the range check.
    if (!ok || inc <= 0)
      return fail(QStringLiteral("设置 database/tenant 必须是正整数, 而不是 \"%1\"")
                      .arg(settings_.value(QStringLiteral("database/tenant")).toString()));
  }
  const QString modulePath = options_.module.isEmpty() ? ModuleLoader::defaultPath() : options_.module;

  std::unique_ptr<ModuleLoader> module;
  try {
    // Loaded before the database is opened, so a module that cannot be loaded leaves no new
    // SYS_INC behind.
    module = std::make_unique<ModuleLoader>(modulePath);
  } catch (const std::exception& error) {
    return fail(QString::fromUtf8(error.what()));
  }

  // Every query is gone by the time this runs: the window and its forms go first.
  struct CloseConnections {
    ~CloseConnections() { plat::Connection::closeAll(); }
  } closeConnections;

  std::optional<Database> database;
  try {
    database.emplace(connectionString);
    // ensureSysInc must stay on the left of &&: it has to run in window mode too, where only the
    // message is left out.
    if (database->ensureSysInc() && windowless())
      printLine(QStringLiteral("已创建 SYS_INC, 含单位 1"));
    // A newly created SYS_INC holds just tenant 1, so asking for tenant 2 on a new database ends
    // here.
    if (!database->hasTenant(inc))
      return fail(QStringLiteral("单位 %1 不在 SYS_INC 中 (数据库 %2); 请用 --tenant 指定已有的单位")
                      .arg(inc)
                      .arg(Database::displayName(connectionString)));
  } catch (const plat::DatabaseError& error) {
    return fail(QStringLiteral("无法使用数据库 %1: %2")
                    .arg(Database::displayName(connectionString), withoutPassword(error.text(), connectionString)));
  }

  HostSession session(settings_, database->connectionString(), database->kind(), inc);
  return windowless() ? runConsole(*module, session) : runWindow(*module, session);
}

int DeskProgram::runConsole(const ModuleLoader& module, HostSession& session) const
{
  ConsoleUi console;
  Maintenance maintenance(module, session, console);
  try {
    printLine(QStringLiteral("模块数据表: %1").arg(maintenance.moduleTables().join(QStringLiteral(", "))));
    // Maintenance comes before the demo data because the data needs the module's tables. With
    // --demo alone it therefore runs as well.
    if (!maintenance.run())
      return fail(QStringLiteral("数据表维护未完成: 数据库拒绝了建表语句"));
    if (options_.demo) {
      DemoData demo(session.connectionString(), session.inc());
      demo.fill();
      // Statistics are updated after the fill so that they describe the rows just written.
      plat::Connection::forString(session.connectionString()).updateStatistics();
      printLine(QStringLiteral("已为单位 %1 写入示例数据: %2 位专家").arg(session.inc()).arg(demo.expertCount()));
    }
  } catch (const std::exception& error) {
    return fail(QString::fromUtf8(error.what()));
  }
  return 0;
}

int DeskProgram::runWindow(const ModuleLoader& module, HostSession& session) const
{
  std::unique_ptr<MainWindow> window;
  try {
    window = std::make_unique<MainWindow>(session, module);
  } catch (const std::exception& error) {
    return fail(QString::fromUtf8(error.what()));
  }
  window->show();

  // A failed maintenance is reported, and the program still opens.
  Maintenance maintenance(module, session, *window);
  // Stays false when an exception leaves the lambda early, so the warning below covers both a
  // refusal and an exception.
  bool maintained = false;
  plat::guarded([&] {
    window->statusBar()->showMessage(
        QStringLiteral("模块数据表: %1").arg(maintenance.moduleTables().join(QStringLiteral(", "))), 10000);
    maintained = maintenance.run();
  });
  if (!maintained)
    plat::messageBox({window.get(), QStringLiteral("数据表维护未完成, 部分窗口可能无法使用。"),
                      QStringLiteral("专家库"), plat::mbOk, plat::MessageIcon::Warning, {}});

  // Forms open after maintenance, when their tables should exist. An unknown name is reported and
  // the remaining ones are still tried.
  for (const QString& name : options_.open)
    if (!window->openExport(name))
      std::fputs((QStringLiteral("expert-desk: 模块的菜单中没有窗口 %1").arg(name) + QLatin1Char('\n'))
                     .toLocal8Bit()
                     .constData(),
                 stderr);

  // The window may have been closed while the progress dialog let events through.
  const int status = window->isVisible() ? QApplication::exec() : 0;
  // Module objects go before the module does.
  window.reset();
  return status;
}
