/*
 * Times loading one expert after another into the entry sheet, against the two SELECT statements
 * run directly through Qt SQL. The register is filled once with experts, categories and the links
 * between them, using identOf and categoryOf so that the rows and the later look-ups agree on the
 * keys. Both benchmarks walk the experts in the order identFor gives, so they ask for the same
 * sequence from the start of each run.
 */
#include "bench/BenchHost.h"
#include "tests/support/Databases.h"
#include "experts/Tenexperts.h"

#include "platform/data/Connection.h"
#include "platform/forms/Form.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <memory>
#include <stdexcept>

namespace {

constexpr int kExperts = 100000;
constexpr int kSpecialties = 5;
constexpr int kCategories = 60;

// Ten fixed digits and the number padded to eight: 42 gives 110105197500000042. Different numbers
// give different idents for the whole range used here.
QString identOf(int n)
{
  return QStringLiteral("1101051975%1").arg(n, 8, 10, QLatin1Char('0'));
}

// Ten to a group, both parts counted from 1: 0 gives 01.01., 23 gives 03.04. and 59 gives 06.10.,
// so the 60 numbers never share an id.
QString categoryOf(int n)
{
  return QStringLiteral("%1.%2.").arg(n / 10 + 1, 2, 10, QLatin1Char('0')).arg(n % 10 + 1, 2, 10, QLatin1Char('0'));
}

void check(QSqlQuery& query, bool ok)
{
  if (!ok)
    throw std::runtime_error(query.lastError().text().toStdString());
}

// One tenant of 100,000 experts with five specialties each, in an SQLite file, built once.
struct Register {
  TestDatabase db{Backend::SQLite};

