#pragma once

#include "extensions/statistics/StatTable.h"

#include <QStringList>

#include <memory>

class QChart;

namespace ext {

// A chart of the table's first rows, one bar set per column; longer tables are said in the title.
std::unique_ptr<QChart> makeStatChart(const StatTable& table);
// The same in a chart made before, its series replaced.
void fillStatChart(QChart& chart, const StatTable& table);

// How many rows of the table a chart shows.
int chartedRows(const StatTable& table);

// The most characters of a group's name on the chart's axis; the table gives it whole.
constexpr qsizetype chartLabelLength = 14;
// The names as the axis shows them: longer ones cut in the middle, unless that makes two alike.
QStringList chartLabels(const QStringList& labels);

} // namespace ext
