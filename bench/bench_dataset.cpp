/*
 * Measures how long the platform's query takes to open and sort 100,000 expert rows, and how much
 * heap its cache holds, against floors written with plain Qt SQL and the standard library.
 * ExpertFile fills a temporary SQLite file on first use and hands out its connection string and
 * the one SELECT that both sides run. rawRead is the reading floor and also supplies the rows for
 * the two sorting floors. The file is built before a timed loop starts, so the first benchmark to
 * run doesn't count it.
 */
#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/data/FieldValues.h"

#include <benchmark/benchmark.h>

#include <QCollator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <malloc.h>
#include <numeric>
#include <random>

namespace {

constexpr int expertRows = 100000;

// The order matters: rawRead fetches the columns by position, sortKeys takes Name from position 0,
// and the INSERT lists its placeholders in this same order. A column added here also needs a
// placeholder, a bound value and a higher count in rawRead.
const QString columns = QStringLiteral(
    "Name, Ident, Sex, Birthday, Organise, Property, School, JobTitle, JobList, Address, CallOn, "
    "EnterFor, Opinion, AskDate");

// 100,000 experts of one tenant in an SQLite file, made once per run.
class ExpertFile {
public:
  static ExpertFile& instance()
  {
    static ExpertFile file;
    return file;
  }
  const QString& connectionString() const { return connectionString_; }
  QString select() const { return QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM TEN_EXPERT WHERE Inc = 1"); }

private:
  ExpertFile()
  {
    const QString path = folder_.filePath(QStringLiteral("bench.db"));
    connectionString_ = QStringLiteral("sqlite:") + path;
    {
      // The block ends the life of the handle and the query before removeDatabase, because Qt
      // warns that a connection is still in use if either outlives it.
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-fill"));
      db.setDatabaseName(path);
      db.open();
      QSqlQuery query(db);
      query.exec(QStringLiteral(
          "CREATE TABLE TEN_EXPERT (Inc INTEGER NOT NULL, Ident VARCHAR(18) NOT NULL, Name VARCHAR(16) NOT NULL, "
          "Sex INTEGER DEFAULT 0, Birthday TIMESTAMP, Organise VARCHAR(64), Property VARCHAR(16), School VARCHAR(64), "
          "JobTitle VARCHAR(16), JobList VARCHAR(64), Address VARCHAR(64), CallOn VARCHAR(64), EnterFor VARCHAR(32), "
          "Opinion SMALLINT DEFAULT 0, AskDate TIMESTAMP, CONSTRAINT PK_TEN_EXPERT PRIMARY KEY (Inc, Ident))"));
      // One transaction around the inserts; otherwise SQLite would commit each of the 100,000 rows
      // on its own.
      db.transaction();
      query.prepare(QStringLiteral("INSERT INTO TEN_EXPERT (Inc, ") + columns
                    + QStringLiteral(") VALUES (1, :n, :i, :s, :b, :o, :p, :sc, :jt, :jl, :a, :c, :e, :op, :ad)"));
      const QStringList surnames = QStringLiteral("王 李 张 刘 陈 杨 黄 赵 吴 周 徐 孙 马 朱 胡 郭 何 高 林 罗").split(' ');
      const QStringList given = QStringLiteral("伟 芳 娜 敏 静 丽 强 磊 军 洋 勇 艳 杰 娟 涛 明 超 秀 霞 平 刚 桂").split(' ');
      const QStringList kinds = QStringLiteral("国有 民营 外资 事业 高校").split(' ');
      std::mt19937 random(7);
      auto pick = [&random](const QStringList& list) { return list[static_cast<int>(random() % list.size())]; };
      const QDateTime start(QDate(1950, 1, 1), QTime(0, 0));
      for (int row = 0; row < expertRows; ++row) {
        // Every third row gets a two-character name, the others three. 20 surnames and 22 given
        // characters allow at most 440 + 9,680 = 10,120 different names, so the 100,000 rows hold
        // many equal sort keys.
        query.bindValue(QStringLiteral(":n"), pick(surnames) + pick(given) + (row % 3 ? pick(given) : QString()));
        // The row number padded to 12 digits fills the 18 characters and keeps the primary key
        // unique: row 42 becomes 110101000000000042.
        query.bindValue(QStringLiteral(":i"), QStringLiteral("110101%1").arg(row, 12, 10, QLatin1Char('0')));
        query.bindValue(QStringLiteral(":s"), static_cast<int>(random() % 2));
        query.bindValue(QStringLiteral(":b"), plat::boundValue(start.addDays(random() % 18000)));
        query.bindValue(QStringLiteral(":o"), QStringLiteral("第%1研究院").arg(random() % 500));
        query.bindValue(QStringLiteral(":p"), pick(kinds));
        query.bindValue(QStringLiteral(":sc"), QStringLiteral("第%1大学").arg(random() % 200));
        query.bindValue(QStringLiteral(":jt"), row % 2 ? QStringLiteral("高级工程师") : QStringLiteral("教授"));
        query.bindValue(QStringLiteral(":jl"), QStringLiteral("土木工程"));
        query.bindValue(QStringLiteral(":a"), QStringLiteral("北京市海淀区%1号").arg(random() % 1000));
        query.bindValue(QStringLiteral(":c"), QStringLiteral("1390000%1").arg(row, 4, 10, QLatin1Char('0')));
        query.bindValue(QStringLiteral(":e"), row % 4 ? QStringLiteral("单位推荐") : QStringLiteral("个人申请"));
        query.bindValue(QStringLiteral(":op"), static_cast<int>(random() % 2));
        query.bindValue(QStringLiteral(":ad"), plat::boundValue(QDateTime(QDate(2020, 1, 1).addDays(random() % 1500), QTime(0, 0))));
        query.exec();
      }
      db.commit();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-fill"));
  }

  QTemporaryDir folder_;
  QString connectionString_;
};

size_t heapInUse()
{
  // glibc's count of bytes in blocks handed out by its arenas. The figure covers the whole
  // process, so callers use the difference of two readings with only the measured work in between.
  return mallinfo2().uordblks;
}

// The bytes of the values themselves: text as UTF-16, numbers and dates as 8 bytes.
size_t valueBytes(const std::vector<std::vector<QVariant>>& rows)
{
  // A five-character job title counts 10 bytes and an 18-character Ident 36; no object or
  // allocator overhead is included.
  size_t bytes = 0;
  for (const auto& row : rows)
    for (const QVariant& value : row)
      bytes += value.typeId() == QMetaType::QString ? static_cast<size_t>(value.toString().size()) * 2 : 8;
  return bytes;
}

// The floor: a forward-only read of the same values into vectors, nothing else.
std::vector<std::vector<QVariant>> rawRead(const QString& sql)
{
  QSqlDatabase db = QSqlDatabase::database(plat::Connection::forString(ExpertFile::instance().connectionString()).name());
  QSqlQuery query(db);
  // Must be set before exec; it lets Qt drop each row once it is passed instead of keeping it for
  // moving back.
  query.setForwardOnly(true);
  query.exec(sql);
  std::vector<std::vector<QVariant>> rows;
  while (query.next()) {
    std::vector<QVariant> row;
    row.reserve(14);
    for (int column = 0; column < 14; ++column)
      row.push_back(query.value(column));
    rows.push_back(std::move(row));
  }
  return rows;
}

void BM_RawForwardOnlyRead(benchmark::State& state)
{
  const QString sql = ExpertFile::instance().select();
  size_t rows = 0;
  for (auto _ : state) {
    auto read = rawRead(sql);
    rows = read.size();
    benchmark::DoNotOptimize(read.data());
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_RawForwardOnlyRead)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_QueryOpen(benchmark::State& state)
{
  plat::Query query;
  query.setConnectionString(ExpertFile::instance().connectionString());
  query.setSql({ExpertFile::instance().select()});
  for (auto _ : state) {
    query.open();
    benchmark::DoNotOptimize(query.recordCount());
    // Closing is left out of the time; it also makes the next open() start from a closed query.
    state.PauseTiming();
    query.close();
    state.ResumeTiming();
  }
  // What the cache holds beside what the values need.
  const size_t before = heapInUse();
  // The last pass left the query closed, so the reading before this line excludes its rows and the
  // difference is what open() adds.
  query.open();
  const size_t cache = heapInUse() - before;
  std::vector<std::vector<QVariant>> values(static_cast<size_t>(query.recordCount()));
  for (int row = 0; row < query.recordCount(); ++row)
    for (int column = 0; column < query.fieldCount(); ++column)
      values[static_cast<size_t>(row)].push_back(query.cell(row, column));
  const size_t payload = valueBytes(values);
  state.counters["rows"] = query.recordCount();
  state.counters["cache_bytes"] = static_cast<double>(cache);
  state.counters["value_bytes"] = static_cast<double>(payload);
  state.counters["cache_per_value_byte"] = static_cast<double>(cache) / static_cast<double>(payload);
}
BENCHMARK(BM_QueryOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RawReadHeap(benchmark::State& state)
{
  const QString sql = ExpertFile::instance().select();
  size_t heap = 0;
  for (auto _ : state) {
    const size_t before = heapInUse();
    auto read = rawRead(sql);
    // The second reading comes while the rows are still alive, so it includes the vectors and
    // their variants.
    heap = heapInUse() - before;
    benchmark::DoNotOptimize(read.data());
  }
  state.counters["raw_bytes"] = static_cast<double>(heap);
}
BENCHMARK(BM_RawReadHeap)->Unit(benchmark::kMillisecond)->Iterations(1);

// Keys come out in row order, one per row, so key i belongs to row i; stableOrder depends on that.
// Column 0 is Name.
template <class Rows>
std::vector<QCollatorSortKey> sortKeys(const QCollator& collator, const Rows& rows)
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
    // Descending swaps the test rather than reversing the result, so equal keys stay in row order
    // both ways. For keys B, A, B ascending gives 1, 0, 2 and descending gives 0, 2, 1; a reversed
    // list would give 2, 0, 1.
    return ascending ? compared < 0 : compared > 0;
  });
  return order;
}

// The floor of a sort: std::stable_sort of row indexes on collation keys made beforehand.
void BM_StableSortOnPrecomputedKeys(benchmark::State& state)
{
  const auto rows = rawRead(ExpertFile::instance().select());
  const QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
  const std::vector<QCollatorSortKey> keys = sortKeys(collator, rows);
  bool ascending = true;
  for (auto _ : state) {
    // Each pass starts again from file order, because stableOrder refills the indexes; the six
    // passes alternate the direction, three each.
    const std::vector<int> order = stableOrder(keys, ascending);
    benchmark::DoNotOptimize(order.data());
    ascending = !ascending;
  }
}
BENCHMARK(BM_StableSortOnPrecomputedKeys)->Unit(benchmark::kMillisecond)->Iterations(6);

// The same floor with the keys made inside the timing, as a sort of fresh rows must.
void BM_StableSortWithKeys(benchmark::State& state)
{
  const auto rows = rawRead(ExpertFile::instance().select());
  const QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
  bool ascending = true;
  for (auto _ : state) {
    const std::vector<int> order = stableOrder(sortKeys(collator, rows), ascending);
    benchmark::DoNotOptimize(order.data());
    ascending = !ascending;
  }
}
BENCHMARK(BM_StableSortWithKeys)->Unit(benchmark::kMillisecond)->Iterations(6);

// A first sort after opening makes its collation keys: compare with the floor that makes them.
void BM_DataSetSortFreshRows(benchmark::State& state)
{
  plat::Query query;
  query.setConnectionString(ExpertFile::instance().connectionString());
  query.setSql({ExpertFile::instance().select()});
  for (auto _ : state) {
    // Reopening gives the sort new rows to make keys for; it is paused so that only sortBy is
    // timed.
    state.PauseTiming();
    query.close();
    query.open();
    state.ResumeTiming();
    query.sortBy(QStringLiteral("Name"), true);
  }
  state.counters["rows"] = query.recordCount();
}
BENCHMARK(BM_DataSetSortFreshRows)->Unit(benchmark::kMillisecond)->Iterations(4);

// Clicking the same title again reuses the keys: compare with the precomputed-keys floor.
void BM_DataSetResort(benchmark::State& state)
{
  plat::Query query;
  query.setConnectionString(ExpertFile::instance().connectionString());
  query.setSql({ExpertFile::instance().select()});
  query.open();
  // This untimed sort makes the keys. The loop then begins descending, so the first timed call
  // already asks for a different order.
  query.sortBy(QStringLiteral("Name"), true);
  bool ascending = false;
  for (auto _ : state) {
    query.sortBy(QStringLiteral("Name"), ascending);
    ascending = !ascending;
  }
  state.counters["rows"] = query.recordCount();
}
BENCHMARK(BM_DataSetResort)->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace
