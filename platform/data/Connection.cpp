#include "platform/data/Connection.h"

#include "platform/data/ConnectionString.h"
#include "platform/data/DatabaseError.h"

#include <QSqlError>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimeZone>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace plat {

namespace {

std::map<QString, std::unique_ptr<Connection>>& registry()
{
  static std::map<QString, std::unique_ptr<Connection>> connections;
  return connections;
}

QString errorText(const QSqlError& error)
{
  const QString text = error.text().trimmed();
  return text.isEmpty() ? QStringLiteral("the database reported an unknown error") : text;
}

// A declared column type as our field type. SMALLINT is how booleans are stored.
FieldType typeFromDeclaration(const QString& declared)
{
  const QString type = declared.toUpper();
  if (type.contains(QLatin1String("SMALLINT")))
    return FieldType::Boolean;
  if (type.contains(QLatin1String("INT")))
    return FieldType::Integer;
  if (type.contains(QLatin1String("CHAR")))
    return FieldType::String;
  if (type.contains(QLatin1String("TIMESTAMP")) || type.contains(QLatin1String("DATE")))
    return FieldType::DateTime;
  if (type.contains(QLatin1String("TEXT")))
    return FieldType::Memo;
  if (type.contains(QLatin1String("BLOB")) || type.contains(QLatin1String("BYTEA")))
    return FieldType::Blob;
  if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("DOUBLE"))
      || type.contains(QLatin1String("FLOAT")) || type.contains(QLatin1String("NUMERIC"))
      || type.contains(QLatin1String("DECIMAL")))
    return FieldType::Float;
  return FieldType::String;
}

// Metadata reads of our own; they run between the dataset's statements, never during one.
QSqlQuery metadataQuery(QSqlDatabase& db, const QString& text, const QString& table)
{
  QSqlQuery query(db);
  query.setForwardOnly(true);
  if (!query.prepare(text))
    throw DatabaseError(errorText(query.lastError()), query.lastError().nativeErrorCode());
  query.bindValue(QStringLiteral(":t"), table.toLower());
  if (!query.exec())
    throw DatabaseError(errorText(query.lastError()), query.lastError().nativeErrorCode());
  return query;
}

} // namespace

QString Dialect::kindName() const
{
  return kind_ == Kind::SQLite ? QStringLiteral("SQLITE") : QStringLiteral("POSTGRESQL");
}

QString Dialect::driverName() const
{
  return kind_ == Kind::SQLite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
}

QString Dialect::typeName(int fieldTypeCode) const
{
  switch (fieldTypeCode) {
  case 1:
    return QStringLiteral("VARCHAR");
  case 3:
  case 4:
    return QStringLiteral("INTEGER");
  case 5:
    return QStringLiteral("SMALLINT");
  case 11:
    return QStringLiteral("TIMESTAMP");
  case 15:
    return kind_ == Kind::SQLite ? QStringLiteral("BLOB") : QStringLiteral("BYTEA");
  case 16:
    return QStringLiteral("TEXT");
  default:
    return {};
  }
}

QString Dialect::connectOptions() const
{
  // A second connection waits for a writer instead of failing with "database is locked".
  return kind_ == Kind::SQLite ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000") : QString();
}

QString Dialect::statisticsStatement() const
{
  // On SQLite the full ANALYZE: a sampled one (analysis_limit) misjudges the rows per tenant by
  // far, and PRAGMA optimize passes over tables this connection has not queried yet.
  return QStringLiteral("ANALYZE");
}

