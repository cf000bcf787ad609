/*
 * Drives the expert browser as a user would, by mouse and keyboard, and checks its tree, grid,
 * tool states, printing and dialogs on each backend. Browser opens the form on a TestHost and
 * finds its controls by object name; after a selection or a tick it copies the host's button
 * states, so a check can follow at once. QueryBrowser supplies the database, the Register that
 * fills it and a list of reported errors that must end empty. Rows go in before open, because the
 * form reads them while opening. One test runs the desk's main window with the built module
 * instead, and another uses a database whose collation skips punctuation.
 */
#include "desk/database/Database.h"
#include "desk/database/Maintenance.h"
#include "desk/session/HostSession.h"
#include "desk/session/ModuleLoader.h"
#include "desk/window/HostToolBar.h"
#include "desk/window/MainWindow.h"
#include "experts/Tenexperts.h"
#include "module/ModuleExports.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/forms/ImageList.h"
#include "platform/grid/DBGrid.h"
#include "platform/views/ListView.h"
#include "platform/views/TreeView.h"
#include "query/Expertquerys.h"
#include "query/Selectattends.h"
#include "tests/support/Databases.h"
#include "tests/support/GridClicks.h"
#include "tests/support/Register.h"
#include "tests/support/ServerConnection.h"
#include "tests/support/TestHost.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <functional>

namespace {

// The browser with the draw it would open kept in view: the dialog is not part of this suite.
class DrawProbe final : public TExpertQuery {
public:
  explicit DrawProbe(QObject* owner) : TExpertQuery(owner) {}
  // Ids in the order the draw was asked for; the length shows how often.
  QStringList drawn;

private:
  // Private here, yet the base class reaches it through the virtual call, so a click on the draw
  // button ends in this list instead of a dialog.
  void OpenPanelDraw(const QString& id) override { drawn << id; }
};

// What a user sees of the browser and does with it, on any database the test names.
class Browser {
public:
  Browser() = default;
  // close deletes form, so a copy would delete the same window twice.
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;
  ~Browser() { close(); }

  // Opens the window as the host does; the host's part of the button states is played here.
  void open(const QString& connectionString, bool probe = false)
  {
    // The assertions below return from open alone. A test goes on after a failure here, with
    // pointers that may still be null.
    host = std::make_unique<TestHost>(connectionString);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    if (probe) {
      // The export has no way to ask for the probe, so it is created and shown by hand. In the
      // other branch the member probe stays null, and a test that reads drawn therefore has to
      // pass true.
      auto* created = plat::create<DrawProbe>(host.get());
      created->showForm();
      form = created;
      this->probe = created;
    } else {
      form = ExpertQueryForm(host.get());
    }
    ASSERT_NE(form, nullptr);
    // The object names are the contract with the form: a renamed control comes back null and stops
    // at the assertion below.
    tree = form->findChild<plat::TreeView*>(QStringLiteral("ItemTree"));
    grid = form->findChild<plat::DBGrid*>(QStringLiteral("DataGrid"));
    data = form->findChild<plat::Query*>(QStringLiteral("DataQuery"));
    count = form->findChild<QLabel*>(QStringLiteral("PanelBottom"));
    auditing = form->findChild<QCheckBox*>(QStringLiteral("Auditing"));
    notSub = form->findChild<QCheckBox*>(QStringLiteral("NotSub"));
    readin = form->findChild<QAbstractButton*>(QStringLiteral("BtnReadin"));
    expert = form->findChild<QAbstractButton*>(QStringLiteral("BtnExpert"));
    ASSERT_TRUE(tree && grid && data && count && auditing && notSub && readin && expert);
    followToolStates();
    QApplication::processEvents();
  }

  void close()
  {
    // The form goes before the host it was opened in. Clearing the pointer makes a second call
    // harmless, which matters because TearDown closes the browser and the destructor closes it
    // again. The other pointers lead into the deleted form and may be used only after the next
    // open.
    delete form;
    form = nullptr;
    host.reset();
  }

  // The host enables the buttons it was handed as the form says.
  void followToolStates()
  {
    // Nothing refreshes these two flags by itself: whoever changes the node or the rows must call
    // this before looking at readin or expert.
    for (QAbstractButton* button : {readin, expert})
      button->setEnabled(host->toolState(button, tbUserButton));
  }

  plat::TreeNode* root() const { return tree->topNode(0); }

  plat::TreeNode* node(const QString& caption) const
  {
    // The walk does not stop at a hit, so with equal captions the last one wins. A miss is
    // recorded as a failure and returns null, which select turns away.
    plat::TreeNode* found = nullptr;
    tree->forEachNode([&](plat::TreeNode* each) {
      if (each->text() == caption)
        found = each;
    });
    if (!found)
      ADD_FAILURE() << "no node " << caption.toStdString();
    return found;
  }

  static QStringList captions(const plat::TreeNode* parent)
  {
    // Direct children only, in the tree's order, so a comparison checks both nesting and sequence.
    QStringList texts;
    for (int i = 0; i < parent->count(); ++i)
      texts << parent->child(i)->text();
    return texts;
  }

  // A click on the node's caption, as a user selects it.
  void select(plat::TreeNode* node)
  {
    ASSERT_NE(node, nullptr);
    // An item under a collapsed parent has no visual rectangle, so the ancestors are expanded
    // first, from the nearest upwards.
    for (plat::TreeNode* up = node->parentNode(); up; up = up->parentNode())
      tree->expandNode(up);
    // The click goes to the viewport, so the node has to be scrolled into it before its rectangle
    // is taken. For an item 300 pixels wide the click then falls 40 from the left; for one 60 wide
    // it falls near the middle, at about 30.
    tree->scrollToItem(node);
    const QRect rect = tree->visualItemRect(node);
    ASSERT_TRUE(rect.isValid());
    // Near the caption's start: a long caption's middle lies beyond the panel.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      QPoint(std::min(rect.center().x(), rect.left() + 40), rect.center().y()));
    QApplication::processEvents();
    // Confirms that the click hit this node before a test draws conclusions from the grid.
    ASSERT_EQ(tree->selected(), node);
    followToolStates();
  }

  void tick(QCheckBox* box)
  {
    // Eight pixels from the left is over the indicator, whatever width the layout gives the box.
    // The click toggles, so a caller that needs a given state compares isChecked first.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    QApplication::processEvents();
    followToolStates();
  }

  void clickTitle(const char* field) { clickGridTitle(grid, field); }

  void clickRow(int row)
  {
    // Nothing scrolls here: the row must already be in view. Ident serves as the column to hit,
    // and the record number is expected to equal the zero-based grid row.
    const QRect rect =
        grid->visualRect(grid->model()->index(row, grid->columnByField(QStringLiteral("Ident"))));
    ASSERT_TRUE(rect.isValid());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
    QApplication::processEvents();
    ASSERT_EQ(data->recNo(), row);
  }

  // The names in the grid, top to bottom, as it shows them.
  QStringList names() const { return column("Name"); }
  QStringList column(const char* field) const
  {
    // Reads what the grid displays, not the stored value: a Sex of 1 comes back as 女.
    QStringList texts;
    const int column = grid->columnByField(QLatin1String(field));
    for (int row = 0; row < grid->rowCount(); ++row)
      texts << grid->displayText(row, column);
    return texts;
  }
  QStringList sortedNames() const
  {
    // For checks of which experts are listed, whatever order the grid has them in.
    QStringList texts = names();
    texts.sort();
    return texts;
  }

  plat::SortMarker marker(const char* field) const
  {
    return grid->sortMarker(grid->columnByField(QLatin1String(field)));
  }

  // Standard commands are asked for by form, whereas followToolStates asks for the browser's own
  // two buttons one by one.
  bool tool(TUserToolBar command) const { return host->toolState(form, command); }
  bool allToolsOff() const
  {
    // The two buttons are read as followToolStates last set them, so the answer is current only
    // after it has run.
    return !tool(tbPrinter) && !tool(tbPreview) && !readin->isEnabled() && !expert->isEnabled();
  }

  // Gives the index of a named picture in the host's list. The tests take the picture after Folder
  // as the open folder, hence their Folder index plus 1.
  int image(const char* name) const { return host->images->indexOf(QLatin1String(name)); }

  std::unique_ptr<TestHost> host;
  // Owned here although it is a plain pointer: close deletes it. The controls below belong to the
  // form and go with it.
  TUserForm* form = nullptr;
  DrawProbe* probe = nullptr;
  plat::TreeView* tree = nullptr;
  plat::DBGrid* grid = nullptr;
  plat::Query* data = nullptr;
  QLabel* count = nullptr;
  QCheckBox* auditing = nullptr;
  QCheckBox* notSub = nullptr;
  QAbstractButton* readin = nullptr;
  QAbstractButton* expert = nullptr;
};

// Collects error reports and message texts in errors and fails the test if any are left at the
// end. A test that provokes a failure has to check errors and clear it itself. Message boxes are
// answered with mbOk at once, so none of them can block the run.
class QueryBrowser : public DatabaseTest {
protected:
  void SetUp() override
  {
    DatabaseTest::SetUp();
    if (IsSkipped())
      return;
    db().createSchema();
    plat::setErrorReport([this](const QString& text) { errors << text; });
    plat::setMessageHandler([this](const plat::MessageRequest& request) {
      errors << request.text;
      return int(plat::mbOk);
    });
  }

  void TearDown() override
  {
    // The runners set by tests refer to their local variables, which are gone by now, so the
    // runner is dropped first. The browser closes while the handlers are still in place, so that
    // an error during closing counts too. The base comes last, because the window uses its
    // database.
    plat::setModalRunner({});
    browser.close();
    plat::setMessageHandler({});
    plat::setErrorReport({});
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    DatabaseTest::TearDown();
  }

  // db() is called when a statement runs, not when the fixture is built, so this member can exist
  // before SetUp has prepared the database.
  Register reg{[this](const QString& sql) { db().exec(sql); }};
  Browser browser;
  QStringList errors;
};

// The tree of the walk's hard cases: a gap, "1." beside "10." and "11.", a parent that comes
// after its child under a collation that skips punctuation.
void addTreeCases(Register& reg)
{
  // In byte order the dot sorts before the digits, which puts 1., 1.2. and 1.2.3. ahead of 10. and
  // keeps each subtree together. The flag marks a class, which the tree shows as a folder; rows
  // without it are shown as items.
  reg.category(QStringLiteral("1."), QStringLiteral("工程"), true);
  reg.category(QStringLiteral("1.2."), QStringLiteral("道路"));
  reg.category(QStringLiteral("1.2.3."), QStringLiteral("桥梁"));
  reg.category(QStringLiteral("10."), QStringLiteral("医疗"), true);
  reg.category(QStringLiteral("11."), QStringLiteral("教育"));
  reg.category(QStringLiteral("2."), QStringLiteral("经济"), true);
  reg.category(QStringLiteral("2.5.7."), QStringLiteral("审计")); // "2.5." is missing
  reg.category(QStringLiteral("3.9."), QStringLiteral("法律"));   // "3." is missing
  // Belongs to tenant 2 and would fit under 1.2. by its code, but it must not appear there.
  reg.category(QStringLiteral("1.2.9."), QStringLiteral("他人"), false, 2);
}

void expectTreeCases(Browser& browser)
{
  plat::TreeNode* root = browser.root();
  ASSERT_EQ(browser.tree->topLevelItemCount(), 1);
  EXPECT_EQ(root->text(), QStringLiteral("全部专业"));
  // An assertion rather than an expectation, because the child lookups below depend on this shape.
  // 10. and 11. have to stand beside 1., not under it.
  ASSERT_EQ(Browser::captions(root),
            (QStringList{QStringLiteral("1. 工程"), QStringLiteral("10. 医疗"), QStringLiteral("11. 教育"),
                         QStringLiteral("2. 经济"), QStringLiteral("3.9. 法律")}));
  ASSERT_EQ(Browser::captions(root->child(0)), QStringList{QStringLiteral("1.2. 道路")});
  EXPECT_EQ(Browser::captions(root->child(0)->child(0)), QStringList{QStringLiteral("1.2.3. 桥梁")});
  EXPECT_EQ(Browser::captions(root->child(3)), QStringList{QStringLiteral("2.5.7. 审计")})
      << "a row whose parent is missing hangs from the nearest ancestor present";
  EXPECT_FALSE(root->child(4)->hasChildren());
}

} // namespace

TEST_P(QueryBrowser, tree_holds_every_category_of_the_tenant_under_its_nearest_ancestor)
{
  addTreeCases(reg);
  browser.open(db().connectionString());
  expectTreeCases(browser);

  // Images: the root open once expanded, classes as folders, items as items; the state on the root.
  plat::TreeNode* root = browser.root();
  EXPECT_TRUE(root->expanded());
  EXPECT_EQ(root->imageIndex(), browser.image("Folder") + 1);
  EXPECT_EQ(root->stateIndex(), browser.image("State"));
  EXPECT_EQ(browser.tree->selected(), root);
  // 1. has children but is still closed, so it shows the plain folder, whereas the expanded root
  // shows the picture after it.
  EXPECT_EQ(browser.node(QStringLiteral("1. 工程"))->imageIndex(), browser.image("Folder"));
  EXPECT_EQ(browser.node(QStringLiteral("1. 工程"))->selectedIndex(), browser.image("Folder"));
  EXPECT_EQ(browser.node(QStringLiteral("11. 教育"))->imageIndex(), browser.image("Item"));
  EXPECT_EQ(browser.node(QStringLiteral("11. 教育"))->selectedIndex(), browser.image("Item"));
  EXPECT_EQ(browser.tree->indentation(), 19);
}

TEST_P(QueryBrowser, expanding_opens_the_folder_and_collapsing_closes_it_whatever_the_node_showed)
{
  addTreeCases(reg);
  browser.open(db().connectionString());
  const int folder = browser.image("Folder");
  plat::TreeNode* road = browser.node(QStringLiteral("1.2. 道路")); // an item with a child
  // Opening the parent makes the node visible and leaves its own picture alone, as the next check
  // confirms.
  browser.tree->expandNode(road->parentNode());
  ASSERT_EQ(road->imageIndex(), browser.image("Item"));

  // The user opens and closes the node with the keyboard.
  browser.select(road);
  // With the node current, Right expands it and Left collapses it.
  QTest::keyClick(browser.tree, Qt::Key_Right);
  EXPECT_TRUE(road->expanded());
  EXPECT_EQ(road->imageIndex(), folder + 1);
  EXPECT_EQ(road->selectedIndex(), folder + 1);
  QTest::keyClick(browser.tree, Qt::Key_Left);
  EXPECT_FALSE(road->expanded());
  // Closing leaves a folder, not the item picture the node began with.
  EXPECT_EQ(road->imageIndex(), folder);
  EXPECT_EQ(road->selectedIndex(), folder);
}

TEST_P(QueryBrowser, state_image_marks_only_the_node_whose_experts_are_shown)
{
  addTreeCases(reg);
  browser.open(db().connectionString());
  const int state = browser.image("State");
  plat::TreeNode* first = browser.node(QStringLiteral("1. 工程"));
  plat::TreeNode* second = browser.node(QStringLiteral("2. 经济"));
  browser.select(first);
  EXPECT_EQ(first->stateIndex(), state);
  // -1 stands for no state image: the mark has to leave the previous node when the next one is
  // selected.
  EXPECT_EQ(browser.root()->stateIndex(), -1);
  browser.select(second);
  EXPECT_EQ(second->stateIndex(), state);
  EXPECT_EQ(first->stateIndex(), -1);
}

