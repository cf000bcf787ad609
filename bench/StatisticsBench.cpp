#include "bench/BenchCase.h"
#include "bench/BenchFill.h"
#include "bench/BenchHost.h"
#include "bench/BenchStatement.h"
#include "extensions/ExtensionSwitch.h"
#include "extensions/statistics/RegisterStatistics.h"
#include "extensions/statistics/Statistics.h"
#include "module/ModuleExports.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/data/FieldValues.h"
#include "platform/forms/Form.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using bench::BenchFill;
using bench::BenchStatement;
using bench::Target;

// The figures in the window's order.
enum Figure { TopClass, Specialty, Title, AgeBand, Organisation, Availability, DrawsByMonth, MostDrawn };

// A fixed day, so ages and availability fall alike in every run.
const QDate today(2026, 12, 25);

// A draw for every five experts over five years, each with a panel of five and two alternates,
// the picks drawn from a quarter of the register so that the most drawn stand out.
constexpr int panel = 5;
constexpr int alternates = 2;
// Raised whenever the draws or the extensions' indexes change, so older kept draws are made again.
constexpr int drawsVersion = 2;
int drawsOf(const Target& target)
{
  return target.experts / 5;
}

// A statement the window ran, with the values it bound, as the database's client gets them.
struct Ran {
  QString text;
  std::vector<std::pair<QString, QVariant>> values;
};

// The statistics window open in the host's main window on the register, with draw records kept
// beside the fill.
struct Statistician {
  explicit Statistician(const Target& target)
      : fill(BenchFill::of(target)), host(fill.connectionString(), fill.kind())
  {
    ext::switchExtensionsOn();
    keepDraws();
    host.window().show();
    form.reset(plat::create<TStatistics>(&host.window()));
    form->SetToday(today);
    form->showForm();
    QApplication::processEvents();
    if (form->StatisticCount() != MostDrawn + 1)
      throw std::runtime_error("the window does not offer the figures this benchmark times");
    // Every statement the figures run passes here on its way to the host.
    auto open = form->OnOpenDataSet;
    form->OnOpenDataSet = [this, open](plat::DataSet* data) {
      if (auto* query = dynamic_cast<plat::Query*>(data)) {
        Ran statement{query->sql().join(QLatin1Char('\n')), BenchStatement::parameters(*query)};
        for (auto& [name, value] : statement.values)
          value = plat::boundValue(value);
        ran.push_back(std::move(statement));
      }
      return open(data);
    };
    // The draw figures look for their table first: the floor pays for that round trip too.
    auto exists = form->OnTableExists;
    form->OnTableExists = [this, exists](const QString& table) {
      ran.push_back(tableLookup(table));
      return exists(table);
    };
  }
  ~Statistician() { form.reset(); }

  void exec(QSqlQuery& query, const QString& statement)
  {
    if (!query.exec(statement))
      throw std::runtime_error(
          (statement.left(120) + QStringLiteral(": ") + query.lastError().text()).toStdString());
  }

  // Made once per fill in one transaction of set-wise inserts, the database counting the rows
  // out itself, and kept with the fill.
  void keepDraws()
  {
    const int draws = drawsOf(fill.target());
    {
      QSqlQuery marker(fill.raw());
      if (marker.exec(QStringLiteral("SELECT Draws, Version FROM BENCH_DRAWS")) && marker.next() &&
          marker.value(0).toInt() == draws && marker.value(1).toInt() == drawsVersion)
        return;
    }
    const bool postgres = fill.target().backend == Backend::PostgreSQL;
    {
      QSqlQuery query(fill.raw());
      // Older or incomplete records go whole; the seal refuses deleting them row by row.
      for (const char* table : {"BENCH_DRAWS", "TEN_DRAW_PICK", "TEN_DRAW_BIDDER", "TEN_DRAW_ABSENT",
                                "TEN_DRAW_EXCLUDE", "TEN_DRAW"})
        exec(query, QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(table)));
    }
    {
      TUserForm maintenance(nullptr, 0);
      host.fillServices(maintenance);
      if (!ExtensionMaintenance(&maintenance))
        throw std::runtime_error("extension maintenance refused: " +
                                 host.errors().join(QLatin1Char('\n')).toStdString());
    }
    plat::Connection::close(fill.connectionString());

