#include "desk/window/TileWindows.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <cmath>

namespace desk {

void tileWindows(QMdiArea& area)
{
  QList<QMdiSubWindow*> windows;
  for (QMdiSubWindow* window : area.subWindowList(QMdiArea::ActivationHistoryOrder))
    if (window->isVisible() && !window->isMinimized())
      windows.prepend(window); // the active one first, top left
  if (windows.isEmpty())
    return;

  const QRect view = area.viewport()->rect();
  const int count = int(windows.size());
  const int columns = int(std::ceil(std::sqrt(double(count))));
  const int rows = (count + columns - 1) / columns;
  for (int index = 0; index < count; ++index) {
    const int row = index / columns;
    // The last row shares the whole width among the windows it holds.
    const int inRow = row == rows - 1 ? count - columns * (rows - 1) : columns;
    const int column = index % columns;
    const QRect tile(
        QPoint(view.left() + view.width() * column / inRow, view.top() + view.height() * row / rows),
        QPoint(view.left() + view.width() * (column + 1) / inRow - 1,
               view.top() + view.height() * (row + 1) / rows - 1));

    QMdiSubWindow* window = windows.at(index);
    if (window->isMaximized())
      window->showNormal();
    const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
    const QSize size = tile.size().expandedTo(least).boundedTo(view.size().expandedTo(least));
    // Moved up and left as far as it must to stay in view, it still covers its tile.
    const QPoint place(std::max(view.left(), std::min(tile.left(), view.right() - size.width() + 1)),
                       std::max(view.top(), std::min(tile.top(), view.bottom() - size.height() + 1)));
    window->setGeometry(QRect(place, size));
  }
}

} // namespace desk
