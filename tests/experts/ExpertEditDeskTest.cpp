/*
 * Loads the built expert module into the desk host and works it through the menu, toolbar, mouse
 * and keys on a test database. SetUp makes the database, the settings and the module loader; each
 * case then calls startDesk with its rights and openFromMenu to get the editor. Dialogs and
 * questions are answered by handlers, so no case waits for a person. The texts of questions and
 * errors collect in two lists, which the cases check to show that nothing unexpected was asked or
 * reported.
 */
#include "desk/database/Database.h"
#include "desk/database/Maintenance.h"
#include "desk/session/HostSession.h"
#include "desk/session/ModuleLoader.h"
#include "desk/window/HostToolBar.h"
#include "desk/window/MainWindow.h"
#include "host/Userforms.h"
#include "platform/data/DataSet.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/forms/Form.h"
#include "platform/views/ListView.h"
#include "tests/support/Databases.h"
#include "tests/support/PdfFile.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kIdent = QStringLiteral("110105197503120041");

// Searches only the direct items of the menus on the bar, without going into submenus. The caption
// must match exactly, the first match wins, and a caption that is not found gives null.
QAction* menuItem(QMainWindow& window, const QString& caption)
{
  for (QAction* menu : window.menuBar()->actions())
    if (menu->menu())
      for (QAction* item : menu->menu()->actions())
        if (item->text() == caption)
          return item;
  return nullptr;
}

// The reference host on a maintained database with one expert, loading the built module.
class EditorInDesk : public DatabaseTest {
protected:
  void SetUp() override
  {
    DatabaseTest::SetUp();
    // A skip in the base SetUp only returns from that function, so it is tested again here before
    // db() is used.
    if (IsSkipped())
      return;
    plat::setErrorReport([this](const QString& text) { reported << text; });
    // The handler reads `answer` when the question comes, so a case can change it between two
    // steps.
    plat::setMessageHandler([this](const plat::MessageRequest& request) {
      asked << request.text;
      return answer;
    });
    database = std::make_unique<desk::Database>(db().connectionString());
    database->ensureSysInc();
    settings = std::make_unique<QSettings>(folder.filePath(QStringLiteral("desk.ini")), QSettings::IniFormat);
    module = std::make_unique<desk::ModuleLoader>(QStringLiteral(EXPERT_BUILD_BIN "/libexpertmodule.so"));
  }
  void TearDown() override
  {
    // The window was built on references to the session and the module, and the session comes
    // after the module, so they go in the reverse order of their creation.
    window.reset();
    session.reset();
    module.reset();
    // A runner set by a case refers to that case's locals, and the two handlers refer to this
    // fixture. Clearing all three keeps a later test from calling into objects that are gone.
    plat::setModalRunner({});
    plat::setMessageHandler({});
    plat::setErrorReport({});
    DatabaseTest::TearDown();
  }

  // The main window of a user holding these rights, its tables made by the module.
  void startDesk(bool edit, bool auditing)
  {
    // The rights are in the settings before the session is built on them. `edit` stands for three
    // rights at once, so startDesk(true, false) gives Edit, Update and Delete but not Auditing.
    settings->setValue(QStringLiteral("rights/Edit"), edit);
    settings->setValue(QStringLiteral("rights/Update"), edit);
    settings->setValue(QStringLiteral("rights/Delete"), edit);
    settings->setValue(QStringLiteral("rights/Auditing"), auditing);
    session =
        std::make_unique<desk::HostSession>(*settings, database->connectionString(), database->kind(), 1);
    window = std::make_unique<desk::MainWindow>(*session, *module);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The run has to come before the INSERT, because it makes the TEN_EXPERT table the row goes
    // into. A failed ASSERT leaves only this helper, not the case that called it.
    ASSERT_TRUE(desk::Maintenance(*module, *session, *window).run());
    db().exec(QStringLiteral("INSERT INTO TEN_EXPERT (Inc, Ident, Name, Sex) VALUES (1, '%1', '张三', 0)")
                  .arg(kIdent));
  }

  TUserForm* openFromMenu()
  {
    // The checks here are EXPECT with an explicit null return, because a gtest ASSERT cannot be
    // used in a function that returns a value.
    QAction* item = menuItem(*window, QStringLiteral("评标专家登记表"));
    EXPECT_NE(item, nullptr);
    if (!item)
      return nullptr;
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    QApplication::processEvents();
    const auto subs = window->mdiArea()->subWindowList();
    // Exactly one child window is expected, so a case calls this once, while no other form is
    // open.
    EXPECT_EQ(subs.size(), 1);
    return subs.isEmpty() ? nullptr : qobject_cast<TUserForm*>(subs.first()->widget());
  }

  // The symbol is the address of the module's own pointer variable, hence the double pointer.
  // Reading through it gives the value of the moment, which changes as dialogs come and go.
  QObject** formVariable() const { return static_cast<QObject**>(module->symbol("_ExpertOpen")); }

  // Declared first and so destroyed last: QSettings may still write its ini file into this folder
  // when it is destroyed.
  QTemporaryDir folder;
  std::unique_ptr<desk::Database> database;
  std::unique_ptr<QSettings> settings;
  std::unique_ptr<desk::ModuleLoader> module;
  std::unique_ptr<desk::HostSession> session;
  std::unique_ptr<desk::MainWindow> window;
  QStringList reported;
  QStringList asked;
  int answer = plat::mbCancel;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Databases, EditorInDesk, allBackends(), backendName);

