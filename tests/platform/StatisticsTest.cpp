/*
 * Checks that updateStatistics() reaches the database's query planner, on each backend the suite
 * is run with. A table is filled in bulk, the planner's own row count is read from the catalogue
 * before and after the update, and a refused update must come back as false.
 */
#include "platform/data/Connection.h"
#include "tests/support/Databases.h"

using namespace plat;

namespace {

class StatisticsTest : public DatabaseTest {
protected:
  // What the planner believes the table holds: a row count once statistics exist, else none.
  QVariant plannerRows()
  {
    // SQLite creates sqlite_stat1 only when it first analyses, and selecting from it before that
    // is an error, so its existence is checked first.
    if (db().backend() == Backend::SQLite &&
        db().select(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'sqlite_stat1'")).empty())
      return {};
    // SQLite's stat text starts with the row count: 500 rows over 10 codes give "500 50", and the
    // cast keeps the 500. PostgreSQL marks a table never analysed with a negative reltuples, which
    // the condition filters out.
    const auto rows = db().backend() == Backend::SQLite
                          ? db().select(QStringLiteral(
                                "SELECT CAST(stat AS INTEGER) FROM sqlite_stat1 WHERE lower(tbl) = 'bulk'"))
                          : db().select(QStringLiteral(
                                "SELECT CAST(reltuples AS INTEGER) FROM pg_class WHERE relname = 'bulk' "
                                "AND reltuples >= 0"));
    return rows.empty() ? QVariant() : rows.front().front();
  }
};

TEST_P(StatisticsTest, the_planner_sees_a_bulk_fill_once_statistics_are_updated)
{
  // The server's own background analysis must not do the work first.
  const QString options = db().backend() == Backend::PostgreSQL
                              ? QStringLiteral(" WITH (autovacuum_enabled = false)")
                              : QString();
  db().exec(QStringLiteral("CREATE TABLE Bulk (Id INTEGER NOT NULL PRIMARY KEY, Code VARCHAR(8))") + options +
            QStringLiteral(";CREATE INDEX IX_Bulk_Code ON Bulk (Code)"));
  db().exec(
      db().backend() == Backend::SQLite
          ? QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                           "INSERT INTO Bulk SELECT i, 'c' || (i % 10) FROM n")
          : QStringLiteral("INSERT INTO Bulk SELECT i, 'c' || (i % 10) FROM generate_series(1, 500) AS i"));
  EXPECT_FALSE(plannerRows().isValid());

  EXPECT_TRUE(Connection::forString(db().connectionString()).updateStatistics());
  EXPECT_EQ(plannerRows().toInt(), 500);
}

TEST_P(StatisticsTest, a_refused_update_is_reported_as_false_not_thrown)
{
  if (db().backend() == Backend::PostgreSQL)
    GTEST_SKIP() << "PostgreSQL skips what it may not analyse instead of refusing";
  db().exec(QStringLiteral("CREATE TABLE Bulk (Id INTEGER NOT NULL PRIMARY KEY)"));
  // The suffix opens the same database read-only under a connection string of its own; analysing
  // has to write, so it is refused.
  Connection& readOnly = Connection::forString(db().connectionString() + QStringLiteral("?mode=ro"));
  EXPECT_FALSE(readOnly.updateStatistics());
  // Closes the extra connection under its own string, leaving the fixture's connection open.
  Connection::close(readOnly.connectionString());
}

INSTANTIATE_TEST_SUITE_P(Databases, StatisticsTest, allBackends(), backendName);

} // namespace
