#pragma once

#include "platform/Export.h"
#include "platform/sheets/SheetData.h"

#include <QByteArray>
#include <QString>

namespace plat {

// Reads a CSV file as Excel and WPS save it: UTF-8 with or without its byte-order mark, UTF-16
// with one, or else GB18030; fields separated by commas or tabs (whichever the first line has
// more of), quoted fields that may hold separators, doubled quotes and line breaks. Throws
// SheetError with the line of a quote left open, and for bytes that are no text.
class PLAT_API CsvReader final {
public:
  static SheetContent readFile(const QString& path, const SheetProgress& progress = {});
  static SheetContent read(const QByteArray& bytes, const SheetProgress& progress = {});
  static QString decode(const QByteArray& bytes); // throws SheetError
};

} // namespace plat
