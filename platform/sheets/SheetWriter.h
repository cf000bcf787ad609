#pragma once

#include "platform/Export.h"
#include "platform/sheets/SheetData.h"

#include <QString>

namespace plat {

// Writes a table for a spreadsheet program: .xlsx with its head lines above a frozen title row,
// column widths, text as text (so a long number keeps every digit) and dates as dates; or CSV in
// UTF-8 with a byte-order mark, which Excel needs to read it as UTF-8. Throws SheetError.
class PLAT_API SheetWriter final {
public:
  static void writeXlsx(const SheetTable& table, const QString& path);
  static void writeCsv(const SheetTable& table, const QString& path);
  // By the file name's suffix: ".csv" writes CSV, anything else XLSX.
  static void write(const SheetTable& table, const QString& path);
};

} // namespace plat
