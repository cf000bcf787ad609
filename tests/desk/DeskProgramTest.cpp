/*
 * Runs desk::DeskProgram from start to exit and checks its exit status, the messages it shows and
 * the state of its window. The tests fill a DeskOptions and hand it to runWindow, which gives the
 * program empty settings, records its message boxes instead of showing them, and closes the main
 * window from a timer, because nobody is there to click. Checks on the open window travel in as
 * the inspect callback, which runs just before the close.
 */
#include "desk/app/DeskProgram.h"

#include "desk/window/HostToolBar.h"
#include "desk/window/MainWindow.h"
#include "host/Userforms.h"
#include "platform/forms/Dialogs.h"
#include "tests/desk/DeskFixtures.h"
#include "tests/support/Databases.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace {

// Runs the windowed host; its main window is closed once the event loop runs.
int runWindow(const desk::DeskOptions& options, QStringList& shown, bool* opened = nullptr,
              QStringList* details = nullptr,
              const std::function<void(desk::MainWindow& window)>& inspect = {})
{
  QTemporaryDir folder;
  // The settings file lies in a folder made for this run, so two runs in one test share no
  // settings and the second is a first start again.
  QSettings settings(folder.filePath(QStringLiteral("desk.ini")), QSettings::IniFormat);
  // The handler is global and refers to locals of this call and its caller, so it is taken out
  // again before returning. Answering mbOk at once keeps a message from waiting for a click.
  plat::setMessageHandler([&](const plat::MessageRequest& request) {
    shown << request.text;
    // Details are appended together with the text, so details.at(i) belongs to shown.at(i) when
    // the caller passes two empty lists.
    if (details)
      *details << request.detail;
    return int(plat::mbOk);
  });
  // Events are also handled while maintenance shows its progress: keep closing until exec ends.
  QTimer closer;
  closer.setInterval(20);
  QObject::connect(&closer, &QTimer::timeout, [opened, &inspect] {
    // topLevelWidgets also lists hidden widgets and dialogs; only a visible main window counts as
    // opened.
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (qobject_cast<QMainWindow*>(widget) && widget->isVisible()) {
        if (opened)
          *opened = true;
        // The inspection has to come before the close, since isVisible would be false afterwards.
        // It can run again if a later tick still finds the window visible.
        if (inspect)
          inspect(*qobject_cast<desk::MainWindow*>(widget));
        widget->close();
      }
  });
  // Started before run(), but it fires only once an event loop inside the program handles timers.
  closer.start();
  const int status = desk::DeskProgram(options, settings).run();
  plat::setMessageHandler({});
  return status;
}

} // namespace

TEST(DeskWindow, what_stops_the_start_is_said_in_a_message_box_and_fails_the_exit)
{
  TestDatabase db(Backend::SQLite);
  QTemporaryDir folder;
  struct Case {
    desk::DeskOptions options;
    QString message;
  };
  // The database is usable here, so the absent library is the only thing in the way; in the next
  // case it is only the tenant.
  desk::DeskOptions missingModule;
  missingModule.database = db.connectionString();
  missingModule.module = folder.filePath(QStringLiteral("libgone.so"));
  desk::DeskOptions missingTenant;
  missingTenant.database = db.connectionString();
  missingTenant.module = builtModulePath();
  missingTenant.tenant = 7;
  desk::DeskOptions badDatabase;
  // Folders cannot be created under /proc, not even by root, so this path can be neither opened
  // nor made.
  badDatabase.database = QStringLiteral("sqlite:/proc/no-such-folder/x.db");
  badDatabase.module = builtModulePath();
  for (const Case& c :
       {Case{missingModule, QStringLiteral("libgone.so")}, Case{missingTenant, QStringLiteral("单位 7")},
        Case{badDatabase, QStringLiteral("无法打开数据库")}}) {
    QStringList shown;
    bool opened = false;
    EXPECT_NE(runWindow(c.options, shown, &opened), 0);
    EXPECT_FALSE(opened);
    // Stops the test on an empty list, which first() below must not be called on.
    ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
    EXPECT_TRUE(shown.first().contains(c.message)) << shown.first().toStdString();
  }
}

