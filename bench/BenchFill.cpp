/*
 * Makes, finds and opens the register of experts that the benchmarks read. The constructor works
 * out where the fill lives and asks complete() whether an earlier one can be used; if not, it
 * removes the remains and calls fill(). That builds the tables through the host and the module,
 * then inserts the rows with SQL computed from row numbers, over the raw() connection. The marker
 * table BENCH_FILL is written after the rows, and complete() relies on that order. Identities
 * computed in C++ by identOf must equal those the SQL makes.
 */
#include "bench/BenchFill.h"

#include "bench/BenchHost.h"
#include "desk/database/Database.h"
#include "host/Userforms.h"
#include "module/ModuleExports.h"
#include "platform/data/Connection.h"
#include "tests/support/ServerConnection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <stdexcept>

namespace bench {

namespace {

// Raised whenever the fill's layout or values change, so older kept fills are made again.
constexpr int FillVersion = 2;

QString postgresName(int experts)
{
  // The constructor, raw() and dropKept all take the name from here, so they mean the same
  // database: 5000 gives expert_bench_5000.
  return QStringLiteral("expert_bench_%1").arg(experts);
}

[[noreturn]] void refuse(const QString& what, const QSqlError& error)
{
  throw std::runtime_error((what + QStringLiteral(": ") + error.text().trimmed()).toStdString());
}

// Runs statements on the server's own database, for creating and dropping ours.
void onServer(const std::function<void(QSqlQuery&)>& work)
{
  const QString name = QStringLiteral("bench-admin");
  {
    // Connects to the database named in the server's URL, since PostgreSQL cannot drop the
    // database a session is connected to. The block ends the handle and the query before
    // removeDatabase.
    QSqlDatabase db = addServerConnection(name, QUrl(serverUrl()), QUrl(serverUrl()).path().mid(1));
    if (!db.open())
      refuse(QStringLiteral("cannot open the PostgreSQL server"), db.lastError());
    QSqlQuery query(db);
    work(query);
  }
  QSqlDatabase::removeDatabase(name);
}

void serverExec(QSqlQuery& query, const QString& statement)
{
  if (!query.exec(statement))
    refuse(statement, query.lastError());
}

// The numbers 0 to count - 1 as rows of a column i, in each database's own way.
struct Numbers {
  Backend backend;
  int count;

  QString insert(const QString& into, const QString& select, const QString& join = {}) const
  {
    // Both forms count from 0 to count - 1: for a count of 3 the recursion goes on while i < 2 and
    // yields 0, 1, 2. The three texts go in through a single arg() call, which does not search
    // inserted text for place markers, so percent signs in them stay as they are.
    if (backend == Backend::SQLite)
      return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                            "INSERT INTO %2 SELECT %3 FROM n %4")
          .arg(count - 1)
          .arg(into, select, join);
    return QStringLiteral("INSERT INTO %2 SELECT %3 FROM generate_series(0, %1) AS n(i) %4")
        .arg(count - 1)
        .arg(into, select, join);
  }
  QString pad(const QString& expression, int width) const
  {
    // Pads with zeros on the left: 7 at width 4 gives '0007' on both databases. The value must fit
    // the width, because lpad cuts a longer one and printf does not.
    const QString digits = QString::number(width);
    return backend == Backend::SQLite ? QStringLiteral("printf('%0") + digits + QStringLiteral("d', ") +
                                            expression + QLatin1Char(')')
                                      : QStringLiteral("lpad(CAST(") + expression +
                                            QStringLiteral(" AS TEXT), ") + digits + QStringLiteral(", '0')");
  }
  QString day(const QString& from, const QString& days) const
  {
    // Midnight of the date that many days after from: 2020-01-01 and 31 give 2020-02-01 00:00:00.
    // The days stand in parentheses because || binds tighter than arithmetic in SQLite.
    return backend == Backend::SQLite
               ? QStringLiteral("date('%1', '+' || (%2) || ' days') || ' 00:00:00'").arg(from, days)
               : QStringLiteral("CAST(DATE '%1' + (%2) AS TIMESTAMP)").arg(from, days);
  }
};

} // namespace

