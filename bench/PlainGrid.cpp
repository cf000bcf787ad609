/*
 * Shows rows already read as table cells, converting each value only when the view asks for it.
 * show() keeps a pointer to the rows and builds two maps, from shown column to result column and
 * from shown row to read row; data() goes through both. The row count comes from the second map,
 * so before show() and after clear() the table is empty and no valid index leads to the null
 * pointer.
 */
#include "bench/PlainGrid.h"

#include "bench/PinyinOrder.h"

#include <QTableView>

namespace bench {

namespace {

// "2024-05-06..." as "2024年5月" or "2024年5月6日"; what is no date shows empty.
QString dateText(const BenchStatement::Value& value, bool withDay)
{
  const QString text = BenchStatement::text(value);
  // The fixed positions below need ten characters, up to the end of the day.
  if (text.size() < 10)
    return {};
  // Going through a number drops the leading zero: "05" becomes 5.
  const QString month = QString::number(QStringView(text).mid(5, 2).toInt());
  QString shown = text.left(4) + QStringLiteral("年") + month + QStringLiteral("月");
  if (withDay)
    shown += QString::number(QStringView(text).mid(8, 2).toInt()) + QStringLiteral("日");
  return shown;
}

} // namespace

PlainGridModel::PlainGridModel(std::span<const GridColumn> columns) : columns_(columns), from_(columns.size())
{
}

int PlainGridModel::rowCount(const QModelIndex& parent) const
{
  // The table is flat: a cell has no rows beneath it.
  return parent.isValid() ? 0 : static_cast<int>(order_.size());
}

int PlainGridModel::columnCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant PlainGridModel::data(const QModelIndex& index, int role) const
{
  const auto column = static_cast<size_t>(index.column());
  const GridColumn& shown = columns_[column];
  // With order_ {2, 0, 1}, shown row 0 takes row 2 of those read.
  const BenchStatement::Value value =
      (*rows_)[static_cast<size_t>(order_[static_cast<size_t>(index.row())])][from_[column]];
  // Must precede the display test, which would turn the check state away.
  if (shown.kind == GridColumn::Check) {
    if (role != Qt::CheckStateRole)
      return {};
    return BenchStatement::number(value) != 0 ? Qt::Checked : Qt::Unchecked;
  }
  if (role != Qt::DisplayRole)
    return {};
  switch (shown.kind) {
  case GridColumn::Sex:
    return BenchStatement::number(value) == 1 ? QStringLiteral("女") : QStringLiteral("男");
  case GridColumn::Month:
  case GridColumn::Day:
    return dateText(value, shown.kind == GridColumn::Day);
  default:
    return BenchStatement::text(value);
  }
}

QVariant PlainGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (role != Qt::DisplayRole)
    return {};
  if (orientation == Qt::Vertical)
    return section + 1;
  return QString::fromUtf8(columns_[static_cast<size_t>(section)].title);
}

void PlainGridModel::show(const BenchStatement& statement, const BenchStatement::Rows& read)
{
  beginResetModel();
  rows_ = &read;
  // Looked up on each call, as another statement may place its fields differently.
  for (size_t column = 0; column < columns_.size(); ++column)
    from_[column] = statement.column(columns_[column].field);
  // Sorting goes by the first shown column, so that must be the name.
  const size_t nameColumn = from_[0];
  order_ = pinyinOrder(read.size(), [&](std::size_t i) { return BenchStatement::text(read[i][nameColumn]); });
  endResetModel();
}

void PlainGridModel::clear()
{
  beginResetModel();
  rows_ = nullptr;
  order_.clear();
  endResetModel();
}

void fitTextColumns(QTableView& table, const PlainGridModel& grid)
{
  // Call after show(), as widths are measured from the texts then held.
  for (size_t column = 0; column < grid.columns().size(); ++column)
    if (grid.columns()[column].kind != GridColumn::Check)
      table.resizeColumnToContents(static_cast<int>(column));
}

} // namespace bench
