/*
 * Checks a list control through its item calls, the Qt view and model underneath it, and synthetic
 * mouse and drag events. The fixture records the item count at each change notice and the text of
 * each reported error, so tests can tell how often handlers ran and what they saw. Drag tests
 * build the three drag events by hand, which lets them run without a real drag. The list names
 * itself as the source in its drag data, and the receiving list's handler does the moving.
 */
#include "platform/views/ListView.h"

#include "platform/forms/ErrorBoundary.h"
#include "platform/forms/ImageList.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QListView>
#include <QMimeData>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <set>

using namespace plat;

namespace {

// An empty id gives no sub-items at all, while any other becomes the first sub-item and so appears
// in the second column. The default image of -1 means no icon.
ListItem entry(const QString& caption, const QString& id = QString(), int image = -1)
{
  return ListItem{caption, id.isEmpty() ? QStringList() : QStringList{id}, image};
}

class List : public ::testing::Test {
protected:
  void SetUp() override
  {
    setErrorReport([this](const QString& text) { reports.push_back(text); });
    list.resize(300, 200);
    // A width of -1 makes the column take the space that the others leave.
    list.addColumn(QStringLiteral("报名专业"), -1);
    // Each change notification records what the list holds at that moment.
    list.OnChange = [this] { changes.push_back(list.count()); };
  }
  // The handler captures the fixture and must not outlive it.
  void TearDown() override { setErrorReport({}); }

  ListView list;
  std::vector<int> changes;
  std::vector<QString> reports;
};

// Sends a drag from source over and onto target's viewport, as a drag manager would.
struct DropResult {
  // Each flag tells whether the list accepted that event.
  bool entered;
  bool moved;
  bool dropped;
};

// Sends all three events even if the first is refused, so a test can see that the move and the
// drop are refused in their own right.
DropResult dragOnto(ListView& target, const QMimeData& mime)
{
  const QPointF at(10, 10);
  QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target.viewport(), &enter);
  QDragMoveEvent move(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target.viewport(), &move);
  QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target.viewport(), &drop);
  return {enter.isAccepted(), move.isAccepted(), drop.isAccepted()};
}

// Moves the selected entry of the source to the target, as the expert sheet does.
void moveSelected(ListView& target, ListView* source)
{
  // A drop on the list itself or a source without a selection changes nothing. Without the first
  // check the entry would be added again at the end of its own list.
  if (source == &target || source->selectedIndex() < 0)
    return;
  const int index = source->selectedIndex();
  // The item is added before it is removed, while its index in the source is still valid.
  target.add(source->item(index));
  source->remove(index);
}

} // namespace

TEST_F(List, change_fires_after_add_remove_clear_and_selection_are_complete)
{
  list.add(entry("a"));
  list.add(entry("b"));
  list.add(entry("c"));
  // The recorded counts show that each notice comes after its item is in the list, not before.
  EXPECT_EQ(changes, (std::vector<int>{1, 2, 3}));

  changes.clear();
  list.selectOnly(1);
  // A selection is a change too; it gives one notice with the count unchanged.
  EXPECT_EQ(changes, (std::vector<int>{3}));
  EXPECT_EQ(list.selectedIndex(), 1);

  // Removing the selected item: one notice that already sees the item gone, and no other item
  // selected in its place.
  changes.clear();
  list.remove(1);
  EXPECT_EQ(changes, (std::vector<int>{2}));
  EXPECT_EQ(list.selectedIndex(), -1);

  list.setMultiSelect(true);
  list.setSelected(0, true);
  list.setSelected(1, true);
  list.add(entry("d"));
  // The list was a, c, d with a and c selected. Removing a shifts c from index 1 to 0, and the
  // selection has to follow the item, not the number.
  list.remove(0);
  EXPECT_EQ(list.selectedIndexes(), (std::vector<int>{0}));
  EXPECT_EQ(list.caption(0), "c");

  changes.clear();
  list.clear();
  // Three items could have given 2, 1 and 0; clearing gives one notice, sent when the list is
  // already empty.
  EXPECT_EQ(changes, (std::vector<int>{0}));
  EXPECT_TRUE(list.selectedIndexes().empty());
  EXPECT_EQ(list.count(), 0);
}

