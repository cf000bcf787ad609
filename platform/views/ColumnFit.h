#pragma once

#include "platform/Export.h"

#include <QFont>
#include <QHash>
#include <QSize>
#include <QString>

#include <vector>

class QAbstractItemDelegate;
class QStyle;
class QTableView;

namespace plat {

// Fits a table's columns to their texts: the width Qt's own sizeHintForColumn gives, over the
// same rows, but each distinct text is laid out once and its width kept for the next fit while
// the table looks the same. A long list repeats its texts; laying each out again was most of a fit.
class PLAT_API ColumnFit final {
public:
  // What view.sizeHintForColumn(column) returns.
  int width(const QTableView& view, int column);
  // The width resizeColumnToContents gives: the texts' or the header's caption's, the wider.
  int widthWithHeader(const QTableView& view, int column);

private:
  // What a cell's width depends on beside its text; a change of any forgets the widths.
  struct Look {
    QString font;
    QString locale; // numbers and dates are shown in its form
    QString styleSheet;
    const QStyle* style = nullptr;
    const QAbstractItemDelegate* delegate = nullptr;
    QSize iconSize;
    bool wordWrap = false;
    bool operator==(const Look&) const = default;
  };
  struct Column {
    Look look;
    QHash<QString, int> widths; // by the text shown, for cells that show text alone
  };
  std::vector<Column> columns_;
};

} // namespace plat