TEST(DeskWindow, the_window_still_opens_when_maintenance_fails_and_the_failure_is_shown)
{
  TestDatabase db(Backend::SQLite);
  db.createSysInc();
  // Tables and views share one set of names in SQLite, so TEN_EXPERT is taken by something that is
  // no table. Maintenance is expected to stumble over it and the error detail to name it.
  db.exec(QStringLiteral("CREATE VIEW TEN_EXPERT AS SELECT Inc FROM SYS_INC"));
  desk::DeskOptions options;
  options.database = db.connectionString();
  options.module = builtModulePath();
  QStringList shown;
  QStringList details;
  bool opened = false;
  // Failed maintenance is not a failed start: the exit status stays 0, unlike in the cases of the
  // test above.
  EXPECT_EQ(runWindow(options, shown, &opened, &details), 0);
  EXPECT_TRUE(opened) << "the main window was shown";
  // The order matters: the database's error comes first, then the word that maintenance was left
  // unfinished.
  ASSERT_EQ(shown.size(), 2) << shown.join('\n').toStdString();
  EXPECT_TRUE(shown.at(0).startsWith(QStringLiteral("数据库没有完成这次操作"))) << shown.at(0).toStdString();
  EXPECT_FALSE(shown.at(0).contains(QLatin1String("ten_expert"), Qt::CaseInsensitive))
      << "the driver's words stay apart";
  EXPECT_TRUE(details.at(0).contains(QLatin1String("ten_expert"), Qt::CaseInsensitive))
      << "the database's own message";
  EXPECT_TRUE(shown.at(1).contains(QStringLiteral("数据表维护未完成")));
}

// The fixture supplies db() for the backend under test; the instantiation at the end of the file
// runs the test once for each of allBackends().
class DeskReadOnly : public DatabaseTest {};