TEST_F(List, items_added_together_arrive_in_one_change_with_their_sub_items_shown)
{
  ListView report;
  report.addColumn(QStringLiteral("姓名"), 100);
  report.addColumn(QStringLiteral("联系方式"), -1);
  std::vector<int> seen;
  report.OnChange = [&] { seen.push_back(report.count()); };
  report.add(entry("a", "1"));
  report.addItems({});
  report.addItems({ListItem{QStringLiteral("张三"), {"010-1", "x"}, 2}, entry("b", "2")});
  // The empty call gives no notice, and the two items added together give one, so the count goes
  // straight from 1 to 3.
  EXPECT_EQ(seen, (std::vector<int>{1, 3}));
  EXPECT_EQ(report.caption(1), QStringLiteral("张三"));
  EXPECT_EQ(report.item(1).subItems, (QStringList{"010-1", "x"}));
  EXPECT_EQ(report.imageIndex(1), 2);
  // Model column 0 holds the caption, so the first sub-item is found in column 1.
  EXPECT_EQ(report.view()->model()->index(1, 1).data().toString(), "010-1");
  EXPECT_EQ(report.view()->model()->index(2, 1).data().toString(), "2");
  report.remove(1);
  // The item behind the removed one moves up and must bring its own data along.
  EXPECT_EQ(report.caption(1), "b");
}

TEST_F(List, items_keep_caption_sub_items_and_image)
{
  list.add(ListItem{QStringLiteral("建筑"), {"01.", "x"}, 3});
  EXPECT_EQ(list.caption(0), QStringLiteral("建筑"));
  EXPECT_EQ(list.subItem(0, 0), "01.");
  EXPECT_EQ(list.subItem(0, 1), "x");
  // Asking for a sub-item or a row past the end gives an empty text and no error.
  EXPECT_EQ(list.subItem(0, 2), QString());
  EXPECT_EQ(list.imageIndex(0), 3);
  list.setItem(0, entry("b", "02.", 1));
  // Replacing an item replaces its whole list of sub-items; the former second one is gone.
  EXPECT_EQ(list.item(0).subItems, QStringList{"02."});
  EXPECT_EQ(list.imageIndex(0), 1);
  EXPECT_EQ(list.caption(5), QString());
}

TEST_F(List, single_selection_holds_one_item_and_multi_selection_several)
{
  for (const char* caption : {"a", "b", "c", "d"})
    list.add(entry(caption));
  list.setSelected(0, true);
  list.setSelected(2, true);
  // With single selection the second call replaces the first instead of adding to it.
  EXPECT_EQ(list.selectedIndexes(), (std::vector<int>{2}));

  list.setMultiSelect(true);
  list.setSelected(0, true);
  // Switching to multiple selection keeps item 2 selected, and the indexes come back in ascending
  // order rather than in order of selection.
  EXPECT_EQ(list.selectedIndexes(), (std::vector<int>{0, 2}));
  list.show();
  // The list must be shown first, since the click needs the item's place on screen. With Ctrl
  // held, the click adds the item at index 3 to the selection.
  const QRect third = list.view()->visualRect(list.view()->model()->index(3, 0));
  QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, third.center());
  EXPECT_EQ(list.selectedIndexes(), (std::vector<int>{0, 2, 3}));
  // With several items selected, the single index is that of the first.
  EXPECT_EQ(list.selectedIndex(), 0);
  list.setSelected(2, false);
  EXPECT_EQ(list.selectedIndexes(), (std::vector<int>{0, 3}));
  // An index of -1 selects nothing and so clears the selection.
  list.selectOnly(-1);
  EXPECT_TRUE(list.selectedIndexes().empty());
}

