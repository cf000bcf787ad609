#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QVariantList>

#include <memory>
#include <ostream>
#include <vector>

// Which database a parameterised test runs on.
enum class Backend { SQLite, PostgreSQL };
std::string backendName(const testing::TestParamInfo<Backend>& info);
void PrintTo(Backend backend, std::ostream* os); // test listings name the database, not its bytes
inline auto allBackends()
{
  return testing::Values(Backend::SQLite, Backend::PostgreSQL);
}

// A fresh database for one test: an SQLite file in a temporary folder, or a new PostgreSQL
// database on the server that EXPERT_TEST_PG names (dropped at the end).
class TestDatabase final {
public:
  explicit TestDatabase(Backend backend);
  ~TestDatabase();
  static bool available(Backend backend); // PostgreSQL only when EXPERT_TEST_PG is set

  Backend backend() const { return backend_; }
  const QString& connectionString() const { return connectionString_; }
  QString kind() const; // "SQLITE" or "POSTGRESQL"

  // Runs statements (separated by ";") on a connection of the test's own; fails the test on an
  // error.
  void exec(const QString& sql);
  // Runs one statement on that connection; false (with the driver's text) when it is refused.
  bool tryExec(const QString& sql, QString* error = nullptr);
  // The rows of a query on that connection, each as its values in column order.
  std::vector<QVariantList> select(const QString& sql);
  // SYS_INC with tenants 1 and 2, and the module's three tables as the module creates them.
  void createSchema();
  void createSysInc();
  // The indexes the module declares, created as the host creates them.
  void createModuleIndexes();

private:
  Backend backend_;
  QString connectionString_;
  QString pgName_;
  struct Private;
  std::unique_ptr<Private> d;
};

// Text as an SQL string literal, for statements a test writes itself.
QString quoted(const QString& text);

// Base of the database suites: skips PostgreSQL (reported as skipped) when it is not set up.
class DatabaseTest : public testing::TestWithParam<Backend> {
protected:
  void SetUp() override;
  void TearDown() override;
  TestDatabase& db() { return *db_; }

private:
  std::unique_ptr<TestDatabase> db_;
};