BenchFill::BenchFill(const Target& target)
    : target_(target), rawName_(QStringLiteral("bench-raw-%1-%2")
                                    .arg(QString::fromStdString(target.databaseName()))
                                    .arg(target.experts))
{
  if (target_.backend == Backend::SQLite) {
    QString folder = qEnvironmentVariable("EXPERT_BENCH_DATA");
    // The temporary folder is a member, so its files last as long as this object and go with it.
    if (folder.isEmpty())
      folder = folder_.emplace().path();
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("experts-%1.db").arg(target_.experts));
    connectionString_ = QStringLiteral("sqlite:") + path;
    // Looking opens the raw connection, and SQLite creates an empty file if there was none. That
    // connection must therefore go before the file is removed; fill() opens a new one through
    // raw().
    if (complete())
      return;
    QSqlDatabase::removeDatabase(rawName_);
    QFile::remove(path);
  } else {
    const QString name = postgresName(target_.experts);
    QUrl url(serverUrl());
    url.setPath(QLatin1Char('/') + name);
    connectionString_ = url.toString();
    // Asked of the server first: complete() would throw, not return false, if it had to open a
    // database that does not exist.
    bool exists = false;
    onServer([&](QSqlQuery& query) {
      query.prepare(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = :name"));
      query.bindValue(QStringLiteral(":name"), name);
      if (!query.exec())
        refuse(QStringLiteral("cannot look for the database"), query.lastError());
      exists = query.next();
    });
    if (exists && complete())
      return;
    // complete() may have left a connection to the old database; without this, raw() would hand it
    // out again after the drop.
    QSqlDatabase::removeDatabase(rawName_);
    onServer([&](QSqlQuery& query) {
      // FORCE ends other sessions still connected to the database, which would otherwise make the
      // drop fail. A database's name cannot be a bound parameter, so it is put into the text.
      serverExec(query, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
      serverExec(query, QStringLiteral("CREATE DATABASE %1").arg(name));
    });
  }
  QElapsedTimer timer;
  timer.start();
  fill();
  fillSeconds_ = static_cast<double>(timer.elapsed()) / 1000.0;
}

BenchFill::~BenchFill()
{
  // Both connections are closed here, before the members go, so that a temporary folder is deleted
  // after they let go of its file. The false keeps database() from opening a connection only to
  // close it.
  plat::Connection::close(connectionString_);
  QSqlDatabase::database(rawName_, false).close();
  QSqlDatabase::removeDatabase(rawName_);
}

void BenchFill::dropKept(const std::vector<int>& scales)
{
  // Without a reachable server there is nothing to drop, and onServer would throw.
  if (!unreachable(Backend::PostgreSQL).isEmpty())
    return;
  onServer([&](QSqlQuery& query) {
    for (int experts : scales)
      serverExec(query, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(postgresName(experts)));
  });
}

QString BenchFill::kind() const
{
  return target_.backend == Backend::SQLite ? QStringLiteral("SQLITE") : QStringLiteral("POSTGRESQL");
}

QSqlDatabase BenchFill::raw()
{
  // Returns the named connection if it was added before, and adds it otherwise. It is reopened if
  // closed; failure to open throws, so a caller always gets an open connection.
  QSqlDatabase db = QSqlDatabase::database(rawName_, false);
  if (!db.isValid()) {
    if (target_.backend == Backend::SQLite) {
      db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), rawName_);
      // Qt wants the bare path: "sqlite:/data/experts-5000.db" becomes "/data/experts-5000.db".
      db.setDatabaseName(connectionString_.mid(int(qstrlen("sqlite:"))));
      db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    } else {
      db = addServerConnection(rawName_, QUrl(serverUrl()), postgresName(target_.experts));
    }
  }
  if (!db.isOpen() && !db.open())
    refuse(QStringLiteral("cannot open ") + connectionString_, db.lastError());
  return db;
}

