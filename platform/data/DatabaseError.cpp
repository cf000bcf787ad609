/*
 * Keeps a database error's text, native code, cause and refusal kind together and turns them into
 * one sentence a user can act on. refusal() is worked out on each call: the record-changed text
 * and a lost connection take precedence over the kind given at construction. refusalText() picks
 * its sentence by that result and, for Other, falls back on the native code and the cause.
 */
#include "platform/data/DatabaseError.h"

namespace plat {

// toStdString() stores the text as UTF-8, which text() reads back with fromUtf8(), so Chinese
// messages survive the trip through what().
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

QString refusalText(const DatabaseError& error)
{
  using Refusal = DatabaseError::Refusal;
  switch (error.refusal()) {
  case Refusal::Duplicate:
    return QStringLiteral("已有相同编号的记录，没有保存。请换一个编号后再保存。");
  case Refusal::MissingValue:
    return QStringLiteral("有必填的内容没有填写，没有保存。请填写后再保存。");
  case Refusal::MissingReference:
    return QStringLiteral("所引用的记录已不存在（可能已被其他用户删除），没有保存。请重新打开后再试。");
  case Refusal::TooLong:
    return QStringLiteral("输入的内容超过了允许的长度，没有保存。请缩短后再保存。");
  case Refusal::ReadOnly:
    return QStringLiteral("数据库不允许写入：它是只读打开的，或当前用户没有写入权限。请联系数据库管理员。");
  case Refusal::RecordChanged:
    return recordChangedText();
  case Refusal::ConnectionLost:
    return QStringLiteral("与数据库的连接已断开，这次操作没有完成。请检查网络和数据库服务器后再试。");
  case Refusal::Busy:
    return QStringLiteral("数据库正被其他用户或程序占用，这次操作没有完成。请稍后再试。");
  case Refusal::Locked:
    return QStringLiteral("另一用户正在修改这条记录，这次操作没有完成。请稍后再试。");
  case Refusal::Full:
    return QStringLiteral("数据库所在的磁盘已满，没有保存。请腾出磁盘空间后再试。");
  case Refusal::CannotOpen:
    return QStringLiteral("无法打开数据库文件。请检查文件是否还在、所在的文件夹能否访问。");
  case Refusal::Other:
    break;
  }
  // A refusal of the platform's own is already said in the user's words.
  if (error.nativeCode().isEmpty() && error.cause() == DatabaseError::Cause::Other)
    return error.text();
  // A PostgreSQL 57014 arrives here, built with cause TimedOut and refusal Other; a 55P03 has
  // already returned above as Locked.
  if (error.isTimedOut())
    return QStringLiteral(
        "数据库在时间限制内没有完成这项操作（可能有其他用户正在修改同一条记录）。请稍后再试。");
  return QStringLiteral("数据库没有完成这次操作。请检查输入的内容后再试；问题持续时请联系数据库管理员。");
}

} // namespace plat
