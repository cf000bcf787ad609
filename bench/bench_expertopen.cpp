/*
 * Times creating and showing the dialog that lists 100,000 experts, against a floor that reads
 * categories and experts straight from SQLite into vectors. Both run on one register, filled by
 * the first benchmark that needs it. Each dialog is built, laid out and destroyed within a pass,
 * while the host and the owner form last for the whole run. Either benchmark reports an error if
 * the count of experts is wrong, so a quick but incomplete run isn't taken for a result.
 */
#include "bench/BenchHost.h"
#include "tests/support/Databases.h"
#include "experts/Expertopens.h"
#include "host/Userforms.h"

#include "platform/data/Connection.h"
#include "platform/forms/Form.h"
#include "platform/views/ListView.h"

#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kExperts = 100000;
constexpr int kCategories = 60;

// Qt reports SQL failures by return value; this turns one into an exception so that a half-filled
// register isn't measured.
void check(QSqlQuery& query, bool ok)
{
  if (!ok)
    throw std::runtime_error(query.lastError().text().toStdString());
}

// One tenant of 100,000 experts and a second tenant the dialog must leave out, built once.
struct Register {
  TestDatabase db{Backend::SQLite};

  Register()
  {
    db.createSchema();
    const QString name = QStringLiteral("bench-open-fill");
    {
      QSqlDatabase sql = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
      // SQLite wants the bare file path, so the seven characters of the prefix are cut off.
      sql.setDatabaseName(db.connectionString().mid(int(qstrlen("sqlite:"))));
      if (!sql.open())
        throw std::runtime_error(sql.lastError().text().toStdString());
      sql.transaction();
      QSqlQuery category(sql);
      check(category, category.prepare(QStringLiteral(
                          "INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts) "
                          "VALUES (1, ?, 'x', ?, '.', 0, 5)")));
      for (int c = 0; c < kCategories; ++c) {
        category.addBindValue(QStringLiteral("%1.").arg(c + 1, 2, 10, QLatin1Char('0')));
        category.addBindValue(QStringLiteral("专业%1").arg(c));
        check(category, category.exec());
      }
      QSqlQuery expert(sql);
      check(expert, expert.prepare(QStringLiteral(
                        "INSERT INTO TEN_EXPERT (Inc, Ident, Name, Sex, Organise) VALUES (?, ?, ?, 0, ?)")));
      // The last 1,000 rows go to tenant 2: number 99,999 is in tenant 1 and 100,000 in tenant 2.
      // The number runs on across both, so Ident is unique in the whole table.
      for (int e = 0; e < kExperts + 1000; ++e) {
        expert.addBindValue(e < kExperts ? 1 : 2);
        expert.addBindValue(QStringLiteral("1101051975%1").arg(e, 8, 10, QLatin1Char('0')));
        expert.addBindValue(QStringLiteral("专家%1").arg(e));
        expert.addBindValue(QStringLiteral("第%1设计院").arg(e % 500));
        check(expert, expert.exec());
      }
      sql.commit();
    }
    // The handle and queries are gone by now; Qt warns about a connection removed while still in
    // use.
    QSqlDatabase::removeDatabase(name);
  }
};

std::unique_ptr<Register> theRegister;

Register& registerOnce()
{
  if (!theRegister) {
    theRegister = std::make_unique<Register>();
    qAddPostRoutine([] {
      // Connections to the database are closed before the object that supplied it is freed.
      plat::Connection::closeAll();
      theRegister.reset();
    });
  }
  return *theRegister;
}

// Opening the dialog lists every expert of the tenant ("全部"); the list is laid out on screen.
void BM_OpenDialogAll(benchmark::State& state)
{
  Register& reg = registerOnce();
  BenchHost host(reg.db.connectionString(), reg.db.kind());
  // Declared after the host, so it is destroyed before the window it was created on.
  std::unique_ptr<TUserForm> owner(plat::create<TUserForm>(&host.window()));
  for (auto _ : state) {
    std::unique_ptr<TExpertOpen> dialog(plat::create<TExpertOpen>(owner.get()));
    plat::ListView* list = dialog->ExpertList();
    // The list must be full as soon as the dialog is created, before it is shown.
    if (list->count() != kExperts) {
      state.SkipWithError("not every expert listed");
      break;
    }
    dialog->show();
    QAbstractItemView* view = list->view();
    // The last row's position depends on the layout, so asking for it brings that work into the
    // time.
    benchmark::DoNotOptimize(view->visualRect(view->model()->index(kExperts - 1, 0)));
    QCoreApplication::processEvents();
  }
  if (!host.errors().isEmpty())
    state.SkipWithError(host.errors().constFirst().toStdString().c_str());
  // Counts experts, not dialogs, so both benchmarks report a rate per expert.
  state.SetItemsProcessed(state.iterations() * kExperts);
}
BENCHMARK(BM_OpenDialogAll)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The floor: the dialog's two statements read forward-only into vectors.
void BM_OpenDialogAllRaw(benchmark::State& state)
{
  Register& reg = registerOnce();
  const QString name = QStringLiteral("bench-open-raw");
  {
    QSqlDatabase sql = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    sql.setDatabaseName(reg.db.connectionString().mid(int(qstrlen("sqlite:"))));
    sql.open();
    for (auto _ : state) {
      std::vector<QString> ids;
      std::vector<QString> names;
      QSqlQuery categories(sql);
      categories.setForwardOnly(true);
      categories.exec(QStringLiteral("SELECT Id, Name FROM TEN_CATEGORY WHERE Inc = 1 ORDER BY Id"));
      while (categories.next()) {
        ids.push_back(categories.value(0).toString());
        names.push_back(categories.value(1).toString());
      }
      std::vector<QString> idents;
      std::vector<QString> experts;
      // Reserved so that regrowing the vectors doesn't add to the floor.
      idents.reserve(kExperts);
      experts.reserve(kExperts);
      QSqlQuery query(sql);
      query.setForwardOnly(true);
      query.exec(QStringLiteral("SELECT Ident, Name FROM TEN_EXPERT WHERE Inc = 1"));
      while (query.next()) {
        idents.push_back(query.value(0).toString());
        experts.push_back(query.value(1).toString());
      }
      if (idents.size() != size_t(kExperts)) {
        state.SkipWithError("not every expert read");
        break;
      }
      benchmark::DoNotOptimize(experts.data());
    }
    state.SetItemsProcessed(state.iterations() * kExperts);
  }
  QSqlDatabase::removeDatabase(name);
}
BENCHMARK(BM_OpenDialogAllRaw)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace
