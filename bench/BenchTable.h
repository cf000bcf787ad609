#pragma once

#include <QString>
#include <QStringList>

namespace bench {

// The one table of a run, from Google Benchmark's JSON reports (one file per benchmark process):
// benchmark, database, scale, time, floor, ratio, goal, met, the second floor with its ratio, and
// the process's peak resident memory at the largest scale. Medians when the reports hold
// repetitions. A benchmark that is not a case of ours is shown with its time alone.
// Returns the table's text; false in ok when a goal was missed.
QString resultTable(const QStringList& reportFiles, bool* allMet = nullptr);

} // namespace bench
