/*
 * Takes the host from an empty database to an open module window, then through a failed table
 * creation. The first test creates SYS_INC, runs maintenance, opens the category window from the
 * menu, and checks the services, datasets and toolbar states the host gave it. The second puts a
 * view in the way of one table and checks that maintenance stops there and tells the user. The
 * fixture collects errors and messages in lists, which the tests inspect afterwards.
 */
#include "desk/database/Database.h"
#include "desk/database/Maintenance.h"
#include "desk/session/HostServices.h"
#include "desk/session/HostSession.h"
#include "desk/session/ModuleLoader.h"
#include "desk/window/HostToolBar.h"
#include "desk/window/MainWindow.h"
#include "host/Userforms.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/forms/ImageList.h"
#include "tests/desk/DeskFixtures.h"
#include "tests/support/Databases.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// Searches one level deep: entries directly in a menu of the bar, not those of nested submenus.
// The first match wins, and the result is null when no text is equal to the caption.
QAction* menuItem(QMainWindow& window, const QString& caption)
{
  for (QAction* menu : window.menuBar()->actions())
    if (menu->menu())
      for (QAction* item : menu->menu()->actions())
        if (item->text() == caption)
          return item;
  return nullptr;
}

} // namespace

class DeskEndToEnd : public DatabaseTest {
protected:
  // Nothing may block on a real message box; what would have been shown is kept.
  void SetUp() override
  {
    // No skip check is needed after this: what follows only installs handlers and does not use the
    // database.
    DatabaseTest::SetUp();
    plat::setErrorReport([this](const QString& text) { reported << text; });
    plat::setMessageHandler([this](const plat::MessageRequest& request) {
      // Text and detail are appended together, so the same index in both lists belongs to one
      // message.
      shown << request.text;
      details << request.detail;
      return int(plat::mbOk);
    });
  }
  void TearDown() override
  {
    // Both handlers capture this, so they must not outlive the fixture.
    plat::setMessageHandler({});
    plat::setErrorReport({});
    DatabaseTest::TearDown();
  }
  QTemporaryDir folder;
  QStringList reported;
  QStringList shown;
  QStringList details;
};

