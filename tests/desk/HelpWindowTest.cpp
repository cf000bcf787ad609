/*
 * Checks the manual and the window that shows it, first alone and then from the running main
 * window. The Manual tests read chapters from disk, look for their pictures and drive the window's
 * search box. The HelpKey tests open module forms on a real database, press F1 in them and in the
 * modal dialogs of the draw, and compare the title of the chapter that appears. Modal dialogs are
 * answered by a runner installed in the test, and reported errors are collected so that the test
 * can require there were none.
 */
#include "desk/window/HelpWindow.h"

#include "desk/session/HostSession.h"
#include "desk/session/ModuleLoader.h"
#include "desk/window/MainWindow.h"
#include "desk/window/Manual.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/forms/Form.h"
#include "platform/views/TreeView.h"
#include "tests/desk/DeskFixtures.h"
#include "tests/support/Databases.h"
#include "tests/support/Register.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <memory>

namespace {

QString sourceManual()
{
  return QStringLiteral(EXPERT_SOURCE_DIR "/docs/manual");
}

// A negative index means no chapter is open and gives an empty title; testing it first also keeps
// the cast below from turning it into a huge index.
QString titleOf(const desk::HelpWindow& help)
{
  return help.currentChapter() < 0
             ? QString()
             : help.manual().chapters()[static_cast<std::size_t>(help.currentChapter())].title;
}

// A search hides the entries that do not match rather than removing them, so only the visible rows
// are its hits and count() remains the full number of chapters.
QStringList shownContents(const desk::HelpWindow& help)
{
  QStringList titles;
  for (int row = 0; row < help.contents()->count(); ++row)
    if (!help.contents()->item(row)->isHidden())
      titles << help.contents()->item(row)->text();
  return titles;
}

TEST(Manual, every_picture_it_names_exists_in_the_sources_and_beside_the_built_program)
{
  const QString built = desk::Manual::folderFor(QStringLiteral(EXPERT_BUILD_BIN));
  ASSERT_FALSE(built.isEmpty()) << "the build tree holds the manual beside the program";
  for (const QString& folder : {sourceManual(), built}) {
    const desk::Manual manual(folder);
    ASSERT_GE(manual.chapters().size(), 8U) << folder.toStdString();
    // Counted afresh for each folder: if no picture were recognised, the inner loop would have
    // nothing to check and the test would pass without this total.
    int pictures = 0;
    for (const auto& chapter : manual.chapters()) {
      EXPECT_FALSE(chapter.title.isEmpty()) << chapter.fileName.toStdString();
      for (const QString& picture : desk::Manual::picturesOf(chapter.markdown)) {
        ++pictures;
        // Picture names are resolved against the manual's folder, so a name starting with ../
        // leads to a folder beside it.
        EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(picture)))
            << chapter.fileName.toStdString() << " names " << picture.toStdString();
      }
    }
    EXPECT_GE(pictures, 5) << "the screenshots are shown";
  }
  // The names come back as written, the quoted title after b.png is left out, and the plain link
  // to c.png does not count because it lacks the exclamation mark.
  EXPECT_EQ(desk::Manual::picturesOf(QStringLiteral("a ![x](../p/a.png) b ![y](b.png \"t\") [z](c.png)")),
            (QStringList{QStringLiteral("../p/a.png"), QStringLiteral("b.png")}));
}

