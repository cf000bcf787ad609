/*
 * Turns Google Benchmark JSON reports into one aligned Markdown table and judges the goals on the
 * way. Every report is first merged into one map keyed by run name, and only then are rows built,
 * because a case's floor may come from a different report. Run names are parsed back into case,
 * database and scale, which links a result to its registered case and to its floors at the same
 * point. Rows are collected as plain strings before any is printed, since column widths depend on
 * all of them.
 */
#include "bench/BenchTable.h"

#include "bench/BenchCase.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace bench {

namespace {

// What the reports say about one run name. Samples and counters pile up over repetitions, while a
// median computed by the library, when there is one, wins over a median taken here.
struct Result {
  std::vector<double> seconds; // one per repetition
  std::map<QString, std::vector<double>> counters;
  std::optional<double> medianSeconds;
  std::map<QString, double> medianCounters;
  QString error;

  // Gives 0 when no sample was stored; callers take a floor of 0 as no floor.
  double time() const { return medianSeconds ? *medianSeconds : median(seconds); }
  std::optional<double> counter(const QString& name) const
  {
    if (auto found = medianCounters.find(name); found != medianCounters.end())
      return found->second;
    if (auto found = counters.find(name); found != counters.end() && !found->second.empty())
      return median(found->second);
    return std::nullopt;
  }
  // Takes its values by copy because it sorts them. An even count averages the middle two: {4, 1,
  // 3, 2} gives 2.5, {4, 1, 3} gives 3.
  static double median(std::vector<double> values)
  {
    if (values.empty())
      return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  }
};

// A unit other than these three is taken as seconds already.
double toSeconds(double value, const QString& unit)
{
  if (unit == QLatin1String("ns"))
    return value / 1e9;
  if (unit == QLatin1String("us"))
    return value / 1e6;
  if (unit == QLatin1String("ms"))
    return value / 1e3;
  return value;
}

// The library writes user counters flat beside its own fields, so a numeric key missing from this
// set is stored as a counter.
const QSet<QString> reportKeys = {"name",
                                  "run_name",
                                  "run_type",
                                  "repetitions",
                                  "repetition_index",
                                  "threads",
                                  "iterations",
                                  "real_time",
                                  "cpu_time",
                                  "time_unit",
                                  "aggregate_name",
                                  "aggregate_unit",
                                  "family_index",
                                  "per_family_instance_index",
                                  "error_occurred",
                                  "error_message"};

// Adds one report to the results. A file that can't be opened adds nothing, and neither does
// malformed JSON, which parses to an empty array.
void readReport(const QString& path, std::map<QString, Result>& results)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return;
  const QJsonArray runs = QJsonDocument::fromJson(file.readAll()).object().value("benchmarks").toArray();
  for (const QJsonValue& value : runs) {
    const QJsonObject run = value.toObject();
    // Repetitions and their aggregates share run_name, while name carries a suffix such as
    // "_median"; keying by name would split them into separate results.
    const QString name = run.value("run_name").toString(run.value("name").toString());
    Result& result = results[name];
    if (run.value("error_occurred").toBool()) {
      result.error = run.value("error_message").toString();
      continue;
    }
    const double seconds = toSeconds(run.value("real_time").toDouble(), run.value("time_unit").toString());
    const bool aggregate = run.value("run_type").toString() == QLatin1String("aggregate");
    // Other aggregates, such as the mean or the deviation, must be dropped here, or they would
    // overwrite the stored median.
    if (aggregate && run.value("aggregate_name").toString() != QLatin1String("median"))
      continue;
    if (aggregate)
      result.medianSeconds = seconds;
    else
      result.seconds.push_back(seconds);
    for (auto it = run.begin(); it != run.end(); ++it)
      if (!reportKeys.contains(it.key()) && it.value().isDouble()) {
        if (aggregate)
          result.medianCounters[it.key()] = it.value().toDouble();
        else
          result.counters[it.key()].push_back(it.value().toDouble());
      }
  }
}

QString timeText(double seconds)
{
  // Keeps about three digits: 0.00123 s reads "1.23 ms", 0.0456 s "45.6 ms" and 0.25 s "250 ms".
  const auto text = [](double value, const char* unit) {
    return QString::number(value, 'f',
                           value < 10    ? 2
                           : value < 100 ? 1
                                         : 0) +
           QLatin1Char(' ') + QLatin1String(unit);
  };
  if (seconds < 1e-3)
    return text(seconds * 1e6, "us");
  if (seconds < 1)
    return text(seconds * 1e3, "ms");
  return text(seconds, "s");
}

