/*
 * Paints column titles, with a shared upper cell over adjacent columns that carry the same upper
 * title. One non-empty upper title among the columns doubles the header's height; a column without
 * one still fills the full height. The grid pointer is read at each paint, so after detach() the
 * two-level branch is never taken.
 */
#include "platform/grid/GridHeader.h"

#include "platform/data/DataSet.h"
#include "platform/grid/DBGrid.h"

#include <QPainter>
#include <QStyleOptionHeader>

namespace plat {

GridHeader::GridHeader(DBGrid& grid, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), grid_(&grid)
{
  setSectionsClickable(true);
  setSortIndicatorShown(true);
  // Section -1 leaves the sort arrow off until a column has a marker.
  setSortIndicator(-1, Qt::AscendingOrder);
  setHighlightSections(false);
}

bool GridHeader::twoLevels() const
{
  if (!grid_)
    return false;
  for (int column = 0; column < grid_->columnCount(); ++column)
    if (!grid_->column(column).upperTitle.isEmpty())
      return true;
  return false;
}

QSize GridHeader::sizeHint() const
{
  QSize size = QHeaderView::sizeHint();
  if (twoLevels())
    size.setHeight(size.height() * 2);
  return size;
}

void GridHeader::paintSection(QPainter* painter, const QRect& rect, int section) const
{
  // twoLevels() comes first: it is false without a grid, so the pointer is not followed after
  // detach().
  if (!twoLevels() || section < 0 || section >= grid_->columnCount()) {
    QHeaderView::paintSection(painter, rect, section);
    return;
  }
  const QString upper = grid_->column(section).upperTitle;
  if (upper.isEmpty()) {
    QHeaderView::paintSection(painter, rect, section);
    return;
  }
  // A height of 41 gives the upper cell 20 pixels and the column's own title the remaining 21.
  const int half = rect.height() / 2;
  QHeaderView::paintSection(painter, rect.adjusted(0, half, 0, 0), section);

  // The shared cell spans the visible neighbours with the same upper title.
  auto sameUpper = [&](int visual) {
    const int logical = logicalIndex(visual);
    return logical >= 0 && !isSectionHidden(logical) && grid_->column(logical).upperTitle == upper;
  };
  // Neighbours are sought in visual order, the order on screen. With upper titles A, A, B, section
  // 1 gives first = 0 and last = 1.
  int first = visualIndex(section), last = first;
  while (first > 0 && sameUpper(first - 1))
    --first;
  while (last + 1 < count() && sameUpper(last + 1))
    ++last;
  // Sections 60 and 80 wide starting at 0 give a cell from 0 to 140, whichever of the two is being
  // painted.
  const int left = sectionViewportPosition(logicalIndex(first));
  const int right = sectionViewportPosition(logicalIndex(last)) + sectionSize(logicalIndex(last));

  QStyleOptionHeader option;
  initStyleOption(&option);
  option.rect = QRect(left, rect.top(), right - left, half);
  option.section = section;
  option.text = upper;
  option.textAlignment = Qt::AlignCenter;
  option.position = QStyleOptionHeader::Middle;
  option.sortIndicator = QStyleOptionHeader::None;
  painter->save();
  style()->drawControl(QStyle::CE_Header, &option, painter, this);
  painter->restore();
}

void GridHeader::mouseReleaseEvent(QMouseEvent* event)
{
  QHeaderView::mouseReleaseEvent(event);
  // A click flips Qt's own indicator; the columns' markers are what counts.
  if (grid_)
    grid_->showSortMarkers();
}

} // namespace plat
