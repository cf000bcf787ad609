#include "bench/BenchHost.h"
#include "desk/Database.h"
#include "query/Expertquerys.h"
#include "tests/support/Databases.h"

#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/views/TreeView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kClasses = 50;
constexpr int kLeaves = 99; // per class: 50 + 50 * 99 = 4,950 + 50 = 5,000 categories
constexpr int kExperts = 100000;
constexpr int kSpecialties = 5;

// One tenant of 5,000 categories (50 classes of 99 leaves) and 100,000 experts holding five leaves
// each, 500,000 specialty rows, the first of each expert's audited; built once per database with
// the indexes the host adds after maintenance.
struct Register {
  explicit Register(Backend backend) : db(backend)
  {
    db.createSchema();
    const bool sqlite = backend == Backend::SQLite;
    // Zero-padded numbers in each database's own words.
    const auto pad = [sqlite](const QString& expr, int width) {
      const QString digits = QString::number(width);
      return sqlite ? QStringLiteral("printf('%0") + digits + QStringLiteral("d', ") + expr + QLatin1Char(')')
                    : QStringLiteral("lpad((") + expr + QStringLiteral(")::text, ") + digits + QStringLiteral(", '0')");
    };
    const auto series = [sqlite](const char* name, int from, int to) {
      return sqlite ? QStringLiteral("(WITH RECURSIVE r%1(%1) AS (SELECT %2 UNION ALL SELECT %1 + 1 FROM r%1 "
                                     "WHERE %1 < %3) SELECT %1 FROM r%1) AS %1s")
                          .arg(QLatin1String(name))
                          .arg(from)
                          .arg(to)
                    : QStringLiteral("generate_series(%2, %3) AS %1s(%1)").arg(QLatin1String(name)).arg(from).arg(to);
    };
    db.exec(QStringLiteral("INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts) "
                           "SELECT 1, %1 || '.', %1, '大类' || c, '.', 1, 5 FROM %2")
                .arg(pad(QStringLiteral("c"), 2), series("c", 1, kClasses)));
    db.exec(QStringLiteral("INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts) "
                           "SELECT 1, %1 || '.' || %2 || '.', %2, '专业' || c || '-' || l, %1 || '.', 0, 5 "
                           "FROM %3 CROSS JOIN %4")
                .arg(pad(QStringLiteral("c"), 2), pad(QStringLiteral("l"), 2), series("c", 1, kClasses), series("l", 1, kLeaves)));
    db.exec(QStringLiteral("INSERT INTO TEN_EXPERT (Inc, Ident, Name, Sex, Organise, Property, JobTitle, "
                           "EnterFor, Opinion) SELECT 1, '1101051975' || %1, '专家' || e, e % 2, "
                           "'第' || (e % 500) || '设计院', '国有', '高级工程师', '单位推荐', e % 2 FROM %2")
                .arg(pad(QStringLiteral("e"), 8), series("e", 0, kExperts - 1)));
    // Expert e holds the leaves (7e + 991s) mod 4,950 for s = 0..4: five distinct leaves each.
    const QString leaf = QStringLiteral("((e * 7 + s * 991) % %1)").arg(kClasses * kLeaves);
    const QString leafClass = QStringLiteral("(%1 / %2 + 1)").arg(leaf).arg(kLeaves);
    const QString leafItem = QStringLiteral("(%1 % %2 + 1)").arg(leaf).arg(kLeaves);
    db.exec(QStringLiteral("INSERT INTO TEN_ATTEND (Inc, Expert, Category, Auditing) "
                           "SELECT 1, '1101051975' || %1, %2 || '.' || %3 || '.', "
                           "CASE WHEN s = 0 THEN 1 ELSE 0 END FROM %4 CROSS JOIN %5")
                .arg(pad(QStringLiteral("e"), 8), pad(leafClass, 2),
                     pad(leafItem, 2), series("e", 0, kExperts - 1),
                     series("s", 0, kSpecialties - 1)));
    Database database(db.connectionString());
    database.ensureCategoryIndex();
    database.ensureAttendIndex();
    // A server keeps its statistics up to date by itself; a benchmark cannot wait for it.
    if (!sqlite)
      db.exec(QStringLiteral("ANALYZE"));
  }

