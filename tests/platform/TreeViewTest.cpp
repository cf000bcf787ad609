/*
 * Drives a real TreeView with synthetic clicks and keys as well as direct calls, and checks that
 * both run the same events in the same order. The fixture's handlers write each event to a log and
 * answer with the allow flags, so a test sets a flag, acts, and compares the log and the
 * selection. Expansion loads children in place of an empty placeholder. Further tests cover who
 * frees node records, how images are painted, and how captions and insertions appear through Qt's
 * own model.
 */
#include "platform/views/TreeView.h"

#include "platform/forms/ErrorBoundary.h"
#include "platform/forms/ImageList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QTest>

#include <algorithm>
#include <stdexcept>

using namespace plat;

namespace {

// Counts its own destruction in a counter the test owns, which therefore has to outlive the
// record.
struct CountedRecord final : NodeRecord {
  explicit CountedRecord(int* freed) : freed_(freed) {}
  ~CountedRecord() override { ++*freed_; }
  int* freed_;
};

QIcon solidIcon(const QColor& colour)
{
  QPixmap pixmap(16, 16);
  pixmap.fill(colour);
  return QIcon(pixmap);
}

// Whether the view has painted a colour anywhere in the node's row.
bool rowShows(const TreeView& tree, TreeNode* node, const QColor& colour)
{
  // Takes the pixels from the viewport, so this tests what was painted, not what the node stores.
  // The colour must match exactly, which a solid icon allows.
  const QImage row = tree.viewport()->grab(tree.visualItemRect(node)).toImage();
  for (int y = 0; y < row.height(); ++y)
    for (int x = 0; x < row.width(); ++x)
      if (row.pixelColor(x, y) == colour)
        return true;
  return false;
}

// A tree of one root with two categories; the first has a placeholder child as a lazily
// loaded level does.
class Tree : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Errors thrown by handlers during Qt's event delivery arrive here instead of leaving the
    // event loop.
    setErrorReport([this](const QString& text) { reports.push_back(text); });
    tree.resize(300, 300);
    root = tree.addChild(nullptr, "root");
    first = tree.addChild(root, "01.first");
    // The empty caption marks the placeholder; OnExpanding below recognises it by that.
    tree.addChild(first, QString());
    second = tree.addChild(root, "02.second");
    tree.show();
    // Done before the handlers are attached, so the log starts empty in each test.
    tree.expandNode(root);
    QApplication::setActiveWindow(&tree);

    tree.OnChanging = [this](TreeNode* node) {
      // Also records the selection at the time of the question, which proves that it has not moved
      // yet.
      log.push_back("changing:" + name(node) + " from " + name(tree.selected()));
      return allowChange;
    };
    tree.OnChange = [this](TreeNode* node) { log.push_back("change:" + name(node)); };
    tree.OnExpanding = [this](TreeNode* node) {
      log.push_back(QStringLiteral("expanding:%1 %2").arg(name(node), node->expanded() ? "open" : "closed"));
      // True only for an unloaded level. After loading there are two captioned children, so a
      // second expansion passes by and loads stays at 1.
      if (node->count() == 1 && node->child(0)->text().isEmpty()) {
        ++loads;
        node->deleteChildren();
        tree.addChild(node, "01.01.a");
        tree.addChild(node, "01.02.b");
      }
      return allowExpand;
    };
    tree.OnExpanded = [this](TreeNode* node) { log.push_back("expanded:" + name(node)); };
    tree.OnCollapsed = [this](TreeNode* node) { log.push_back("collapsed:" + name(node)); };
  }
  // The report function captures this fixture, so it must be removed before the fixture is
  // destroyed.
  void TearDown() override { setErrorReport({}); }

  static QString name(TreeNode* node) { return node ? node->text() : QStringLiteral("none"); }
  static QStringList captions(TreeNode* parent)
  {
    QStringList texts;
    for (int i = 0; i < parent->count(); ++i)
      texts << parent->child(i)->text();
    return texts;
  }
  QPoint centre(TreeNode* node) const { return tree.visualItemRect(node).center(); }
  // The item's rectangle starts at its content, and the expand button sits in the indentation
  // before it, so half an indentation to the left hits the button.
  QPoint branch(TreeNode* node) const
  {
    const QRect rect = tree.visualItemRect(node);
    return QPoint(rect.left() - tree.indentation() / 2, rect.center().y());
  }

  TreeView tree;
  TreeNode* root = nullptr;
  TreeNode* first = nullptr;
  TreeNode* second = nullptr;
  std::vector<QString> log;
  std::vector<QString> reports;
  bool allowChange = true;
  bool allowExpand = true;
  int loads = 0;
};

} // namespace