QString BenchFill::identOf(int expert)
{
  // Ten fixed digits and the number padded to eight: 42 gives 110105197500000042. Must stay the
  // same as the ident expression in fill(), or lookups find no row.
  return QStringLiteral("1101051975%1").arg(expert, 8, 10, QLatin1Char('0'));
}

QString BenchFill::levelCategory(int index)
{
  return QStringLiteral("A.%1.").arg(index + 1, 4, 10, QLatin1Char('0'));
}

QString BenchFill::identFor(int64_t iteration) const
{
  // 7919 is prime, so unless the scale is a multiple of it, as many iterations as there are
  // experts visit each expert once. With 1000 experts, iterations 0, 1 and 2 look up experts 0,
  // 919 and 838. The scale must be above zero.
  return identOf(static_cast<int>((iteration * 7919) % target_.experts));
}

bool BenchFill::complete()
{
  QSqlQuery query(raw());
  // A missing table makes the query fail, which counts as incomplete, as does a different scale or
  // version.
  return query.exec(QStringLiteral("SELECT Experts, Version FROM BENCH_FILL")) && query.next() &&
         query.value(0).toInt() == target_.experts && query.value(1).toInt() == FillVersion;
}

void BenchFill::exec(const QString& statement)
{
  QSqlQuery query(raw());
  // The fill's statements are long, so the message carries only their first 120 characters.
  if (!query.exec(statement))
    refuse(statement.left(120), query.lastError());
}