TEST_P(DeskEndToEnd, the_host_loads_the_module_maintains_a_fresh_database_and_opens_its_window)
{
  desk::Database database(db().connectionString());
  EXPECT_TRUE(database.ensureSysInc());
  EXPECT_FALSE(database.ensureSysInc()) << "SYS_INC is created once";
  // Tenant 1 comes with the newly created table, and the session below is opened for that same
  // number.
  EXPECT_TRUE(database.hasTenant(1));
  EXPECT_FALSE(database.hasTenant(2));
  EXPECT_EQ(database.kind(), db().kind());

  QSettings settings(folder.filePath(QStringLiteral("desk.ini")), QSettings::IniFormat);
  // A user who may add categories, whatever the database grants by default.
  settings.setValue(QStringLiteral("rights/Edit"), true);
  desk::HostSession session(settings, database.connectionString(), database.kind(), 1);
  desk::ModuleLoader module(builtModulePath());
  {
    desk::MainWindow window(session, module);
    window.show();
    desk::Maintenance maintenance(module, session, window);
    // The order matters as well as the names: tables are created in this sequence, and the second
    // test relies on TEN_ATTEND coming after TEN_EXPERT.
    EXPECT_EQ(maintenance.moduleTables(),
              (QStringList{QStringLiteral("TEN_CATEGORY"), QStringLiteral("TEN_EXPERT"),
                           QStringLiteral("TEN_ATTEND"), QStringLiteral("TEN_DOCUMENT")}));
    // Fatal on failure, because the category window opened below works on these tables.
    ASSERT_TRUE(maintenance.run());
    for (const char* table : {"TEN_CATEGORY", "TEN_EXPERT", "TEN_ATTEND"})
      EXPECT_TRUE(desk::hostservices::tableExists(database.connectionString(), QLatin1String(table)))
          << table;
    EXPECT_TRUE(window.findChildren<QProgressDialog*>().isEmpty()) << "the progress dialog closes when done";
    EXPECT_TRUE(maintenance.run()) << "a second run finds every table";

    QAction* categories = menuItem(window, QStringLiteral("专业分类"));
    ASSERT_NE(categories, nullptr);
    ASSERT_TRUE(categories->isEnabled());
    categories->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(reported.isEmpty()) << reported.join('\n').toStdString();
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    ASSERT_EQ(window.mdiArea()->subWindowList().size(), 1);
    auto* form = qobject_cast<TUserForm*>(window.mdiArea()->subWindowList().first()->widget());
    ASSERT_NE(form, nullptr);
    // The toolbar follows the active sub-window, so activation is made explicit before
    // activeForm() is checked.
    window.mdiArea()->setActiveSubWindow(window.mdiArea()->subWindowList().first());
    EXPECT_EQ(window.hostToolBar()->activeForm(), form);

    // The host filled every service and connected every dataset of the module's form.
    ASSERT_TRUE(form->OnGetInc && form->OnPrintGrid && form->OnSaveBlobToFile && form->OnCheckRight);
    // The number is the tenant passed as the session's last argument.
    EXPECT_EQ(form->OnGetInc(), 1);
    EXPECT_EQ(form->OnGetDatabaseKind(), db().kind());
    // The two icons must be neighbours, the open folder directly after the closed one: if Folder
    // were at 4, FolderOpen would have to be at 5.
    EXPECT_EQ(form->OnGetImageIndex(QStringLiteral("Folder")) + 1,
              session.images()->indexOf(QStringLiteral("FolderOpen")));
    // One type number has to give a different column type name on each database, so the service
    // must know which one it is connected to.
    EXPECT_EQ(form->OnGetTypeName(15),
              db().backend() == Backend::SQLite ? QStringLiteral("BLOB") : QStringLiteral("BYTEA"));
    // Edit was granted in the settings above. Update was not set, so the next check shows the
    // database's own default: granted on SQLite, refused on the other backend.
    EXPECT_TRUE(form->OnCheckRight(form, QStringLiteral("Edit"), QStringLiteral("编辑")));
    EXPECT_EQ(form->OnCheckRight(form, QStringLiteral("Update"), QStringLiteral("修改")),
              db().backend() == Backend::SQLite);
    const auto dataSets = form->findChildren<plat::DataSet*>();
    // Keeps the loop below from passing merely because it had nothing to compare.
    EXPECT_FALSE(dataSets.isEmpty());
    for (const plat::DataSet* dataSet : dataSets)
      EXPECT_EQ(dataSet->connectionString().toStdString(), database.connectionString().toStdString())
          << dataSet->objectName().toStdString();

    // The toolbar shows the states the window set, and its commands reach the window.
    desk::HostToolBar& tools = *window.hostToolBar();
    // Before any edit a row can be added, but there is nothing to save yet.
    EXPECT_TRUE(tools.action(tbAppend)->isEnabled());
    EXPECT_FALSE(tools.action(tbSave)->isEnabled());
    EXPECT_FALSE(tools.action(tbPrinter)->isEnabled());
    tools.action(tbAppend)->trigger();
    EXPECT_TRUE(tools.action(tbSave)->isEnabled()) << "a new row can be saved";
    EXPECT_TRUE(tools.action(tbCancel)->isEnabled());
    // Cancelling must undo both state changes, which also leaves no pending row when the forms are
    // closed below.
    tools.action(tbCancel)->trigger();
    EXPECT_FALSE(tools.action(tbSave)->isEnabled());
    EXPECT_FALSE(tools.action(tbCancel)->isEnabled());
    EXPECT_TRUE(reported.isEmpty()) << reported.join('\n').toStdString();

    window.closeForms();
    // No events are processed in between, so closeForms has to remove the sub-windows before it
    // returns.
    EXPECT_TRUE(window.mdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(window.hostToolBar()->activeForm(), nullptr);
  }
}

TEST_P(DeskEndToEnd, a_refused_table_creation_is_shown_and_the_tables_after_it_are_left_alone)
{
  // A view holds the name TEN_EXPERT: it is no table, and the database refuses to create one.
  db().createSysInc();
  // The view selects from SYS_INC, which is why that table is created first.
  db().exec(QStringLiteral("CREATE VIEW TEN_EXPERT AS SELECT Inc FROM SYS_INC"));
  QSettings settings(folder.filePath(QStringLiteral("desk.ini")), QSettings::IniFormat);
  desk::HostSession session(settings, db().connectionString(), db().kind(), 1);
  desk::ModuleLoader module(builtModulePath());
  desk::MainWindow window(session, module);
  // TEN_CATEGORY succeeds, TEN_EXPERT is refused, and the run ends there with false.
  EXPECT_FALSE(desk::Maintenance(module, session, window).run());
  // One failure gives one message, not one for each remaining table. The size is asserted because
  // first() needs a non-empty list.
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown.first().startsWith(QStringLiteral("数据库没有完成这次操作")))
      << shown.first().toStdString();
  // The message is in Chinese while the detail carries the table's name. Case is ignored because
  // PostgreSQL folds unquoted names to lower case.
  EXPECT_TRUE(details.first().contains(QLatin1String("ten_expert"), Qt::CaseInsensitive))
      << details.first().toStdString();
  // What was created before the refusal is kept, not rolled back.
  EXPECT_TRUE(desk::hostservices::tableExists(db().connectionString(), QStringLiteral("TEN_CATEGORY")));
  EXPECT_FALSE(desk::hostservices::tableExists(db().connectionString(), QStringLiteral("TEN_ATTEND")));
}

// Runs both tests once for each backend.
INSTANTIATE_TEST_SUITE_P(Databases, DeskEndToEnd, allBackends(), backendName);
