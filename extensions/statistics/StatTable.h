#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace ext {

// One statistic as the window shows it: a row per group with a count per column, and in words
// what the counts leave out, so a reader never takes a partial figure for the whole.
struct StatTable {
  struct Row {
    QString label;
    std::vector<qint64> counts; // one per entry of columns
  };

  QString title;
  QString labelTitle;  // the heading of the groups' column
  QStringList columns; // the headings of the counts
  std::vector<Row> rows;
  QStringList notes;
  bool failed = false;     // a statement was refused; the host has said why
  bool timeSeries = false; // rows run oldest first; a short chart keeps the latest
};

} // namespace ext