    QSqlDatabase db = fill.raw();
    QSqlQuery query(db);
    if (postgres)
      QSqlQuery(QStringLiteral("SET session_replication_role = replica"), db);
    if (!db.transaction())
      throw std::runtime_error("the database refused a transaction");
    const QString numbers =
        postgres
            ? QStringLiteral("generate_series(0, %1) AS n(i)").arg(draws - 1)
            : QStringLiteral("(WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                             "SELECT i FROM n) AS n")
                  .arg(draws - 1);
    const QString time =
        postgres ? QStringLiteral("TIMESTAMP '2022-01-01 09:00:00' + (i % 1826) * INTERVAL '1 day'")
                 : QStringLiteral("datetime('2022-01-01 09:00:00', '+' || (i % 1826) || ' days')");
    exec(query, QStringLiteral("INSERT INTO TEN_DRAW (Inc, Seq, DrawTime, Project, Category, PanelSize, "
                               "Alternates, PrevHash, Hash) SELECT 1, i + 1, %1, '评审项目' || i, 'A.', %2, "
                               "%3, 'p', 'h' FROM %4")
                    .arg(time)
                    .arg(panel)
                    .arg(alternates)
                    .arg(numbers));
    const QString pad =
        postgres ? QStringLiteral("lpad(CAST(%1 AS TEXT), 8, '0')") : QStringLiteral("printf('%08d', %1)");
    const QString chosen = QStringLiteral("((i * 7 + p * 1931) % %1)").arg(fill.target().experts / 4);
    QString positions = QStringLiteral("(SELECT 0 AS p");
    for (int p = 1; p < panel + alternates; ++p)
      positions += QStringLiteral(" UNION ALL SELECT %1").arg(p);
    positions += QStringLiteral(") AS k");
    exec(query, QStringLiteral("INSERT INTO TEN_DRAW_PICK (Inc, Seq, Pos, Role, Ident, Name) "
                               "SELECT 1, i + 1, p, CASE WHEN p < %1 THEN 0 ELSE 1 END, '1101051975' || %2, "
                               "'专家' || %3 FROM %4 CROSS JOIN %5")
                    .arg(panel)
                    .arg(pad.arg(chosen), chosen, numbers, positions));
    exec(query, QStringLiteral("CREATE TABLE BENCH_DRAWS (Draws INTEGER, Version INTEGER)"));
    exec(query, QStringLiteral("INSERT INTO BENCH_DRAWS VALUES (%1, %2)").arg(draws).arg(drawsVersion));
    if (!db.commit())
      throw std::runtime_error("the database refused to commit the draws");
    if (!plat::Connection::forString(fill.connectionString()).updateStatistics())
      throw std::runtime_error("the database refused to update its statistics");
    plat::Connection::close(fill.connectionString());
  }

  // The look for a table as the platform makes it.
  Ran tableLookup(const QString& table) const
  {
    const bool postgres = fill.target().backend == Backend::PostgreSQL;
    return {postgres
                ? QStringLiteral("SELECT 1 FROM information_schema.tables "
                                 "WHERE table_schema = current_schema() AND table_name = :t")
                : QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND lower(name) = :t"),
            {{QStringLiteral("t"), table.toLower()}}};
  }

  // The figure as the user gets it on choosing it: the statements, the table and the chart.
  void show(Figure figure)
  {
    ran.clear();
    form->ShowStatistic(figure);
  }

  void check(Figure figure) const
  {
    if (!host.errors().isEmpty())
      throw std::runtime_error(host.errors().constFirst().toStdString());
    const ext::StatTable& table = form->Current();
    if (table.failed || table.rows.empty())
      throw std::runtime_error("the figure counted nothing: " + table.title.toStdString());
    if (figure == DrawsByMonth && table.rows.size() < 60)
      throw std::runtime_error("the draws do not span five years");
  }

  // The statements of a figure, as the window ran them last.
  std::vector<BenchStatement> statements(Figure figure)
  {
    show(figure);
    check(figure);
    std::vector<BenchStatement> made;
    for (const Ran& statement : ran)
      made.emplace_back(fill, statement.text, statement.values);
    if (made.empty())
      throw std::runtime_error("the figure ran no statement");
    return made;
  }

  BenchFill& fill;
  BenchHost host;
  std::unique_ptr<TStatistics> form;
  std::vector<Ran> ran;
};