TEST_P(QueryBrowser, boxes_filter_a_category_node_and_never_the_root_nor_across_tenants)
{
  reg.category(QStringLiteral("1."), QStringLiteral("工程"), true);
  reg.category(QStringLiteral("1.1."), QStringLiteral("道路"));
  reg.category(QStringLiteral("1.2."), QStringLiteral("桥梁"));
  reg.category(QStringLiteral("10."), QStringLiteral("医疗"));
  // The experts cover the ways to belong to 1.: approved at the node itself, enrolled below it,
  // approved in two categories below it, and enrolled at both levels. The third argument of holds
  // is what the Auditing box filters on.
  reg.expert(QStringLiteral("110101198001010011"), QStringLiteral("A审定本类"));
  reg.holds(QStringLiteral("110101198001010011"), QStringLiteral("1."), true);
  reg.expert(QStringLiteral("110101198001010022"), QStringLiteral("B报名下级"));
  reg.holds(QStringLiteral("110101198001010022"), QStringLiteral("1.1."), false);
  reg.expert(QStringLiteral("110101198001010033"), QStringLiteral("C审定两个下级"));
  reg.holds(QStringLiteral("110101198001010033"), QStringLiteral("1.1."), true);
  // Two approved rows below one node must still give a single line for the expert.
  reg.holds(QStringLiteral("110101198001010033"), QStringLiteral("1.2."), true);
  reg.expert(QStringLiteral("110101198001010044"), QStringLiteral("D报名本类"));
  reg.holds(QStringLiteral("110101198001010044"), QStringLiteral("1."), false);
  reg.holds(QStringLiteral("110101198001010044"), QStringLiteral("1.2."), false);
  // Disabled and without a category: the root lists this expert, the category 1. must not.
  reg.expert(QStringLiteral("110101198001010055"), QStringLiteral("E无专业停用"), 1,
             QStringLiteral("Disabled"), QStringLiteral("1"));
  reg.expert(QStringLiteral("110101198001010066"), QStringLiteral("F旁类"));
  // 10. shares the leading 1 but is a sibling of 1.; a match that ignored the dot would draw F
  // into the category.
  reg.holds(QStringLiteral("110101198001010066"), QStringLiteral("10."), true);
  // Another tenant: the same codes and Idents, decoys everywhere.
  reg.category(QStringLiteral("1."), QStringLiteral("工程"), true, 2);
  reg.category(QStringLiteral("1.1."), QStringLiteral("道路"), false, 2);
  reg.expert(QStringLiteral("110101198001010022"), QStringLiteral("Z冒名"), 2);
  // The same Ident as B, approved at 1. in tenant 2. A join that left out Inc would let B through
  // the Auditing box.
  reg.holds(QStringLiteral("110101198001010022"), QStringLiteral("1."), true, 2);
  reg.expert(QStringLiteral("110101198001010099"), QStringLiteral("Z他人"), 2);
  reg.holds(QStringLiteral("110101198001010099"), QStringLiteral("1.1."), true, 2);
  browser.open(db().connectionString());

  const QStringList everyone{QStringLiteral("A审定本类"),     QStringLiteral("B报名下级"),
                             QStringLiteral("C审定两个下级"), QStringLiteral("D报名本类"),
                             QStringLiteral("E无专业停用"),   QStringLiteral("F旁类")};
  EXPECT_EQ(browser.sortedNames(), everyone);
  EXPECT_EQ(browser.count->text(), QStringLiteral("6"));

  struct Case {
    bool auditing;
    bool notSub;
    QStringList names;
  };
  // Under 1. this tenant has six rows for four experts: one each for A and B, two each for C and
  // D. The first case therefore expects four names and a count of 4, not 6.
  const Case cases[] = {
      {false,
       false,
       {QStringLiteral("A审定本类"), QStringLiteral("B报名下级"), QStringLiteral("C审定两个下级"),
        QStringLiteral("D报名本类")}},
      {true, false, {QStringLiteral("A审定本类"), QStringLiteral("C审定两个下级")}},
      {false, true, {QStringLiteral("A审定本类"), QStringLiteral("D报名本类")}},
      {true, true, {QStringLiteral("A审定本类")}},
  };
  browser.select(browser.node(QStringLiteral("1. 工程")));
  for (const Case& c : cases) {
    if (browser.auditing->isChecked() != c.auditing)
      browser.tick(browser.auditing);
    if (browser.notSub->isChecked() != c.notSub)
      browser.tick(browser.notSub);
    EXPECT_EQ(browser.sortedNames(), c.names) << "Auditing " << c.auditing << ", NotSub " << c.notSub;
    EXPECT_EQ(browser.count->text(), QString::number(c.names.size()));
  }

  // The root lists the whole tenant whatever the boxes say.
  browser.select(browser.root());
  // Both boxes are still ticked from the last case. The two ticks below clear them one after the
  // other, so the root is seen with both, with NotSub alone and with neither.
  EXPECT_EQ(browser.sortedNames(), everyone);
  browser.tick(browser.auditing);
  EXPECT_EQ(browser.sortedNames(), everyone);
  browser.tick(browser.notSub);
  EXPECT_EQ(browser.sortedNames(), everyone);
  EXPECT_EQ(browser.count->text(), QStringLiteral("6"));
}

TEST_P(QueryBrowser, codes_with_wildcards_blanks_and_quotes_match_exactly)
{
  // Taken as LIKE patterns, a_. would also match ab. and a%., and a%. would match axyz. too. A_.
  // differs from a_. in case alone, which SQLite's LIKE ignores. The blank and the apostrophe test
  // how a code is passed on to the query and the draw.
  const QString codes[] = {QStringLiteral("a_."),   QStringLiteral("ab."),  QStringLiteral("a%."),
                           QStringLiteral("axyz."), QStringLiteral("1 2."), QStringLiteral("1."),
                           QStringLiteral("o'k."),  QStringLiteral("A_.")};
  int n = 0;
  for (const QString& code : codes) {
    reg.category(code, QStringLiteral("类别 ") + code);
    // Fourteen fixed digits and a counter of four: the first code gets 110101198001010001.
    const QString ident = QStringLiteral("11010119800101%1").arg(++n, 4, 10, QLatin1Char('0'));
    reg.expert(ident, QStringLiteral("专家") + code);
    reg.holds(ident, code, true);
  }
  browser.open(db().connectionString(), true);

  for (const QString& code : codes) {
    // The caption is the code, a blank and the name, and the name repeats the code.
    plat::TreeNode* node = browser.node(code + QStringLiteral(" 类别 ") + code);
    for (const bool notSub : {false, true}) {
      // None of these codes lies below another, so both settings of NotSub must give exactly the
      // one expert.
      if (browser.notSub->isChecked() != notSub)
        browser.tick(browser.notSub);
      browser.select(node);
      EXPECT_EQ(browser.names(), QStringList{QStringLiteral("专家") + code})
          << code.toStdString() << (notSub ? " alone" : " with its subtree");
    }
  }

  // The draw opens for the code the node keeps, blanks and all.
  browser.select(browser.node(QStringLiteral("1 2. 类别 1 2.")));
  ASSERT_TRUE(browser.readin->isEnabled());
  QTest::mouseClick(browser.readin, Qt::LeftButton);
  // Cut at its first blank, the caption would give 1 instead of the whole code.
  EXPECT_EQ(browser.probe->drawn, QStringList{QStringLiteral("1 2.")});
}

