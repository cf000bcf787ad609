#include "platform/data/DatabaseError.h"

namespace plat {

DatabaseError::DatabaseError(const QString& text, const QString& nativeCode, Cause cause)
    : std::runtime_error(text.toStdString()), code_(nativeCode), cause_(cause)
{
}

QString recordChangedText()
{
  return QStringLiteral("the record was changed or deleted by another user");
}

} // namespace plat