TEST_F(Tree, select_runs_changing_while_the_old_node_is_selected_then_change)
{
  tree.select(root);
  tree.select(second);
  EXPECT_EQ(log, (std::vector<QString>{"changing:root from none", "change:root",
                                       "changing:02.second from root", "change:02.second"}));
  EXPECT_EQ(tree.selected(), second);
  EXPECT_TRUE(second->isSelected());
}

TEST_F(Tree, click_runs_changing_before_the_selection_moves)
{
  tree.select(root);
  log.clear();
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, centre(second));
  EXPECT_EQ(log, (std::vector<QString>{"changing:02.second from root", "change:02.second"}));
  EXPECT_EQ(tree.selected(), second);

  log.clear();
  // The first category is still collapsed, so the row above the second one is the category itself
  // and not a child.
  QTest::keyClick(&tree, Qt::Key_Up);
  // Guards front(), which must not be called on an empty vector.
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "changing:01.first from 02.second");
  EXPECT_EQ(tree.selected(), first);
}

TEST_F(Tree, refused_change_keeps_the_selection_for_clicks_and_keys)
{
  tree.select(root);
  allowChange = false;
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, centre(second));
  // Down from the root would move to the first category, so the refusal is tested for the keyboard
  // as well.
  QTest::keyClick(&tree, Qt::Key_Down);
  EXPECT_EQ(tree.selected(), root);
  EXPECT_TRUE(root->isSelected());
  EXPECT_FALSE(second->isSelected());
  EXPECT_FALSE(first->isSelected());
  EXPECT_EQ(tree.selectedItems().size(), 1);
}

TEST_F(Tree, expanding_replaces_the_placeholder_exactly_once)
{
  tree.expandNode(first);
  EXPECT_EQ(loads, 1);
  ASSERT_EQ(first->count(), 2);
  EXPECT_EQ(first->child(0)->text(), "01.01.a");
  EXPECT_TRUE(first->expanded());
  tree.collapseNode(first);
  tree.expandNode(first);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(first->count(), 2);
  EXPECT_EQ(log, (std::vector<QString>{"expanding:01.first closed", "expanded:01.first", "collapsed:01.first",
                                       "expanding:01.first closed", "expanded:01.first"}));
}

TEST_F(Tree, clicks_on_the_expand_button_and_keys_run_the_expansion_events)
{
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, branch(first));
  EXPECT_TRUE(first->expanded());
  EXPECT_EQ(first->count(), 2);
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, branch(first));
  EXPECT_FALSE(first->expanded());

  tree.select(first);
  log.clear();
  QTest::keyClick(&tree, Qt::Key_Right);
  EXPECT_TRUE(first->expanded());
  QTest::keyClick(&tree, Qt::Key_Left);
  EXPECT_FALSE(first->expanded());
  // Collapsing with Left is logged too, but the children loaded by the earlier click are kept, so
  // loads is still 1.
  EXPECT_EQ(log,
            (std::vector<QString>{"expanding:01.first closed", "expanded:01.first", "collapsed:01.first"}));
  EXPECT_EQ(loads, 1);
}

TEST_F(Tree, refused_expansion_keeps_the_node_collapsed)
{
  allowExpand = false;
  tree.expandNode(first);
  EXPECT_FALSE(first->expanded());
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, branch(first));
  EXPECT_FALSE(first->expanded());
  first->setExpanded(true); // a path of Qt's own is folded again as well
  EXPECT_FALSE(first->expanded());
  // A refused expansion must not announce itself, not even where Qt opened the node first and it
  // was folded again.
  EXPECT_EQ(std::count(log.begin(), log.end(), "expanded:01.first"), 0);
}

TEST_F(Tree, handler_errors_go_to_the_report_from_qt_and_to_the_caller_from_code)
{
  tree.select(root);
  tree.OnChange = [](TreeNode*) { throw std::runtime_error("change failed"); };
  // The click comes through Qt, so the exception ends in the report. The selection has moved all
  // the same, because OnChange runs after the move.
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, centre(second));
  EXPECT_EQ(reports, (std::vector<QString>{"change failed"}));
  EXPECT_EQ(tree.selected(), second);

  // The same handler called from code lets the exception through to the caller.
  EXPECT_THROW(tree.select(first), std::runtime_error);
  tree.OnExpanding = [](TreeNode*) -> bool { throw std::runtime_error("load failed"); };
  EXPECT_THROW(tree.expandNode(first), std::runtime_error);
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, branch(first));
  EXPECT_EQ(reports.back(), "load failed");
  EXPECT_FALSE(first->expanded());
}