QString bytesText(double bytes)
{
  return QString::number(bytes / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

QString ratioText(double ratio)
{
  return QString::number(ratio, 'f', 2);
}

// A run name taken apart. A null benchmarkCase marks a run that is listed at the end with its time
// alone.
struct Name {
  const Case* benchmarkCase = nullptr;
  QString caseName;
  QString database;
  int scale = 0;
};

// "Load/SQLite/5000/iterations:1" loses its last part and yields case Load, database SQLite, scale
// 5000.
Name parse(const QString& runName)
{
  Name name;
  // Google Benchmark appends its per-benchmark settings ("iterations:1", "real_time") to the name.
  QStringList parts = runName.split(QLatin1Char('/'));
  parts.removeIf([](const QString& part) {
    return part.contains(QLatin1Char(':')) || part == QLatin1String("real_time");
  });
  bool numeric = false;
  if (parts.size() == 3)
    name.scale = parts[2].toInt(&numeric);
  // numeric is true only when exactly three parts remained, so testing it first keeps parts[1]
  // within bounds.
  if (numeric && (parts[1] == QLatin1String("SQLite") || parts[1] == QLatin1String("PostgreSQL"))) {
    name.benchmarkCase = findCase(parts[0].toStdString());
    name.caseName = parts[0];
    name.database = parts[1];
  }
  return name;
}

// A floor that is nothing but a floor shows in the floor columns instead of a row of its own.
bool onlyAFloor(const Case& benchmarkCase)
{
  // A case with a floor of its own, or one that measures memory, keeps its row even when others
  // use it as their floor.
  if (benchmarkCase.floor || benchmarkCase.memory)
    return false;
  return std::any_of(cases().begin(), cases().end(), [&](const Case& other) {
    return (other.floor && std::string(other.floor) == benchmarkCase.name) ||
           (other.secondFloor && std::string(other.secondFloor) == benchmarkCase.name);
  });
}

} // namespace

QString resultTable(const QStringList& reportFiles, bool* allMet)
{
  std::map<QString, Result> results;
  for (const QString& path : reportFiles)
    readReport(path, results);

  int largest = 0;
  for (const auto& [runName, result] : results)
    largest = std::max(largest, parse(runName).scale);

  // Finds a case's result at the same database and scale. It compares parsed parts, not whole
  // names, since the settings appended to a floor's name may differ. A failed floor counts as
  // none. The pointers stay valid because the map no longer changes once the reports are read.
  const auto find = [&](const char* caseName, const Name& at) -> const Result* {
    if (!caseName)
      return nullptr;
    for (const auto& [runName, result] : results) {
      const Name name = parse(runName);
      if (name.caseName == QLatin1String(caseName) && name.database == at.database && name.scale == at.scale)
        return result.error.isEmpty() ? &result : nullptr;
    }
    return nullptr;
  };

  // The header's eleven cells define a full row; a row of any other length is left out of the
  // alignment below.
  std::vector<QStringList> rows;
  rows.push_back({"benchmark", "database", "scale", "time", "floor", "ratio", "goal", "met", "second floor",
                  "ratio", "peak memory"});
  bool met = true;
  const QLocale english(QLocale::English);
  // Our cases in the order they joined, then each by database and scale; then any other.
  for (const Case& benchmarkCase : cases()) {
    std::vector<std::pair<Name, const Result*>> ofCase;
    for (const auto& [runName, result] : results) {
      const Name name = parse(runName);
      // Compares addresses, so findCase must hand out the very elements that cases() holds.
      if (name.benchmarkCase == &benchmarkCase)
        ofCase.emplace_back(name, &result);
    }
    // false sorts before true, which puts SQLite first; scales then ascend as numbers.
    std::sort(ofCase.begin(), ofCase.end(), [](const auto& a, const auto& b) {
      return std::pair(a.first.database != QLatin1String("SQLite"), a.first.scale) <
             std::pair(b.first.database != QLatin1String("SQLite"), b.first.scale);
    });
    for (const auto& [name, result] : ofCase) {
      // A failed floor still gets a row, so that its error is seen.
      if (onlyAFloor(benchmarkCase) && result->error.isEmpty())
        continue;
      QStringList row{name.caseName, name.database, english.toString(name.scale)};
      // A failed run ends after four cells and leaves the verdict untouched.
      if (!result->error.isEmpty()) {
        row << QStringLiteral("skipped: ") + result->error;
        rows.push_back(row);
        continue;
      }
      const bool memory = benchmarkCase.memory;
      const double value = memory ? result->counter("bytes").value_or(0) : result->time();
      row << (memory ? bytesText(value) : timeText(value));
      std::optional<double> floor;
      if (memory) {
        // A memory case carries its floor as a counter of the same run; a timed one looks up
        // another case's time.
        floor = result->counter("floor_bytes");
      } else if (const Result* found = find(benchmarkCase.floor, name)) {
        floor = found->time();
      }
      if (floor && *floor > 0) {
        const double ratio = value / *floor;
        row << (memory ? bytesText(*floor) : timeText(*floor)) << ratioText(ratio);
        if (benchmarkCase.goal > 0) {
          row << ratioText(benchmarkCase.goal) << (ratio <= benchmarkCase.goal ? "yes" : "NO");
          // Judged on the unrounded ratio: 1.504 against a goal of 1.5 prints as 1.50 and still
          // says NO.
          met = met && ratio <= benchmarkCase.goal;
        } else {
          row << "-"
              << "-";
        }
      } else {
        // Without a usable floor the goal is shown but not judged, and met stays as it was.
        row << "-"
            << "-" << (benchmarkCase.goal > 0 ? ratioText(benchmarkCase.goal) : "-")
            << (benchmarkCase.goal > 0 ? "no floor" : "-");
      }
      const Result* second = find(benchmarkCase.secondFloor, name);
      if (second && second->time() > 0)
        row << timeText(second->time()) << ratioText(value / second->time());
      else
        row << "-"
            << "-";
      const auto peak = result->counter("peak_rss");
      row << (peak && name.scale == largest ? bytesText(*peak) : QStringLiteral("-"));
      rows.push_back(row);
      if (benchmarkCase.secondGoal > 0) {
        // A goal against the second floor is judged as any other, on its own row.
        QStringList against{name.caseName + QLatin1Char('/') + QLatin1String(benchmarkCase.secondFloor),
                            name.database, english.toString(name.scale), timeText(value)};
        if (second && second->time() > 0) {
          const double ratio = value / second->time();
          against << timeText(second->time()) << ratioText(ratio) << ratioText(benchmarkCase.secondGoal)
                  << (ratio <= benchmarkCase.secondGoal ? "yes" : "NO");
          met = met && ratio <= benchmarkCase.secondGoal;
        } else {
          against << "-"
                  << "-" << ratioText(benchmarkCase.secondGoal) << "no floor";
        }
        // Fills the row to eleven cells, the second floor's columns and the peak staying empty.
        against << "-"
                << "-"
                << "-";
        rows.push_back(against);
      }
    }
  }
  for (const auto& [runName, result] : results) {
    if (parse(runName).benchmarkCase)
      continue;
    QStringList row{runName, "-", "-"};
    if (!result.error.isEmpty())
      row << QStringLiteral("skipped: ") + result.error;
    else
      row << timeText(result.time()) << "-"
          << "-"
          << "-"
          << "-"
          << "-"
          << "-"
          << "-";
    rows.push_back(row);
  }

  // A table in Markdown's form: readable on a terminal, pasted as it is into a note.
  std::vector<qsizetype> widths(rows.front().size(), 0);
  // Short rows are passed over so that a long error message doesn't stretch the time column.
  for (const QStringList& row : rows)
    if (row.size() == rows.front().size())
      for (qsizetype column = 0; column < row.size(); ++column)
        widths[static_cast<size_t>(column)] =
            std::max(widths[static_cast<size_t>(column)], row[column].size());
  QString text;
  const auto line = [&](const QStringList& row) {
    QString out = QStringLiteral("|");
    for (qsizetype column = 0; column < row.size(); ++column) {
      // A width of 0 pads nothing, so short rows print their cells as they are.
      const qsizetype width = row.size() == rows.front().size() ? widths[static_cast<size_t>(column)] : 0;
      out += QLatin1Char(' ') +
             (column >= 2 && column != row.size() - 1 && row.size() == rows.front().size()
                  ? row[column].rightJustified(width)
                  : row[column].leftJustified(width)) +
             QStringLiteral(" |");
    }
    text += out + QLatin1Char('\n');
  };
  line(rows.front());
  QStringList rule;
  for (qsizetype width : widths)
    rule << QString(width, QLatin1Char('-'));
  // Markdown needs this dashed line directly below the header to read the lines as a table.
  line(rule);
  for (size_t row = 1; row < rows.size(); ++row)
    line(rows[row]);
  if (allMet)
    *allMet = met;
  return text;
}

} // namespace bench