TEST_P(QueryBrowser, titles_sort_ascending_then_alternate_and_the_order_outlives_every_query)
{
  reg.category(QStringLiteral("1."), QStringLiteral("工程"), true);
  reg.category(QStringLiteral("2."), QStringLiteral("经济"), true);
  // Names in pinyin order an, bai, chen, du; numbers in another order.
  reg.expert(QStringLiteral("110101198001010033"), QStringLiteral("安"));
  // By code point 杜 would come before 白, so a plain byte sort cannot produce the order expected
  // below.
  reg.expert(QStringLiteral("110101198001010011"), QStringLiteral("白"));
  reg.expert(QStringLiteral("110101198001010044"), QStringLiteral("陈"));
  reg.expert(QStringLiteral("110101198001010022"), QStringLiteral("杜"));
  for (const char* ident : {"110101198001010033", "110101198001010011", "110101198001010044"})
    reg.holds(QLatin1String(ident), QStringLiteral("1."), true);
  // 杜 is enrolled but not approved in 1. and approved in 2., so with Auditing ticked it drops out
  // of the first category and stays in the second.
  reg.holds(QStringLiteral("110101198001010022"), QStringLiteral("1."), false);
  reg.holds(QStringLiteral("110101198001010022"), QStringLiteral("2."), true);
  reg.holds(QStringLiteral("110101198001010011"), QStringLiteral("2."), true);
  browser.open(db().connectionString());

  const QStringList byName{QStringLiteral("安"), QStringLiteral("白"), QStringLiteral("陈"),
                           QStringLiteral("杜")};
  QStringList backwards = byName;
  std::reverse(backwards.begin(), backwards.end());
  EXPECT_EQ(browser.names(), byName) << "the list starts by name";
  EXPECT_EQ(browser.marker("Name"), plat::SortMarker::Ascending);

  // The first click on Name, marked from the start, turns it round.
  browser.clickTitle("Name");
  EXPECT_EQ(browser.marker("Name"), plat::SortMarker::Descending);
  EXPECT_EQ(browser.names(), backwards);

  // The Idents end in 11, 22, 33 and 44 for 白, 杜, 安 and 陈, an order that neither direction of the
  // names gives.
  const QStringList byIdent{QStringLiteral("白"), QStringLiteral("杜"), QStringLiteral("安"),
                            QStringLiteral("陈")};
  QStringList byIdentBackwards = byIdent;
  std::reverse(byIdentBackwards.begin(), byIdentBackwards.end());
  // Ident does not carry the marker yet, so its first click sorts ascending and the following ones
  // alternate.
  const std::pair<plat::SortMarker, QStringList> cycle[] = {
      {plat::SortMarker::Ascending, byIdent},
      {plat::SortMarker::Descending, byIdentBackwards},
      {plat::SortMarker::Ascending, byIdent},
  };
  for (const auto& [marker, names] : cycle) {
    browser.clickTitle("Ident");
    EXPECT_EQ(browser.marker("Ident"), marker);
    EXPECT_EQ(browser.marker("Name"), plat::SortMarker::None) << "one column carries the marker";
    EXPECT_EQ(browser.names(), names);
  }

  // This fourth click leaves Ident descending, and that is the order the next three queries have
  // to keep: a node, a box and another node.
  browser.clickTitle("Ident");
  ASSERT_EQ(browser.marker("Ident"), plat::SortMarker::Descending);
  browser.select(browser.node(QStringLiteral("1. 工程")));
  EXPECT_EQ(browser.names(), (QStringList{QStringLiteral("陈"), QStringLiteral("安"), QStringLiteral("杜"),
                                          QStringLiteral("白")}));
  browser.tick(browser.auditing);
  EXPECT_EQ(browser.names(), (QStringList{QStringLiteral("陈"), QStringLiteral("安"), QStringLiteral("白")}));
  browser.select(browser.node(QStringLiteral("2. 经济")));
  EXPECT_EQ(browser.names(), (QStringList{QStringLiteral("杜"), QStringLiteral("白")}));
  EXPECT_EQ(browser.marker("Ident"), plat::SortMarker::Descending);

  // Another column clears the marker and sorts ascending.
  browser.clickTitle("Name");
  EXPECT_EQ(browser.marker("Ident"), plat::SortMarker::None);
  // Name was last sorted descending, yet it starts ascending again: the direction is not
  // remembered for each column.
  EXPECT_EQ(browser.marker("Name"), plat::SortMarker::Ascending);
  EXPECT_EQ(browser.names(), (QStringList{QStringLiteral("白"), QStringLiteral("杜")}));
}

TEST_P(QueryBrowser, tool_states_follow_the_rows_and_the_node)
{
  reg.category(QStringLiteral("1."), QStringLiteral("工程"), true);
  reg.category(QStringLiteral("2."), QStringLiteral("空类"));
  reg.expert(QStringLiteral("110101198001010011"), QStringLiteral("张三"));
  // Enrolled but not approved, so ticking Auditing empties this category further down.
  reg.holds(QStringLiteral("110101198001010011"), QStringLiteral("1."), false);
  browser.open(db().connectionString(), true);

  // The root: print, preview and details, never the draw.
  EXPECT_TRUE(browser.tool(tbPrinter));
  EXPECT_TRUE(browser.tool(tbPreview));
  EXPECT_TRUE(browser.expert->isEnabled());
  EXPECT_FALSE(browser.readin->isEnabled());
  // QTest delivers the click to a disabled button as well; it is the button that has to ignore it.
  QTest::mouseClick(browser.readin, Qt::LeftButton);
  EXPECT_TRUE(browser.probe->drawn.isEmpty());

  browser.select(browser.node(QStringLiteral("1. 工程")));
  EXPECT_TRUE(browser.tool(tbPrinter));
  EXPECT_TRUE(browser.tool(tbPreview));
  EXPECT_TRUE(browser.readin->isEnabled());
  EXPECT_TRUE(browser.expert->isEnabled());
  QTest::mouseClick(browser.readin, Qt::LeftButton);
  EXPECT_EQ(browser.probe->drawn, QStringList{QStringLiteral("1.")});

  // No row, no command.
  browser.tick(browser.auditing);
  // Auditing hides the one expert of this category. The node stays selected, so it is the missing
  // row that turns the commands off.
  EXPECT_EQ(browser.count->text(), QStringLiteral("0"));
  EXPECT_TRUE(browser.allToolsOff());
  // Unticked again, so that the next category is empty in its own right and not because of the
  // filter.
  browser.tick(browser.auditing);
  browser.select(browser.node(QStringLiteral("2. 空类")));
  EXPECT_EQ(browser.count->text(), QStringLiteral("0"));
  EXPECT_EQ(browser.grid->rowCount(), 0);
  EXPECT_TRUE(browser.allToolsOff());
  QTest::mouseClick(browser.readin, Qt::LeftButton);
  EXPECT_EQ(browser.probe->drawn, QStringList{QStringLiteral("1.")}) << "a disabled button draws nothing";
}

TEST_P(QueryBrowser, draw_opens_the_panel_draw_modally_for_the_id_kept_with_the_node)
{
  // A blank in the code: the Id must come from the node, not from its caption.
  reg.category(QStringLiteral("1 2."), QStringLiteral("桥梁"), true);
  reg.expert(QStringLiteral("110101198001010011"), QStringLiteral("张三"));
  reg.holds(QStringLiteral("110101198001010011"), QStringLiteral("1 2."), true);
  reg.expert(QStringLiteral("110101198001010022"), QStringLiteral("李四"));
  reg.holds(QStringLiteral("110101198001010022"), QStringLiteral("1 2."), false);
  // Opened without the probe, because this time the real dialog has to appear.
  browser.open(db().connectionString());
  browser.select(browser.node(QStringLiteral("1 2. 桥梁")));
  browser.followToolStates();
  ASSERT_TRUE(browser.readin->isEnabled());

  QString caption, level;
  QStringList candidates;
  bool ownedByBrowser = false;
  QPointer<QDialog> shown;
  // Runs in place of the dialog's own modal loop. What the test wants to know is copied out here,
  // while the dialog still exists. The check on the type is an EXPECT followed by an if, because
  // an ASSERT cannot return from a lambda that has a result.
  plat::setModalRunner([&](QDialog& dialog) {
    auto* draw = qobject_cast<TSelectAttend*>(&dialog);
    EXPECT_NE(draw, nullptr);
    if (draw) {
      shown = draw;
      caption = draw->caption();
      ownedByBrowser = draw->owner() == browser.form;
      level = draw->findChild<QComboBox*>(QStringLiteral("ActiveCategory"))->currentText();
      auto* list = draw->findChild<plat::ListView*>(QStringLiteral("ExpertList"));
      for (int i = 0; i < list->count(); ++i)
        candidates << list->caption(i);
    }
    // Ends the dialog as a cancel would, so the click that opened it returns and the test goes on.
    dialog.done(plat::mrCancel);
    return int(plat::mrCancel);
  });
  QTest::mouseClick(browser.readin, Qt::LeftButton);
  // Taken out before the locals it refers to go out of scope.
  plat::setModalRunner({});
  QApplication::processEvents();
  EXPECT_EQ(caption, QStringLiteral("评标专家抽取"));
  EXPECT_TRUE(ownedByBrowser);
  EXPECT_EQ(level, QStringLiteral("桥梁"));
  EXPECT_EQ(candidates, QStringList{QStringLiteral("张三")}) << "only the audited expert is a candidate";
  // QPointer turns null when its object is destroyed, so this tells a deleted dialog from one that
  // is merely hidden.
  EXPECT_TRUE(shown.isNull()) << "the dialog is gone once closed";
}