TEST_F(Tree, records_are_freed_with_their_nodes)
{
  int freed = 0;
  first->setData(std::make_unique<CountedRecord>(&freed));
  second->setData(std::make_unique<CountedRecord>(&freed));
  // Expanding first swaps the placeholder for two real children, which the next lines need;
  // records set before that would sit on the wrong nodes.
  tree.expandNode(first);
  first->child(0)->setData(std::make_unique<CountedRecord>(&freed));
  first->child(1)->setData(std::make_unique<CountedRecord>(&freed));

  // This node has no children, and its own record must survive the call.
  first->child(1)->deleteChildren();
  EXPECT_EQ(freed, 0);
  tree.deleteNode(first); // the node, its children and their records
  // The node's record and those of its two children; the one on the second category is untouched.
  EXPECT_EQ(freed, 3);
  EXPECT_EQ(root->count(), 1);

  {
    TreeView other;
    auto* node = other.addChild(nullptr, "x");
    other.addChild(node, "y")->setData(std::make_unique<CountedRecord>(&freed));
  }
  // Destroying a whole view frees the records of the nodes it still holds.
  EXPECT_EQ(freed, 4);
  // Taking the record moves ownership to the caller: deleting the node leaves the count at 4, and
  // only the reset makes it 5.
  auto taken = second->takeData();
  tree.deleteNode(second);
  EXPECT_EQ(freed, 4);
  taken.reset();
  EXPECT_EQ(freed, 5);
}

TEST_F(Tree, node_shows_its_state_image_beside_its_image)
{
  ImageList images;
  const int red = images.add("Item", solidIcon(Qt::red));
  const int blue = images.add("State", solidIcon(Qt::blue));
  tree.setImages(&images);
  tree.setStateImages(&images);
  second->setImageIndex(red);
  second->setSelectedIndex(red);
  // Two slots of 16 pixels side by side: the state image on the left, the node's image on the
  // right. Hence x = 4 probes the state and x = 20 the image.
  EXPECT_EQ(tree.iconSize(), QSize(32, 16));
  QImage plain = second->icon(0).pixmap(QSize(32, 16)).toImage();
  // Without a state the left slot stays transparent and the image keeps its place on the right.
  EXPECT_EQ(plain.pixelColor(4, 8).alpha(), 0);
  EXPECT_EQ(plain.pixelColor(20, 8), QColor(Qt::red));
  EXPECT_TRUE(rowShows(tree, second, Qt::red));
  EXPECT_FALSE(rowShows(tree, second, Qt::blue));

  second->setStateIndex(blue);
  QImage marked = second->icon(0).pixmap(QSize(32, 16)).toImage();
  EXPECT_EQ(marked.pixelColor(4, 8), QColor(Qt::blue));
  EXPECT_EQ(marked.pixelColor(20, 8), QColor(Qt::red));
  EXPECT_TRUE(rowShows(tree, second, Qt::blue));
  EXPECT_FALSE(rowShows(tree, first, Qt::blue));
  EXPECT_EQ(second->level(), 1);
  EXPECT_EQ(second->parentNode(), root);
}

TEST_F(Tree, click_selects_the_clicked_node_even_when_changing_reshapes_the_tree)
{
  tree.select(root);
  tree.OnChanging = [this](TreeNode*) {
    auto* added = new TreeNode;
    added->setText("00.added");
    // The new node pushes the rows down while the click is being handled, so the clicked point now
    // lies on the first category. Looking the point up again after the question would select the
    // wrong node. The root takes ownership of the added node.
    root->insertChild(0, added);
    return true;
  };
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, centre(second));
  EXPECT_EQ(tree.selected(), second);
  EXPECT_TRUE(second->isSelected());
}

TEST_F(Tree, typing_a_caption_start_asks_before_moving)
{
  tree.select(root);
  log.clear();
  QTest::keyClicks(&tree, "0");
  EXPECT_EQ(tree.selected(), first);
  EXPECT_EQ(log, (std::vector<QString>{"changing:01.first from root", "change:01.first"}));
  allowChange = false;
  QTest::keyClicks(&tree, "0");
  EXPECT_EQ(tree.selected(), first);
}