  Register()
  {
    db.createSchema();
    const QString name = QStringLiteral("bench-fill");
    {
      QSqlDatabase sql = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
      sql.setDatabaseName(db.connectionString().mid(int(qstrlen("sqlite:"))));
      if (!sql.open())
        throw std::runtime_error(sql.lastError().text().toStdString());
      // One transaction keeps SQLite from committing some 600,000 inserts separately.
      sql.transaction();
      QSqlQuery query(sql);
      check(query, query.prepare(QStringLiteral(
                       "INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts) "
                       "VALUES (1, ?, ?, ?, '.', ?, 5)")));
      for (int c = 0; c < kCategories; ++c) {
        query.addBindValue(categoryOf(c));
        // The last part without its full stop: 03.04. gives 04.
        query.addBindValue(categoryOf(c).right(3).left(2));
        query.addBindValue(QStringLiteral("专业%1").arg(c));
        query.addBindValue(c % 7 == 0 ? 1 : 0);
        check(query, query.exec());
      }
      QSqlQuery expert(sql);
      check(expert, expert.prepare(QStringLiteral(
                        "INSERT INTO TEN_EXPERT (Inc, Ident, Name, Sex, Organise, Property, JobTitle, "
                        "EnterFor, Opinion, Resume) VALUES (1, ?, ?, ?, ?, ?, ?, ?, 0, ?)")));
      QSqlQuery attend(sql);
      check(attend, attend.prepare(QStringLiteral(
                        "INSERT INTO TEN_ATTEND (Inc, Expert, Category, Auditing) VALUES (1, ?, ?, ?)")));
      for (int e = 0; e < kExperts; ++e) {
        expert.addBindValue(identOf(e));
        expert.addBindValue(QStringLiteral("专家%1").arg(e));
        expert.addBindValue(e % 2);
        expert.addBindValue(QStringLiteral("第%1设计院").arg(e % 500));
        expert.addBindValue(QStringLiteral("性质%1").arg(e % 5));
        expert.addBindValue(QStringLiteral("职称%1").arg(e % 8));
        expert.addBindValue(QStringLiteral("方式%1").arg(e % 3));
        expert.addBindValue(QStringLiteral("一九九五年起从事评审工作，主持项目%1项。").arg(e % 40));
        check(expert, expert.exec());
        for (int s = 0; s < kSpecialties; ++s) {
          attend.addBindValue(identOf(e));
          // The offsets 0, 11, 22, 33 and 44 stay different modulo 60, so an expert never gets the
          // same category twice: expert 1 gets 7, 18, 29, 40 and 51. Only the first is marked as
          // audited.
          attend.addBindValue(categoryOf((e * 7 + s * 11) % kCategories));
          attend.addBindValue(s == 0 ? 1 : 0);
          check(attend, attend.exec());
        }
      }
      sql.commit();
    }
    QSqlDatabase::removeDatabase(name);
  }
};

std::unique_ptr<Register> theRegister;

// Built on first use; freed while the application still exists, before Qt SQL goes down.
Register& registerOnce()
{
  if (!theRegister) {
    theRegister = std::make_unique<Register>();
    qAddPostRoutine([] {
      plat::Connection::closeAll();
      theRegister.reset();
    });
  }
  return *theRegister;
}

// The experts looked up, spread over the whole register.
QString identFor(int64_t iteration)
{
  // 7919 and 100,000 have no common factor, so each expert comes up once before one repeats:
  // passes 0, 1 and 13 give numbers 0, 7919 and 2947. The product is 64-bit, and only the
  // remainder is narrowed to int.
  return identOf(int((iteration * 7919) % kExperts));
}

void BM_LoadExpert(benchmark::State& state)
{
  Register& reg = registerOnce();
  BenchHost host(reg.db.connectionString(), reg.db.kind());
  // One sheet serves every pass, so the time is for loading and not for building the form.
  std::unique_ptr<TTenExpert> sheet(plat::create<TTenExpert>(&host.window()));
  sheet->setCaption(QStringLiteral("专家登记表"));
  int64_t i = 0;
  for (auto _ : state) {
    if (!sheet->LoadExpert(identFor(i++))) {
      state.SkipWithError("expert not found");
      break;
    }
  }
  if (!host.errors().isEmpty())
    state.SkipWithError(host.errors().constFirst().toStdString().c_str());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoadExpert)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The floor: the two statements LoadExpert runs, forward-only, every value read once. With the
// argument 1 each statement is prepared anew every time, as a dataset given SQL text must do.
void BM_LoadExpertStatementsRaw(benchmark::State& state)
{
  Register& reg = registerOnce();
  const bool preparePerCall = state.range(0) != 0;
  const QString name = QStringLiteral("bench-raw");
  {
    QSqlDatabase sql = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    sql.setDatabaseName(reg.db.connectionString().mid(int(qstrlen("sqlite:"))));
    sql.open();
    const QString expertText = QStringLiteral("SELECT * FROM TEN_EXPERT WHERE Inc = ? AND Ident = ?");
    const QString listsText = QStringLiteral(
        "SELECT TEN_ATTEND.Category, TEN_CATEGORY.Name, TEN_CATEGORY.IsClass, TEN_ATTEND.Auditing "
        "FROM TEN_ATTEND INNER JOIN TEN_CATEGORY "
        "ON TEN_CATEGORY.Inc = TEN_ATTEND.Inc AND TEN_CATEGORY.Id = TEN_ATTEND.Category "
        "WHERE TEN_ATTEND.Inc = 1 AND TEN_ATTEND.Expert = ? ORDER BY TEN_ATTEND.Category");
    QSqlQuery expert(sql);
    expert.setForwardOnly(true);
    expert.prepare(expertText);
    QSqlQuery lists(sql);
    lists.setForwardOnly(true);
    lists.prepare(listsText);
    int64_t i = 0;
    for (auto _ : state) {
      const QString ident = identFor(i++);
      // With the argument 0 the statement prepared before the loop is kept and only the bound
      // value changes.
      if (preparePerCall)
        lists.prepare(listsText);
      lists.addBindValue(ident);
      lists.exec();
      while (lists.next())
        for (int c = 0; c < 4; ++c)
          benchmark::DoNotOptimize(lists.value(c));
      // Ends the read so that the statement can be prepared or run again without holding its
      // result open.
      lists.finish();
      if (preparePerCall)
        expert.prepare(expertText);
      expert.addBindValue(1);
      expert.addBindValue(ident);
      expert.exec();
      // Asked after exec, when the columns behind SELECT * are known.
      const int columns = expert.record().count();
      int rows = 0;
      while (expert.next()) {
        ++rows;
        for (int c = 0; c < columns; ++c)
          benchmark::DoNotOptimize(expert.value(c));
      }
      expert.finish();
      // Inc and Ident must pick exactly one row; none or several stops the run.
      if (rows != 1) {
        state.SkipWithError("expert not found");
        break;
      }
    }
    state.SetItemsProcessed(state.iterations());
  }
  // Comes only after the block has destroyed both queries and the handle.
  QSqlDatabase::removeDatabase(name);
}
BENCHMARK(BM_LoadExpertStatementsRaw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace
