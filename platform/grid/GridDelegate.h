#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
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
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

  // The editor open in the grid or its frozen column, if any, and the row it edits.
  bool editorOpen() const { return !editor_.isNull(); }
  int editorRow() const { return editor_ ? editorIndex_.row() : -1; }
  // Writes what the open editor holds into its cell, then closes it.
  void commitOpenEditor();
  // Closes the open editor and forgets what it holds.
  void discardOpenEditor();

private:
  DBGrid& grid_;
  mutable QPointer<QWidget> editor_;
  mutable QPersistentModelIndex editorIndex_;
};

} // namespace plat