TEST_P(QueryBrowser, a_failing_grid_query_is_reported_and_leaves_an_empty_grid_without_commands)
{
  reg.category(QStringLiteral("1."), QStringLiteral("工程"), true);
  reg.expert(QStringLiteral("110101198001010011"), QStringLiteral("张三"));
  reg.holds(QStringLiteral("110101198001010011"), QStringLiteral("1."), true);
  browser.open(db().connectionString());
  ASSERT_EQ(browser.count->text(), QStringLiteral("1"));

  // Selecting a category reads TEN_ATTEND, so the next query fails in the database itself. The
  // root's query does without that table, as the end of the test shows while it is still renamed.
  db().exec(QStringLiteral("ALTER TABLE TEN_ATTEND RENAME TO TEN_ATTEND_AWAY"));
  browser.select(browser.node(QStringLiteral("1. 工程")));
  EXPECT_EQ(errors.size(), 1) << "the platform's error report shows the failure";
  // The expected report is taken out, so that the check below and the one in TearDown see only new
  // ones.
  errors.clear();
  EXPECT_EQ(browser.count->text(), QStringLiteral("0"));
  EXPECT_EQ(browser.grid->rowCount(), 0);
  EXPECT_TRUE(browser.allToolsOff());
  browser.form->runCommand(tbPrinter); // the host's command, should it still offer it
  // The button is disabled by now. Like the command before it, the click must not raise another
  // report.
  QTest::mouseClick(browser.expert, Qt::LeftButton);
  EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

  // The window goes on: the root still lists the tenant.
  browser.select(browser.root());
  EXPECT_EQ(browser.names(), QStringList{QStringLiteral("张三")});
  EXPECT_TRUE(browser.expert->isEnabled());
  // The table gets its name back before the base tears the database down.
  db().exec(QStringLiteral("ALTER TABLE TEN_ATTEND_AWAY RENAME TO TEN_ATTEND"));
}

TEST_P(QueryBrowser, a_failing_tree_query_leaves_the_root_alone_with_the_grid_filled)
{
  addTreeCases(reg);
  reg.expert(QStringLiteral("110101198001010011"), QStringLiteral("张三"));
  // Browser is not used here, because failNextOpen has to be set between creating the host and
  // opening the form.
  auto host = std::make_unique<TestHost>(db().connectionString());
  // Fails a single open. The tree's comes first, so the grid's query after it succeeds and fills
  // its row.
  host->failNextOpen = true;
  host->show();
  TUserForm* form = ExpertQueryForm(host.get());
  auto* tree = form->findChild<plat::TreeView*>(QStringLiteral("ItemTree"));
  auto* grid = form->findChild<plat::DBGrid*>(QStringLiteral("DataGrid"));
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  EXPECT_FALSE(tree->topNode(0)->hasChildren());
  // This failure lands in the host's own list and not in errors, which TearDown still expects to
  // be empty.
  EXPECT_EQ(host->openErrors.size(), 1) << "the host reported the failure";
  ASSERT_EQ(grid->rowCount(), 1);
  EXPECT_EQ(grid->displayText(0, 0), QStringLiteral("张三"));
  // Deleted by hand while the host is still there, since no Browser does it here.
  delete form;
}

TEST_P(QueryBrowser, grid_shows_fourteen_read_only_columns_with_their_titles_and_displays)
{
  // The two strings name further columns and give their values in the same order.
  reg.expert(QStringLiteral("11010119800105002X"), QStringLiteral("李四"), 1,
             QStringLiteral("Sex, Birthday, Organise, Property, JobList, Opinion, School, JobTitle, "
                            "Address, CallOn, EnterFor, AskDate"),
             QStringLiteral("1, '1980-01-05 00:00:00', '设计院', '国有', '土木', 1, '同济大学', '高工', "
                            "'上海', '021-1', '推荐', '2020-03-05 00:00:00'"));
  reg.expert(QStringLiteral("110101197511110011"), QStringLiteral("王五"), 1, QStringLiteral("Sex, Opinion"),
             QStringLiteral("0, 0"));
  browser.open(db().connectionString());
  plat::DBGrid* grid = browser.grid;

  struct Expected {
    const char* field;
    const char* upper;
    const char* title;
    int width;
  };
  // Field, upper title, title and least width, in display order. Neighbours with the same upper
  // title form a group: four columns under 工作单位 and two under 报名事项.
  const Expected columns[] = {
      {"Name", "", "姓名", 50},
      {"Ident", "", "身份证", 158},
      {"Sex", "", "性别", 26},
      {"Birthday", "", "出生日期", 58},
      {"Organise", "工作单位", "名称", 134},
      {"Property", "工作单位", "性质", 54},
      {"JobList", "工作单位", "从事专业", 72},
      {"Opinion", "工作单位", "推荐", 32},
      {"School", "", "毕业院校", 64},
      {"JobTitle", "", "职称", 64},
      {"Address", "", "通讯地址", 64},
      {"CallOn", "", "联系方式", 64},
      {"EnterFor", "报名事项", "报名方式", 64},
      {"AskDate", "报名事项", "日期", 64},
  };
  ASSERT_EQ(grid->columnCount(), 14);
  for (int i = 0; i < 14; ++i) {
    const Expected& expected = columns[i];
    EXPECT_EQ(grid->column(i).fieldName, QLatin1String(expected.field));
    EXPECT_EQ(grid->upperTitle(i), QString::fromUtf8(expected.upper)) << expected.field;
    EXPECT_EQ(grid->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(),
              QString::fromUtf8(expected.title));
    // Compared with at least rather than equal, because a column grows when its title or a text
    // needs more room.
    EXPECT_GE(grid->columnWidth(i), expected.width) << expected.field << ": the layout's width is the least";
  }
  EXPECT_TRUE(grid->readOnly());
  EXPECT_EQ(grid->verticalHeader()->defaultSectionSize(), 20);
  EXPECT_TRUE(grid->rowsResizable());
  EXPECT_TRUE(grid->column(grid->columnByField(QStringLiteral("Opinion"))).checkBox);

  ASSERT_EQ(browser.names(), (QStringList{QStringLiteral("李四"), QStringLiteral("王五")}));
  EXPECT_EQ(browser.column("Sex"), (QStringList{QStringLiteral("女"), QStringLiteral("男")}));
  // A birthday is shown to the month and an application date to the day, both without leading
  // zeros: 2020-03-05 becomes 2020年3月5日.
  EXPECT_EQ(browser.column("Birthday").first(), QStringLiteral("1980年1月"));
  EXPECT_EQ(browser.column("AskDate").first(), QStringLiteral("2020年3月5日"));
  EXPECT_EQ(browser.column("Organise").first(), QStringLiteral("设计院"));

  // Typing in the grid changes nothing.
  browser.clickRow(0);
  grid->setFocus();
  // F2 is the usual edit key of an item view. The letter goes to whatever has the focus after it,
  // so an editor, had one opened, would receive it and Return would commit it.
  QTest::keyClick(grid, Qt::Key_F2);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_FALSE(browser.data->editing());
  EXPECT_EQ(browser.names().first(), QStringLiteral("李四"));
}

