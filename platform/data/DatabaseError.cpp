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

QString recordChangedText()
{
  return QStringLiteral("the record was changed or deleted by another user");
}

} // namespace plat