TEST(Manual, the_help_window_shows_a_chapter_with_its_pictures_and_its_search_finds_a_word)
{
  desk::HelpWindow help(desk::Manual(sourceManual()), nullptr);
  // Chapters are looked up by the window's class name, not by the title shown to the user.
  help.showChapterOf({QStringLiteral("TCategoryCode")});
  EXPECT_EQ(titleOf(help), QStringLiteral("专业分类"));
  EXPECT_TRUE(help.browser()->toPlainText().contains(QStringLiteral("删除记录")));
  EXPECT_FALSE(help.browser()->toPlainText().contains(QStringLiteral("窗口:")))
      << "the window line is not shown";
  // The browser may answer with the file's raw bytes or with a decoded image, so both forms are
  // turned into a QImage before the check.
  const QVariant picture = help.browser()->loadResource(
      QTextDocument::ImageResource, QUrl(QStringLiteral("../screenshots/categories.png")));
  const QImage image = picture.typeId() == QMetaType::QByteArray ? QImage::fromData(picture.toByteArray())
                                                                 : picture.value<QImage>();
  EXPECT_FALSE(image.isNull()) << "the browser loads the chapter's picture";

  help.showChapterOf({QStringLiteral("NoSuchWindow")});
  EXPECT_EQ(help.currentChapter(), 0) << "a window without a chapter opens the first";

  // Typed into the box as a user does.
  help.searchBox()->setText(QStringLiteral("随机抽取"));
  // Setting the text does not stand for the whole search: Return is what jumps to the chapter and
  // selects the word found.
  QTest::keyClick(help.searchBox(), Qt::Key_Return);
  EXPECT_EQ(titleOf(help), QStringLiteral("抽取评标专家"));
  EXPECT_EQ(help.browser()->textCursor().selectedText(), QStringLiteral("随机抽取"));
  const QStringList hits = shownContents(help);
  EXPECT_TRUE(hits.contains(QStringLiteral("抽取评标专家")));
  EXPECT_FALSE(hits.contains(QStringLiteral("设置与权限"))) << hits.join('|').toStdString();
  // A word the open chapter holds more than once: each return goes on to its next place.
  help.searchBox()->setText(QStringLiteral("专家组"));
  QTest::keyClick(help.searchBox(), Qt::Key_Return);
  EXPECT_EQ(titleOf(help), QStringLiteral("抽取评标专家")) << "the open chapter holds it";
  // The cursor's position moves with the selected hit, so a larger value after the second Return
  // proves that the search went forward within the chapter instead of selecting the same place
  // again.
  const int first = help.browser()->textCursor().position();
  QTest::keyClick(help.searchBox(), Qt::Key_Return);
  EXPECT_EQ(help.browser()->textCursor().selectedText(), QStringLiteral("专家组"));
  EXPECT_GT(help.browser()->textCursor().position(), first) << "the next place";

  help.search(QStringLiteral("无此词语qq"));
  EXPECT_TRUE(shownContents(help).isEmpty());
  // Clearing the box is enough to bring all entries back; no Return is pressed.
  help.searchBox()->clear();
  EXPECT_EQ(shownContents(help).size(), help.contents()->count());
}

// Runs the main window's parts against one database backend per test parameter. The members are
// destroyed in reverse order, so the settings object, which writes its file on destruction, goes
// before the temporary folder that holds the file.
class HelpKey : public DatabaseTest {
protected:
  void SetUp() override
  {
    DatabaseTest::SetUp();
    // A skip inside the base's SetUp returns only from that function, so it has to be asked for
    // here before the database is used.
    if (IsSkipped())
      return;
    createModuleTables(db());
    plat::setErrorReport([this](const QString& text) { reported << text; });
    settings = std::make_unique<QSettings>(folder.filePath(QStringLiteral("desk.ini")), QSettings::IniFormat);
    module = std::make_unique<desk::ModuleLoader>(builtModulePath());
    host = std::make_unique<desk::HostSession>(*settings, db().connectionString(), db().kind(), 1);
  }
  void TearDown() override
  {
    // Both hooks are global and hold lambdas that refer to this fixture or to a test's locals, so
    // they are taken out before those can be called again.
    plat::setModalRunner({});
    plat::setErrorReport({});
    // The host goes before the base class takes down the database it was given.
    host.reset();
    module.reset();
    DatabaseTest::TearDown();
  }
  // Opens a form through its export name and returns the newest subwindow's widget, or null when
  // none was opened. The error text is checked with EXPECT because ASSERT cannot be used in a
  // function that returns a value.
  QWidget* open(desk::MainWindow& window, const QString& exportName)
  {
    EXPECT_EQ(window.openExport(exportName), QString());
    QApplication::processEvents();
    const auto subs = window.mdiArea()->subWindowList();
    if (subs.isEmpty())
      return nullptr;
    window.mdiArea()->setActiveSubWindow(subs.last());
    return subs.last()->widget();
  }

  QTemporaryDir folder;
  std::unique_ptr<QSettings> settings;
  std::unique_ptr<desk::ModuleLoader> module;
  std::unique_ptr<desk::HostSession> host;
  QStringList reported;
};

