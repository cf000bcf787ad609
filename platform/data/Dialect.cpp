/*
 * Answers for SQLite or PostgreSQL with SQL fragments, with native error codes sorted into causes
 * and refusals, and with metadata read over an open session. Each answer follows from kind_ and
 * the arguments, and no results are kept between calls. From the lock methods an empty string
 * means that the database needs no such clause or query, so a caller must check for it before
 * running one. The metadata methods share one helper that binds the table's name in lower case and
 * returns up to two text columns per row.
 */
#include "platform/data/Dialect.h"

#include "platform/data/sql/Session.h"

#include <utility>

namespace plat {

// Matches parts of the upper-cased declaration, so lengths and longer spellings do not matter. A
// declaration that fits none of the tests, an empty one included, counts as String.
FieldType Dialect::typeOfDeclaration(const QString& declared)
{
  const QString type = declared.toUpper();
  // Must come before the INT test: SMALLINT contains INT, and booleans would otherwise load as
  // plain integers.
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

// The comparison is exact, letter case included: "postgresql" gives SQLite.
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

// The names chosen read back through typeOfDeclaration(): code 5 gives SMALLINT, which comes back
// as Boolean, and code 16 gives TEXT, which comes back as Memo. An unlisted code gives an empty
// string, not an error.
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

QString Dialect::lockRowsClause() const
{
  return kind_ == Kind::PostgreSQL ? QStringLiteral(" FOR UPDATE") : QString();
}

// Both queries give the time in the same layout, so a caller reads it one way. The casts on
// PostgreSQL turn its own name type into ordinary text.
QString Dialect::serverTimeQuery() const
{
  if (kind_ == Kind::PostgreSQL)
    return QStringLiteral("SELECT to_char(LOCALTIMESTAMP, 'YYYY-MM-DD HH24:MI:SS') AS Now,"
                          " CAST(current_user AS VARCHAR(64)) AS DbUser");
  return QStringLiteral("SELECT datetime('now', 'localtime') AS Now, '' AS DbUser");
}

// The lock is released at commit or rollback, with no unlock call. Run outside an explicit
// transaction, it would be gone as soon as its own statement ended.
QString Dialect::transactionLockQuery() const
{
  if (kind_ == Kind::PostgreSQL)
    return QStringLiteral("SELECT CAST(pg_advisory_xact_lock(:Class, :Key) AS VARCHAR) AS Locked");
  return {};
}

// On PostgreSQL the text holds two statements, so it has to run through a call that accepts
// several at once, which a prepared statement does not. SET LOCAL lasts until the transaction
// ends; afterwards the session's own time limit applies again.
QString Dialect::beginWrite() const
{
  return kind_ == Kind::SQLite ? QStringLiteral("BEGIN IMMEDIATE")
                               : QStringLiteral("BEGIN; SET LOCAL statement_timeout = 0");
}

DatabaseError Dialect::error(const QString& text, const QString& nativeCode) const
{
  // These two codes are taken out first because causeOf() knows neither: 57014 begins with neither
  // 08 nor 57P0, so both would come out with cause Other and isTimedOut() would be false.
  if (kind_ == Kind::PostgreSQL && nativeCode == QLatin1String("55P03"))
    return DatabaseError(QStringLiteral("另一用户正在修改这条记录，请稍后再试。\n") + text, nativeCode,
                         DatabaseError::Cause::TimedOut, DatabaseError::Refusal::Locked);
  if (kind_ == Kind::PostgreSQL && nativeCode == QLatin1String("57014"))
    return DatabaseError(QStringLiteral("数据库在时间限制内没有完成这项操作，请稍后再试。\n") + text,
                         nativeCode, DatabaseError::Cause::TimedOut);
  return DatabaseError(text, nativeCode, causeOf(nativeCode), refusalOf(nativeCode));
}

// Finer than causeOf() and independent of it. PostgreSQL's check violation 23514, for example, is
// a Constraint there but Other here, since the states below are compared whole.
DatabaseError::Refusal Dialect::refusalOf(const QString& nativeCode) const
{
  using Refusal = DatabaseError::Refusal;
  if (kind_ == Kind::PostgreSQL) {
    static const std::pair<const char*, Refusal> states[] = {
        {"23505", Refusal::Duplicate},        // primary key or unique
        {"23502", Refusal::MissingValue},     // not null
        {"23503", Refusal::MissingReference}, // foreign key
        {"22001", Refusal::TooLong},
        {"42501", Refusal::ReadOnly}, // no right to write
        {"25006", Refusal::ReadOnly}, // a read-only transaction
        {"53100", Refusal::Full},
        {"40P01", Refusal::Busy}, // disk full, deadlock
    };
    for (const auto& [state, refusal] : states) {
      if (nativeCode == QLatin1String(state))
        return refusal;
    }
    return Refusal::Other;
  }
  // SQLite's extended result codes; it keeps texts of any length.
  bool ok = false;
  // The code arrives as decimal text; an empty or non-numeric one has no kind.
  const int code = nativeCode.toInt(&ok);
  if (!ok)
    return Refusal::Other;
  // The constraint codes need their extended form, as they share the low byte 19: 1555 is 19 + 6 *
  // 256 and 2067 is 19 + 8 * 256. A bare 19 says only that some constraint failed and ends as
  // Other.
  switch (code) {
  case 1555: // primary key
  case 2067: // unique
    return Refusal::Duplicate;
  case 1299:
    return Refusal::MissingValue;
  case 787:
    return Refusal::MissingReference;
  default:
    // An extended code keeps its primary code in its low byte.
    switch (code & 0xff) {
    // An extended code such as 517 is 5 + 2 * 256, so its low byte brings it here as well.
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
      return Refusal::Busy;
    case 8:
      return Refusal::ReadOnly;
    case 13:
      return Refusal::Full;
    case 14:
      return Refusal::CannotOpen;
    default:
      return Refusal::Other;
    }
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

namespace {

// Metadata reads of our own, with the table's name bound to :t.
std::vector<std::pair<QString, QString>> metadata(Session& session, const QString& text, const QString& table)
{
  const std::unique_ptr<Statement> statement = session.prepare(text, true, false);
  statement->bind(QStringLiteral("t"), table.toLower());
  statement->run();
  std::vector<std::pair<QString, QString>> rows;
  // A query that selects one column gets an empty second text. fromUtf8() copies the bytes, so the
  // rows stay valid after the statement moves on or is destroyed.
  auto textOf = [&statement](int column) {
    if (column >= statement->columnCount())
      return QString();
    const std::string_view bytes = statement->bytes(column);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  };
  while (statement->next())
    rows.emplace_back(textOf(0), textOf(1));
  statement->finish();
  return rows;
}

} // namespace

bool Dialect::tableExists(Session& session, const QString& table) const
{
  const QString text =
      kind_ == Kind::SQLite
          ? QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND lower(name) = :t")
          : QStringLiteral("SELECT 1 FROM information_schema.tables "
                           "WHERE table_schema = current_schema() AND table_name = :t");
  return !metadata(session, text, table).empty();
}

// The keys are lower case, so look columns up that way. An unknown table gives an empty map, not
// an error. SQLite reports the type as it was declared, such as VARCHAR(20), and PostgreSQL its
// full name, such as "character varying"; both contain CHAR and become String.
std::map<QString, FieldType> Dialect::columnTypes(Session& session, const QString& table) const
{
  const QString text = kind_ == Kind::SQLite
                           ? QStringLiteral("SELECT name, type FROM pragma_table_info(:t)")
                           : QStringLiteral("SELECT column_name, data_type FROM information_schema.columns "
                                            "WHERE table_schema = current_schema() AND table_name = :t");
  std::map<QString, FieldType> types;
  for (const auto& [column, declared] : metadata(session, text, table))
    types[column.toLower()] = typeOfDeclaration(declared);
  return types;
}

// Columns come in their order within the key, which may differ from their order in the table. The
// list is empty when the table does not exist or has no primary key.
QStringList Dialect::primaryKey(Session& session, const QString& table) const
{
  // In SQLite pk is 0 for a column outside the key and otherwise its place in the key, counted
  // from 1.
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
  for (const auto& row : metadata(session, text, table))
    key << row.first;
  return key;
}

} // namespace plat