TEST_F(List, selection_survives_a_change_of_view_style)
{
  list.add(entry("a"));
  list.add(entry("b"));
  list.selectOnly(1);
  // Kept for comparison only: the new style uses another view widget, and the selection has to be
  // carried over to it.
  QWidget* reportViewport = list.viewport();
  list.setViewStyle(ViewStyle::SmallIcon);
  EXPECT_NE(list.viewport(), reportViewport);
  EXPECT_EQ(list.selectedIndex(), 1);
  list.setViewStyle(ViewStyle::List);
  EXPECT_EQ(list.viewStyle(), ViewStyle::List);
  EXPECT_EQ(list.selectedIndex(), 1);
}

TEST_F(List, small_icons_sit_on_columns_112_pixels_wide)
{
  for (int i = 0; i < 12; ++i)
    list.add(entry(QStringLiteral("一个名称很长的专业类别 %1").arg(i)));
  list.setViewStyle(ViewStyle::SmallIcon);
  list.show();
  // The pointer stays in use through the style changes below, which relies on small icons and the
  // plain list sharing one view.
  auto* icons = static_cast<QListView*>(list.view());
  // Counts the distinct left edges of the items, which is the number of columns in use, and checks
  // on the way that each item starts on a multiple of the column width and fits into it.
  const auto columnsShown = [&] {
    std::set<int> lefts;
    for (int i = 0; i < list.count(); ++i) {
      const QRect cell = icons->visualRect(icons->model()->index(i, 0));
      EXPECT_LE(cell.width(), ListView::SmallIconColumnWidth);
      EXPECT_EQ(cell.left() % ListView::SmallIconColumnWidth, 0);
      lefts.insert(cell.left());
    }
    return static_cast<int>(lefts.size());
  };

  // Widths clear of the strip the view keeps for its scroll bar; a list too narrow for one
  // column still shows one.
  for (const int width : {100, 130, 250, 360, 480, 600}) {
    SCOPED_TRACE(width);
    list.resize(width, 200);
    QCoreApplication::processEvents();
    // At 250 pixels, 246 / 112 gives 2 columns, and at 360, 356 / 112 gives 3. At 100 the division
    // gives 0, which the maximum raises to 1.
    EXPECT_EQ(columnsShown(), std::max(1, (width - 4) / ListView::SmallIconColumnWidth));
  }

  // A list runs down in columns as wide as its captions.
  list.setViewStyle(ViewStyle::List);
  // An invalid grid size is how QListView says that items are laid out by their own sizes.
  EXPECT_FALSE(icons->gridSize().isValid());
  list.setViewStyle(ViewStyle::SmallIcon);
  EXPECT_EQ(icons->gridSize().width(), ListView::SmallIconColumnWidth);
  EXPECT_GE(icons->gridSize().height(), icons->fontMetrics().height());
}

TEST_F(List, kept_selection_stays_highlighted_without_focus)
{
  list.setHideSelection(false);
  const QPalette palette = list.view()->palette();
  // Qt paints with the inactive colours when the window loses focus, so equal colours keep the
  // selection visible.
  EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Highlight),
            palette.color(QPalette::Active, QPalette::Highlight));
}

