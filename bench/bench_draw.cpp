/*
 * Times how long the draw dialog takes to list 100,000 candidates, next to two lower layers
 * running the same statement: the platform's query and a plain forward-only QSqlQuery. The
 * register is built by the first benchmark that asks for it, before its timed loop. registerOnce
 * also loads the class once at that point, which yields the statement and the two bound values
 * that the lower layers replay, so the benchmarks must get the register through it.
 */
#include "bench/BenchHost.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/views/ListView.h"
#include "query/Selectattends.h"
#include "tests/support/Databases.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlQuery>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kCandidates = 100000;
constexpr int kOthers = 20000;

// The top class "01." with fifty specialties below it and 100,000 experts audited for one of
// them, each also applying for a specialty of another class; 20,000 more experts are audited
// for that other class only. One SQLite file, built once, and the draw dialog open on it.
struct Register {
  Register()
  {
    database = std::make_unique<TestDatabase>(Backend::SQLite);
    database->createSchema();
    for (const char* top : {"01.", "02."})
      database->exec(QStringLiteral("INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts) "
                                    "VALUES (1, '%1', '%2', '大类%2', '.', 1, 5)")
                         .arg(QLatin1String(top), QLatin1String(top).left(2)));
    // Both top rows have Parent '.', so the join gives fifty specialties to each, 01.01. to 01.50.
    // and 02.01. to 02.50.
    database->exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
        "INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts) "
        "SELECT 1, c.Id || printf('%02d', i) || '.', printf('%02d', i), '专业' || i, c.Id, 0, 5 "
        "FROM n, TEN_CATEGORY c WHERE c.Inc = 1 AND c.Parent = '.'"));
    // Experts are numbered 0 to 119,999 and that number is the last six digits of Ident, which the
    // next statements cut out with substr from position 13. arg() fills only the lowest-numbered
    // marker, %1; it also reads %06 as a marker, so a second arg() call would break the printf
    // format.
    database->exec(QStringLiteral(
                       "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO TEN_EXPERT (Inc, Ident, Name, Sex, CallOn, Disabled, CanAttend) "
                       "SELECT 1, printf('110105197501%06d', i), '专家' || i, i % 2, '电话 010-' || (60000000 + i), 0, "
                       "CASE WHEN i % 10 = 0 THEN '2020-01-01 00:00:00' END FROM n")
                       .arg(kCandidates + kOthers - 1));
    // Numbers below 100,000 go to class 01. and the rest to 02.: expert 7 gets 01.08., expert
    // 100,007 gets 02.08.
    database->exec(QStringLiteral(
                       "INSERT INTO TEN_ATTEND (Inc, Expert, Category, Auditing) "
                       "SELECT 1, Ident, CASE WHEN CAST(substr(Ident, 13) AS INTEGER) < %1 THEN '01.' ELSE '02.' END "
                       "|| printf('%02d', CAST(substr(Ident, 13) AS INTEGER) % 50 + 1) || '.', 1 FROM TEN_EXPERT")
                       .arg(kCandidates));
    // Expert 7 also applies for 02.09., with Auditing 0, so a candidate has rows in two classes.
    // The limit is appended as text because %02 would be the lowest marker here and arg() would
    // replace it.
    database->exec(QStringLiteral(
        "INSERT INTO TEN_ATTEND (Inc, Expert, Category, Auditing) "
        "SELECT 1, Ident, '02.' || printf('%02d', CAST(substr(Ident, 13) AS INTEGER) % 49 + 2) || '.', 0 "
        "FROM TEN_EXPERT WHERE CAST(substr(Ident, 13) AS INTEGER) < ") + QString::number(kCandidates));

    host = std::make_unique<BenchHost>(database->connectionString(), database->kind());
    dialog.reset(plat::create<TSelectAttend>(&host->window()));
    dialog->setCaption(QStringLiteral("评标专家抽取"));
    candidates = dialog->findChild<plat::ListView*>(QStringLiteral("ExpertList"));
    query = dialog->findChild<plat::Query*>(QStringLiteral("ADOQuery"));
    if (!candidates || !query)
      throw std::runtime_error("the draw dialog has no candidate list or query");
  }

  ~Register()
  {
    // The dialog was created on the host's window but is owned here, so it goes before the host.
    // The connection is closed last, while database still exists, as members are destroyed after
    // this body.
    dialog.reset();
    host.reset();
    plat::Connection::close(database->connectionString());
  }

  // The candidate statement as the dialog last ran it, with its values.
  void loadOnce()
  {
    dialog->LoadCategory(QStringLiteral("01."));
    statement = query->sql().join(QLatin1Char('\n'));
    up0 = query->param(QStringLiteral("Up0"));
    chosen = query->param(QStringLiteral("Chosen"));
  }

  std::unique_ptr<TestDatabase> database;
  std::unique_ptr<BenchHost> host;
  std::unique_ptr<TSelectAttend> dialog;
  // Borrowed from the dialog and valid only while it lives.
  plat::ListView* candidates = nullptr;
  plat::Query* query = nullptr;
  QString statement;
  QVariant up0;
  QVariant chosen;
};

