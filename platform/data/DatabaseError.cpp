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
  return QStringLiteral("记录已被其他用户修改或删除，未保存。请重新打开后再改。");
}

} // namespace plat