void Dialect::applySettings(QSqlDatabase& db) const
{
  QSqlQuery query(db);
  auto run = [&query](const QString& text) {
    if (!query.exec(text))
      throw DatabaseError(errorText(query.lastError()), query.lastError().nativeErrorCode());
  };
  if (kind_ == Kind::SQLite) {
    run(QStringLiteral("PRAGMA foreign_keys = ON"));
    // Makes LIKE exact in letter case, as it is on PostgreSQL.
    run(QStringLiteral("PRAGMA case_sensitive_like = ON"));
    return;
  }
  // Timestamps are stored as local wall-clock time; the session must agree with this machine.
  if (!query.prepare(QStringLiteral("SELECT set_config('TimeZone', :zone, false)")))
    throw DatabaseError(errorText(query.lastError()), query.lastError().nativeErrorCode());
  query.bindValue(QStringLiteral(":zone"), QString::fromUtf8(QTimeZone::systemTimeZoneId()));
  if (query.exec())
    return;
  // A zone name the server does not know: its present offset from UTC serves instead.
  const int offset = QDateTime::currentDateTime().offsetFromUtc() / 60;
  run(QStringLiteral("SET TIME ZONE INTERVAL '%1%2:%3' HOUR TO MINUTE")
          .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
          .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
          .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0')));
}

bool Dialect::tableExists(QSqlDatabase& db, const QString& table) const
{
  const QString text = kind_ == Kind::SQLite
      ? QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND lower(name) = :t")
      : QStringLiteral("SELECT 1 FROM information_schema.tables "
                       "WHERE table_schema = current_schema() AND table_name = :t");
  QSqlQuery query = metadataQuery(db, text, table);
  return query.next();
}

std::map<QString, FieldType> Dialect::columnTypes(QSqlDatabase& db, const QString& table) const
{
  std::map<QString, FieldType> types;
  if (kind_ == Kind::SQLite) {
    QSqlQuery query = metadataQuery(
        db, QStringLiteral("SELECT name, type FROM pragma_table_info(:t)"), table);
    while (query.next())
      types[query.value(0).toString().toLower()] = typeFromDeclaration(query.value(1).toString());
  } else {
    QSqlQuery query = metadataQuery(db,
        QStringLiteral("SELECT column_name, data_type FROM information_schema.columns "
                       "WHERE table_schema = current_schema() AND table_name = :t"),
        table);
    while (query.next())
      types[query.value(0).toString().toLower()] = typeFromDeclaration(query.value(1).toString());
  }
  return types;
}

QStringList Dialect::primaryKey(QSqlDatabase& db, const QString& table) const
{
  QStringList key;
  if (kind_ == Kind::SQLite) {
    QSqlQuery query = metadataQuery(db,
        QStringLiteral("SELECT name FROM pragma_table_info(:t) WHERE pk > 0 ORDER BY pk"), table);
    while (query.next())
      key << query.value(0).toString();
  } else {
    QSqlQuery query = metadataQuery(db,
        QStringLiteral("SELECT k.column_name FROM information_schema.table_constraints c "
                       "JOIN information_schema.key_column_usage k "
                       "ON k.constraint_name = c.constraint_name AND k.table_schema = c.table_schema "
                       "WHERE c.constraint_type = 'PRIMARY KEY' AND c.table_schema = current_schema() "
                       "AND c.table_name = :t ORDER BY k.ordinal_position"),
        table);
    while (query.next())
      key << query.value(0).toString();
  }
  return key;
}

bool Dialect::isConnectionLost(const QString& nativeCode, const QSqlDatabase& db) const
{
  if (nativeCode.startsWith(QLatin1String("08")) || nativeCode.startsWith(QLatin1String("57P0")))
    return true;
  if (!db.isOpen())
    return true;
  // The PostgreSQL driver may lose the SQLSTATE of a closed connection: a failing probe tells.
  if (kind_ == Kind::PostgreSQL && nativeCode.isEmpty()) {
    QSqlQuery probe(db);
    return !probe.exec(QStringLiteral("SELECT 1"));
  }
  return false;
}

Connection& Connection::forString(const QString& connectionString)
{
  auto& connections = registry();
  if (const auto found = connections.find(connectionString); found != connections.end())
    return *found->second;

  static int serial = 0;
  const QString name = QStringLiteral("plat-connection-%1").arg(++serial);
  const ConnectionTarget target = parseConnectionString(connectionString);
  std::unique_ptr<Connection> connection;
  if (target.kind == ConnectionTarget::Kind::SQLite) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(target.path);
    connection = std::make_unique<Connection>(connectionString, name, Dialect(Dialect::Kind::SQLite));
    if (target.readOnly)
      connection->options_ = QStringLiteral("QSQLITE_OPEN_READONLY");
  } else {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(target.host);
    db.setPort(target.port);
    db.setDatabaseName(target.database);
    db.setUserName(target.userName);
    db.setPassword(target.password);
    db.setConnectOptions(target.options);
    connection = std::make_unique<Connection>(connectionString, name, Dialect(Dialect::Kind::PostgreSQL));
  }
  try {
    connection->open();
  } catch (...) {
    connection.reset();
    QSqlDatabase::removeDatabase(name);
    throw;
  }
  return *connections.emplace(connectionString, std::move(connection)).first->second;
}

void Connection::closeAll()
{
  registry().clear();
}

void Connection::close(const QString& connectionString)
{
  registry().erase(connectionString);
}

Connection::Connection(QString connectionString, QString name, Dialect dialect)
    : string_(std::move(connectionString)), name_(std::move(name)), dialect_(dialect)
{
}

Connection::~Connection()
{
  statements_.clear();
  {
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    db.close();
  }
  QSqlDatabase::removeDatabase(name_);
}

void Connection::open()
{
  // Statements prepared on the old session die with it.
  forgetStatements();
  QSqlDatabase db = QSqlDatabase::database(name_, false);
  if (db.isOpen())
    db.close();
  QStringList options{dialect_.connectOptions(), options_};
  options.removeAll(QString());
  if (!options.isEmpty())
    db.setConnectOptions(options.join(QLatin1Char(';')));
  // The driver's text names host and database, never the password.
  if (!db.open())
    throw DatabaseError(QStringLiteral("cannot open the database: ") + errorText(db.lastError()),
                        db.lastError().nativeErrorCode());
  dialect_.applySettings(db);
  lost_ = false;
}

QSqlDatabase Connection::database()
{
  QSqlDatabase db = QSqlDatabase::database(name_, false);
  if (lost_ || !db.isOpen()) {
    db = QSqlDatabase();
    open();
    db = QSqlDatabase::database(name_, false);
  }
  return db;
}