// Choosing the figure in the window: counted, tabled and charted.
template <Figure figure> void showFigure(benchmark::State& state, const Target& target)
{
  Statistician& statistician = bench::shared<Statistician>(target);
  for (auto _ : state)
    statistician.show(figure);
  statistician.check(figure);
}

// The figure's statements alone, through the platform, as the window asks for them.
template <Figure figure> void countFigure(benchmark::State& state, const Target& target)
{
  Statistician& statistician = bench::shared<Statistician>(target);
  ext::RegisterStatistics statistics(*statistician.form);
  const auto count = [&] {
    switch (figure) {
    case TopClass:
      return statistics.byTopClass();
    case Specialty:
      return statistics.bySpecialty();
    case Title:
      return statistics.byTitle();
    case AgeBand:
      return statistics.byAgeBand(today);
    case Organisation:
      return statistics.byOrganisation();
    case Availability:
      return statistics.byAvailability(today);
    case DrawsByMonth:
      return statistics.drawsByMonth();
    case MostDrawn:
      break;
    }
    return statistics.mostDrawn();
  };
  size_t rows = 0;
  for (auto _ : state) {
    statistician.ran.clear();
    const ext::StatTable table = count();
    rows = table.rows.size();
    benchmark::DoNotOptimize(rows);
  }
  if (rows == 0)
    throw std::runtime_error("the figure counted nothing");
}

// The same grouped statements read through the database's own client.
template <Figure figure> void figureStatements(benchmark::State& state, const Target& target)
{
  Statistician& statistician = bench::shared<Statistician>(target);
  std::vector<BenchStatement> statements = statistician.statements(figure);
  for (auto _ : state)
    for (BenchStatement& statement : statements) {
      const BenchStatement::Rows rows = statement.read();
      if (rows.empty())
        throw std::runtime_error("a statement of the figure returned no row");
      benchmark::DoNotOptimize(rows.data());
    }
}

#define STATISTIC(Name, Value)                                                                               \
  const bench::Join join##Name##Statement(                                                                   \
      {.name = "Statistics" #Name "Statement", .body = &figureStatements<Value>, .onlyAt = 100000});         \
  const bench::Join join##Name##Count(                                                                       \
      {.name = "Statistics" #Name "Count", .body = &countFigure<Value>, .onlyAt = 100000});                  \
  const bench::Join join##Name({.name = "Statistics" #Name,                                                  \
                                .body = &showFigure<Value>,                                                  \
                                .floor = "Statistics" #Name "Statement",                                     \
                                .secondFloor = "Statistics" #Name "Count",                                   \
                                .goal = 1.5,                                                                 \
                                .onlyAt = 100000})

STATISTIC(TopClass, TopClass);
STATISTIC(Specialty, Specialty);
STATISTIC(Title, Title);
STATISTIC(AgeBand, AgeBand);
STATISTIC(Organisation, Organisation);
STATISTIC(Availability, Availability);
STATISTIC(DrawsByMonth, DrawsByMonth);
STATISTIC(MostDrawn, MostDrawn);

#undef STATISTIC

} // namespace
