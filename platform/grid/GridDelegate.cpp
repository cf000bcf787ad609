/*
 * Opens, fills and closes the in-place editors of the grid's cells, moving the dataset to the
 * edited row and into edit before an editor exists. The editor and its index are remembered from
 * creation until the view destroys it or a commit or discard takes it over. Pick-list cells travel
 * as shown text in both directions; the model turns that text back into a stored value.
 */
#include "platform/grid/GridDelegate.h"

#include "platform/data/DataSet.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/grid/DBGrid.h"

#include <QComboBox>

#include <utility>

namespace plat {

GridDelegate::GridDelegate(DBGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
  // Stays false unless the block below runs to its end, so no editor appears over a record that
  // could not enter edit.
  bool editing = false;
  guarded([&] {
    DataSet* dataSet = grid_.dataSet();
    if (!dataSet)
      return;
    dataSet->setRecNo(index.row());
    // The dataset may stay where it was; editing would then change another record than the one
    // clicked.
    if (dataSet->recNo() != index.row())
      return;
    dataSet->edit();
    editing = true;
  });
  if (!editing)
    return nullptr;
  const GridColumn& column = grid_.column(index.column());
  QWidget* editor = nullptr;
  if (column.pickList.isEmpty()) {
    editor = QStyledItemDelegate::createEditor(parent, option, index);
  } else {
    auto* combo = new QComboBox(parent);
    combo->addItems(column.pickList);
    editor = combo;
  }
  editor_ = editor;
  editorIndex_ = index;
  return editor;
}

void GridDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
  // A view closes its editor through here, whoever asked.
  if (editor == editor_)
    editor_ = nullptr;
  QStyledItemDelegate::destroyEditor(editor, index);
}

void GridDelegate::commitOpenEditor()
{
  // Cleared before the signals, so a call that comes back here while the value is being stored
  // finds no editor and returns.
  QWidget* editor = std::exchange(editor_, nullptr);
  if (!editor)
    return;
  // The views take the editor's text through setModelData, as when the user leaves the cell.
  Q_EMIT commitData(editor);
  Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void GridDelegate::discardOpenEditor()
{
  if (QWidget* editor = std::exchange(editor_, nullptr))
    Q_EMIT closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
  if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    combo->setCurrentIndex(combo->findText(index.data(Qt::EditRole).toString()));
    return;
  }
  QStyledItemDelegate::setEditorData(editor, index);
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
  if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    // With no entry selected the index is -1 and the cell keeps its value.
    if (combo->currentIndex() >= 0)
      model->setData(index, combo->currentText(), Qt::EditRole);
    return;
  }
  QStyledItemDelegate::setModelData(editor, model, index);
}

} // namespace plat
