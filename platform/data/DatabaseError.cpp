#include "platform/data/DatabaseError.h"

namespace plat {

DatabaseError::DatabaseError(const QString& text, const QString& nativeCode)
    : std::runtime_error(text.toStdString()), code_(nativeCode)
{
}

bool DatabaseError::isConstraintViolation() const
{
  // SQLSTATE class 23 on PostgreSQL; the SQLite driver reports the extended result code, where
  // every constraint refusal has the primary code SQLITE_CONSTRAINT (19) in its low byte.
  if (code_.startsWith(QLatin1String("23")) && code_.size() == 5)
    return true;
  bool ok = false;
  const int sqliteCode = code_.toInt(&ok);
  return ok && (sqliteCode & 0xff) == 19;
}

bool DatabaseError::isConnectionLost() const
{
  return code_.startsWith(QLatin1String("08")) || code_.startsWith(QLatin1String("57P0"));
}

DatabaseError::Refusal DatabaseError::refusal() const
{
  if (text() == recordChangedText())
    return Refusal::RecordChanged;
  if (isConnectionLost())
    return Refusal::ConnectionLost;
  // SQLSTATE on PostgreSQL; SQLite's extended result codes.
  static const struct {
    const char* pgState;
    int sqliteCode;
    Refusal refusal;
  } known[] = {
      {"23505", 1555, Refusal::Duplicate},        // primary key
      {"23505", 2067, Refusal::Duplicate},        // unique
      {"23502", 1299, Refusal::MissingValue},     // not null
      {"23503", 787, Refusal::MissingReference},  // foreign key
      {"22001", -1, Refusal::TooLong},            // SQLite keeps any length
      {"42501", 8, Refusal::ReadOnly},            // no right to write; a read-only file
      {"25006", 8, Refusal::ReadOnly},            // a read-only transaction
  };
  // SQLite's codes have at most four digits; PostgreSQL's states always five characters.
  bool numeric = false;
  const int sqliteCode = code_.size() < 5 ? code_.toInt(&numeric) : 0;
  for (const auto& each : known) {
    if (code_ == QLatin1String(each.pgState))
      return each.refusal;
    // Every read-only refusal of SQLite has SQLITE_READONLY in its low byte.
    if (numeric && (sqliteCode == each.sqliteCode || (each.sqliteCode == 8 && (sqliteCode & 0xff) == 8)))
      return each.refusal;
  }
  return Refusal::Other;
}

QString recordChangedText()
{
  return QStringLiteral("the record was changed or deleted by another user");
}

} // namespace plat