  void dropAttendIndex() { db.exec(QStringLiteral("DROP INDEX IX_TEN_ATTEND_CATEGORY")); }
  void restoreAttendIndex()
  {
    Database(db.connectionString()).ensureAttendIndex();
    if (db.backend() == Backend::PostgreSQL)
      db.exec(QStringLiteral("ANALYZE TEN_ATTEND"));
  }

  TestDatabase db;
};

std::map<Backend, std::unique_ptr<Register>> registers;

// Built on first use; freed while the application still exists, before Qt SQL goes down. Null
// when PostgreSQL is asked for and no server is named.
Register* registerFor(benchmark::State& state)
{
  const auto backend = static_cast<Backend>(state.range(0));
  if (!TestDatabase::available(backend)) {
    state.SkipWithError("no PostgreSQL server is named (EXPERT_TEST_PG)");
    return nullptr;
  }
  auto& reg = registers[backend];
  if (!reg) {
    if (registers.size() == 1)
      qAddPostRoutine([] {
        plat::Connection::closeAll();
        registers.clear();
      });
    reg = std::make_unique<Register>(backend);
  }
  return reg.get();
}

// The browser on the register, as the host opens it.
struct Window {
  explicit Window(Register& reg) : host(reg.db.connectionString(), reg.db.kind())
  {
    host.window().show();
    form.reset(plat::create<TExpertQuery>(&host.window()));
    form->showForm();
    QApplication::processEvents();
    tree = form->findChild<plat::TreeView*>(QStringLiteral("ItemTree"));
    data = form->findChild<plat::Query*>(QStringLiteral("DataQuery"));
    if (!tree || !data || tree->topNode(0)->count() != kClasses)
      throw std::runtime_error("the browser did not open on the register");
  }

  plat::TreeNode* node(int which) const
  {
    plat::TreeNode* root = tree->topNode(0);
    switch (which) {
    case 0:
      return root;
    case 1:
      return root->child(0);
    default:
      return root->child(0)->child(0);
    }
  }

  BenchHost host;
  std::unique_ptr<TExpertQuery> form;
  plat::TreeView* tree = nullptr;
  plat::Query* data = nullptr;
};

// The grid's statement as the browser ran it last, read forward-only into vectors: what the
// database alone costs. Returns the rows read.
int readFloor(Register& reg, const plat::Query& data)
{
  QSqlDatabase db = QSqlDatabase::database(plat::Connection::forString(reg.db.connectionString()).name());
  QSqlQuery query(db);
  query.setForwardOnly(true);
  if (!query.prepare(data.sql().join(QLatin1Char('\n'))))
    throw std::runtime_error(query.lastError().text().toStdString());
  for (const char* name : {"Id", "IdEnd"}) {
    const QVariant value = data.param(QLatin1String(name));
    if (value.isValid())
      query.bindValue(QLatin1Char(':') + QLatin1String(name), value);
  }
  if (!query.exec())
    throw std::runtime_error(query.lastError().text().toStdString());
  const int columns = query.record().count();
  std::vector<std::vector<QVariant>> rows;
  while (query.next()) {
    std::vector<QVariant> row(static_cast<size_t>(columns));
    for (int column = 0; column < columns; ++column)
      row[static_cast<size_t>(column)] = query.value(column);
    rows.push_back(std::move(row));
  }
  benchmark::DoNotOptimize(rows.data());
  return static_cast<int>(rows.size());
}

// The floor timed beside a form's benchmark, so the ratio comes from one run.
void reportFloor(benchmark::State& state, Register& reg, const plat::Query& data, double formSeconds)
{
  constexpr int rounds = 5;
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < rounds; ++i)
    if (readFloor(reg, data) != data.recordCount())
      state.SkipWithError("the floor read another number of rows");
  const double floorSeconds = double(timer.nsecsElapsed()) / 1e9 / rounds;
  state.counters["floor_ms"] = floorSeconds * 1e3;
  state.counters["ratio"] = formSeconds / floorSeconds;
  state.counters["rows"] = data.recordCount();
}

