#include "bench/BenchCase.h"

#include "tests/support/ServerConnection.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QUrl>

#include <exception>
#include <sys/resource.h>

namespace bench {

namespace {

std::vector<Case>& registry()
{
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
  const QString text = serverUrl();
  if (text.isEmpty())
    return QStringLiteral("no server named (set EXPERT_BENCH_PG or EXPERT_TEST_PG)");
  const QUrl url(text);
  const QString name = QStringLiteral("bench-probe");
  QString reason;
  {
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
  try {
    benchmarkCase.body(state, target);
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return;
  }
  state.counters["peak_rss"] = peakResidentBytes();
}

} // namespace

std::string Target::databaseName() const
{
  return backend == Backend::SQLite ? "SQLite" : "PostgreSQL";
}

Join::Join(Case benchmarkCase)
{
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
      if (benchmarkCase.onlyAt != 0 && target.experts != benchmarkCase.onlyAt)
        continue;
      const std::string name = std::string(benchmarkCase.name) + "/" + target.databaseName() + "/" +
                               std::to_string(target.experts);
      auto* registered =
          benchmark::RegisterBenchmark(name.c_str(), [&benchmarkCase, target](benchmark::State& state) {
            run(state, benchmarkCase, target);
          });
      registered->Unit(benchmarkCase.unit);
      if (benchmarkCase.iterations > 0)
        registered->Iterations(benchmarkCase.iterations);
      else if (benchmarkCase.minTime > 0)
        registered->MinTime(benchmarkCase.minTime);
    }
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
  static const QString reason = probePostgres();
  return reason;
}

double peakResidentBytes()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

void releaseShared()
{
  auto& objects = sharedObjects();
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
  sharedObjects().push_back({type, target, std::move(holder)});
}

} // namespace detail

} // namespace bench