TEST_P(DeskReadOnly, a_database_that_cannot_be_written_is_said_once_and_no_window_offers_a_change)
{
  // The tables are made over the fixture's own connection, because the connection handed to the
  // program below may not write.
  createModuleTables(db());
  QString connection;
  QString role;
  QString reason;
  if (db().backend() == Backend::SQLite) {
    // Only the program's connection asks for read-only mode; db() itself keeps its own connection
    // string.
    connection = db().connectionString() + QStringLiteral("?mode=ro");
    reason = QStringLiteral("只读方式");
  } else {
    // A role that may read the register but not add to it.
    role = QStringLiteral("expert_reader_%1").arg(QRandomGenerator::global()->generate());
    db().exec(QStringLiteral(
                  "CREATE ROLE %1 LOGIN; GRANT SELECT ON SYS_INC, TEN_CATEGORY, TEN_EXPERT, TEN_ATTEND TO %1")
                  .arg(role));
    // Only the user name is exchanged; the rest of the URL still leads to the same database. The
    // role is created without a password, so the server has to admit it without one.
    QUrl url(db().connectionString());
    url.setUserName(role);
    connection = url.toString();
    // SYS_INC is read-only for the role too, yet the expected text names just the three TEN_
    // tables.
    reason = QStringLiteral("数据库用户 %1 没有向 TEN_CATEGORY, TEN_EXPERT, TEN_ATTEND 写入的权限").arg(role);
  }
  desk::DeskOptions options;
  options.database = connection;
  options.module = builtModulePath();
  // Opening one form at the start gives the inspection exactly one sub-window to look at.
  options.open = {QStringLiteral("CategoryCodeForm")};
  QStringList shown;
  bool inspected = false;
  EXPECT_EQ(runWindow(options, shown, nullptr, nullptr,
                      [&](desk::MainWindow& window) {
                        inspected = true;
                        EXPECT_TRUE(window.readOnlyMark()->isVisible());
                        const auto subs = window.mdiArea()->subWindowList();
                        // An ASSERT inside the callback leaves only the callback; runWindow still
                        // closes the window and the program ends.
                        ASSERT_EQ(subs.size(), 1);
                        auto* form = qobject_cast<TUserForm*>(subs.first()->widget());
                        ASSERT_NE(form, nullptr);
                        desk::HostToolBar& tools = *window.hostToolBar();
                        window.mdiArea()->setActiveSubWindow(subs.first());
                        EXPECT_FALSE(tools.toolState(form, tbAppend))
                            << "the window asks the host's rights, which grant nothing";
                        for (TUserToolBar command : {tbAppend, tbInsert, tbSave, tbDelete, tbErase})
                          EXPECT_FALSE(tools.action(command)->isEnabled())
                              << desk::HostToolBar::caption(command).toStdString();
                        for (const char* right : {"Edit", "Update", "Delete", "Auditing"})
                          EXPECT_FALSE(form->OnCheckRight(form, QLatin1String(right), QString())) << right;
                      }),
            0);
  // Without this flag a window that never appeared would skip the checks in the callback
  // unnoticed.
  EXPECT_TRUE(inspected);
  ASSERT_EQ(shown.size(), 1) << "said once: " << shown.join('\n').toStdString();
  EXPECT_TRUE(shown.first().contains(reason)) << shown.first().toStdString();
  EXPECT_TRUE(shown.first().contains(QStringLiteral("不能修改"))) << shown.first().toStdString();
  // The role is empty for SQLite, where the rest, which is about grants, does not apply.
  if (role.isEmpty())
    return;
  // A clerk who may change the register but not add tenants works as usual.
  db().exec(
      QStringLiteral("GRANT INSERT, UPDATE, DELETE ON TEN_CATEGORY, TEN_EXPERT, TEN_ATTEND TO %1").arg(role));
  // The owner keeps the tables, the kept draws' and the register's extensions' among them; a clerk
  // adds draws and reads them, and suspends experts.
  desk::DeskOptions maintain;
  // Maintenance runs over the owner's connection, not the role's, and before the next grants:
  // PostgreSQL refuses a GRANT on a table that does not exist.
  maintain.database = db().connectionString();
  maintain.module = builtModulePath();
  maintain.maintain = true;
  shown.clear();
  EXPECT_EQ(runWindow(maintain, shown), 0) << shown.join('\n').toStdString();
  db().exec(
      QStringLiteral("GRANT SELECT, INSERT ON TEN_DRAW, TEN_DRAW_BIDDER, TEN_DRAW_PICK, TEN_DRAW_ABSENT, "
                     "TEN_DRAW_EXCLUDE TO %1")
          .arg(role));
  db().exec(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON EXT_EXPERT_NAME, EXT_EXPERT_STATUS TO %1")
                .arg(role));
  // runWindow only appends and the flag is still true from the first start, so both are reset
  // before the same options run again. What differs now is the role's grants.
  shown.clear();
  inspected = false;
  EXPECT_EQ(runWindow(options, shown, nullptr, nullptr,
                      [&](desk::MainWindow& window) {
                        inspected = true;
                        EXPECT_FALSE(window.readOnlyMark()->isVisible());
                      }),
            0);
  EXPECT_TRUE(inspected);
  // Nothing but the first start's word on the rights, which the settings do not grant yet.
  ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
  EXPECT_TRUE(shown.first().contains(QStringLiteral("rights/Edit"))) << shown.first().toStdString();
  desk::DeskOptions add;
  add.database = connection;
  add.module = builtModulePath();
  add.addTenant = QStringLiteral("第三单位");
  EXPECT_EQ(runWindow(add, shown), 1) << "SYS_INC is not the clerk's to change";
  // Counted over the owner's connection: still two rows, so the refused tenant left nothing
  // behind.
  EXPECT_EQ(db().select(QStringLiteral("SELECT Inc FROM SYS_INC")).size(), 2U);
  // PostgreSQL does not drop a role that still holds privileges, so DROP OWNED has to come first.
  db().exec(QStringLiteral("DROP OWNED BY %1; DROP ROLE %1").arg(role));
}

INSTANTIATE_TEST_SUITE_P(Databases, DeskReadOnly, allBackends(), backendName);
