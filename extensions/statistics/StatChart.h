#pragma once

#include "extensions/statistics/StatTable.h"

#include <memory>

class QChart;

namespace ext {

// A chart of the table's first rows, one bar set per column; longer tables are said in the title.
std::unique_ptr<QChart> makeStatChart(const StatTable& table);
// The same in a chart made before, its series replaced.
void fillStatChart(QChart& chart, const StatTable& table);

// How many rows of the table a chart shows.
int chartedRows(const StatTable& table);

} // namespace ext
