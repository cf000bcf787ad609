#pragma once

#include "platform/Export.h"
#include "platform/sheets/SheetData.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace plat {

// Puts a sheet together as a reader goes through it, a row at a time, into the compact form
// SheetContent keeps. Of a workbook's shared texts only those its cells use are kept, each once.
class PLAT_API SheetBuilder final {
public:
  explicit SheetBuilder(size_t sharedTexts = 0);

  // To the row being read; an empty text is no value.
  void addText(int column, const QString& text);
  void addShared(int column, size_t index, const QString& text); // the workbook's shared text at index
  void add(int column, const QVariant& value);

  std::vector<SheetCell>& row() { return row_; } // the row being read
  void endRow(int number);                       // a row without values is left out
  SheetContent finish();

private:
  quint32 store(const QString& text);

  SheetContent content_;
  std::shared_ptr<SheetValues> values_;
  std::vector<SheetCell> row_;
  std::vector<quint32> shared_; // shared text -> its place in the table, +1; 0 while unused
};

} // namespace plat
