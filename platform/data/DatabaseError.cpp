#include "platform/data/DatabaseError.h"

namespace plat {

DatabaseError::DatabaseError(const QString& text, const QString& nativeCode, Cause cause, Refusal refusal)
    : std::runtime_error(text.toStdString()), code_(nativeCode), cause_(cause), refusal_(refusal)
{
}

DatabaseError::Refusal DatabaseError::refusal() const
{
  if (text() == recordChangedText())
    return Refusal::RecordChanged;
  if (isConnectionLost())
    return Refusal::ConnectionLost;
  return refusal_;
}

QString recordChangedText()
{
  return QStringLiteral("the record was changed or deleted by another user");
}

} // namespace plat
