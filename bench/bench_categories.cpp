#include "bench/BenchHost.h"
#include "categories/Categorycodes.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "desk/Database.h"
#include "tests/support/Databases.h"
#include "platform/views/TreeView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr int LevelSize = 5000;

// One category "A." under the root holding 5,000 sub-categories, every tenth with a child of its
// own, in an SQLite file, and the category window open on it with the host's own services. The
// host indexes TEN_CATEGORY on (Inc, Parent) after table maintenance and the register gets that
// index the same way, so the floor is what a user's database costs; without it each row's child
// count scans the tenant, seconds per level.
struct Register {
  Register()
  {
    database = std::make_unique<TestDatabase>(Backend::SQLite);
    database->createSchema();
    database->exec(QStringLiteral(
        "INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts) "
        "VALUES (1, 'A.', 'A', '大类', '.', 1, 5)"));
    database->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                  "WHERE i < ") +
                   QString::number(LevelSize) +
                   QStringLiteral(") INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, "
                                  "Experts) SELECT 1, 'A.' || printf('%04d', i) || '.', "
                                  "printf('%04d', i), '专业类别 ' || i, 'A.', i % 7 = 0, 5 FROM n"));
    database->exec(QStringLiteral(
        "INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts) "
        "SELECT 1, Id || '1.', '1', '子类', Id, 0, 5 FROM TEN_CATEGORY WHERE Parent = 'A.' "
        "AND CAST(Item AS INTEGER) % 10 = 0"));
    Database(database->connectionString()).ensureCategoryIndex();

    host = std::make_unique<BenchHost>(database->connectionString(), database->kind());
    host->window().show();
    form = plat::create<TCategoryCode>(&host->window());
    form->showForm();
    QApplication::processEvents();
    tree = form->findChild<plat::TreeView*>(QStringLiteral("CodeTree"));
    levels = form->findChild<plat::Query*>(QStringLiteral("ADOQuery2"));
    if (!tree || !levels || tree->topNode(0)->count() != 1)
      throw std::runtime_error("the category window did not open on the register");
    level = tree->topNode(0)->child(0);
  }

  ~Register()
  {
    host.reset();
    plat::Connection::close(database->connectionString());
  }

  // Back to an unopened level: collapsed, with its placeholder only.
  void forget()
  {
    tree->collapseNode(level);
    level->deleteChildren();
    tree->addChild(level, QString());
    QApplication::processEvents();
  }

  std::unique_ptr<TestDatabase> database;
  std::unique_ptr<BenchHost> host;
  TCategoryCode* form = nullptr;
  plat::TreeView* tree = nullptr;
  plat::Query* levels = nullptr;
  plat::TreeNode* level = nullptr;
};

// Built for each run and gone before the application object is.
std::unique_ptr<Register> current;

void openRegister(const benchmark::State&)
{
  current = std::make_unique<Register>();
}

void closeRegister(const benchmark::State&)
{
  current.reset();
}

Register& theRegister()
{
  return *current;
}

void checkLevel(benchmark::State& state, const Register& reg)
{
  if (!reg.host->errors().isEmpty())
    state.SkipWithError(reg.host->errors().constFirst().toStdString().c_str());
  else if (reg.level->count() != LevelSize)
    state.SkipWithError("the level was not loaded whole");
}

// The level's statement through the form: the tree's own expanding event loads it.
void BM_CategoryLoadLevel(benchmark::State& state)
{
  Register& reg = theRegister();
  for (auto _ : state) {
    state.PauseTiming();
    reg.forget();
    state.ResumeTiming();
    reg.tree->OnExpanding(reg.level);
  }
  checkLevel(state, reg);
  state.counters["rows"] = reg.level->count();
}

// What a user waits for: opening the node, until the view has laid it out.
void BM_CategoryLoadAndExpandLevel(benchmark::State& state)
{
  Register& reg = theRegister();
  for (auto _ : state) {
    state.PauseTiming();
    reg.forget();
    state.ResumeTiming();
    reg.tree->expandNode(reg.level);
    QApplication::processEvents();
  }
  checkLevel(state, reg);
  state.counters["rows"] = reg.level->count();
}

// The share of the platform's dataset: the form's level query opened and closed, nothing built.
void BM_CategoryOpenLevelQuery(benchmark::State& state)
{
  Register& reg = theRegister();
  reg.forget();
  reg.tree->OnExpanding(reg.level);
  int rows = 0;
  for (auto _ : state) {
    reg.levels->open();
    rows = reg.levels->recordCount();
    reg.levels->close();
  }
  if (rows != LevelSize)
    state.SkipWithError("the statement did not return the level");
  state.counters["rows"] = rows;
}

// The floor: the same statement, forward-only, every column of every row read once.
void BM_CategoryRawStatement(benchmark::State& state)
{
  Register& reg = theRegister();
  reg.forget();
  reg.tree->OnExpanding(reg.level);
  const QString statement = reg.levels->sql().join(QLatin1Char('\n'));
  QSqlDatabase db = QSqlDatabase::database(plat::Connection::forString(reg.database->connectionString()).name());
  int rows = 0;
  for (auto _ : state) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(statement);
    query.bindValue(QStringLiteral(":Parent"), QStringLiteral("A."));
    if (!query.exec()) {
      state.SkipWithError("the statement was refused");
      break;
    }
    const int columns = query.record().count();
    std::vector<QVariant> values(static_cast<size_t>(columns));
    rows = 0;
    while (query.next()) {
      for (int column = 0; column < columns; ++column)
        values[static_cast<size_t>(column)] = query.value(column);
      benchmark::DoNotOptimize(values.data());
      ++rows;
    }
  }
  if (rows != LevelSize)
    state.SkipWithError("the statement did not return the level");
  state.counters["rows"] = rows;
}

} // namespace

BENCHMARK(BM_CategoryRawStatement)->Setup(openRegister)->Teardown(closeRegister)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CategoryOpenLevelQuery)->Setup(openRegister)->Teardown(closeRegister)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CategoryLoadLevel)->Setup(openRegister)->Teardown(closeRegister)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CategoryLoadAndExpandLevel)->Setup(openRegister)->Teardown(closeRegister)->Unit(benchmark::kMillisecond);