TEST_F(Tree, prepared_nodes_enter_the_tree_in_one_insertion_with_what_they_hold)
{
  ImageList images;
  const int red = images.add("Item", solidIcon(Qt::red));
  tree.setImages(&images);
  std::vector<std::unique_ptr<TreeNode>> level;
  for (const char* caption : {"02.01.a", "02.02.b", "02.03.c"}) {
    level.push_back(tree.newNode(caption));
    level.back()->setImageIndex(red);
    level.back()->setSelectedIndex(red);
  }
  // Works on a node that is not yet in any view, so a whole branch can be prepared before it is
  // shown.
  tree.addChild(level[1].get(), QString());
  int insertions = 0;
  QObject::connect(tree.model(), &QAbstractItemModel::rowsInserted, &tree, [&] { ++insertions; });

  // Hands over the ownership of three nodes at once. The model must announce them as one
  // insertion, with the images and the child they already carry.
  tree.addChildren(second, std::move(level));
  EXPECT_EQ(insertions, 1);
  EXPECT_EQ(captions(second), (QStringList{"02.01.a", "02.02.b", "02.03.c"}));
  EXPECT_EQ(second->child(1)->count(), 1);
  EXPECT_TRUE(second->child(1)->child(0)->text().isEmpty());
  EXPECT_EQ(second->child(2)->parentNode(), second);
  const QImage icon = second->child(0)->icon(0).pixmap(QSize(16, 16)).toImage();
  EXPECT_EQ(icon.pixelColor(8, 8), QColor(Qt::red));
  tree.expandNode(second);
  EXPECT_TRUE(rowShows(tree, second->child(2), Qt::red));
}

TEST_F(Tree, a_caption_is_one_value_for_qt_the_view_and_editing)
{
  // Row 1 under the first top-level row, which is the second category; the assertion after it
  // makes sure of that.
  const QModelIndex index = tree.model()->index(1, 0, tree.model()->index(0, 0));
  ASSERT_EQ(tree.itemFromIndex(index), second);
  EXPECT_EQ(index.data(Qt::DisplayRole).toString(), "02.second");
  EXPECT_EQ(index.data(Qt::EditRole).toString(), "02.second");
  EXPECT_EQ(static_cast<QTreeWidgetItem*>(second)->text(0), "02.second");

  std::vector<std::pair<QModelIndex, QModelIndex>> changed;
  QObject::connect(tree.model(), &QAbstractItemModel::dataChanged, &tree,
                   [&](const QModelIndex& from, const QModelIndex& to) { changed.emplace_back(from, to); });
  std::vector<QTreeWidgetItem*> itemsChanged;
  QObject::connect(&tree, &QTreeWidget::itemChanged, &tree, [&](QTreeWidgetItem* item, int column) {
    // A change in another column is recorded as null, so it would break the comparison with the
    // single expected item.
    itemsChanged.push_back(column == 0 ? item : nullptr);
  });
  // Lets pending layout and painting finish, so that the picture taken next is a steady basis for
  // the comparisons.
  QApplication::processEvents();
  const QImage before = tree.viewport()->grab(tree.visualItemRect(second)).toImage();

  // Each change names the node's own cell, so the view repaints that row with the new caption.
  second->setText("02.renamed");
  // Setting the same caption again must be silent: one change is expected for the two calls.
  second->setText("02.renamed");
  QApplication::processEvents();
  const QImage renamed = tree.viewport()->grab(tree.visualItemRect(second)).toImage();
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].first, index);
  EXPECT_EQ(changed[0].second, index);
  EXPECT_EQ(itemsChanged, std::vector<QTreeWidgetItem*>{second});
  EXPECT_NE(renamed, before);
  second->setImageIndex(0);
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[1].second, index);

  // What an editor writes back is the caption, and Qt's search finds it.
  ASSERT_TRUE(tree.model()->setData(index, QStringLiteral("02.second"), Qt::EditRole));
  EXPECT_EQ(second->text(), "02.second");
  EXPECT_EQ(tree.findItems("02.second", Qt::MatchExactly | Qt::MatchRecursive),
            QList<QTreeWidgetItem*>{second});
  second->setImageIndex(-1);
  QApplication::processEvents();
  // Caption and image are both back to where they began, so the row must be painted exactly as in
  // the first picture.
  EXPECT_EQ(tree.viewport()->grab(tree.visualItemRect(second)).toImage(), before);
}