TEST_F(List, report_columns_have_captions_widths_and_sub_items)
{
  ListView report;
  report.addColumn(QStringLiteral("姓名"), 80);
  report.addColumn(QStringLiteral("身份证号"), -1);
  report.addColumn(QStringLiteral("电话"), 60);
  report.add(ListItem{QStringLiteral("张三"), {"110101199001011234", "1390000"}, -1});
  report.resize(400, 200);
  report.show();
  QCoreApplication::processEvents();

  auto* view = static_cast<QTreeView*>(report.view());
  EXPECT_EQ(report.columnCount(), 3);
  EXPECT_EQ(view->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("身份证号"));
  EXPECT_EQ(view->model()->index(0, 1).data().toString(), "110101199001011234");
  EXPECT_EQ(view->model()->index(0, 2).data().toString(), "1390000");
  EXPECT_EQ(view->header()->sectionSize(0), 80);
  EXPECT_EQ(view->header()->sectionSize(2), 60);
  // The auto column takes what the others leave.
  EXPECT_EQ(view->header()->sectionSize(1), view->viewport()->width() - 140);

  // A single auto column takes the whole width.
  list.show();
  QCoreApplication::processEvents();
  auto* single = static_cast<QTreeView*>(list.view());
  EXPECT_EQ(single->header()->sectionSize(0), single->viewport()->width());
}

