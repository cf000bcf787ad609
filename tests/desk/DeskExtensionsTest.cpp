/*
 * Checks how the host treats extensions that come with a module: their menu entries, tables,
 * indexes and windows. One test loads a test module that brings an additional extension, one loads
 * the module as normally built, and one makes the extension's table impossible to create. Each
 * test builds its own session and window from the fixture's settings, then runs maintenance and
 * looks at the results. Failure of an extension is reported apart from the result of the run, so
 * the module's own windows remain usable.
 */
#include "desk/app/ConsoleUi.h"
#include "desk/database/Maintenance.h"
#include "desk/session/HostSession.h"
#include "desk/session/ModuleLoader.h"
#include "desk/window/MainWindow.h"
#include "host/Userforms.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "tests/desk/DeskFixtures.h"
#include "tests/support/Databases.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace {

// Returns the entries in menu order, which the tests compare exactly, so a moved entry fails as
// well as a missing one. Separators are left out. The list is empty if the module's menu is
// absent.
QStringList moduleItems(desk::MainWindow& window)
{
  QStringList texts;
  for (QAction* menu : window.menuBar()->actions())
    if (menu->menu() && menu->text() == QStringLiteral("专家库"))
      for (QAction* action : menu->menu()->actions())
        if (!action->isSeparator())
          texts << action->text();
  return texts;
}

// Keeps only settings and message handlers ready. The module, session and windows are locals of
// each test, so they are gone before TearDown clears the handlers.
class DeskExtensions : public DatabaseTest {
protected:
  void SetUp() override
  {
    DatabaseTest::SetUp();
    // A skip in the base does not end this function, so it has to be checked here.
    if (IsSkipped())
      return;
    plat::setErrorReport([this](const QString& text) { reported << text; });
    plat::setMessageHandler([this](const plat::MessageRequest& request) {
      shown.push_back(request);
      return int(plat::mbOk);
    });
    settings = std::make_unique<QSettings>(folder.filePath(QStringLiteral("desk.ini")), QSettings::IniFormat);
  }
  void TearDown() override
  {
    plat::setMessageHandler({});
    plat::setErrorReport({});
    DatabaseTest::TearDown();
  }
  // An empty string means the fixture's own database. The kind is always taken from db(), so
  // another string must still point to the same sort of database. The caller owns the session,
  // which is built on the fixture's settings.
  std::unique_ptr<desk::HostSession> session(const QString& connectionString = {})
  {
    return std::make_unique<desk::HostSession>(
        *settings, connectionString.isEmpty() ? db().connectionString() : connectionString, db().kind(), 1);
  }
  // Asks the database's catalogue over the fixture's own connection, independent of the code under
  // test. PostgreSQL stores unquoted names in lower case, so TEN_DRAW is looked up there as
  // ten_draw.
  bool exists(const QString& table)
  {
    return db().backend() == Backend::SQLite
               ? !db().select("SELECT name FROM sqlite_master WHERE name = '" + table + "'").empty()
               : !db().select("SELECT tablename FROM pg_tables WHERE tablename = '" + table.toLower() + "'")
                      .empty();
  }

  // Must stay before settings: members are destroyed in reverse, and QSettings may write its file
  // into this directory when it goes.
  QTemporaryDir folder;
  std::unique_ptr<QSettings> settings;
  QStringList reported;
  std::vector<plat::MessageRequest> shown;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Databases, DeskExtensions, allBackends(), backendName);

TEST_P(DeskExtensions, the_host_switches_them_on_shows_their_item_creates_their_table_and_opens_their_window)
{
  db().createSysInc();
  const desk::ModuleLoader module(QStringLiteral(EXPERT_BUILD_BIN "/libexperttestmodule.so"));
  EXPECT_TRUE(module.extensionsOn());
  const auto host = session();
  desk::MainWindow window(*host, module);
  window.show();
  // The extension's entry comes after the module's six own entries.
  EXPECT_EQ(moduleItems(window), (QStringList{QStringLiteral("专业分类"), QStringLiteral("评标专家登记表"),
                                              QStringLiteral("专家查询与抽取"), QStringLiteral("专家导入"),
                                              QStringLiteral("抽取记录"), QStringLiteral("专家统计"),
                                              QStringLiteral("测试扩展")}));
  // The settings file started out empty, so this value was put there while the host was being set
  // up.
  EXPECT_EQ(settings->value(QStringLiteral("captions/TestNote")).toString(), QStringLiteral("测试扩展"))
      << "the extension's caption is asked as the module's are";

  desk::Maintenance maintenance(module, *host, window);
  ASSERT_TRUE(maintenance.run());
  // Checked separately because run() can return true even when an extension's table was refused,
  // as the last test shows.
  EXPECT_FALSE(maintenance.extensionsFailed()) << maintenance.extensionRefusal().toStdString();
  for (const char* table : {"TEN_CATEGORY", "TEN_EXPERT", "TEN_ATTEND", "TEN_TEST_NOTE"})
    EXPECT_TRUE(exists(QLatin1String(table))) << table;

  // Changed on purpose before the window opens: the form must still carry its own title, so the
  // caption setting does not reach it.
  settings->setValue(QStringLiteral("captions/TestNote"), QStringLiteral("备注"));
  EXPECT_EQ(window.openExport(QStringLiteral("TestNoteForm")), QString());
  QApplication::processEvents();
  const auto subs = window.mdiArea()->subWindowList();
  ASSERT_EQ(subs.size(), 1);
  auto* form = qobject_cast<TUserForm*>(subs.front()->widget());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->caption(), QStringLiteral("测试扩展"));
  ASSERT_TRUE(form->OnGetInc) << "its services are filled as a module window's are";
  EXPECT_EQ(form->OnGetInc(), 1);
  // Covers the whole test: neither maintenance nor opening the window may have put up a message.
  EXPECT_TRUE(shown.empty());
  window.closeForms();
}