// Follows one expert through the whole host: menu, Open dialog, printed sheet, and the closing of
// the forms.
TEST_P(EditorInDesk, the_menu_item_opens_the_editor_under_its_caption_and_open_loads_an_expert)
{
  startDesk(true, true);
  TUserForm* editor = openFromMenu();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->caption(), QStringLiteral("评标专家登记表  -  [新建]"));
  EXPECT_EQ(editor->subWindow()->windowTitle(), editor->caption());
  // The toolbar serves the active child window, so the editor is made active before its Open
  // action is looked at.
  window->mdiArea()->setActiveSubWindow(editor->subWindow());

  QObject** variable = formVariable();
  ASSERT_NE(variable, nullptr);
  auto* dialog = qobject_cast<plat::Form*>(*variable);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->owner(), editor);
  EXPECT_EQ(dialog->caption(), QStringLiteral("评标专家登记表 - ") + desk::HostToolBar::caption(tbOpen));

  // Open from the toolbar, as a user does
  QAction* open = window->hostToolBar()->action(tbOpen);
  ASSERT_TRUE(open->isEnabled());
  // Set before the trigger, because trigger() comes back only after the dialog has been run. The
  // handler does what the user would do in between.
  plat::setModalRunner([&](QDialog& shown) {
    EXPECT_EQ(&shown, dialog);
    auto* list = shown.findChild<plat::ListView*>(QStringLiteral("ExpertList"));
    auto* ok = shown.findChild<QPushButton*>(QStringLiteral("BtnOk"));
    // Exactly one row is expected, the one startDesk inserted. Otherwise the dialog is cancelled,
    // so trigger() still returns and the null pointers are not used.
    if (!list || !ok || list->count() != 1) {
      ADD_FAILURE() << "the dialog does not list the expert";
      return int(plat::mrCancel);
    }
    QAbstractItemView* view = list->view();
    // The click goes to the viewport, which receives a view's mouse events and in whose
    // coordinates visualRect() answers.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(0, 0)).center());
    QTest::mouseClick(ok, Qt::LeftButton);
    return dialog->modalResult();
  });
  open->trigger();
  EXPECT_EQ(editor->caption(), QStringLiteral("评标专家登记表  -  张三"));
  EXPECT_TRUE(reported.isEmpty()) << reported.join('\n').toStdString();
  EXPECT_TRUE(asked.isEmpty()) << asked.join('\n').toStdString();

  // The host's print to PDF takes the sheet the editor lays out.
  if (PdfFile::missingTools().isEmpty()) {
    // Reached only where the tools that read a PDF are installed; elsewhere the rest of the case
    // still counts.
    ASSERT_TRUE(window->hostToolBar()->action(tbPrinter)->isEnabled());
    const QString file = folder.filePath(QStringLiteral("sheet.pdf"));
    window->printToPdf(file);
    const QString text = PdfFile(file).text();
    for (const QString& expected :
         {QStringLiteral("政府采购和建设工程评审评标专家登记表"), QStringLiteral("张三"), kIdent})
      EXPECT_TRUE(text.contains(expected)) << expected.toStdString();
    EXPECT_TRUE(asked.isEmpty()) << asked.join('\n').toStdString();
  }

  // A QPointer turns null when its object is destroyed, so it tells a destroyed dialog from a
  // hidden one. The module's variable has to be null as well, or it would point at freed memory.
  QPointer<plat::Form> watched = dialog;
  window->closeForms();
  EXPECT_TRUE(watched.isNull());
  EXPECT_EQ(*variable, nullptr);
}

TEST_P(EditorInDesk, closing_the_main_window_with_unsaved_changes_asks_first)
{
  startDesk(true, false);
  TUserForm* editor = openFromMenu();
  ASSERT_NE(editor, nullptr);
  window->mdiArea()->setActiveSubWindow(editor->subWindow());
  auto* name = editor->findChild<QLineEdit*>(QStringLiteral("V_Name"));
  ASSERT_NE(name, nullptr);
  QTest::mouseClick(name, Qt::LeftButton);
  QTest::keyClicks(name, QStringLiteral("Wang"));

  // The first round refuses to close: the window, the child window and the typed text must all be
  // as before.
  answer = plat::mbCancel;
  EXPECT_FALSE(window->close());
  ASSERT_EQ(asked.size(), 1);
  EXPECT_TRUE(asked.first().contains(QStringLiteral("评标专家登记表"))) << asked.first().toStdString();
  EXPECT_TRUE(window->isVisible());
  ASSERT_EQ(window->mdiArea()->subWindowList().size(), 1);
  EXPECT_EQ(name->text(), QStringLiteral("Wang"));

  answer = plat::mbDiscard;
  EXPECT_TRUE(window->close());
  // One question for each attempt to close, two in all. The discarded name must not have reached
  // the table.
  EXPECT_EQ(asked.size(), 2);
  EXPECT_TRUE(db().select(QStringLiteral("SELECT Ident FROM TEN_EXPERT WHERE Name = 'Wang'")).empty());
  EXPECT_TRUE(reported.isEmpty()) << reported.join('\n').toStdString();
}

// With none of the four rights the editor shows BtnExit in place of AddCategory and leaves its
// data set closed. With Edit it would start on a new expert, as the first case shows in the
// caption.
TEST_P(EditorInDesk, the_rights_come_from_the_host_settings)
{
  startDesk(false, false);
  TUserForm* editor = openFromMenu();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->caption(), QStringLiteral("评标专家登记表")) << "no expert until the first Open";
  auto* exit = editor->findChild<QPushButton*>(QStringLiteral("BtnExit"));
  auto* add = editor->findChild<QPushButton*>(QStringLiteral("AddCategory"));
  ASSERT_TRUE(exit && add);
  EXPECT_TRUE(exit->isVisible());
  EXPECT_FALSE(add->isVisible());
  auto* data = editor->findChild<plat::DataSet*>(QStringLiteral("ExpertData"));
  ASSERT_NE(data, nullptr);
  EXPECT_FALSE(data->active());
}
