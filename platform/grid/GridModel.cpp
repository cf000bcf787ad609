/*
 * Presents the dataset's records to the views as a table, and writes edited cells back through the
 * dataset. The dataset's signals drive it: a full change rebuilds the row count and the
 * column-to-field map, while single-row signals adjust or repaint just that row. Reads go from a
 * cell through that map to the cached value and then to its shown text. Writes first move the
 * dataset to the row, then translate check states and pick texts into stored values.
 */
#include "platform/grid/GridModel.h"

#include "platform/data/DataSet.h"
#include "platform/data/FieldValues.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/grid/DBGrid.h"

namespace plat {

GridModel::GridModel(DBGrid& grid) : QAbstractTableModel(&grid), grid_(grid) {}

GridModel::~GridModel()
{
  for (const auto& link : links_)
    disconnect(link);
}

void GridModel::setDataSet(DataSet* dataSet)
{
  // The old links go first: connecting the same dataset twice would otherwise count each inserted
  // or removed row twice.
  for (const auto& link : links_)
    disconnect(link);
  links_.clear();
  dataSet_ = dataSet;
  if (dataSet) {
    links_.push_back(connect(dataSet, &DataSet::dataSetChanged, this, [this] { reset(); }));
    links_.push_back(connect(dataSet, &DataSet::rowInserted, this, [this](int row) {
      // rows_ changes between the begin and end calls, as Qt requires, so views see the old count
      // before and the new one after.
      beginInsertRows({}, row, row);
      ++rows_;
      endInsertRows();
    }));
    links_.push_back(connect(dataSet, &DataSet::rowRemoved, this, [this](int row) {
      beginRemoveRows({}, row, row);
      --rows_;
      endRemoveRows();
    }));
    links_.push_back(connect(dataSet, &DataSet::rowChanged, this, [this](int row) {
      // A row not yet announced to the views has no valid index and is passed over.
      if (row >= 0 && row < rows_ && columnCount() > 0)
        Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    }));
    links_.push_back(connect(dataSet, &DataSet::stateChanged, this, [this] {
      // Read-only and editability follow the dataset's state.
      if (rows_ > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1), {Qt::DisplayRole});
    }));
  }
  reset();
}

void GridModel::columnsChanged()
{
  reset();
}

void GridModel::reset()
{
  beginResetModel();
  // A missing or closed dataset shows as an empty table that still has its columns.
  rows_ = dataSet_ && dataSet_->active() ? dataSet_->recordCount() : 0;
  fields_.assign(static_cast<size_t>(grid_.columnCount()), -1);
  for (int column = 0; column < grid_.columnCount(); ++column) {
    // Names are looked up once per reset, so reading a cell costs just an index into fields_. Any
    // change of the grid's columns therefore needs a reset.
    const Field* field =
        dataSet_ && dataSet_->active() ? dataSet_->findField(grid_.column(column).fieldName) : nullptr;
    fields_[static_cast<size_t>(column)] = field ? field->index() : -1;
  }
  endResetModel();
}

QVariant GridModel::cellValue(int row, int column) const
{
  if (!dataSet_ || column < 0 || column >= static_cast<int>(fields_.size()))
    return {};
  const int field = fields_[static_cast<size_t>(column)];
  return field < 0 ? QVariant() : dataSet_->cell(row, field);
}