TEST_P(QueryBrowser, print_and_preview_hand_the_grid_with_title_and_subtitle_to_the_host)
{
  reg.category(QStringLiteral("1."), QStringLiteral("工程"), true);
  reg.expert(QStringLiteral("110101198001010011"), QStringLiteral("张三"));
  reg.holds(QStringLiteral("110101198001010011"), QStringLiteral("1."), true);
  browser.open(db().connectionString());
  // The latest print request, or a blank one when there was none, which then stops at the check
  // for three arguments.
  const auto printed = [&] {
    const auto calls = browser.host->callsOf(QStringLiteral("OnPrintGrid"));
    return calls.empty() ? ServiceCall{} : calls.back();
  };

  browser.form->runCommand(tbPrinter);
  ServiceCall call = printed();
  EXPECT_EQ(call.sender, browser.grid);
  ASSERT_EQ(call.args.size(), 3);
  EXPECT_EQ(call.args[0].toString(), QStringLiteral("专家查询与抽取"));
  EXPECT_EQ(call.args[1].toString(), QStringLiteral("专业: 全部专业"));
  // The third argument tells preview from print: false here, true after tbPreview below.
  EXPECT_FALSE(call.args[2].toBool());
  browser.tick(browser.auditing);
  browser.form->runCommand(tbPreview);
  EXPECT_EQ(printed().args[1].toString(), QStringLiteral("专业: 全部专业"))
      << "nothing is appended for the root";
  EXPECT_TRUE(printed().args[2].toBool());

  browser.select(browser.node(QStringLiteral("1. 工程")));
  // The subtitle is the node's caption, then 审定专家 when Auditing is ticked, then 含下属专业 when NotSub
  // is not, each set off by three blanks. Auditing is still ticked from the root, so the first
  // case needs no click.
  const std::tuple<bool, bool, const char*> cases[] = {
      {true, false, "专业: 1. 工程   审定专家   含下属专业"},
      {false, false, "专业: 1. 工程   含下属专业"},
      {true, true, "专业: 1. 工程   审定专家"},
      {false, true, "专业: 1. 工程"},
  };
  for (const auto& [auditing, notSub, subtitle] : cases) {
    if (browser.auditing->isChecked() != auditing)
      browser.tick(browser.auditing);
    if (browser.notSub->isChecked() != notSub)
      browser.tick(browser.notSub);
    browser.form->runCommand(tbPreview);
    EXPECT_EQ(printed().args[1].toString(), QString::fromUtf8(subtitle));
  }

  // The host prints what it was handed: a PDF of the title, the subtitle and the rows.
  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
    GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  // The last case left Auditing off and NotSub on, so this one tick leads to the subtitle with
  // 审定专家 and without 含下属专业.
  browser.tick(browser.auditing);
  QTemporaryDir folder;
  const QString file = folder.filePath(QStringLiteral("experts.pdf"));
  browser.host->printFile = file;
  browser.form->runCommand(tbPrinter);
  QProcess process;
  // The dash makes pdftotext write to standard output, where it is read below.
  process.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
  ASSERT_TRUE(process.waitForFinished(30000));
  // Blanks are removed because their number in extracted text depends on the layout; the expected
  // subtitle is written without them for the same reason.
  const QString text = QString::fromUtf8(process.readAllStandardOutput()).remove(QLatin1Char(' '));
  for (const char* expected : {"专家查询与抽取", "专业:1.工程审定专家", "工作单位", "身份证", "张三"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
}

TEST_P(QueryBrowser, details_open_the_sheet_read_only_on_the_current_row)
{
  reg.expert(QStringLiteral("110101198001010011"), QStringLiteral("安"));
  reg.expert(QStringLiteral("110101198001010022"), QStringLiteral("白"));
  browser.open(db().connectionString());
  ASSERT_EQ(browser.names(), (QStringList{QStringLiteral("安"), QStringLiteral("白")}));
  // The second row is chosen so that a sheet opened on the first one would be noticed.
  browser.clickRow(1);

  QString caption, ident;
  bool readOnly = false;
  bool modal = false;
  QPointer<QDialog> shown;
  plat::setModalRunner([&](QDialog& dialog) {
    auto* sheet = qobject_cast<TTenExpert*>(&dialog);
    EXPECT_NE(sheet, nullptr);
    if (sheet) {
      shown = sheet;
      caption = sheet->caption();
      // Records whether the sheet's owner is the browser's form.
      modal = sheet->owner() == browser.form;
      auto* data = sheet->findChild<plat::Table*>(QStringLiteral("ExpertData"));
      EXPECT_NE(data, nullptr);
      // An inactive table has no current record to read. ident and readOnly then keep their
      // initial values and the checks below fail.
      if (data && data->active()) {
        readOnly = data->readOnly();
        ident = data->fieldByName(QStringLiteral("Ident")).asString();
      }
    }
    dialog.done(plat::mrCancel);
    return int(plat::mrCancel);
  });
  QTest::mouseClick(browser.expert, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(caption, QStringLiteral("专家登记表  -  白")) << "the sheet names the expert after its caption";
  EXPECT_EQ(ident, QStringLiteral("110101198001010022"));
  EXPECT_TRUE(readOnly);
  EXPECT_TRUE(modal) << "the sheet belongs to the browser";
  EXPECT_TRUE(shown.isNull()) << "the sheet is gone once closed";
  // A new query would have put the cursor back on row 0.
  EXPECT_EQ(browser.data->recNo(), 1) << "the grid is not queried anew";
}

TEST_P(QueryBrowser, each_call_of_the_export_opens_a_window_of_its_own)
{
  browser.open(db().connectionString());
  TUserForm* second = ExpertQueryForm(browser.host.get());
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, browser.form);
  EXPECT_EQ(browser.host->mdiArea()->subWindowList().size(), 2);
  EXPECT_EQ(second->caption(), QStringLiteral("专家查询与抽取"));
  // Browser knows only the window it opened, so the second one is deleted here, before the host
  // goes.
  delete second;
}

TEST_P(QueryBrowser, a_category_selection_seeks_the_attend_index_the_host_adds)
{
  db().createModuleIndexes();
  reg.category(QStringLiteral("1."), QStringLiteral("工程"), true);
  browser.open(db().connectionString());
  browser.select(browser.node(QStringLiteral("1. 工程")));
  // The statement as the form set it, kept for the last check; the loop puts literals into copies
  // only.
  const QString statement = browser.data->sql().join(QLatin1Char('\n'));
  for (const bool notSub : {false, true}) {
    if (browser.notSub->isChecked() != notSub)
      browser.tick(browser.notSub);
    QString text = browser.data->sql().join(QLatin1Char('\n'));
    // :IdEnd has to be replaced first, since :Id is its beginning and would leave '1.'End behind.
    // The slash is the character right after the dot, so the range from 1. up to 1/ takes in
    // 1.2.3. and leaves out 10., whose second character sorts after the slash.
    text.replace(QStringLiteral(":IdEnd"), QStringLiteral("'1/'"))
        .replace(QStringLiteral(":Id"), QStringLiteral("'1.'"));
    QString plan;
    if (db().backend() == Backend::SQLite) {
      // SQLite puts the readable step in the last column of its plan, whereas PostgreSQL returns a
      // single column of text.
      for (const auto& row : db().select(QStringLiteral("EXPLAIN QUERY PLAN ") + text))
        plan += row.back().toString() + QLatin1Char('\n');
    } else {
      // On a tiny table the planner would rightly scan; the question is whether it could seek.
      db().exec(QStringLiteral("SET enable_seqscan = off"));
      for (const auto& row : db().select(QStringLiteral("EXPLAIN ") + text))
        plan += row.front().toString() + QLatin1Char('\n');
    }
    // PostgreSQL folds unquoted names to lower case and SQLite keeps them as written, hence the
    // comparison without regard to case.
    EXPECT_TRUE(plan.contains(QStringLiteral("ix_ten_attend_category"), Qt::CaseInsensitive))
        << (notSub ? "exact code" : "subtree") << "\n"
        << plan.toStdString();
  }
  EXPECT_FALSE(statement.contains(QStringLiteral("'1.'"))) << "the code is bound, never spliced";
}

TEST_P(QueryBrowser, the_host_indexes_the_specialties_and_its_menu_item_opens_the_browser_with_its_buttons)
{
  reg.category(QStringLiteral("1."), QStringLiteral("工程"), true);
  reg.expert(QStringLiteral("110101198001010011"), QStringLiteral("张三"));
  reg.holds(QStringLiteral("110101198001010011"), QStringLiteral("1."), true);
  QTemporaryDir folder;
  // The settings file lies in the temporary folder, so the run neither reads nor changes those of
  // the user.
  QSettings settings(folder.filePath(QStringLiteral("desk.ini")), QSettings::IniFormat);
  desk::Database database(db().connectionString());
  // The objects build on one another, and as locals they are destroyed in reverse order: the
  // window goes first, then the module, the session and the database.
  desk::HostSession session(settings, database.connectionString(), database.kind(), 1);
  const desk::ModuleLoader module(QStringLiteral(EXPERT_BUILD_BIN "/libexpertmodule.so"));
  desk::MainWindow window(session, module);
  window.show();
  // This run adds the index that is read back below, so it has to come before the query for the
  // definition.
  ASSERT_TRUE(desk::Maintenance(module, session, window).run());

  // The index carries the byte order the browser's range asks for.
  const auto definition =
      db().backend() == Backend::SQLite
          ? db().select(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'IX_TEN_ATTEND_CATEGORY'"))
          : db().select(
                QStringLiteral("SELECT indexdef FROM pg_indexes WHERE indexname = 'ix_ten_attend_category'"));
  ASSERT_EQ(definition.size(), 1u);
  const QString indexed = definition.front().front().toString();
  // SQLite compares text byte by byte by default, so its definition names no collation. PostgreSQL
  // has to say COLLATE "C", or the index could not serve a range in byte order when the database's
  // own collation differs.
  EXPECT_TRUE(indexed.contains(db().backend() == Backend::SQLite
                                   ? QStringLiteral("(Inc, Category, Expert)")
                                   : QStringLiteral("(inc, category COLLATE \"C\", expert)")))
      << indexed.toStdString();

  QAction* item = nullptr;
  // Looks one level deep, at the entries of the menus on the bar.
  for (QAction* menu : window.menuBar()->actions())
    if (menu->menu())
      for (QAction* entry : menu->menu()->actions())
        if (entry->text() == QStringLiteral("专家查询与抽取"))
          item = entry;
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->isEnabled());
  item->trigger();
  QApplication::processEvents();
  // Exactly one window: the item opened the browser and nothing beside it.
  ASSERT_EQ(window.mdiArea()->subWindowList().size(), 1);
  auto* form = qobject_cast<TUserForm*>(window.mdiArea()->subWindowList().first()->widget());
  ASSERT_NE(form, nullptr);
  window.mdiArea()->setActiveSubWindow(window.mdiArea()->subWindowList().first());
  EXPECT_EQ(form->caption(), QStringLiteral("专家查询与抽取"));

  desk::HostToolBar& tools = *window.hostToolBar();
  // Hidden actions are passed over, so null means that the user sees no button with this text.
  const auto button = [&tools](const char* text) -> QAction* {
    for (QAction* action : tools.actions())
      if (action->text() == QString::fromUtf8(text) && action->isVisible())
        return action;
    return nullptr;
  };
  ASSERT_TRUE(button("抽取") && button("详细")) << "both buttons are on the host's toolbar";
  EXPECT_TRUE(tools.action(tbPrinter)->isEnabled());
  EXPECT_TRUE(tools.action(tbPreview)->isEnabled());
  EXPECT_FALSE(button("抽取")->isEnabled()) << "no draw for the root";
  EXPECT_TRUE(button("详细")->isEnabled());

  auto* tree = form->findChild<plat::TreeView*>(QStringLiteral("ItemTree"));
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->topNode(0)->count(), 1);
  // Selected from code this time. The toolbar has to follow by itself, since no followToolStates
  // plays the host's part here.
  tree->select(tree->topNode(0)->child(0));
  EXPECT_TRUE(button("抽取")->isEnabled());
  EXPECT_TRUE(tools.action(tbPrinter)->isEnabled());
  // The browser closes here, while the window, the module and the database are still alive.
  window.closeForms();
}

namespace {

// The title of the column as the user sees it, the frozen column's overlay included.
QImage titleImage(plat::DBGrid* grid, const char* field)
{
  // The header counts a section's position from its own viewport, but grab expects grid
  // coordinates, so the frame and the width of the row header are added.
  const int column = grid->columnByField(QLatin1String(field));
  const QHeaderView* header = grid->horizontalHeader();
  const QRect rect(grid->frameWidth() + grid->verticalHeader()->width() +
                       header->sectionViewportPosition(column),
                   grid->frameWidth(), header->sectionSize(column), header->height());
  return grid->grab(rect).toImage();
}

// Forty experts fetched in an order whose first row sorts to the middle by name.
void addForty(Register& reg, const QString& columns = {}, const QString& values = {})
{
  reg.category(QStringLiteral("01."), QStringLiteral("工程"), true);
  for (int i = 0; i < 40; ++i) {
    const QString ident = QStringLiteral("1101011977%1").arg(i + 1, 8, 10, QLatin1Char('0'));
    // The numbers are shifted by twenty: the first row is 专家20, the twenty-first 专家00 and the last
    // 专家19.
    reg.expert(ident, QStringLiteral("专家%1").arg((i + 20) % 40, 2, 10, QLatin1Char('0')), 1, columns,
               values);
    // Every second expert is approved, twenty of the forty, with 专家00 among them because its i is
    // 20.
    reg.holds(ident, QStringLiteral("01."), i % 2 == 0);
  }
}

} // namespace

TEST_P(QueryBrowser, the_marked_title_shows_its_marker_on_the_frozen_column_and_the_scrolling_ones)
{
  reg.expert(QStringLiteral("110101198001010011"), QStringLiteral("安"));
  reg.expert(QStringLiteral("110101198001010022"), QStringLiteral("白"));
  browser.open(db().connectionString());
  plat::DBGrid* grid = browser.grid;
  // Name starts ascending, so this picture holds its upward marker. The one without a marker can
  // be taken only after Ident has been clicked.
  const QImage nameUp = titleImage(grid, "Name");
  const QImage identNone = titleImage(grid, "Ident");
  browser.clickTitle("Name");
  ASSERT_EQ(browser.marker("Name"), plat::SortMarker::Descending);
  const QImage nameDown = titleImage(grid, "Name");
  browser.clickTitle("Ident");
  ASSERT_EQ(browser.marker("Ident"), plat::SortMarker::Ascending);
  const QImage nameNone = titleImage(grid, "Name");
  const QImage identUp = titleImage(grid, "Ident");
  browser.clickTitle("Ident");
  const QImage identDown = titleImage(grid, "Ident");

  EXPECT_NE(nameUp, nameNone) << "the marker Name starts with is drawn";
  EXPECT_NE(nameDown, nameNone);
  EXPECT_NE(nameUp, nameDown) << "the two directions look different";
  EXPECT_NE(identUp, identNone);
  EXPECT_NE(identDown, identNone);
  EXPECT_NE(identUp, identDown);
}

TEST_P(QueryBrowser, every_query_opens_the_grid_at_its_first_row_with_the_cursor_there)
{
  addForty(reg);
  browser.open(db().connectionString());
  plat::DBGrid* grid = browser.grid;
  // Record, grid cursor, scroll bar and first name are checked separately, since one of them can
  // be reset without the others.
  auto expectAtTop = [&](const char* after) {
    EXPECT_EQ(browser.data->recNo(), 0) << after;
    EXPECT_EQ(grid->currentIndex().row(), 0) << after;
    EXPECT_EQ(grid->verticalScrollBar()->value(), 0) << after;
    EXPECT_EQ(browser.names().value(0), QStringLiteral("专家00")) << after;
  };
  ASSERT_GT(grid->verticalScrollBar()->maximum(), 0) << "forty rows do not fit: the test needs a scroll";
  expectAtTop("opening");

  // The user goes down the list, then asks for another set.
  grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
  // Scrolling alone does not move the record, so a row in the middle of the view is clicked to
  // take the cursor away from the top.
  browser.clickRow(grid->rowAt(grid->viewport()->height() / 2));
  ASSERT_GT(browser.data->recNo(), 20);
  browser.select(browser.node(QStringLiteral("01. 工程")));
  expectAtTop("a node");
  // Only the scroll bar is moved this time; the cursor is still on row 0 from the query before.
  grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
  browser.tick(browser.auditing);
  EXPECT_EQ(browser.count->text(), QStringLiteral("20"));
  EXPECT_EQ(browser.data->recNo(), 0) << "a box";
  EXPECT_EQ(grid->verticalScrollBar()->value(), 0) << "a box";
}

TEST_P(QueryBrowser, columns_fit_their_titles_and_texts_and_are_never_narrower_than_the_layout_gives)
{
  // Long values, so that columns have to grow beyond the width the layout gives them.
  reg.expert(QStringLiteral("110101197712050011"), QStringLiteral("欧阳建国华"), 1,
             QStringLiteral("Birthday, Organise, Property, JobList, School, JobTitle, Address, CallOn, "
                            "EnterFor, AskDate"),
             QStringLiteral("'1977-12-05 00:00:00', '北京市市政工程设计研究总院有限公司', '事业单位', "
                            "'道路桥梁与隧道工程', '同济大学土木工程学院', '教授级高级工程师', "
                            "'北京市海淀区西直门北大街32号', '010-62345678 13800138000', '单位推荐', "
                            "'2020-12-25 00:00:00'"));
  reg.expert(QStringLiteral("110101198001010022"), QStringLiteral("白"));
  browser.open(db().connectionString());
  plat::DBGrid* grid = browser.grid;
  const int least[] = {50, 158, 26, 58, 134, 54, 72, 32, 64, 64, 64, 64, 64, 64};
  // Qt's item delegate keeps this margin on both sides of a text, so a column exactly as wide as
  // the text would still cut it.
  const int textMargin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
  const QFontMetrics metrics(grid->font());
  ASSERT_EQ(grid->columnCount(), 14);
  for (int column = 0; column < grid->columnCount(); ++column) {
    const QString field = grid->column(column).fieldName;
    EXPECT_GE(grid->columnWidth(column), least[column]) << field.toStdString();
    // A check box column shows no text to measure, so the least width is the only demand on it.
    if (grid->column(column).checkBox)
      continue;
    EXPECT_GE(grid->columnWidth(column), grid->horizontalHeader()->sectionSizeHint(column))
        << field.toStdString() << ": the title with room for the marker";
    for (int row = 0; row < grid->rowCount(); ++row) {
      const QString text = grid->displayText(row, column);
      EXPECT_GE(grid->columnWidth(column), metrics.horizontalAdvance(text) + 2 * textMargin)
          << field.toStdString() << " cuts " << text.toStdString();
    }
  }
  // The row is looked up by name, so the checks do not hang on the sort order. If the name were
  // missing, indexOf would give -1 and value an empty string, which fails the comparison instead
  // of crashing.
  const auto full = browser.names().indexOf(QStringLiteral("欧阳建国华"));
  EXPECT_EQ(browser.column("Birthday").value(full), QStringLiteral("1977年12月"));
  EXPECT_EQ(browser.column("Property").value(full), QStringLiteral("事业单位"));
}

TEST_P(QueryBrowser, tree_scrolls_sideways_and_shows_whole_captions_with_the_caption_as_tooltip)
{
  reg.category(QStringLiteral("01."), QStringLiteral("工程"), true);
  reg.category(QStringLiteral("01.01."), QStringLiteral("土木工程"), true);
  // Third level and a long name: indentation and text together are wider than the panel.
  reg.category(QStringLiteral("01.01.01."), QStringLiteral("道路与桥梁工程设计研究"));
  browser.open(db().connectionString());
  plat::TreeView* tree = browser.tree;
  const QString caption = QStringLiteral("01.01.01. 道路与桥梁工程设计研究");
  plat::TreeNode* deep = browser.node(caption);
  browser.select(deep);
  ASSERT_GT(QFontMetrics(tree->font()).horizontalAdvance(caption), tree->viewport()->width() / 2)
      << "the caption is long for the panel";

  const QRect rect = tree->visualItemRect(deep);
  // The item's rectangle includes the icon, so its width is taken off before the rest is compared
  // with the caption.
  const int textStart = rect.left() + tree->iconSize().width();
  EXPECT_GE(rect.right() - textStart, QFontMetrics(tree->font()).horizontalAdvance(caption))
      << "the whole caption is drawn";
  EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0) << "the tree scrolls to it";
  EXPECT_EQ(deep->toolTip(0), caption);
}

