#include "bench/BenchCase.h"
#include "bench/BenchFill.h"
#include "bench/BenchStatement.h"
#include "platform/data/DataSet.h"

#include <benchmark/benchmark.h>

#include <QCollator>
#include <QSqlQuery>

#include <algorithm>
#include <malloc.h>
#include <numeric>
#include <stdexcept>

namespace {

using bench::BenchFill;
using bench::Target;

constexpr int Columns = 14;

const QString select = QStringLiteral(
    "SELECT Name, Ident, Sex, Birthday, Organise, Property, School, JobTitle, JobList, Address, CallOn, "
    "EnterFor, Opinion, AskDate FROM TEN_EXPERT WHERE Inc = 1");

using Rows = std::vector<std::vector<QVariant>>;

// Large blocks are mapped apart from the heap's arena: both count.
size_t heapInUse()
{
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The bytes of the values themselves: text in UTF-8, blobs as they are, numbers and dates as 8
// bytes, nulls as nothing.
size_t valueBytes(const Rows& rows)
{
  size_t bytes = 0;
  for (const auto& row : rows)
    for (const QVariant& value : row) {
      if (value.isNull())
        continue;
      if (value.typeId() == QMetaType::QString)
        bytes += static_cast<size_t>(value.toString().toUtf8().size());
      else if (value.typeId() == QMetaType::QByteArray)
        bytes += static_cast<size_t>(value.toByteArray().size());
      else
        bytes += 8;
    }
  return bytes;
}

// Qt SQL's floor: a forward-only read of the same values into vectors, nothing else.
Rows rawRead(BenchFill& fill)
{
  QSqlQuery query(fill.raw());
  query.setForwardOnly(true);
  if (!query.exec(select))
    throw std::runtime_error("the statement was refused");
  Rows rows;
  while (query.next()) {
    std::vector<QVariant> row;
    row.reserve(Columns);
    for (int column = 0; column < Columns; ++column)
      row.push_back(query.value(column));
    rows.push_back(std::move(row));
  }
  if (static_cast<int>(rows.size()) != fill.target().experts)
    throw std::runtime_error("the statement did not return every expert");
  return rows;
}

// The register's experts read once, for the sorts' floors.
struct ExpertRows {
  explicit ExpertRows(const Target& target) : rows(rawRead(BenchFill::of(target))) {}
  Rows rows;
};

std::unique_ptr<plat::Query> expertQuery(BenchFill& fill)
{
  auto query = std::make_unique<plat::Query>();
  query->setConnectionString(fill.connectionString());
  query->setSql({select});
  return query;
}

void readExpertsForwardOnly(benchmark::State& state, const Target& target)
{
  BenchFill& fill = BenchFill::of(target);
  for (auto _ : state) {
    Rows read = rawRead(fill);
    benchmark::DoNotOptimize(read.data());
  }
}

// The floor on the client itself: the same statement through SQLite's C API or libpq.
void readExpertsRawClient(benchmark::State& state, const Target& target)
{
  BenchFill& fill = BenchFill::of(target);
  bench::BenchStatement statement(fill, select);
  for (auto _ : state) {
    const bench::BenchStatement::Rows rows = statement.read();
    if (static_cast<int>(rows.size()) != target.experts)
      throw std::runtime_error("the statement did not return every expert");
    benchmark::DoNotOptimize(rows.data());
  }
}

void openExperts(benchmark::State& state, const Target& target)
{
  BenchFill& fill = BenchFill::of(target);
  auto query = expertQuery(fill);
  for (auto _ : state) {
    query->open();
    benchmark::DoNotOptimize(query->recordCount());
    state.PauseTiming();
    query->close();
    state.ResumeTiming();
  }
}

// What the row cache holds beside what its values need: what opening costs the heap, less what
// opening the same statement for no rows costs (its fields, its statement, the dataset's own).
// A first open outside fills the database client's page cache, which is not ours.
void rowCacheMemory(benchmark::State& state, const Target& target)
{
  BenchFill& fill = BenchFill::of(target);
  auto query = expertQuery(fill);
  auto empty = expertQuery(fill);
  empty->setSql({select + QStringLiteral(" AND 0 = 1")});
  query->open();
  query->close();
  size_t cache = 0;
  Rows values;
  for (auto _ : state) {
    size_t before = heapInUse();
    empty->open();
    const size_t fixed = heapInUse() - before;
    empty->close();
    before = heapInUse();
    query->open();
    cache = heapInUse() - before - std::min(fixed, heapInUse() - before);
    state.PauseTiming();
    values.assign(static_cast<size_t>(query->recordCount()), {});
    for (int row = 0; row < query->recordCount(); ++row)
      for (int column = 0; column < query->fieldCount(); ++column)
        values[static_cast<size_t>(row)].push_back(query->cell(row, column));
    query->close();
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(cache);
  state.counters["floor_bytes"] = static_cast<double>(valueBytes(values));
}

template <class Source> std::vector<QCollatorSortKey> sortKeys(const QCollator& collator, const Source& rows)
{
  std::vector<QCollatorSortKey> keys;
  keys.reserve(rows.size());
  for (const auto& row : rows)
    keys.push_back(collator.sortKey(row[0].toString()));
  return keys;
}

// Row indexes in the keys' order, stable, as a local sort must give them.
std::vector<int> stableOrder(const std::vector<QCollatorSortKey>& keys, bool ascending)
{
  std::vector<int> order(keys.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const int compared = keys[static_cast<size_t>(a)].compare(keys[static_cast<size_t>(b)]);
    return ascending ? compared < 0 : compared > 0;
  });
  return order;
}

QCollator chineseCollator()
{
  return QCollator(QLocale(QLocale::Chinese, QLocale::China));
}

// The floor of a re-sort: std::stable_sort of row indexes on collation keys made beforehand.
void stableSortOnPrecomputedKeys(benchmark::State& state, const Target& target)
{
  const Rows& rows = bench::shared<ExpertRows>(target).rows;
  const std::vector<QCollatorSortKey> keys = sortKeys(chineseCollator(), rows);
  bool ascending = true;
  for (auto _ : state) {
    const std::vector<int> order = stableOrder(keys, ascending);
    benchmark::DoNotOptimize(order.data());
    ascending = !ascending;
  }
}

// The same floor with the keys made inside the timing, as a sort of fresh rows must.
void stableSortWithKeys(benchmark::State& state, const Target& target)
{
  const Rows& rows = bench::shared<ExpertRows>(target).rows;
  const QCollator collator = chineseCollator();
  bool ascending = true;
  for (auto _ : state) {
    const std::vector<int> order = stableOrder(sortKeys(collator, rows), ascending);
    benchmark::DoNotOptimize(order.data());
    ascending = !ascending;
  }
}

// A first sort after opening makes its collation keys.
void sortFreshRows(benchmark::State& state, const Target& target)
{
  auto query = expertQuery(BenchFill::of(target));
  for (auto _ : state) {
    state.PauseTiming();
    query->close();
    query->open();
    state.ResumeTiming();
    query->sortBy(QStringLiteral("Name"), true);
  }
}

// Clicking the same title again reuses the keys.
void resort(benchmark::State& state, const Target& target)
{
  auto query = expertQuery(BenchFill::of(target));
  query->open();
  query->sortBy(QStringLiteral("Name"), true);
  bool ascending = false;
  for (auto _ : state) {
    query->sortBy(QStringLiteral("Name"), ascending);
    ascending = !ascending;
  }
}

const bench::Join joinRead({.name = "ReadExpertsForwardOnly", .body = &readExpertsForwardOnly});
const bench::Join joinRawClient({.name = "ReadExpertsRawClient", .body = &readExpertsRawClient});
// Qt SQL's forward-only read, the old path, stands beside: the open must stay below it.
const bench::Join joinOpen({.name = "OpenExperts",
                            .body = &openExperts,
                            .floor = "ReadExpertsRawClient",
                            .secondFloor = "ReadExpertsForwardOnly",
                            .goal = 1.3,
                            .secondGoal = 1.0});
const bench::Join joinMemory({.name = "RowCacheBytesPerValueByte",
                              .body = &rowCacheMemory,
                              .goal = 1.5,
                              .iterations = 1,
                              .memory = true});
const bench::Join joinKeys({.name = "StableSortOnPrecomputedKeys", .body = &stableSortOnPrecomputedKeys});
const bench::Join joinSortWithKeys({.name = "StableSortWithKeys", .body = &stableSortWithKeys});
// Each iteration opens the rows afresh outside the timing: a count, not a time, bounds the run.
const bench::Join joinSortFresh(
    {.name = "SortFreshRows", .body = &sortFreshRows, .floor = "StableSortWithKeys", .iterations = 10});
const bench::Join joinResort({.name = "Resort", .body = &resort, .floor = "StableSortOnPrecomputedKeys"});

} // namespace
