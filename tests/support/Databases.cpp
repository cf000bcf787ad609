/*
 * Gives a database test a database of its own and takes it away afterwards. The constructor makes
 * the SQLite file or the PostgreSQL database and registers a named Qt connection to it, which the
 * first statement opens and which exec, tryExec and select then share. Code under test gets the
 * connection string instead and connects through plat::Connection. The destructor therefore closes
 * that connection first, then the test's own, and drops a PostgreSQL database last.
 */
#include "tests/support/Databases.h"

#include "platform/data/Connection.h"
#include "tests/support/ServerConnection.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// Qt keeps connections by name for the whole process, and adding one under a name in use replaces
// the earlier one. Both roles share the counter, so the first PostgreSQL test gets testdb-own-1
// and testdb-admin-2.
QString nextConnectionName(const char* role)
{
  static int counter = 0;
  return QStringLiteral("testdb-%1-%2").arg(QLatin1String(role)).arg(++counter);
}

QUrl serverUrl()
{
  return QUrl(qEnvironmentVariable("EXPERT_TEST_PG"));
}

void removeConnection(const QString& name)
{
  {
    // The handle lives in a block of its own because removeDatabase expects that no copy of the
    // connection is left. The false fetches the connection without opening it.
    auto db = QSqlDatabase::database(name, false);
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
}

// Splits a script at the semicolons outside quoted text.
QStringList statements(const QString& script)
{
  QStringList result;
  QString current;
  bool quoted = false;
  for (const QChar c : script) {
    // A doubled quote inside a literal flips the flag twice, so the semicolon in 'a'';b' is still
    // met with quoted set and does not split.
    if (c == QLatin1Char('\''))
      quoted = !quoted;
    if (c == QLatin1Char(';') && !quoted) {
      result << current;
      current.clear();
    } else {
      current += c;
    }
  }
  // The last statement needs no semicolon. When the script does end in one, the empty rest is
  // dropped by the filter below.
  result << current;
  result.removeIf([](const QString& statement) { return statement.trimmed().isEmpty(); });
  return result;
}

} // namespace

struct TestDatabase::Private {
  QTemporaryDir folder;
  QString own;   // the test's own connection
  QString admin; // PostgreSQL: the server's maintenance database, to create and drop ours

  // Opens the connection on first use and sets it up just then, since both settings last only as
  // long as the session. SQLite leaves foreign keys unchecked unless each connection asks for
  // them. If opening fails, the closed handle is still returned and the caller's query fails as
  // well.
  QSqlDatabase ownDatabase()
  {
    auto db = QSqlDatabase::database(own, false);
    if (!db.isOpen()) {
      if (!db.open())
        ADD_FAILURE() << "cannot open the test database: " << db.lastError().text().toStdString();
      else if (db.driverName() == QLatin1String("QSQLITE"))
        QSqlQuery(QStringLiteral("PRAGMA foreign_keys = ON"), db);
      else
        QSqlQuery(QStringLiteral("SET client_min_messages TO WARNING"), db);
    }
    return db;
  }
};

void PrintTo(Backend backend, std::ostream* os)
{
  *os << (backend == Backend::SQLite ? "SQLite" : "PostgreSQL");
}

std::string backendName(const testing::TestParamInfo<Backend>& info)
{
  return info.param == Backend::SQLite ? "SQLite" : "PostgreSQL";
}

bool TestDatabase::available(Backend backend)
{
  return backend == Backend::SQLite || !qEnvironmentVariableIsEmpty("EXPERT_TEST_PG");
}

