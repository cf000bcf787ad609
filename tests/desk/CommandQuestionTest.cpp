/*
 * Drives the host's main window with mouse clicks to check that destructive toolbar commands ask
 * before they act. The fixture seeds one expert, one applied specialty and three categories, then
 * replaces the message boxes with a handler that records each request and replies with the current
 * value of answer. A test sets answer, clicks a command, checks the recorded question and compares
 * a snapshot of the tables with one taken earlier. No must leave everything as it was; Yes must
 * carry the command out.
 */
#include "desk/session/HostSession.h"
#include "desk/session/ModuleLoader.h"
#include "desk/window/HostToolBar.h"
#include "desk/window/MainWindow.h"
#include "host/Userforms.h"
#include "platform/data/DataSet.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/forms/Form.h"
#include "platform/grid/DBGrid.h"
#include "platform/views/ListView.h"
#include "tests/desk/DeskFixtures.h"
#include "tests/support/Databases.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <memory>

namespace {

// Ties the expert to his specialty row: both inserts in SetUp use it, and openExpert finds him
// only through those rows.
const QString kIdent = QStringLiteral("110105197503120041");

// Item views take mouse input on their viewport, and visualRect gives viewport coordinates, so
// both must be used together. The row has to exist and be scrolled into view, or the click lands
// on no cell.
void clickRow(QAbstractItemView* view, int row, int column)
{
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    view->visualRect(view->model()->index(row, column)).center());
}