// Runs each QueryBrowser test once for every backend in the list, with the backend's name in the
// test's name.
INSTANTIATE_TEST_SUITE_P(Databases, QueryBrowser, allBackends(), backendName);

namespace {

// A PostgreSQL database of its own whose default collation skips punctuation, as glibc's
// en_US.UTF-8 and ICU's shifted option do.
class PunctuationBlindDatabase {
public:
  PunctuationBlindDatabase()
  {
    const QUrl server(qEnvironmentVariable("EXPERT_TEST_PG"));
    // The process id keeps the databases of simultaneous runs apart.
    name_ = QStringLiteral("expert_shifted_%1").arg(QCoreApplication::applicationPid());
    // The copy keeps the server and the login of the given URL and changes only the database it
    // leads to.
    QUrl ours = server;
    ours.setPath(QLatin1Char('/') + name_);
    connectionString_ = ours.toString();
    // mid(1) drops the slash that begins a URL path. This connection goes to the database named in
    // the variable, because the new one does not exist yet.
    addServerConnection(admin_, server, server.path().mid(1));
    QSqlQuery create(QSqlDatabase::database(admin_));
    // ka-shifted makes ICU pass over punctuation when it compares. template0 is needed because
    // PostgreSQL accepts a locale that differs from the template's only with that one. A failure
    // is kept in error_ for the test to assert on, since ASSERT cannot be used in a constructor.
    created_ = create.exec(QStringLiteral("CREATE DATABASE %1 LOCALE_PROVIDER icu ICU_LOCALE "
                                          "'und-u-ka-shifted' TEMPLATE template0")
                               .arg(name_));
    if (!created_)
      error_ = create.lastError().text();
    // Added only now, since the database has to exist before it can be connected to.
    addServerConnection(own_, server, name_);
  }

