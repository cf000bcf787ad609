#pragma once

#include "platform/Export.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace plat {

// A value of a sheet as read, in 16 bytes: a sheet is held whole until its import ends, and a
// QVariant per cell takes more than the file itself. Texts, and the rare values no cell holds,
// sit in the sheet's tables.
struct SheetCell {
  enum class Type : quint8 { Text, Other, Number, Bool, Date };
  int column = 0; // from 0
  Type type = Type::Text;
  union {
    quint32 index = 0; // Text, Other: into the sheet's tables
    double number;
    qint64 day; // Date: its Julian day
    bool flag;
  };
};

// The tables the cells of one sheet refer to. The texts lie one after another in one string, each
// without a string of its own to allocate; a workbook's shared text is kept once however many
// cells show it.
struct SheetValues {
  struct Span {
    quint32 from;
    quint32 size;
  };
  QString chars;
  std::vector<Span> texts;
  std::vector<QVariant> others; // date-times, from files that store them as such

  QString text(quint32 index) const { return chars.mid(texts[index].from, texts[index].size); }
  quint32 textSize(quint32 index) const { return texts[index].size; }
};

// A row of a sheet as read: its number in the file (from 1) and its values in column order.
// Empty cells are not kept, so a row far to the right costs no more than its values.
struct PLAT_API SheetRow {
  int number = 0;
  std::vector<SheetCell> cells;
  std::shared_ptr<const SheetValues> values; // its sheet's

  // A QString, a double, a bool, a QDate or a QDateTime; null when empty.
  QVariant value(int column) const;
  QVariant valueOf(const SheetCell& cell) const;
  const SheetCell* cell(int column) const; // nullptr when empty
  int width() const { return cells.empty() ? 0 : cells.back().column + 1; }
};

struct SheetContent {
  std::vector<SheetRow> rows; // rows without any value are left out
};

// Called while a file is read with the bytes done and the bytes expected; false cancels.
using SheetProgress = std::function<bool(qint64 done, qint64 total)>;

// Whatever a file declares or inflates to, a read stops here: a small file must not be able to
// fill the memory.
inline constexpr qint64 kSheetByteLimit = 200LL * 1024 * 1024;

// What an export writes: lines above the table (a title, a subtitle), the column titles and
// the rows, each value of its column's kind.
struct SheetColumn {
  enum class Kind { Text, Number, Date, DateTime };
  QString title;
  Kind kind = Kind::Text;
  double width = 0; // in characters; 0 for a width from the title and values
};

struct SheetTable {
  QString sheetName;
  QStringList headLines;
  std::vector<SheetColumn> columns;
  std::vector<std::vector<QVariant>> rows;
};

} // namespace plat
