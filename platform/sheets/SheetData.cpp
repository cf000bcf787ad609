/*
 * Finds a row's cells by column and turns the compact cells back into QVariants, with the tables
 * of the row's sheet for texts and rarer values.
 */
#include "platform/sheets/SheetData.h"

#include <QDate>

#include <algorithm>

namespace plat {

const SheetCell* SheetRow::cell(int column) const
{
  // The search relies on the cells being in column order; for an empty column it stops at the next
  // filled one or the end, hence the test for equality.
  const auto found = std::lower_bound(cells.begin(), cells.end(), column,
                                      [](const SheetCell& cell, int c) { return cell.column < c; });
  return found != cells.end() && found->column == column ? &*found : nullptr;
}

QVariant SheetRow::value(int column) const
{
  const SheetCell* found = cell(column);
  return found ? valueOf(*found) : QVariant();
}

QVariant SheetRow::valueOf(const SheetCell& cell) const
{
  switch (cell.type) {
  case SheetCell::Type::Text:
    return values->text(cell.index);
  case SheetCell::Type::Other:
    return values->others[cell.index];
  case SheetCell::Type::Number:
    return cell.number;
  case SheetCell::Type::Bool:
    return cell.flag;
  case SheetCell::Type::Date:
    return QDate::fromJulianDay(cell.day);
  }
  return {};
}

} // namespace plat