TestDatabase::TestDatabase(Backend backend) : backend_(backend), d(std::make_unique<Private>())
{
  d->own = nextConnectionName("own");
  if (backend_ == Backend::SQLite) {
    const QString file = d->folder.filePath(QStringLiteral("expert.db"));
    // As the program makes its databases: its user's alone.
    QFile made(file);
    // SQLite takes an empty file for a new database, so the permissions are in place before
    // anything is written to it.
    if (made.open(QIODevice::WriteOnly))
      made.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    connectionString_ = QStringLiteral("sqlite:") + file;
    auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), d->own);
    db.setDatabaseName(file);
    // Waits up to 5000 ms for a lock that another connection to the file holds, instead of failing
    // at once.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    return;
  }

  const QUrl url = serverUrl();
  // The process ID and a random number keep parallel runs on one server apart. In base 36 the
  // number has only digits and lower-case letters, so the name needs no quoting in SQL.
  pgName_ = QStringLiteral("expert_test_%1_%2")
                .arg(QCoreApplication::applicationPid())
                .arg(QRandomGenerator::global()->generate64(), 0, 36);
  d->admin = nextConnectionName("admin");
  // The URL's path starts with a slash that is not part of the database name: "/postgres" gives
  // "postgres".
  addServerConnection(d->admin, url, url.path().mid(1));
  auto admin = QSqlDatabase::database(d->admin);
  QSqlQuery create(admin);
  if (!admin.isOpen() || !create.exec(QStringLiteral("CREATE DATABASE ") + pgName_))
    ADD_FAILURE() << "cannot create the PostgreSQL test database: "
                  << (admin.isOpen() ? create.lastError() : admin.lastError()).text().toStdString();

  // Server, user and the rest of the URL stay as they are; only the database changes.
  QUrl ours = url;
  ours.setPath(QLatin1Char('/') + pgName_);
  connectionString_ = ours.toString();
  addServerConnection(d->own, url, pgName_);
}

TestDatabase::~TestDatabase()
{
  plat::Connection::close(connectionString_);
  removeConnection(d->own);
  if (backend_ == Backend::PostgreSQL) {
    {
      // PostgreSQL refuses to drop the database a session is connected to, hence the admin
      // connection. The block ends handle and query before removeConnection takes that connection
      // away.
      auto admin = QSqlDatabase::database(d->admin);
      QSqlQuery drop(admin);
      // FORCE ends any connection a test left behind, so the drop cannot be refused.
      if (!drop.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(pgName_)))
        ADD_FAILURE() << "cannot drop " << pgName_.toStdString() << ": "
                      << drop.lastError().text().toStdString();
    }
    removeConnection(d->admin);
  }
}

QString TestDatabase::kind() const
{
  return backend_ == Backend::SQLite ? QStringLiteral("SQLITE") : QStringLiteral("POSTGRESQL");
}

bool TestDatabase::tryExec(const QString& sql, QString* error)
{
  // The text goes to the driver whole, without the splitting that exec does. The error text is
  // written only on a refusal.
  QSqlQuery query(d->ownDatabase());
  if (query.exec(sql))
    return true;
  if (error)
    *error = query.lastError().text();
  return false;
}

void TestDatabase::exec(const QString& sql)
{
  // A refused statement fails the test but does not stop the ones after it.
  for (const auto& statement : statements(sql)) {
    QString error;
    if (!tryExec(statement, &error))
      ADD_FAILURE() << "statement refused: " << statement.toStdString() << "\n" << error.toStdString();
  }
}

std::vector<QVariantList> TestDatabase::select(const QString& sql)
{
  std::vector<QVariantList> rows;
  QSqlQuery query(d->ownDatabase());
  // Has to be set before the query runs; rows are then read once from first to last and need not
  // be cached.
  query.setForwardOnly(true);
  if (!query.exec(sql)) {
    ADD_FAILURE() << "query refused: " << sql.toStdString() << "\n" << query.lastError().text().toStdString();
    return rows;
  }
  while (query.next()) {
    QVariantList row;
    for (int column = 0; column < query.record().count(); ++column)
      row << query.value(column);
    rows.push_back(row);
  }
  return rows;
}

void TestDatabase::createSysInc()
{
  exec(QStringLiteral("CREATE TABLE SYS_INC (Inc INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(64));"
                      "INSERT INTO SYS_INC (Inc, Name) VALUES (1, '第一单位');"
                      "INSERT INTO SYS_INC (Inc, Name) VALUES (2, '第二单位')"));
}

void DatabaseTest::SetUp()
{
  // The skip returns from here with db_ still null. GoogleTest calls TearDown all the same, which
  // is why that checks the pointer.
  if (!TestDatabase::available(GetParam()))
    GTEST_SKIP() << "PostgreSQL is not set up (EXPERT_TEST_PG is unset)";
  db_ = std::make_unique<TestDatabase>(GetParam());
}

void DatabaseTest::TearDown()
{
  // No shared connection may outlive the database it points to.
  if (db_)
    plat::Connection::close(db_->connectionString());
}

// Doubles each quote, so O'Neil becomes 'O''Neil'. The copy is needed because replace changes the
// string in place.
QString quoted(const QString& text)
{
  return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) +
         QLatin1Char('\'');
}