TEST_F(List, small_images_give_each_item_its_icon)
{
  ImageList images;
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::green);
  const int logon = images.add("Logon", QIcon(pixmap));
  list.add(entry("a", {}, logon));
  list.add(entry("b"));
  // The images are attached after the items were added, so icons must be looked up by index when
  // asked for and not at the time of adding.
  list.setSmallImages(&images);
  const QAbstractItemModel* model = list.view()->model();
  EXPECT_FALSE(model->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
  EXPECT_TRUE(model->index(1, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
}

TEST_F(List, entry_is_dragged_from_one_list_to_another)
{
  ListView other;
  for (ListView* each : {&list, &other}) {
    each->setDragEnabled(true);
    // The pointer is captured by value, so each list keeps itself as the target after the loop has
    // moved on.
    each->OnDragDrop = [each](ListView* source) { moveSelected(*each, source); };
  }
  list.add(entry("a", "01."));
  list.add(entry("b", "02."));
  list.selectOnly(1);
  ListView* offered = nullptr;
  other.OnDragOver = [&](ListView* source) {
    offered = source;
    return true;
  };

  const auto mime = list.makeDragData();
  const DropResult result = dragOnto(other, *mime);
  // The drag-over handler agreed, so the whole sequence is accepted and the entry moves with its
  // sub-item: one list gains b and the other keeps a.
  EXPECT_TRUE(result.entered);
  EXPECT_TRUE(result.moved);
  EXPECT_TRUE(result.dropped);
  EXPECT_EQ(offered, &list);
  ASSERT_EQ(other.count(), 1);
  EXPECT_EQ(other.caption(0), "b");
  EXPECT_EQ(other.subItem(0, 0), "02.");
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(list.caption(0), "a");
}

TEST_F(List, drop_on_the_same_list_names_it_as_source)
{
  list.setDragEnabled(true);
  ListView* dropped = nullptr;
  list.OnDragDrop = [&](ListView* source) {
    dropped = source;
    moveSelected(list, source);
  };
  list.add(entry("a"));
  list.selectOnly(0);
  EXPECT_TRUE(dragOnto(list, *list.makeDragData()).dropped);
  EXPECT_EQ(dropped, &list);
  // The source is the target here, so moveSelected() does nothing and the entry is neither lost
  // nor doubled.
  EXPECT_EQ(list.count(), 1);
}

TEST_F(List, drags_are_refused_when_not_wanted_or_not_from_a_list)
{
  ListView other;
  other.setDragEnabled(true);
  bool dropped = false;
  other.OnDragDrop = [&](ListView*) { dropped = true; };

  // The data comes from a real list, so the refusal is due to the handler alone.
  other.OnDragOver = [](ListView*) { return false; };
  EXPECT_FALSE(dragOnto(other, *list.makeDragData()).entered);

  other.OnDragOver = nullptr;
  QMimeData foreign;
  // The right type is not enough: the content was not made by a list, and the drop is refused.
  foreign.setData(ListView::mimeType(), "1:12345");
  EXPECT_FALSE(dragOnto(other, foreign).dropped);
  QMimeData text;
  text.setText("x");
  EXPECT_FALSE(dragOnto(other, text).dropped);

  // Turning dragging off stops a list from receiving drops as well as from starting drags.
  other.setDragEnabled(false);
  EXPECT_FALSE(dragOnto(other, *list.makeDragData()).dropped);
  EXPECT_FALSE(dropped);
}

TEST_F(List, double_click_resize_and_tag)
{
  int clicks = 0;
  int resizes = 0;
  list.OnDblClick = [&] { ++clicks; };
  list.OnResize = [&] { ++resizes; };
  list.show();
  // The point lies below any item, as the list is empty, so a double click on free space must
  // raise the event too.
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, QPoint(150, 150));
  EXPECT_EQ(clicks, 1);
  // Showing the list may already have raised resize events, so the check is for an increase and
  // not for an exact number.
  const int before = resizes;
  list.resize(320, 200);
  EXPECT_GT(resizes, before);
  list.setTag(3);
  EXPECT_EQ(list.tag(), 3);
}

TEST_F(List, failing_change_handler_is_reported)
{
  list.OnChange = [] { throw std::runtime_error("change failed"); };
  list.add(entry("a"));
  // The exception stops at the control: the item stays added, the caller sees no throw, and the
  // text is reported once.
  EXPECT_EQ(list.count(), 1);
  EXPECT_EQ(reports, (std::vector<QString>{"change failed"}));
}

TEST_F(List, failing_drag_handlers_are_reported_and_a_failed_drag_over_refuses_the_drop)
{
  ListView other;
  other.setDragEnabled(true);
  other.OnDragOver = [](ListView*) -> bool { throw std::runtime_error("drag over failed"); };
  const DropResult refused = dragOnto(other, *list.makeDragData());
  EXPECT_FALSE(refused.entered);
  EXPECT_FALSE(refused.moved);
  ASSERT_FALSE(reports.empty());
  // The enter and the move can each report the failure, so only the first report is compared.
  EXPECT_EQ(reports.front(), "drag over failed");

  reports.clear();
  other.OnDragOver = nullptr;
  other.OnDragDrop = [](ListView*) { throw std::runtime_error("drop failed"); };
  // A handler that throws does not turn the drop into a refusal; it is accepted and the error
  // reported once.
  EXPECT_TRUE(dragOnto(other, *list.makeDragData()).dropped);
  EXPECT_EQ(reports, (std::vector<QString>{"drop failed"}));
}

TEST_F(List, pressing_and_moving_on_a_draggable_list_starts_a_drag_that_names_it)
{
  list.add(entry("a"));
  list.setDragEnabled(true);
  list.show();
  const QPoint at = list.view()->visualRect(list.view()->model()->index(0, 0)).center();
  QTest::mousePress(list.viewport(), Qt::LeftButton, {}, at);
  // Where a drag is real (not offscreen) it runs until the button comes up.
  QTimer::singleShot(50, &list, [&] { QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, at); });
  // Moving 30 pixels with the button held goes well past the distance at which Qt normally takes a
  // press for a drag.
  QMouseEvent move(QEvent::MouseMove, at + QPoint(30, 0), list.viewport()->mapToGlobal(at + QPoint(30, 0)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(list.viewport(), &move);
  QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, at + QPoint(30, 0));

  // The drag object is a child of the list, so its data can be read here and delivered by hand to
  // another list, whose handler must receive the first list as source.
  auto* drag = list.findChild<QDrag*>();
  ASSERT_NE(drag, nullptr);
  ASSERT_NE(drag->mimeData(), nullptr);
  QDropEvent drop(QPointF(5, 5), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
  ListView other;
  other.setDragEnabled(true);
  ListView* source = nullptr;
  other.OnDragDrop = [&](ListView* from) { source = from; };
  QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(other.viewport(), &enter);
  QCoreApplication::sendEvent(other.viewport(), &drop);
  EXPECT_EQ(source, &list);
}
