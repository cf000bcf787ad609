#pragma once

#include <QStyledItemDelegate>

namespace plat {

class DBGrid;

// In-place editors of the grid: a drop-down list for pick-list columns, the standard editors
// otherwise. Opening an editor puts the dataset into edit on that row.
class GridDelegate final : public QStyledItemDelegate {
  Q_OBJECT
public:
  explicit GridDelegate(DBGrid& grid);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
  DBGrid& grid_;
};

} // namespace plat
