#pragma once

#include "platform/Export.h"
#include "platform/sheets/SheetData.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace plat {

// Reads the worksheets of an .xlsx workbook: shared and inline strings, numbers, booleans,
// numbers in a date format as dates, and of a formula its cached value (never evaluated). The
// bytes inflated across all parts are counted against the limit, and a part that declares more
// is refused before it is inflated. Throws SheetError.
class PLAT_API XlsxReader final {
public:
  explicit XlsxReader(const QString& path, qint64 byteLimit = kSheetByteLimit);
  ~XlsxReader();
  XlsxReader(const XlsxReader&) = delete;
  XlsxReader& operator=(const XlsxReader&) = delete;

  const QStringList& sheetNames() const;
  SheetContent read(int sheet, const SheetProgress& progress = {});
  qint64 inflated() const; // bytes inflated so far, all parts

private:
  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace plat
