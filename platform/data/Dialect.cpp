#include "platform/data/Dialect.h"

#include "platform/data/sql/SqlSession.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>

#include <cstdlib>
#include <utility>

namespace plat {

namespace {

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
  if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("DOUBLE")) ||
      type.contains(QLatin1String("FLOAT")) || type.contains(QLatin1String("NUMERIC")) ||
      type.contains(QLatin1String("DECIMAL")))
    return FieldType::Float;
  return FieldType::String;
}

} // namespace

Dialect Dialect::ofKindName(const QString& kindName)
{
  return Dialect(kindName == QLatin1String("POSTGRESQL") ? Kind::PostgreSQL : Kind::SQLite);
}

QString Dialect::kindName() const
{
  return kind_ == Kind::SQLite ? QStringLiteral("SQLITE") : QStringLiteral("POSTGRESQL");
}

QString Dialect::byteOrder() const
{
  return kind_ == Kind::SQLite ? QString() : QStringLiteral(" COLLATE \"C\"");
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

QString Dialect::statisticsStatement() const
{
  // On SQLite the full ANALYZE: a sampled one (analysis_limit) misjudges the rows per tenant by
  // far, and PRAGMA optimize passes over tables this connection has not queried yet.
  return QStringLiteral("ANALYZE");
}

QString Dialect::connectOptions() const
{
  // A second connection waits for a writer instead of failing with "database is locked".
  return kind_ == Kind::SQLite ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000") : QString();
}

QString Dialect::lockRowsClause() const
{
  return kind_ == Kind::PostgreSQL ? QStringLiteral(" FOR UPDATE") : QString();
}

std::optional<DatabaseError> Dialect::beginWrite(const QString& connectionName) const
{
  QSqlDatabase db = QSqlDatabase::database(connectionName, false);
  if (kind_ == Kind::PostgreSQL) {
    if (db.transaction())
      return std::nullopt;
    return sqlError(*this, db.lastError());
  }
  // Qt's own BEGIN is deferred; its COMMIT and ROLLBACK end this one alike.
  QSqlQuery begin(db);
  if (begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
    return std::nullopt;
  return sqlError(*this, begin.lastError());
}

DatabaseError Dialect::error(const QString& text, const QString& nativeCode) const
{
  return DatabaseError(text, nativeCode, causeOf(nativeCode), refusalOf(nativeCode));
}

DatabaseError::Refusal Dialect::refusalOf(const QString& nativeCode) const
{
  using Refusal = DatabaseError::Refusal;
  if (kind_ == Kind::PostgreSQL) {
    static const std::pair<const char*, Refusal> states[] = {
        {"23505", Refusal::Duplicate},                                      // primary key or unique
        {"23502", Refusal::MissingValue},                                   // not null
        {"23503", Refusal::MissingReference},                               // foreign key
        {"22001", Refusal::TooLong},          {"42501", Refusal::ReadOnly}, // no right to write
        {"25006", Refusal::ReadOnly},                                       // a read-only transaction
    };
    for (const auto& [state, refusal] : states) {
      if (nativeCode == QLatin1String(state))
        return refusal;
    }
    return Refusal::Other;
  }
  // SQLite's extended result codes; it keeps texts of any length.
  bool ok = false;
  const int code = nativeCode.toInt(&ok);
  if (!ok)
    return Refusal::Other;
  switch (code) {
  case 1555: // primary key
  case 2067: // unique
    return Refusal::Duplicate;
  case 1299:
    return Refusal::MissingValue;
  case 787:
    return Refusal::MissingReference;
  default:
    // Every read-only refusal has SQLITE_READONLY (8) in its low byte.
    return (code & 0xff) == 8 ? Refusal::ReadOnly : Refusal::Other;
  }
}

DatabaseError::Cause Dialect::causeOf(const QString& nativeCode) const
{
  if (kind_ == Kind::PostgreSQL) {
    // SQLSTATE class 23 is an integrity refusal; 08 and 57P0x a connection gone.
    if (nativeCode.size() == 5 && nativeCode.startsWith(QLatin1String("23")))
      return DatabaseError::Cause::Constraint;
    if (nativeCode.startsWith(QLatin1String("08")) || nativeCode.startsWith(QLatin1String("57P0")))
      return DatabaseError::Cause::ConnectionLost;
    return DatabaseError::Cause::Other;
  }
  // The extended result code: every constraint refusal has SQLITE_CONSTRAINT (19) in its low byte.
  bool ok = false;
  const int code = nativeCode.toInt(&ok);
  return ok && (code & 0xff) == 19 ? DatabaseError::Cause::Constraint : DatabaseError::Cause::Other;
}

void Dialect::applySettings(const QString& connectionName) const
{
  QSqlQuery query(QSqlDatabase::database(connectionName, false));
  auto run = [this, &query](const QString& text) {
    if (!query.exec(text))
      throw sqlError(*this, query.lastError());
  };
  if (kind_ == Kind::SQLite) {
    run(QStringLiteral("PRAGMA foreign_keys = ON"));
    // Makes LIKE exact in letter case, as it is on PostgreSQL.
    run(QStringLiteral("PRAGMA case_sensitive_like = ON"));
    return;
  }
  // Timestamps are stored as local wall-clock time; the session must agree with this machine.
  if (!query.prepare(QStringLiteral("SELECT set_config('TimeZone', :zone, false)")))
    throw sqlError(*this, query.lastError());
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

namespace {

// Metadata reads of our own; they run between the dataset's statements, never during one.
QSqlQuery metadataQuery(const Dialect& dialect, const QString& connectionName, const QString& text,
                        const QString& table)
{
  QSqlQuery query(QSqlDatabase::database(connectionName, false));
  query.setForwardOnly(true);
  if (!query.prepare(text))
    throw sqlError(dialect, query.lastError());
  query.bindValue(QStringLiteral(":t"), table.toLower());
  if (!query.exec())
    throw sqlError(dialect, query.lastError());
  return query;
}

} // namespace

bool Dialect::tableExists(const QString& connectionName, const QString& table) const
{
  const QString text =
      kind_ == Kind::SQLite
          ? QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND lower(name) = :t")
          : QStringLiteral("SELECT 1 FROM information_schema.tables "
                           "WHERE table_schema = current_schema() AND table_name = :t");
  QSqlQuery query = metadataQuery(*this, connectionName, text, table);
  return query.next();
}

std::map<QString, FieldType> Dialect::columnTypes(const QString& connectionName, const QString& table) const
{
  const QString text = kind_ == Kind::SQLite
                           ? QStringLiteral("SELECT name, type FROM pragma_table_info(:t)")
                           : QStringLiteral("SELECT column_name, data_type FROM information_schema.columns "
                                            "WHERE table_schema = current_schema() AND table_name = :t");
  std::map<QString, FieldType> types;
  QSqlQuery query = metadataQuery(*this, connectionName, text, table);
  while (query.next())
    types[query.value(0).toString().toLower()] = typeFromDeclaration(query.value(1).toString());
  return types;
}

QStringList Dialect::primaryKey(const QString& connectionName, const QString& table) const
{
  const QString text =
      kind_ == Kind::SQLite
          ? QStringLiteral("SELECT name FROM pragma_table_info(:t) WHERE pk > 0 ORDER BY pk")
          // The catalog, not information_schema: that shows a table's keys only to users who may
          // write it, and a user who may only read must still be told why a write is refused.
          : QStringLiteral("SELECT a.attname FROM pg_index i "
                           "JOIN pg_class c ON c.oid = i.indrelid "
                           "JOIN pg_namespace n ON n.oid = c.relnamespace "
                           "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = ANY (i.indkey) "
                           "WHERE i.indisprimary AND n.nspname = current_schema() AND c.relname = :t "
                           "ORDER BY array_position(i.indkey::int2[], a.attnum)");
  QStringList key;
  QSqlQuery query = metadataQuery(*this, connectionName, text, table);
  while (query.next())
    key << query.value(0).toString();
  return key;
}

bool Dialect::isConnectionLost(const QString& nativeCode, const QString& connectionName) const
{
  if (causeOf(nativeCode) == DatabaseError::Cause::ConnectionLost)
    return true;
  const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
  if (!db.isOpen())
    return true;
  // The PostgreSQL driver may lose the SQLSTATE of a closed connection: a failing probe tells.
  if (kind_ == Kind::PostgreSQL && nativeCode.isEmpty()) {
    QSqlQuery probe(db);
    return !probe.exec(QStringLiteral("SELECT 1"));
  }
  return false;
}

} // namespace plat
