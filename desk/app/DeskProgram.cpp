/*
 * Takes the host from its options and settings to an exit status. run() settles the database
 * address and tenant, loads the module, opens the database and builds the session, then hands them
 * with the gathered problems to runConsole() or runWindow(). On the way it stores in readOnly_ why
 * the database refuses changes; later steps read that text to decide whether they may write, so it
 * must be set before them. fail() and warn() speak to standard error or to a message box,
 * depending on windowless().
 */
#include "desk/app/DeskProgram.h"

#include "desk/app/ConsoleUi.h"
#include "desk/database/Database.h"
#include "desk/database/DemoData.h"
#include "desk/database/Maintenance.h"
#include "desk/database/PrivateFiles.h"
#include "desk/database/RegisterBackup.h"
#include "desk/database/Tenants.h"
#include "desk/database/WriteAccess.h"
#include "desk/session/FormServices.h"
#include "desk/session/HostColors.h"
#include "desk/session/HostServices.h"
#include "desk/session/HostSession.h"
#include "desk/session/HostSettings.h"
#include "desk/session/ModuleLoader.h"
#include "desk/session/StartError.h"
#include "desk/window/DeskSetup.h"
#include "desk/window/MainWindow.h"
#include "desk/window/MenuBuilder.h"
#include "platform/data/Connection.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/ServerLimits.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

#include <cstdio>
#include <memory>
#include <optional>