std::unique_ptr<Register> theRegister;

// Built on first use; freed while the application still exists, before Qt SQL goes down.
Register& registerOnce()
{
  if (!theRegister) {
    theRegister = std::make_unique<Register>();
    theRegister->loadOnce();
    // Runs while the application object is being destroyed; left to itself, the static pointer
    // would be released only after main had returned.
    qAddPostRoutine([] { theRegister.reset(); });
  }
  return *theRegister;
}

void checkErrors(benchmark::State& state, const Register& reg)
{
  if (!reg.host->errors().isEmpty())
    state.SkipWithError(reg.host->errors().constFirst().toStdString().c_str());
}

// What the user waits for: the level chain and the 100,000 candidates listed.
void BM_DrawLoadCandidates(benchmark::State& state)
{
  Register& reg = registerOnce();
  for (auto _ : state)
    reg.dialog->LoadCategory(QStringLiteral("01."));
  checkErrors(state, reg);
  if (reg.candidates->count() != kCandidates)
    state.SkipWithError("not every candidate was listed");
  state.counters["rows"] = reg.candidates->count();
}

// The share of the platform's dataset: the candidate statement opened and closed, nothing listed.
void BM_DrawOpenCandidateQuery(benchmark::State& state)
{
  Register& reg = registerOnce();
  int rows = 0;
  for (auto _ : state) {
    // Statement and values are set again each pass, so the loop doesn't depend on what the dialog
    // last left in the query. Splitting at the newlines undoes the join in loadOnce.
    reg.query->setSql(reg.statement.split(QLatin1Char('\n')));
    reg.query->setParam(QStringLiteral("Up0"), reg.up0);
    reg.query->setParam(QStringLiteral("Chosen"), reg.chosen);
    reg.query->open();
    rows = reg.query->recordCount();
    reg.query->close();
  }
  if (rows != kCandidates)
    state.SkipWithError("the statement did not return the candidates");
  state.counters["rows"] = rows;
}

// Filled by position from the statement's first four columns, so the order here follows its select
// list.
struct CandidateRow {
  QString name;
  QString ident;
  QString callOn;
  QDateTime canAttend;
};

// The floor: the same statement, forward-only, every row read into vectors.
void BM_DrawRawStatement(benchmark::State& state)
{
  Register& reg = registerOnce();
  QSqlDatabase db = QSqlDatabase::database(plat::Connection::forString(reg.database->connectionString()).name());
  size_t rows = 0;
  for (auto _ : state) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(reg.statement);
    query.bindValue(QStringLiteral(":Up0"), reg.up0);
    query.bindValue(QStringLiteral(":Chosen"), reg.chosen);
    if (!query.exec()) {
      state.SkipWithError("the statement was refused");
      break;
    }
    std::vector<CandidateRow> read;
    while (query.next())
      read.push_back({query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                      query.value(3).toDateTime()});
    rows = read.size();
    benchmark::DoNotOptimize(read.data());
  }
  if (rows != size_t(kCandidates))
    state.SkipWithError("the statement did not return the candidates");
  state.counters["rows"] = double(rows);
}

} // namespace

BENCHMARK(BM_DrawRawStatement)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawOpenCandidateQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawLoadCandidates)->Unit(benchmark::kMillisecond);
