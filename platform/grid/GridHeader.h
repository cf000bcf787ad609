#pragma once

#include <QHeaderView>

namespace plat {

class DBGrid;

// Titles in two levels: an upper cell shared by adjacent columns with the same upper title,
// and below it each column's own title with its sort marker.
class GridHeader final : public QHeaderView {
  Q_OBJECT
public:
  explicit GridHeader(DBGrid& grid, QWidget* parent);
  QSize sizeHint() const override;
  void detach() { grid_ = nullptr; } // the grid is going: paint as a plain header from now on

protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  bool twoLevels() const;
  DBGrid* grid_;
};

} // namespace plat
