#include "platform/grid/GridDelegate.h"

#include "platform/grid/DBGrid.h"
#include "platform/data/DataSet.h"
#include "platform/forms/ErrorBoundary.h"

#include <QComboBox>

namespace plat {

GridDelegate::GridDelegate(DBGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
  bool editing = false;
  guarded([&] {
    DataSet* dataSet = grid_.dataSet();
    if (!dataSet)
      return;
    dataSet->setRecNo(index.row());
    if (dataSet->recNo() != index.row())
      return;
    dataSet->edit();
    editing = true;
  });
  if (!editing)
    return nullptr;
  const GridColumn& column = grid_.column(index.column());
  if (column.pickList.isEmpty())
    return QStyledItemDelegate::createEditor(parent, option, index);
  auto* combo = new QComboBox(parent);
  combo->addItems(column.pickList);
  return combo;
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
    if (combo->currentIndex() >= 0)
      model->setData(index, combo->currentText(), Qt::EditRole);
    return;
  }
  QStyledItemDelegate::setModelData(editor, model, index);
}

} // namespace plat
