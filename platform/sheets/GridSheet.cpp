/*
 * Builds an export table from a grid in two passes. The first picks the visible columns and
 * decides for each whether its values come typed from the data set or as text from the grid; the
 * second fills the rows by that choice. Both lists of columns grow together, so one index serves
 * both.
 */
#include "platform/sheets/GridSheet.h"

#include "platform/data/DataSet.h"
#include "platform/grid/DBGrid.h"

namespace plat {

SheetTable GridSheet::tableOf(const DBGrid& grid, const QString& title, const QString& subtitle)
{
  SheetTable table;
  table.sheetName = title;
  if (!title.isEmpty())
    table.headLines << title;
  if (!subtitle.isEmpty())
    table.headLines << subtitle;

  struct Source {
    int gridColumn;
    int field; // -1: the grid's text
  };
  std::vector<Source> sources;
  const DataSet* data = grid.dataSet();
  for (int c = 0; c < grid.columnCount(); ++c) {
    const GridColumn& column = grid.column(c);
    if (!column.visible)
      continue;
    SheetColumn out;
    out.title = column.upperTitle.isEmpty() ? column.title : column.upperTitle + column.title;
    const Field* field = data ? data->findField(column.fieldName) : nullptr;
    int index = -1;
    // Pick lists and check boxes keep -1, since their stored value is not what the user sees.
    if (field && column.pickList.isEmpty() && !column.checkBox) {
      index = field->index();
      switch (field->dataType()) {
      case FieldType::DateTime:
        // Only a display format with hours keeps the time; otherwise the column is a plain date.
        out.kind = column.displayFormat.contains(QLatin1String("hh")) ? SheetColumn::Kind::DateTime
                                                                      : SheetColumn::Kind::Date;
        break;
      case FieldType::Integer:
      case FieldType::Float:
        out.kind = SheetColumn::Kind::Number;
        break;
      case FieldType::Blob:
        // Back to the grid's text, as a blob has no cell value to export.
        index = -1;
        break;
      default:
        break;
      }
    }
    table.columns.push_back(out);
    sources.push_back({c, index});
  }

  const int rows = grid.rowCount();
  table.rows.reserve(static_cast<size_t>(rows));
  for (int row = 0; row < rows; ++row) {
    std::vector<QVariant> values;
    values.reserve(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
      const Source& source = sources[i];
      if (source.field < 0) {
        const GridColumn& column = grid.column(source.gridColumn);
        if (column.checkBox && data) {
          const Field* field = data->findField(column.fieldName);
          const QVariant value = field ? data->cell(row, field->index()) : QVariant();
          // Null stays empty, so that an unset box differs from an unticked one.
          values.emplace_back(value.isNull()       ? QString()
                              : value.toInt() != 0 ? QStringLiteral("是")
                                                   : QStringLiteral("否"));
        } else {
          values.emplace_back(grid.displayText(row, source.gridColumn));
        }
        continue;
      }
      // data cannot be null here: a field index is set only when the data set had the field. The
      // grid's row number is used as the data set's.
      QVariant value = data->cell(row, source.field);
      if (table.columns[i].kind == SheetColumn::Kind::Date && !value.isNull())
        value = value.toDateTime().date();
      values.push_back(std::move(value));
    }
    table.rows.push_back(std::move(values));
  }
  return table;
}

} // namespace plat