  ~PunctuationBlindDatabase()
  {
    // The connections to the database are closed before it is dropped, because PostgreSQL refuses
    // to drop one in use. FORCE ends any session that is still left.
    plat::Connection::close(connectionString_);
    QSqlDatabase::database(own_, false).close();
    QSqlDatabase::removeDatabase(own_);
    {
      // The inner block ends the life of this query before removeDatabase below: Qt wants no query
      // left on a connection that it removes.
      QSqlQuery drop(QSqlDatabase::database(admin_));
      // Without a successful CREATE there is nothing to drop, and the test has already reported
      // why.
      if (created_ && !drop.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_)))
        ADD_FAILURE() << drop.lastError().text().toStdString();
    }
    QSqlDatabase::database(admin_, false).close();
    QSqlDatabase::removeDatabase(admin_);
  }

  bool created() const { return created_; }
  const QString& error() const { return error_; }
  const QString& connectionString() const { return connectionString_; }

  void exec(const QString& sql)
  {
    QSqlQuery query(QSqlDatabase::database(own_));
    if (!query.exec(sql))
      ADD_FAILURE() << sql.toStdString() << "\n" << query.lastError().text().toStdString();
  }

  QStringList column(const QString& sql)
  {
    // First column only, in the order the server returns the rows, which is what the collation
    // check needs. After a failed query the list stays empty.
    QStringList values;
    QSqlQuery query(QSqlDatabase::database(own_));
    if (!query.exec(sql))
      ADD_FAILURE() << sql.toStdString() << "\n" << query.lastError().text().toStdString();
    while (query.next())
      values << query.value(0).toString();
    return values;
  }

private:
  // These Qt connection names are fixed, so only one object of this class may live at a time.
  QString admin_ = QStringLiteral("shifted-admin");
  QString own_ = QStringLiteral("shifted-own");
  QString name_;
  QString connectionString_;
  bool created_ = false;
  QString error_;
};

} // namespace

TEST(QueryBrowserCollation, tree_is_whole_on_a_postgresql_database_whose_collation_skips_punctuation)
{
  if (!TestDatabase::available(Backend::PostgreSQL))
    GTEST_SKIP() << "PostgreSQL is not set up (EXPERT_TEST_PG is unset)";
  PunctuationBlindDatabase db;
  ASSERT_TRUE(db.created()) << db.error().toStdString();
  // SYS_INC is made by hand before the module's maintenance runs; the tables that the Register
  // fills come after it, from TableMaintenance.
  db.exec(QStringLiteral("CREATE TABLE SYS_INC (Inc INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(64))"));
  db.exec(QStringLiteral("INSERT INTO SYS_INC (Inc, Name) VALUES (1, '第一单位')"));
  db.exec(QStringLiteral("INSERT INTO SYS_INC (Inc, Name) VALUES (2, '第二单位')"));
  {
    // The block ends the maintenance form and its host before the browser opens with a host of its
    // own. The form is declared second, so it is destroyed before the host whose services it was
    // given.
    TestHost host(db.connectionString());
    TUserForm maintenance(nullptr, 0);
    host.fillServices(&maintenance);
    ASSERT_TRUE(TableMaintenance(&maintenance)) << host.openErrors.join(QLatin1Char('\n')).toStdString();
  }
  Register reg([&db](const QString& sql) { db.exec(sql); });
  // With the dots passed over, the codes compare as 1, 10, 11, 12 and 123, so 10. and 11. come
  // between 1. and its child 1.2. A walk that relies on a subtree being contiguous would lose its
  // place there.
  addTreeCases(reg);
  // The database's own order is the one that loses "1.2.": the case is real.
  ASSERT_EQ(db.column(QStringLiteral("SELECT Id FROM TEN_CATEGORY WHERE Inc = 1 AND Id < '2' ORDER BY Id")),
            (QStringList{QStringLiteral("1."), QStringLiteral("10."), QStringLiteral("11."),
                         QStringLiteral("1.2."), QStringLiteral("1.2.3.")}));

  QStringList errors;
  // The handler refers to a local list, so it is removed below before that list goes out of scope.
  plat::setErrorReport([&errors](const QString& text) { errors << text; });
  {
    // Closed at the end of this block, while errors are still being collected and the database
    // still exists.
    Browser browser;
    browser.open(db.connectionString());
    // The same expectations as on the other databases: the shape of the tree must not depend on
    // the collation.
    expectTreeCases(browser);
    EXPECT_TRUE(browser.host->openErrors.isEmpty());
  }
  plat::setErrorReport({});
  EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}