// The host's questions before a command that cannot be undone, answered Yes and No.
class CommandQuestion : public DatabaseTest {
protected:
  void SetUp() override
  {
    // The base may skip the test, but a skip only leaves the base's own SetUp, so it has to be
    // checked here before db() is used.
    DatabaseTest::SetUp();
    if (IsSkipped())
      return;
    createModuleTables(db());
    // Parent holds the Id of the category above: 01.01. lies under 01., while 01. and 02. are top
    // level. That gives one category with a child and one without, the two cases the category test
    // needs.
    db().exec(
        QStringLiteral("INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts) VALUES "
                       "(1, '01.', '01', '工程', '.', 1, 5), (1, '01.01.', '01', '道路', '01.', 0, 5), "
                       "(1, '02.', '02', '建筑', '.', 0, 5)"));
    db().exec(QStringLiteral("INSERT INTO TEN_EXPERT (Inc, Ident, Name, Sex) VALUES (1, '%1', '李四', 0)")
                  .arg(kIdent));
    db().exec(QStringLiteral(
                  "INSERT INTO TEN_ATTEND (Inc, Expert, Category, Auditing) VALUES (1, '%1', '01.01.', 0)")
                  .arg(kIdent));
    plat::setErrorReport([this](const QString& text) { reported << text; });
    // answer is read when the question arrives, so a test can change it between two clicks. A
    // request without a Yes button is a plain notice and gets OK whatever answer holds.
    plat::setMessageHandler([this](const plat::MessageRequest& request) {
      asked.push_back(request);
      return request.buttons & plat::mbYes ? answer : int(plat::mbOk);
    });
    settings = std::make_unique<QSettings>(folder.filePath(QStringLiteral("desk.ini")), QSettings::IniFormat);
    // Rights are written out because the default differs by database: DeskEndToEnd shows Update
    // granted on SQLite only. Without them click() could meet a disabled button.
    for (const char* right : {"Edit", "Update", "Delete", "Auditing"})
      settings->setValue(QStringLiteral("rights/") + QLatin1String(right), true);
    module = std::make_unique<desk::ModuleLoader>(builtModulePath());
    session = std::make_unique<desk::HostSession>(*settings, db().connectionString(), db().kind(), 1);
    window = std::make_unique<desk::MainWindow>(*session, *module);
    window->show();
    // Clicks need a window that is on screen. A fatal failure here keeps the test body from
    // running, though TearDown still runs.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  // Takes things down in the reverse of the order they were built, so no window outlives the
  // session or module it was made from. The handlers capture this and must be cleared before the
  // fixture dies, but they stay in place while the window closes so that errors raised then still
  // count. After a skip the pointers are null and the resets do nothing.
  void TearDown() override
  {
    window.reset();
    session.reset();
    module.reset();
    plat::setModalRunner({});
    plat::setMessageHandler({});
    plat::setErrorReport({});
    EXPECT_TRUE(reported.isEmpty()) << reported.join('\n').toStdString();
    DatabaseTest::TearDown();
  }

  // Sub-windows are listed in order of creation, so the last one is the form just opened. It is
  // activated explicitly because toolbar commands go to the active form. Returns null if nothing
  // opened or the widget is no TUserForm.
  TUserForm* open(const QString& exportName)
  {
    EXPECT_EQ(window->openExport(exportName), QString());
    QApplication::processEvents();
    const auto subs = window->mdiArea()->subWindowList();
    if (subs.isEmpty())
      return nullptr;
    window->mdiArea()->setActiveSubWindow(subs.last());
    return qobject_cast<TUserForm*>(subs.last()->widget());
  }

  // The editor showing 李四, opened through the toolbar's open dialog.
  TUserForm* openExpert()
  {
    TUserForm* editor = open(QStringLiteral("EvaluateExpertForm"));
    if (!editor)
      return nullptr;
    // Stands in for the dialog's own modal loop, which would wait for a user. Unless exactly one
    // expert is listed it cancels, and the caption check below then fails.
    plat::setModalRunner([](QDialog& shown) {
      auto* list = shown.findChild<plat::ListView*>(QStringLiteral("ExpertList"));
      auto* ok = shown.findChild<QPushButton*>(QStringLiteral("BtnOk"));
      if (!list || !ok || list->count() != 1)
        return int(plat::mrCancel);
      clickRow(list->view(), 0, 0);
      QTest::mouseClick(ok, Qt::LeftButton);
      // The result comes from the dialog itself, so the click on OK must really have closed it
      // with success.
      return qobject_cast<plat::Form*>(&shown)->modalResult();
    });
    click(tbOpen);
    plat::setModalRunner({});
    EXPECT_EQ(editor->caption(), QStringLiteral("评标专家登记表  -  李四"));
    return editor;
  }

  // Goes through the button's widget rather than triggering the action, as a user would. The
  // assertion leaves only this helper; after a disabled command the test goes on, and expectAsked
  // then finds no question.
  void click(TUserToolBar command)
  {
    QAction* action = window->hostToolBar()->action(command);
    ASSERT_TRUE(action->isEnabled()) << desk::HostToolBar::caption(command).toStdString();
    QTest::mouseClick(window->hostToolBar()->widgetForAction(action), Qt::LeftButton);
    QApplication::processEvents();
  }

  // Snapshot for before-and-after comparison. Each query is sorted so that equal contents give
  // equal vectors; the seeded data yields 1 + 1 + 3 = 5 rows. Only the selected columns are
  // compared, so a change elsewhere in a row goes unnoticed.
  std::vector<QVariantList> tables()
  {
    auto rows = db().select(QStringLiteral("SELECT Ident, Name FROM TEN_EXPERT ORDER BY Ident"));
    for (auto&& row :
         db().select(QStringLiteral("SELECT Expert, Category FROM TEN_ATTEND ORDER BY Category")))
      rows.push_back(row);
    for (auto&& row : db().select(QStringLiteral("SELECT Id, Name FROM TEN_CATEGORY ORDER BY Id")))
      rows.push_back(row);
    return rows;
  }

  // The one question asked, with No as its default.
  void expectAsked(const QString& text)
  {
    // Demands exactly one request, so a repeated question fails as well as a missing one. The list
    // is cleared at the end to let the next click be counted from zero.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front().text, text);
    EXPECT_EQ(asked.front().buttons, plat::mbYes | plat::mbNo);
    EXPECT_EQ(asked.front().defaultButton, plat::mbNo);
    asked.clear();
  }

  // Declared before settings so that it is destroyed after it: QSettings may still write its file
  // on destruction and needs the directory to exist.
  QTemporaryDir folder;
  std::unique_ptr<QSettings> settings;
  std::unique_ptr<desk::ModuleLoader> module;
  std::unique_ptr<desk::HostSession> session;
  std::unique_ptr<desk::MainWindow> window;
  std::vector<plat::MessageRequest> asked;
  QStringList reported;
  int answer = plat::mbNo;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Databases, CommandQuestion, allBackends(), backendName);

TEST_P(CommandQuestion, erasing_an_expert_asks_first_and_no_keeps_him)
{
  TUserForm* editor = openExpert();
  ASSERT_NE(editor, nullptr);
  // Taken after the editor is open, so that only the effect of the command is compared.
  const auto before = tables();
  const QString question = QStringLiteral("删除专家“李四”及其全部专业和照片？此操作不能撤销。");

  answer = plat::mbNo;
  click(tbErase);
  expectAsked(question);
  EXPECT_EQ(tables(), before);
  EXPECT_EQ(editor->caption(), QStringLiteral("评标专家登记表  -  李四"));

  answer = plat::mbYes;
  click(tbErase);
  expectAsked(question);
  // Erase reaches the database at once, without Save, and takes the expert's TEN_ATTEND row along
  // with his own.
  EXPECT_TRUE(db().select(QStringLiteral("SELECT Ident FROM TEN_EXPERT")).empty());
  EXPECT_TRUE(db().select(QStringLiteral("SELECT Expert FROM TEN_ATTEND")).empty());
  EXPECT_EQ(editor->caption(), QStringLiteral("评标专家登记表  -  [未打开]"));
}

TEST_P(CommandQuestion, removing_an_applied_specialty_asks_first_and_no_keeps_it)
{
  TUserForm* editor = openExpert();
  ASSERT_NE(editor, nullptr);
  auto* applied = editor->findChild<plat::ListView*>(QStringLiteral("CategoryList"));
  ASSERT_NE(applied, nullptr);
  ASSERT_EQ(applied->count(), 1);
  // Delete works on the selected row, so the specialty has to be clicked first.
  clickRow(applied->view(), 0, 0);
  const auto before = tables();
  // The list's text is trimmed because the question quotes the name without surrounding blanks.
  const QString question =
      QStringLiteral("从申报专业中移除“%1”？保存后生效。").arg(applied->caption(0).trimmed());

  answer = plat::mbNo;
  click(tbDelete);
  expectAsked(question);
  EXPECT_EQ(applied->count(), 1);
  EXPECT_EQ(tables(), before);

  answer = plat::mbYes;
  click(tbDelete);
  expectAsked(question);
  // Unlike Erase, Delete here changes only the list on screen; the row stays in TEN_ATTEND even
  // after Yes.
  EXPECT_EQ(applied->count(), 0);
  EXPECT_EQ(tables(), before) << "stored only by Save";
}

TEST_P(CommandQuestion, deleting_a_category_asks_first_and_one_with_sub_categories_is_kept_with_its_reason)
{
  TUserForm* form = open(QStringLiteral("CategoryCodeForm"));
  ASSERT_NE(form, nullptr);
  auto* grid = form->findChild<plat::DBGrid*>(QStringLiteral("CodeGrid"));
  ASSERT_NE(grid, nullptr);
  // Three categories are stored but only the top-level 01. and 02. are rows here, so row 0 is the
  // one with a child and row 1 the one without.
  ASSERT_EQ(grid->rowCount(), 2);
  const int name = grid->columnByField(QStringLiteral("Name"));
  const auto before = tables();

  // 01 holds 01.01: nothing to ask, the user is told why it stays.
  clickRow(grid, 0, name);
  click(tbDelete);
  ASSERT_EQ(asked.size(), 1u);
  // With only an OK button the handler ignores answer, so this notice cannot be taken for consent.
  EXPECT_EQ(asked.front().buttons, plat::mbOk);
  EXPECT_EQ(asked.front().text, QStringLiteral("分类“01.工程”下还有子分类，不能删除。请先删除它的子分类。"));
  asked.clear();
  EXPECT_EQ(tables(), before);

  clickRow(grid, 1, name);
  const QString question = QStringLiteral("删除分类“02.建筑”？此操作不能撤销。");
  answer = plat::mbNo;
  click(tbDelete);
  expectAsked(question);
  EXPECT_EQ(tables(), before);
  EXPECT_EQ(grid->rowCount(), 2);

  answer = plat::mbYes;
  click(tbDelete);
  expectAsked(question);
  // The query checks the database and the row count checks the grid, since either could change
  // without the other.
  EXPECT_TRUE(db().select(QStringLiteral("SELECT Id FROM TEN_CATEGORY WHERE Id = '02.'")).empty());
  EXPECT_EQ(grid->rowCount(), 1);
}