void BenchFill::fill()
{
  // The tables as the host makes them: its own SYS_INC, the module's table maintenance, its indexes.
  desk::Database host(connectionString_);
  host.ensureSysInc();
  {
    BenchHost services(connectionString_, kind());
    // Declared after the services, so the form is freed before the host whose services it holds.
    // It has no parent window and is filled by hand.
    TUserForm form(nullptr, 0);
    services.fillServices(form);
    if (!TableMaintenance(&form))
      throw std::runtime_error("table maintenance refused: " +
                               services.errors().join(QLatin1Char('\n')).toStdString());
  }
  QStringList indexes;
  // The callback is a plain function without captures, so the list it appends to travels through
  // the data pointer.
  ModuleIndexList(
      kind().toUtf8().constData(),
      [](void* data, const char* text) { static_cast<QStringList*>(data)->append(QString::fromUtf8(text)); },
      &indexes);
  host.createIndexes(indexes);
  // The rows go in over raw(), so the platform's connection does not stay open beside it.
  plat::Connection::close(connectionString_);

  const Numbers numbers{target_.backend, target_.experts};
  const Numbers level{target_.backend, LevelSize};
  if (target_.backend == Backend::SQLite) {
    // A negative cache size is in KiB, so this is 256 MiB. Both settings belong to this connection
    // and are not stored in the file.
    exec(QStringLiteral("PRAGMA cache_size = -262144"));
    exec(QStringLiteral("PRAGMA synchronous = OFF"));
  } else {
    // Foreign keys are checked row by row by triggers; the fill is consistent by construction.
    // Only a superuser may switch them off, and without it the fill is merely slower.
    QSqlQuery(QStringLiteral("SET session_replication_role = replica"), raw());
  }
  exec(QStringLiteral("INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts) "
                      "VALUES (1, 'A.', 'A', '大类', '.', 1, 5)"));
  // For i = 6 this makes the category 'A.0007.' with Item '0007' and, as 7 is divisible by 7,
  // IsClass 1.
  exec(level.insert(QStringLiteral("TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts)"),
                    QStringLiteral("1, 'A.' || %1 || '.', %1, '专业类别 ' || (i + 1), 'A.', "
                                   "CASE WHEN (i + 1) % 7 = 0 THEN 1 ELSE 0 END, 5")
                        .arg(level.pad(QStringLiteral("i + 1"), 4))));
  // Items divisible by ten get a child, 500 in all: 'A.0010.' gets 'A.0010.1.'. The children have
  // another Parent than 'A.', so the condition never picks them.
  exec(QStringLiteral("INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts) "
                      "SELECT 1, Id || '1.', '1', '子类', Id, 0, 5 FROM TEN_CATEGORY "
                      "WHERE Parent = 'A.' AND CAST(Item AS INTEGER) % 10 = 0"));

  const QString ident = QStringLiteral("'1101051975' || ") + numbers.pad(QStringLiteral("i"), 8);
  // Each value is computed from i, so every fill of a scale holds the same rows on both databases.
  // Positions in substr count from 1: i = 21 takes the second surname and second given character
  // and, being divisible by 3, no third, which gives 李芳.
  exec(numbers.insert(
      QStringLiteral("TEN_EXPERT (Inc, Ident, Name, Sex, Birthday, Organise, Property, School, JobTitle, "
                     "JobList, Address, CallOn, EnterFor, Opinion, AskDate, Resume, Disabled)"),
      QStringLiteral(
          "1, %1, "
          "substr('王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗', i % 20 + 1, 1) "
          "|| substr('伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂', (i / 20) % 22 + 1, 1) "
          "|| CASE WHEN i % 3 <> 0 THEN substr('伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂', (i * 7) % 22 "
          "+ 1, 1) ELSE '' END, "
          "i % 2, %2, '第' || (i % 500) || '研究院', substr('国有民营外资事业高校', (i % 5) * 2 + 1, 2), "
          "'第' || (i % 200) || '大学', CASE WHEN i % 2 <> 0 THEN '高级工程师' ELSE '教授' END, "
          "'土木工程', '北京市海淀区' || (i % 1000) || '号', '1390000' || %3, "
          "CASE WHEN i % 4 <> 0 THEN '单位推荐' ELSE '个人申请' END, (i / 2) % 2, %4, "
          "'一九九五年起从事评审工作，主持项目' || (i % 40) || '项。', 0")
          .arg(ident, numbers.day(QStringLiteral("1950-01-01"), QStringLiteral("i * 37 % 18000")),
               numbers.pad(QStringLiteral("i % 10000"), 4),
               numbers.day(QStringLiteral("2020-01-01"), QStringLiteral("i % 1500")))));
  // The join with s = 0 to 4 makes five rows per expert, as Specialties says. Steps of 11 keep the
  // five categories distinct: expert 3 gets 'A.0022.', 'A.0033.', 'A.0044.', 'A.0055.' and
  // 'A.0066.', and only the first has Auditing 1.
  exec(numbers.insert(
      QStringLiteral("TEN_ATTEND (Inc, Expert, Category, Auditing)"),
      QStringLiteral("1, %1, 'A.' || %2 || '.', CASE WHEN s = 0 THEN 1 ELSE 0 END")
          .arg(ident, numbers.pad(QStringLiteral("(i * 7 + s * 11) % %1 + 1").arg(LevelSize), 4)),
      QStringLiteral("CROSS JOIN (SELECT 0 AS s UNION ALL SELECT 1 UNION ALL SELECT 2 "
                     "UNION ALL SELECT 3 UNION ALL SELECT 4) AS k")));

  // Written after the rows, so a fill interrupted among them has no marker and is made again.
  exec(QStringLiteral("CREATE TABLE BENCH_FILL (Experts INTEGER, Version INTEGER)"));
  exec(QStringLiteral("INSERT INTO BENCH_FILL VALUES (%1, %2)").arg(target_.experts).arg(FillVersion));
  // Query planners choose by these statistics, which must describe the filled tables, not the
  // empty ones.
  if (!plat::Connection::forString(connectionString_).updateStatistics())
    throw std::runtime_error("the database refused to update its statistics");
  plat::Connection::close(connectionString_);
}

} // namespace bench
