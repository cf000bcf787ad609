/*
 * Sorts each value given as a QVariant into one of five typed bind calls, which the client's own
 * statement class carries out. A name's index in names_ is both its position for the client and
 * its place in bound_, where the value is remembered.
 */
#include "platform/data/sql/Statement.h"

#include "platform/data/DatabaseError.h"
#include "platform/data/FieldValues.h"

#include <utility>

namespace plat {

// bound_ is sized from the member names_, as the parameter has been moved from by then; names_
// must therefore be declared before it.
Statement::Statement(QString text, std::vector<QString> names)
    : text_(std::move(text)), names_(std::move(names)), bound_(names_.size())
{
}

Statement::~Statement() = default;

// The position must be below the number of names, since it indexes bound_ unchecked.
void Statement::bind(size_t position, const QVariant& value)
{
  const QVariant bound = boundValue(value);
  const int at = static_cast<int>(position);
  if (bound.isNull() || !bound.isValid()) {
    bindNull(at);
  } else {
    switch (bound.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
      bindInteger(at, bound.toLongLong());
      break;
    case QMetaType::Double:
    case QMetaType::Float:
      bindReal(at, bound.toDouble());
      break;
    case QMetaType::QByteArray:
      bindBlob(at, bound.toByteArray());
      break;
    // Every type not listed above goes as its text form. PostgreSQL text cannot hold a NUL
    // character, so it is refused here for all clients alike.
    default: {
      const QString text = bound.toString();
      if (text.contains(QChar(0)))
        throw DatabaseError(QStringLiteral("文字中含有空字符 (NUL)，无法保存。请删除该字符后再试。"));
      bindText(at, text.toUtf8());
    }
    }
  }
  // Reached only when the client took the value, so a refusal leaves the former one. The caller's
  // value is kept, not the converted one.
  bound_[position] = value;
}

// An unknown name is no error but gives false, so the caller decides what that means.
bool Statement::bind(const QString& name, const QVariant& value)
{
  bool found = false;
  for (size_t i = 0; i < names_.size(); ++i) {
    if (names_[i].compare(name, Qt::CaseInsensitive) == 0) {
      bind(i, value);
      found = true;
    }
  }
  return found;
}

// The result is an invalid QVariant both for an unknown name and for one not bound yet.
QVariant Statement::bound(const QString& name) const
{
  for (size_t i = 0; i < names_.size(); ++i)
    if (names_[i].compare(name, Qt::CaseInsensitive) == 0)
      return bound_[i];
  return {};
}

} // namespace plat