QString GridModel::text(int row, int column) const
{
  if (column < 0 || column >= static_cast<int>(fields_.size()) || fields_[static_cast<size_t>(column)] < 0)
    return {};
  const GridColumn& shown = grid_.column(column);
  const QVariant value = cellValue(row, column);
  // A pick list always names a value: a NULL, like any value outside it, shows its first entry.
  if (!shown.pickList.isEmpty()) {
    // With keys 0, 1 and texts No, Yes, a stored 1 shows Yes; a stored 7 is not found, gives -1
    // and shows No.
    const qsizetype key = value.isNull() ? -1 : shown.keyList.indexOf(value.toString());
    return key >= 0 && key < shown.pickList.size() ? shown.pickList[key] : shown.pickList.first();
  }
  // A dataset that has been destroyed also yields a null value, so the field lookup below runs
  // with a live one.
  if (value.isNull())
    return {};
  if (shown.checkBox)
    return value.toInt() != 0 ? QStringLiteral("√") : QString();
  const FieldType type = dataSet_->field(fields_[static_cast<size_t>(column)]).dataType();
  if (type == FieldType::DateTime && !shown.displayFormat.isEmpty())
    return formatDateTime(value.toDateTime(), shown.displayFormat);
  return displayString(value, type);
}

bool GridModel::editable(int column) const
{
  return dataSet_ && dataSet_->canModify() && !grid_.readOnly() && column >= 0 &&
         column < static_cast<int>(fields_.size()) && fields_[static_cast<size_t>(column)] >= 0 &&
         !grid_.column(column).readOnly;
}

int GridModel::rowCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : rows_;
}

int GridModel::columnCount(const QModelIndex& parent) const
{
  // Counted from the map rather than the grid, so it matches what the last reset announced.
  return parent.isValid() ? 0 : static_cast<int>(fields_.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const
{
  if (!index.isValid() || index.row() >= rows_)
    return {};
  const GridColumn& shown = grid_.column(index.column());
  switch (role) {
  case Qt::DisplayRole:
    // Check-box cells give no text here, since the view draws the box from CheckStateRole; text()
    // still returns a tick for them.
    return shown.checkBox ? QVariant() : QVariant(text(index.row(), index.column()));
  case Qt::EditRole:
    // The editor's list is searched by shown text, so it gets the text instead of the stored key.
    if (!shown.pickList.isEmpty())
      return text(index.row(), index.column());
    return cellValue(index.row(), index.column());
  case Qt::CheckStateRole:
    if (shown.checkBox)
      return cellValue(index.row(), index.column()).toInt() != 0 ? Qt::Checked : Qt::Unchecked;
    return {};
  default:
    return {};
  }
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
  if (!index.isValid() || !editable(index.column()))
    return false;
  // Becomes true only at the end of the block; an early return reports failure to the view.
  bool stored = false;
  guarded([&] {
    DataSet& dataSet = *dataSet_;
    // Moving to another row posts the pending one first, as leaving a row always does.
    dataSet.setRecNo(index.row());
    // If the dataset did not reach the row, writing would change a different record.
    if (dataSet.recNo() != index.row())
      return;
    const GridColumn& shown = grid_.column(index.column());
    Field& field = dataSet.field(fields_[static_cast<size_t>(index.column())]);
    QVariant newValue = value;
    if (role == Qt::CheckStateRole) {
      // Qt::Checked is 2, while the field receives 1 or 0.
      newValue = value.toInt() == Qt::Checked ? 1 : 0;
    } else if (!shown.pickList.isEmpty()) {
      // The reverse of text(): with keys 0, 1 and texts No, Yes, picking Yes stores key 1.
      const qsizetype pick = shown.pickList.indexOf(value.toString());
      if (pick >= 0 && pick < shown.keyList.size())
        newValue = shown.keyList[pick];
    }
    // An editor closed without a change leaves the record alone.
    if (assignedValue(newValue, field.dataType()) != field.value())
      field.setValue(newValue);
    stored = true;
  });
  return stored;
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
  if (!index.isValid())
    return Qt::NoItemFlags;
  Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Check-box cells are checkable but not editable, so a click toggles them and no editor opens.
  if (editable(index.column()))
    result |= grid_.column(index.column()).checkBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
  return result;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (role != Qt::DisplayRole)
    return {};
  if (orientation == Qt::Vertical)
    return section + 1;
  if (section < 0 || section >= grid_.columnCount())
    return {};
  return grid_.column(section).title;
}

} // namespace plat