TEST_P(HelpKey, f1_in_the_category_window_and_in_the_draw_opens_their_chapters)
{
  // One category with one expert who holds it, so that the draw has somebody to offer.
  Register rows([this](const QString& sql) { db().exec(sql); });
  rows.category(QStringLiteral("A."), QStringLiteral("工程"), true);
  rows.expert(QStringLiteral("110105197501010011"), QStringLiteral("张三"));
  rows.holds(QStringLiteral("110105197501010011"), QStringLiteral("A."), true);

  desk::MainWindow window(*host, *module);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  QWidget* categories = open(window, QStringLiteral("CategoryCodeForm"));
  ASSERT_NE(categories, nullptr);
  // The key goes to the widget that has the focus, as a real key press would; the form itself
  // stands in when none has it.
  QWidget* focused = categories->focusWidget() ? categories->focusWidget() : categories;
  QTest::keyClick(focused, Qt::Key_F1);
  desk::HelpWindow* help = window.helpWindow();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(titleOf(*help), QStringLiteral("专业分类"));
  help->close();

  // The draw is modal: F1 there opens the manual over it, at the draw's chapter.
  QWidget* query = open(window, QStringLiteral("ExpertQueryForm"));
  ASSERT_NE(query, nullptr);
  auto* tree = query->findChild<plat::TreeView*>(QStringLiteral("ItemTree"));
  ASSERT_NE(tree, nullptr);
  plat::TreeNode* node = nullptr;
  // The node is found by its code, since the text shown begins with it.
  tree->forEachNode([&](plat::TreeNode* each) {
    if (each->text().startsWith(QLatin1String("A.")))
      node = each;
  });
  ASSERT_NE(node, nullptr);
  tree->select(node);
  // Lets pending events run after the selection before the button's state is checked.
  QApplication::processEvents();
  auto* draw = query->findChild<QAbstractButton*>(QStringLiteral("BtnReadin"));
  ASSERT_NE(draw, nullptr);
  ASSERT_TRUE(draw->isEnabled());
  // Each step of the draw is modal: F1 there opens the manual over it, at the draw's chapter.
  QStringList chapters;
  // Joined with the result of each dialog, so one failure keeps it false to the end.
  bool overTheDialogs = true;
  // Called in place of running a modal dialog, so the click on the draw button returns without a
  // user. The dialog with a ProjectName field is filled in and accepted, which leads on to the
  // draw; a dialog without that field is cancelled, which ends the sequence.
  plat::setModalRunner([&](QDialog& dialog) {
    QTest::keyClick(&dialog, Qt::Key_F1);
    desk::HelpWindow* shown = window.helpWindow();
    chapters << (shown ? titleOf(*shown) : QString());
    // The manual must be a child of the dialog itself: a modal dialog blocks input to windows that
    // are not its own children.
    overTheDialogs = overTheDialogs && shown && shown->isVisible() && shown->parentWidget() == &dialog;
    if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("ProjectName"))) {
      name->setText(QStringLiteral("办公楼改造"));
      if (auto* ok = dialog.findChild<QAbstractButton*>(QStringLiteral("BtnOk")))
        ok->click();
      return int(plat::mrOk);
    }
    dialog.done(plat::mrCancel);
    return int(plat::mrCancel);
  });
  draw->click();
  // Comparing the whole list also checks the number of dialogs: exactly two ran, in this order.
  EXPECT_EQ(chapters, (QStringList{QStringLiteral("抽取评标专家"), QStringLiteral("抽取评标专家")}))
      << "the project step, then the draw itself";
  EXPECT_TRUE(overTheDialogs);

  // The menu's item opens the first chapter.
  QAction* manual = window.menuBar()->findChild<QAction*>(QStringLiteral("Manual"));
  ASSERT_NE(manual, nullptr);
  manual->trigger();
  ASSERT_NE(window.helpWindow(), nullptr);
  // The window last showed the draw's chapter, so index 0 proves that the menu item chooses the
  // chapter anew.
  EXPECT_EQ(window.helpWindow()->currentChapter(), 0);
  EXPECT_TRUE(reported.isEmpty()) << reported.join('\n').toStdString();
  // The forms are closed while the host and the module are still there; TearDown releases both.
  window.closeForms();
}

INSTANTIATE_TEST_SUITE_P(Databases, HelpKey, allBackends(), backendName);

} // namespace