// Opening the window: the tree of 5,000 categories and the root's 100,000 experts.
void BM_QueryOpenBrowser(benchmark::State& state)
{
  Register* reg = registerFor(state);
  if (!reg)
    return;
  double seconds = 0;
  std::unique_ptr<Window> window;
  for (auto _ : state) {
    state.PauseTiming();
    window.reset();
    state.ResumeTiming();
    QElapsedTimer timer;
    timer.start();
    window = std::make_unique<Window>(*reg);
    seconds += double(timer.nsecsElapsed()) / 1e9;
  }
  if (!window->host.errors().isEmpty())
    state.SkipWithError(window->host.errors().constFirst().toStdString().c_str());
  reportFloor(state, *reg, *window->data, seconds / double(state.iterations()));
}

// A user's selection of the root (0), a top class (1) or a leaf (2), until the grid holds the
// experts; a leaf of another class is selected between, untimed, so each run starts from a small
// list as a user's next click usually does.
void BM_QuerySelect(benchmark::State& state)
{
  Register* reg = registerFor(state);
  if (!reg)
    return;
  Window window(*reg);
  plat::TreeNode* target = window.node(int(state.range(1)));
  plat::TreeNode* other = window.tree->topNode(0)->child(1)->child(0);
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    window.tree->select(other);
    state.ResumeTiming();
    QElapsedTimer timer;
    timer.start();
    window.tree->select(target);
    seconds += double(timer.nsecsElapsed()) / 1e9;
  }
  if (!window.host.errors().isEmpty())
    state.SkipWithError(window.host.errors().constFirst().toStdString().c_str());
  reportFloor(state, *reg, *window.data, seconds / double(state.iterations()));
}

// The share of the platform's dataset in a selection: the browser's statement opened and closed,
// nothing shown.
void BM_QuerySelectDataSet(benchmark::State& state)
{
  Register* reg = registerFor(state);
  if (!reg)
    return;
  Window window(*reg);
  window.tree->select(window.node(int(state.range(1))));
  window.data->close();
  for (auto _ : state) {
    window.data->open();
    state.PauseTiming();
    window.data->close();
    state.ResumeTiming();
  }
  window.data->open();
  state.counters["rows"] = window.data->recordCount();
}

// The floor alone for a top class and a leaf, with the host's index on the specialty rows (1)
// and without it (0).
void BM_QuerySelectFloor(benchmark::State& state)
{
  Register* reg = registerFor(state);
  if (!reg)
    return;
  const bool indexed = state.range(2) != 0;
  Window window(*reg);
  window.tree->select(window.node(int(state.range(1))));
  if (!indexed)
    reg->dropAttendIndex();
  int rows = 0;
  for (auto _ : state)
    rows = readFloor(*reg, *window.data);
  if (!indexed)
    reg->restoreAttendIndex();
  if (rows != window.data->recordCount())
    state.SkipWithError("the floor read another number of rows");
  state.counters["rows"] = rows;
}

void databases(benchmark::internal::Benchmark* bench)
{
  bench->ArgNames({"db"});
  for (const Backend backend : {Backend::SQLite, Backend::PostgreSQL})
    bench->Args({int64_t(backend)});
}

void nodes(benchmark::internal::Benchmark* bench)
{
  bench->ArgNames({"db", "node"});
  for (const Backend backend : {Backend::SQLite, Backend::PostgreSQL})
    for (int node : {0, 1, 2})
      bench->Args({int64_t(backend), node});
}

void floors(benchmark::internal::Benchmark* bench)
{
  bench->ArgNames({"db", "node", "index"});
  for (const Backend backend : {Backend::SQLite, Backend::PostgreSQL})
    for (int node : {1, 2})
      for (int index : {1, 0})
        bench->Args({int64_t(backend), node, index});
}

} // namespace

BENCHMARK(BM_QueryOpenBrowser)->Apply(databases)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_QuerySelect)->Apply(nodes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_QuerySelectDataSet)->Apply(nodes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_QuerySelectFloor)->Apply(floors)->Unit(benchmark::kMillisecond)->MinTime(1.0);