void Connection::fail(const QSqlQuery& query)
{
  const QSqlError error = query.lastError();
  checkLost(DatabaseError(errorText(error), error.nativeErrorCode()), QSqlDatabase::database(name_, false));
}

void Connection::checkLost(const DatabaseError& error, const QSqlDatabase& db)
{
  if (!dialect_.isConnectionLost(error.nativeCode(), db))
    throw error;
  // Reported once, by this statement; the next one reopens.
  lost_ = true;
  const QString code = error.isConnectionLost() ? error.nativeCode() : QStringLiteral("08006");
  throw DatabaseError(QStringLiteral("the connection to the database was lost: ") + error.text(), code);
}

void Connection::exec(QSqlQuery& query, const QString& text, bool parseParameters)
{
  // Whatever runs here may change a table that a cached statement reads.
  forgetStatements();
  if (parseParameters) {
    prepare(query, text);
    run(query);
    return;
  }
  if (!query.exec(text))
    fail(query);
}

void Connection::prepare(QSqlQuery& query, const QString& text)
{
  if (!query.prepare(text))
    fail(query);
}

void Connection::run(QSqlQuery& query)
{
  if (!query.exec())
    fail(query);
}

CachedQuery Connection::prepared(const QString& text)
{
  QSqlDatabase db = database();
  const auto found = std::find_if(statements_.begin(), statements_.end(),
                                  [&text](const auto& entry) { return entry.first == text; });
  if (found != statements_.end()) {
    std::unique_ptr<QSqlQuery> query = std::move(found->second);
    statements_.erase(found);
    return CachedQuery(*this, text, std::move(query), generation_);
  }
  auto query = std::make_unique<QSqlQuery>(db);
  query->setForwardOnly(true);
  prepare(*query, text);
  return CachedQuery(*this, text, std::move(query), generation_);
}

bool Connection::updateStatistics() noexcept
{
  try {
    QSqlQuery query(database());
    exec(query, dialect_.statisticsStatement(), false);
    return true;
  } catch (...) {
    return false;
  }
}

void Connection::forgetStatements()
{
  statements_.clear();
  ++generation_;
}

void Connection::giveBack(QString text, std::unique_ptr<QSqlQuery> query, quint64 generation)
{
  constexpr size_t kept = 32;
  if (generation != generation_)
    return;
  // Two users of one text at once leave two statements: the last one given back is kept.
  statements_.remove_if([&text](const auto& entry) { return entry.first == text; });
  statements_.emplace_front(std::move(text), std::move(query));
  if (statements_.size() > kept)
    statements_.pop_back();
}

CachedQuery::CachedQuery(Connection& connection, QString text, std::unique_ptr<QSqlQuery> query,
                         quint64 generation)
    : connection_(&connection), text_(std::move(text)), query_(std::move(query)), generation_(generation)
{
}

CachedQuery::CachedQuery(CachedQuery&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)), text_(std::move(other.text_)),
      query_(std::move(other.query_)), generation_(other.generation_)
{
}

CachedQuery::~CachedQuery()
{
  if (!connection_ || !query_)
    return;
  // Read to the end or not, the statement lets go of its rows before anyone else runs.
  query_->finish();
  connection_->giveBack(std::move(text_), std::move(query_), generation_);
}

const std::map<QString, FieldType>& Connection::columnTypes(const QString& table)
{
  const QString key = lowerName(table);
  if (const auto found = types_.find(key); found != types_.end())
    return found->second;
  QSqlDatabase db = database();
  std::map<QString, FieldType> types;
  try {
    types = dialect_.columnTypes(db, table);
  } catch (const DatabaseError& error) {
    checkLost(error, db);
  }
  // A table that is missing now may be created later: only what was found is kept.
  if (types.empty()) {
    static const std::map<QString, FieldType> none;
    return none;
  }
  return types_.emplace(key, std::move(types)).first->second;
}

const QStringList& Connection::primaryKey(const QString& table)
{
  const QString key = lowerName(table);
  if (const auto found = keys_.find(key); found != keys_.end())
    return found->second;
  QSqlDatabase db = database();
  QStringList columns;
  try {
    columns = dialect_.primaryKey(db, table);
  } catch (const DatabaseError& error) {
    checkLost(error, db);
  }
  if (columns.isEmpty())
    throw DatabaseError(QStringLiteral("table %1 has no primary key: its rows cannot be written")
                            .arg(table));
  return keys_.emplace(key, std::move(columns)).first->second;
}

QString lowerName(const QString& name)
{
  bool upper = false;
  for (const QChar c : name) {
    if (c.unicode() >= 0x80)
      return name.toLower();
    upper = upper || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
  }
  if (!upper)
    return name;
  QString lower = name;
  for (QChar& c : lower)
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
      c = QChar(c.unicode() + ('a' - 'A'));
  return lower;
}

QString beginsWith(const QString& column, const QString& param, const QString& prefix)
{
  // A plain comparison of the leading characters: no wildcard, no case folding, on both
  // databases. Only the length enters the text, as a number; the prefix itself is bound.
  const auto length = prefix.toUcs4().size();
  return QStringLiteral("SUBSTR(%1, 1, %2) = :%3").arg(column).arg(length).arg(param);
}

} // namespace plat
