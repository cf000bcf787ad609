/*
 * Turns a grid into a printable document with a single table, which shows a fixed text when there
 * are no rows.
 */
#include "desk/printing/GridPrinter.h"

#include "platform/printing/PrintTable.h"

namespace desk::gridprinter {

plat::PrintDocument document(const plat::DBGrid& grid, const QString& title, const QString& subtitle)
{
  plat::PrintDocument result(title, subtitle);
  result.add(plat::PrintTable::fromGrid(grid)).setEmptyText(QStringLiteral("（没有记录）"));
  return result;
}

} // namespace desk::gridprinter