namespace desk {

namespace {

void printLine(const QString& text)
{
  std::fputs(text.toLocal8Bit().constData(), stdout);
  std::fputc('\n', stdout);
  // Flushed line by line, so a script reading through a pipe gets a line as soon as it is written.
  std::fflush(stdout);
}

// A driver's message may quote the connection string; its password is never shown.
QString withoutPassword(QString text, const QString& connectionString)
{
  // secrets() gives both the encoded and the decoded form of a password in the query, since a
  // driver may quote either. It leaves out empty values: replacing an empty string would put the
  // mask between all the characters.
  for (const QString& secret : Database::secrets(connectionString))
    text.replace(secret, QStringLiteral("******"));
  return text;
}

// The module's tables, whose rights tell whether the user may change the register. SYS_INC is
// not among them: a clerk need not be allowed to add tenants.
QStringList registerTables()
{
  return {QStringLiteral("TEN_CATEGORY"), QStringLiteral("TEN_EXPERT"), QStringLiteral("TEN_ATTEND")};
}

} // namespace

int DeskProgram::addTenant(const QString& connectionString, const QString& name) const
{
  if (!readOnly_.isEmpty())
    return fail(QStringLiteral("不能添加单位: ") + readOnly_);
  Tenants tenants(connectionString);
  try {
    if (const QString why = tenants.refusal(name); !why.isEmpty())
      return fail(QStringLiteral("不能添加单位: ") + why);
    // The key alone, so that a script can take it.
    printLine(QString::number(tenants.add(name)));
  } catch (const plat::DatabaseError& error) {
    return fail(QStringLiteral("没有添加单位: 数据库拒绝了写入, 什么也没有改变。"), error.text());
  } catch (const std::exception& error) {
    return fail(QStringLiteral("不能添加单位: ") + QString::fromUtf8(error.what()));
  }
  return 0;
}

// Database errors are left to the caller: runConsole() catches them, and runWindow() calls this
// inside plat::guarded.
QStringList DeskProgram::missingTables(HostSession& session) const
{
  QStringList missing;
  for (const QString& table : registerTables())
    if (!hostservices::tableExists(session.connectionString(), table))
      missing << table;
  return missing;
}

// Both arguments are kept as references, so they must outlive this object.
DeskProgram::DeskProgram(const DeskOptions& options, QSettings& settings)
    : options_(options), settings_(settings)
{
}

// Returns 1 whatever the text, so that a caller can report and leave in one statement. The detail
// gets a line of its own in the console and the box's separate detail field otherwise.
int DeskProgram::fail(const QString& text, const QString& detail) const
{
  if (windowless()) {
    std::fputs((QStringLiteral("expert-desk: ") + text + QLatin1Char('\n')).toLocal8Bit().constData(),
               stderr);
    if (!detail.isEmpty())
      std::fputs((QStringLiteral("详细信息: ") + detail + QLatin1Char('\n')).toLocal8Bit().constData(),
                 stderr);
  } else {
    plat::messageBox({nullptr, text, setup::programName(), plat::mbOk, plat::MessageIcon::Error, detail});
  }
  return 1;
}

// An empty list shows nothing, so callers need not check theirs. The console gets a line per
// problem, a window one box with the problems joined; window is that box's parent and is null in
// console runs.
void DeskProgram::warn(const QStringList& problems, QWidget* window) const
{
  if (problems.isEmpty())
    return;
  if (windowless()) {
    for (const QString& problem : problems)
      std::fputs((QStringLiteral("expert-desk: ") + problem + QLatin1Char('\n')).toLocal8Bit().constData(),
                 stderr);
  } else {
    plat::messageBox({window,
                      problems.join(QLatin1Char('\n')),
                      setup::programName(),
                      plat::mbOk,
                      plat::MessageIcon::Warning,
                      {}});
  }
}

int DeskProgram::run()
{
  QStringList problems;
  // A stored address wins as soon as its key exists. defaultConnectionString() is called just when
  // the key is absent, because it also creates the data folder.
  const QString defaultConnection = settings_.contains(QStringLiteral("database/connection"))
                                        ? settings_.value(QStringLiteral("database/connection")).toString()
                                        : Database::defaultConnectionString();
  // The option overrides the address for this run alone: writeDefaults() below is given
  // defaultConnection instead.
  const QString connectionString = options_.database.isEmpty() ? defaultConnection : options_.database;
  const int inc = options_.tenant ? *options_.tenant
                                  : hostsettings::positiveValue(settings_, QStringLiteral("database/tenant"),
                                                                1, &problems);
  plat::ServerLimits::setCurrent(hostsettings::serverLimits(settings_, &problems));
  // A server's address with its password may be kept in the settings: the file is the user's.
  const bool newSettings = !QFileInfo::exists(settings_.fileName());
  hostsettings::writeDefaults(settings_, defaultConnection,
                              HostColors(QApplication::palette()).namedColors());
  // The order matters: newSettings is read before the file is written, sync() then puts the file
  // on disk, and after that its rights can be narrowed. A file that was there before keeps its
  // rights and is just reported when they are too wide.
  settings_.sync();
  if (newSettings)
    privatefiles::narrow(settings_.fileName());
  else
    problems += privatefiles::widerThanPrivate({settings_.fileName()});
  const QString modulePath = options_.module.isEmpty() ? ModuleLoader::defaultPath() : options_.module;

  std::unique_ptr<ModuleLoader> module;
  try {
    // Loaded before the database is touched, so a module that fails to load leaves no new database
    // file behind.
    module = std::make_unique<ModuleLoader>(modulePath);
  } catch (const StartError& error) {
    return fail(error.text(), error.detail());
  }

  // Every query is gone by the time this runs: the window and its forms go first.
  struct CloseConnections {
    // Runs on each return below. Locals are destroyed in reverse order: session and database go
    // before this, and the module loader, declared earlier, goes after the connections are closed.
    // Moving this declaration changes that order.
    ~CloseConnections() { plat::Connection::closeAll(); }
  } closeConnections;

  // Asked before Database is constructed, because that constructor creates a missing SQLite file.
  if (const QString refusal = writeaccess::cannotCreate(connectionString); !refusal.isEmpty())
    return fail(refusal);
  std::optional<Database> database;
  try {
    database.emplace(connectionString);
    // The data folder is named too when the database lies in it; any other folder is the user's
    // choice.
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QStringList files = Database::localFiles(connectionString);
    const bool inDataFolder =
        !files.isEmpty() && QFileInfo(files.first()).absolutePath() == QDir(dataFolder).absolutePath();
    problems += privatefiles::widerThanPrivate(files, inDataFolder ? QStringList{dataFolder} : QStringList{});
    // The file's own reason comes first; the server is asked about rights on the tables only when
    // there is none. Empty text from both means that writing is allowed.
    readOnly_ = writeaccess::fileReason(connectionString);
    if (readOnly_.isEmpty())
      readOnly_ = writeaccess::serverReason(connectionString, registerTables());
    // ensureSysInc() writes, so a database that allows no change must already have the table.
    if (!readOnly_.isEmpty()) {
      if (!hostservices::tableExists(connectionString, QStringLiteral("SYS_INC")))
        return fail(QStringLiteral("数据库中没有单位表 SYS_INC, 也不能建立它。") + readOnly_);
    } else if (database->ensureSysInc() && windowless() && !options_.addTenant) {
      // ensureSysInc() stands first in the condition, so the table is created in window runs too
      // and just the message depends on the mode. With addTenant the message is held back, since
      // standard output must then carry the new key alone.
      printLine(QStringLiteral("已创建 SYS_INC, 含单位 1"));
    }
    // Comes before the tenant check, because adding a tenant does not need the one in inc to
    // exist.
    if (options_.addTenant)
      return addTenant(connectionString, *options_.addTenant);
    if (!database->hasTenant(inc))
      return fail(QStringLiteral("单位 %1 不在 SYS_INC 中 (数据库 %2); 请用 --tenant 指定已有的单位")
                      .arg(inc)
                      .arg(Database::displayName(connectionString)));
  } catch (const plat::DatabaseError& error) {
    // An address from the settings file is named by its key, so the user knows where to mend it.
    const QString origin =
        options_.database.isEmpty() && settings_.contains(QStringLiteral("database/connection"))
            ? QStringLiteral(" (设置 database/connection)")
            : QString();
    return fail(
        QStringLiteral("无法打开数据库 %1%2。请检查数据库地址; 服务器上的数据库还要检查服务器是否在运行, "
                       "用户名和密码是否正确。")
            .arg(Database::displayName(connectionString), origin),
        withoutPassword(error.text(), connectionString));
  }

  HostSession session(settings_, database->connectionString(), database->kind(), inc);
  session.setReadOnly(!readOnly_.isEmpty());
  try {
    session.setTenantName(Tenants(connectionString).name(inc));
  } catch (const plat::DatabaseError&) {
    // The key alone still tells the user where they work.
  }
  problems += session.settingProblems();
  if (const QString notice = session.firstRightsNotice(); !notice.isEmpty())
    problems << notice;
  // The module is passed by reference and stays owned here, so it outlives the window or form that
  // the chosen run creates.
  return windowless() ? runConsole(*module, session, problems) : runWindow(*module, session, problems);
}

// The backup and the check of draws return before Maintenance is constructed, so neither waits for
// tables to be created or needs the right to do so. Maintenance follows, with the demo data on top
// when asked for.
int DeskProgram::runConsole(const ModuleLoader& module, HostSession& session,
                            const QStringList& problems) const
{
  warn(problems, nullptr);
  if (options_.backup) {
    // A copy changes nothing in the register: no maintenance before it
    const auto outcome = RegisterBackup(session.connectionString()).backup(*options_.backup);
    if (!outcome.ok)
      return fail(outcome.message);
    printLine(outcome.message);
    return 0;
  }
  // The module's captions are asked as a window start asks them, so their keys are in the file.
  if (const auto invoke = module.function<TInvokeInterfaceV10>("InvokeInterfaceV10"))
    MenuBuilder(session.settings()).collect(invoke);
  if (options_.checkDraws)
    return checkDraws(module, session);
  ConsoleUi console;
  Maintenance maintenance(module, session, console);
  try {
    printLine(QStringLiteral("模块: %1").arg(module.path()));
    const QStringList tables = maintenance.moduleTables();
    printLine(QStringLiteral("模块数据表: %1").arg(tables.join(QStringLiteral(", "))));
    // Nothing is maintained when the database allows no change. The run still ends with 0 when the
    // register's tables exist, and fails for demo data or a missing table.
    if (!readOnly_.isEmpty()) {
      warn({readOnly_}, nullptr);
      if (options_.demo)
        return fail(QStringLiteral("不能写入示例数据: 数据库不允许修改。"));
      const QStringList missing = missingTables(session);
      if (!missing.isEmpty())
        return fail(QStringLiteral("缺少数据表 %1, 而数据库不允许建立它们。")
                        .arg(missing.join(QStringLiteral(", "))));
      printLine(QStringLiteral("数据表都已存在; 数据库不允许修改, 未做维护"));
      return 0;
    }
    if (!maintenance.run())
      return fail(QStringLiteral("数据表维护未完成: 数据库拒绝了建表语句"));
    // A warning and not an error: run() has succeeded by now, so the task goes on and can still
    // end with 0.
    if (maintenance.extensionsFailed()) {
      QString text = Maintenance::extensionFailureText();
      if (!maintenance.extensionRefusal().isEmpty())
        text += QStringLiteral("\n详细信息: ") + maintenance.extensionRefusal();
      warn({text}, nullptr);
    }
    // Comes after maintenance, which creates the tables that DemoData opens. Statistics are
    // refreshed last, so that they take in the new rows.
    if (options_.demo) {
      DemoData demo(session.connectionString(), session.inc());
      demo.fill();
      Database(session.connectionString()).updateStatistics(maintenance.moduleTables());
      printLine(
          QStringLiteral("已为单位 %1 写入示例数据: %2 位专家").arg(session.inc()).arg(demo.expertCount()));
    }
  } catch (const plat::DatabaseError& error) {
    return fail(QStringLiteral("数据库没有完成这次操作, 已写入的内容都已撤回。"), error.text());
  } catch (const std::exception& error) {
    // Also receives the error that fill() throws when the tenant already has data; its UTF-8 text
    // becomes the message.
    return fail(QString::fromUtf8(error.what()));
  }
  return 0;
}

// Only reads: an auditor checks with a role that may change nothing.
int DeskProgram::checkDraws(const ModuleLoader& module, HostSession& session) const
{
  const auto check = module.function<TCheckDraws>("CheckDraws");
  if (!check)
    return fail(QStringLiteral("此模块没有抽取记录的校验功能。"));
  ConsoleUi console;
  // The form has no parent, so the unique_ptr alone owns it. console is declared earlier and thus
  // outlives the form that is given it.
  std::unique_ptr<TUserForm> form(plat::create<TUserForm>(nullptr));
  fillFormServices(*form, session, console);
  // A named variable, because the check receives a bare pointer into its buffer, which must stay
  // valid during the call.
  const QByteArray hash = options_.signedDraw ? options_.signedDraw->second.toUtf8() : QByteArray();
  // The lambda captures nothing, which lets it convert to a plain function pointer; its unnamed
  // first argument is ignored, so null is passed for it.
  const int status = check(
      form.get(), options_.signedDraw ? options_.signedDraw->first : 0, hash.constData(),
      [](void*, const char* line) { printLine(QString::fromUtf8(line)); }, nullptr);
  return status;
}

int DeskProgram::runWindow(const ModuleLoader& module, HostSession& session,
                           const QStringList& problems) const
{
  std::unique_ptr<MainWindow> window;
  try {
    window = std::make_unique<MainWindow>(session, module);
  } catch (const std::exception& error) {
    return fail(QString::fromUtf8(error.what()));
  }
  window->show();
  warn(problems, window.get());

  if (!readOnly_.isEmpty()) {
    // Said once; the status bar keeps showing it and no window offers a change.
    QString text = readOnly_;
    QStringList missing;
    // If the lookup fails, missing stays empty and the user still gets the reason in readOnly_.
    plat::guarded([&] { missing = missingTables(session); });
    if (!missing.isEmpty())
      text += QStringLiteral("\n缺少数据表 %1, 部分窗口无法使用。").arg(missing.join(QStringLiteral(", ")));
    plat::messageBox(
        {window.get(), text, setup::programName(), plat::mbOk, plat::MessageIcon::Information, {}});
  } else {
    // A failed maintenance is reported, and the program still opens.
    Maintenance maintenance(module, session, *window);
    // Starts as false, so an error that ends run() early counts as not maintained.
    bool maintained = false;
    plat::guarded([&] { maintained = maintenance.run(); });
    if (!maintained)
      plat::messageBox({window.get(),
                        QStringLiteral("数据表维护未完成, 部分窗口可能无法使用。"),
                        setup::programName(),
                        plat::mbOk,
                        plat::MessageIcon::Warning,
                        {}});
    else if (maintenance.extensionsFailed())
      plat::messageBox({window.get(), Maintenance::extensionFailureText(), setup::programName(), plat::mbOk,
                        plat::MessageIcon::Warning, maintenance.extensionRefusal()});
  }

  // Opened after maintenance, when missing tables have had their chance to be created. A refused
  // name gets its own box and the loop goes on with the next.
  for (const QString& name : options_.open) {
    const QString refusal = window->openExport(name);
    if (!refusal.isEmpty())
      plat::messageBox(
          {window.get(), refusal, setup::programName(), plat::mbOk, plat::MessageIcon::Warning, {}});
  }

  // The window may have been closed while the progress dialog let events through.
  const int status = window->isVisible() ? QApplication::exec() : 0;
  // Module objects go before the module does.
  window.reset();
  // The status was taken before the window was destroyed. For a window already closed exec() is
  // skipped, since it would wait for a closing that has already happened.
  return status;
}

} // namespace desk
