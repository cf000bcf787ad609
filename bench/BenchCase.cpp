/*
 * Keeps the table of benchmark cases, registers them with Google Benchmark for each target, and
 * measures the peak memory of a run. Join objects must have filled the table before registerCases
 * and processGroups read it. Each benchmark then goes through run(), which skips an unreachable
 * database, resets the peak, calls the body and reports the peak as a counter. Registration and
 * grouping both pick and name benchmarks through runsAt and fullName, so the names in a group
 * match the registered ones. Objects shared between bodies stay in a list here until releaseShared
 * frees them.
 */
#include "bench/BenchCase.h"

#include "tests/support/ServerConnection.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QUrl>

#include <cstdio>
#include <exception>
#include <numeric>
#include <sys/resource.h>

namespace bench {

namespace {

std::vector<Case>& registry()
{
  // A function-local static, because Join objects in other files are built during static
  // initialization, in no fixed order between files; the first one to arrive creates the vector.
  static std::vector<Case> all;
  return all;
}

struct SharedEntry {
  std::type_index type;
  Target target;
  std::unique_ptr<detail::Holder> holder;
};

std::vector<SharedEntry>& sharedObjects()
{
  static std::vector<SharedEntry> objects;
  return objects;
}

QString probePostgres()
{
  // Returns an empty string when the server answers, otherwise the reason it does not.
  const QString text = serverUrl();
  if (text.isEmpty())
    return QStringLiteral("no server named (set EXPERT_BENCH_PG or EXPERT_TEST_PG)");
  const QUrl url(text);
  const QString name = QStringLiteral("bench-probe");
  QString reason;
  {
    // The handle lives in its own block: Qt wants no copy of a connection left when removeDatabase
    // is called. mid(1) drops the slash before the database name in the URL's path.
    QSqlDatabase db = addServerConnection(name, url, url.path().mid(1));
    db.setConnectOptions(QStringLiteral("connect_timeout=5"));
    if (!db.open())
      reason = QStringLiteral("%1 cannot be reached: %2")
                   .arg(url.toDisplayString(QUrl::RemovePassword), db.lastError().text().trimmed());
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  return reason;
}

void run(benchmark::State& state, const Case& benchmarkCase, const Target& target)
{
  const QString reason = unreachable(target.backend);
  if (!reason.isEmpty()) {
    state.SkipWithError(reason.toStdString().c_str());
    return;
  }
  // A group's earlier benchmarks must not count in this one's peak.
  resetPeakResident();
  // A body may throw, for example when a fill is refused; the error becomes this benchmark's skip
  // reason and the others still run. No peak is reported then.
  try {
    benchmarkCase.body(state, target);
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return;
  }
  state.counters["peak_rss"] = peakResidentBytes();
}

bool runsAt(const Case& benchmarkCase, const Target& target)
{
  return benchmarkCase.onlyAt == 0 || target.experts == benchmarkCase.onlyAt;
}

std::string fullName(const Case& benchmarkCase, const Target& target)
{
  return std::string(benchmarkCase.name) + "/" + target.databaseName() + "/" + std::to_string(target.experts);
}

} // namespace

std::string Target::databaseName() const
{
  return backend == Backend::SQLite ? "SQLite" : "PostgreSQL";
}

Join::Join(Case benchmarkCase)
{
  // The case's place in the vector is its joining order, which processGroups keeps.
  registry().push_back(benchmarkCase);
}

const std::vector<Case>& cases()
{
  return registry();
}

const Case* findCase(const std::string& name)
{
  for (const Case& benchmarkCase : registry())
    if (name == benchmarkCase.name)
      return &benchmarkCase;
  return nullptr;
}

void registerCases(const std::vector<Target>& targets)
{
  for (const Case& benchmarkCase : registry())
    for (const Target& target : targets) {
      if (!runsAt(benchmarkCase, target))
        continue;
      const std::string name = fullName(benchmarkCase, target);
      // The lambda holds a reference into the registry's vector, so no case may join after this
      // call: a growing vector would move the elements. The target is copied, as the caller's list
      // may be gone when the benchmark runs.
      auto* registered =
          benchmark::RegisterBenchmark(name.c_str(), [&benchmarkCase, target](benchmark::State& state) {
            run(state, benchmarkCase, target);
          });
      registered->Unit(benchmarkCase.unit);
      // The table gives wall time, and the repetition's length is judged by it too: on a server
      // the process mostly waits, and CPU time would run it ten times as long as asked.
      registered->UseRealTime();
      // A fixed count wins over a minimum time, since Google Benchmark takes only one of them;
      // with neither set, its default applies.
      if (benchmarkCase.iterations > 0)
        registered->Iterations(benchmarkCase.iterations);
      else if (benchmarkCase.minTime > 0)
        registered->MinTime(benchmarkCase.minTime);
    }
}

std::vector<std::vector<std::string>> processGroups(const std::vector<Target>& targets)
{
  const std::vector<Case>& all = registry();
  // Cases joined by a floor share a group: a floor of two cases pairs with both.
  std::vector<size_t> root(all.size());
  std::iota(root.begin(), root.end(), size_t{0});
  // Union-find over case indexes: a root points at itself, and each lookup shortens the path it
  // walks.
  const auto find = [&](size_t index) {
    while (root[index] != index)
      index = root[index] = root[root[index]];
    return index;
  };
  const auto join = [&](size_t index, const char* floorName) {
    if (!floorName)
      return;
    // Floors are matched by the text of their names, not by pointer; a name no case bears joins
    // nothing. With cases plain, grid and list, the last two both having the floor plain, root
    // becomes {0, 0, 0} and all three form one group.
    for (size_t other = 0; other < all.size(); ++other)
      if (std::string(all[other].name) == floorName)
        root[find(index)] = find(other);
  };
  for (size_t index = 0; index < all.size(); ++index) {
    join(index, all[index].floor);
    join(index, all[index].secondFloor);
  }
  std::vector<std::vector<std::string>> groups;
  for (const Target& target : targets) {
    std::map<size_t, size_t> groupOf; // a group's root case, to its place in groups
    for (size_t index = 0; index < all.size(); ++index) {
      if (!runsAt(all[index], target))
        continue;
      // groups.size() is the place a new group would get; it is used only if this root is new for
      // the target. The root case itself need not run at this target for the others to stay
      // together.
      const auto [place, added] = groupOf.try_emplace(find(index), groups.size());
      if (added)
        groups.emplace_back();
      groups[place->second].push_back(fullName(all[index], target));
    }
  }
  return groups;
}

QString serverUrl()
{
  const QString own = qEnvironmentVariable("EXPERT_BENCH_PG");
  return own.isEmpty() ? qEnvironmentVariable("EXPERT_TEST_PG") : own;
}

QString unreachable(Backend backend)
{
  if (backend == Backend::SQLite)
    return {};
  // Probed once per process and the answer kept, so a dead server costs one timeout, not one per
  // benchmark; a server that comes up later is still skipped.
  static const QString reason = probePostgres();
  return reason;
}

double peakResidentBytes()
{
  // Linux keeps a peak that can be reset (VmHWM); elsewhere the process's peak since it started.
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    long kilobytes = -1;
    // A line that does not match leaves -1, so the loop goes on to the next. "VmHWM: 2048 kB"
    // gives 2048 and a result of 2097152 bytes.
    while (kilobytes < 0 && std::fgets(line, sizeof line, status))
      if (std::sscanf(line, "VmHWM: %ld kB", &kilobytes) != 1)
        kilobytes = -1;
    std::fclose(status);
    if (kilobytes >= 0)
      return static_cast<double>(kilobytes) * 1024.0;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

void resetPeakResident()
{
  if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
    // On Linux, writing 5 here sets the peak back to the current resident size. Where the file
    // cannot be opened nothing happens, and the peak goes on counting from before.
    std::fputs("5", refs);
    std::fclose(refs);
  }
}

void releaseShared()
{
  auto& objects = sharedObjects();
  // Popped one by one because a vector's own clear() promises no order of destruction.
  while (!objects.empty())
    objects.pop_back();
}

namespace detail {

Holder* findShared(std::type_index type, const Target& target)
{
  for (auto& entry : sharedObjects())
    if (entry.type == type && entry.target.backend == target.backend &&
        entry.target.experts == target.experts)
      return entry.holder.get();
  return nullptr;
}

void keepShared(std::type_index type, const Target& target, std::unique_ptr<Holder> holder)
{
  // The holder is on the heap, so references handed out by shared() survive the growth of this
  // vector.
  sharedObjects().push_back({type, target, std::move(holder)});
}

} // namespace detail

} // namespace bench
