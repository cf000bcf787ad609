#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <vector>

namespace plat {

// A value of a sheet as read: a QString, a double, a bool, a QDate or a QDateTime.
struct SheetCell {
  int column = 0; // from 0
  QVariant value;
};

// A row of a sheet as read: its number in the file (from 1) and its values in column order.
// Empty cells are not kept, so a row far to the right costs no more than its values.
struct SheetRow {
  int number = 0;
  std::vector<SheetCell> cells;

  QVariant value(int column) const // null when empty
  {
    const auto found = std::lower_bound(cells.begin(), cells.end(), column,
                                        [](const SheetCell& cell, int c) { return cell.column < c; });
    return found != cells.end() && found->column == column ? found->value : QVariant();
  }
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