TEST_P(DeskExtensions, with_the_module_as_built_the_menu_holds_its_extensions_and_the_tables_are_indexed)
{
  db().createSysInc();
  const desk::ModuleLoader module(builtModulePath());
  const auto host = session();
  desk::MainWindow window(*host, module);
  // The same list as in the test above without its last entry, since this module lacks the test
  // extension.
  EXPECT_EQ(moduleItems(window), (QStringList{QStringLiteral("专业分类"), QStringLiteral("评标专家登记表"),
                                              QStringLiteral("专家查询与抽取"), QStringLiteral("专家导入"),
                                              QStringLiteral("抽取记录"), QStringLiteral("专家统计")}));
  desk::Maintenance maintenance(module, *host, window);
  ASSERT_TRUE(maintenance.run());
  EXPECT_FALSE(maintenance.extensionsFailed());
  // PostgreSQL keeps the index names in lower case, so upper() lets both backends share the
  // expectations below. The name pattern leaves out indexes the database makes by itself for keys,
  // which would upset the count.
  const auto indexes =
      db().backend() == Backend::SQLite
          ? db().select(
                "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'IX_%' ORDER BY name")
          : db().select("SELECT upper(indexname) FROM pg_indexes WHERE indexname LIKE 'ix_%' ORDER BY 1");
  // Asserted because the next lines index into the result; the names are expected in alphabetical
  // order.
  ASSERT_EQ(indexes.size(), 3U);
  EXPECT_EQ(indexes[0].front().toString(), QStringLiteral("IX_TEN_ATTEND_CATEGORY"));
  EXPECT_EQ(indexes[1].front().toString(), QStringLiteral("IX_TEN_CATEGORY_PARENT"));
  EXPECT_EQ(indexes[2].front().toString(), QStringLiteral("IX_TEN_DRAW_PICK_IDENT"));
  EXPECT_FALSE(exists(QStringLiteral("TEN_TEST_NOTE")));
  // TEN_DRAW is not among the moduleTables() that DeskEndToEnd lists, yet a maintenance run
  // creates it.
  EXPECT_TRUE(exists(QStringLiteral("TEN_DRAW")));
}

TEST_P(DeskExtensions,
       a_table_the_database_will_not_create_is_said_in_chinese_and_the_module_windows_still_open)
{
  if (db().backend() != Backend::SQLite)
    GTEST_SKIP() << "a read-only file stands for a database that may not be changed";
  // Made over the fixture's writable connection, so that only the extension's table is left for
  // the read-only run to create.
  createModuleTables(db());
  const desk::ModuleLoader module(QStringLiteral(EXPERT_BUILD_BIN "/libexperttestmodule.so"));
  // SQLite's mode=ro opens the existing file for reading only, so any CREATE TABLE is refused.
  const auto host = session(db().connectionString() + QStringLiteral("?mode=ro"));
  // Maintenance reports here through the console instead of a window; the main window is built
  // only after the run.
  desk::ConsoleUi console;
  desk::Maintenance maintenance(module, *host, console);
  ASSERT_TRUE(maintenance.run()) << "the module's own tables are all there";
  EXPECT_TRUE(maintenance.extensionsFailed());
  // The refusal carries SQLite's own English wording, while the text for the user, checked next,
  // is in Chinese.
  EXPECT_TRUE(maintenance.extensionRefusal().contains(QStringLiteral("readonly"), Qt::CaseInsensitive))
      << maintenance.extensionRefusal().toStdString();
  EXPECT_TRUE(desk::Maintenance::extensionFailureText().contains(QStringLiteral("扩展功能")));
  EXPECT_FALSE(exists(QStringLiteral("TEN_TEST_NOTE")));

  desk::MainWindow window(*host, module);
  window.show();
  // The category window needs only the module's own tables, so it must open without an error even
  // though the extension failed.
  EXPECT_EQ(window.openExport(QStringLiteral("CategoryCodeForm")), QString());
  QApplication::processEvents();
  EXPECT_EQ(window.mdiArea()->subWindowList().size(), 1);
  EXPECT_TRUE(reported.isEmpty()) << reported.join('\n').toStdString();
  window.closeForms();
}
