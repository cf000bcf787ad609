/*
 * Collects a statement's values while its SQL is being written. A value's index in the list is its
 * placeholder number: the first added is :p0, the second :p1. bindTo gives the values to the
 * statement once the text is complete.
 */
#include "platform/data/sql/Parameters.h"

#include "platform/data/FieldValues.h"
#include "platform/data/sql/Statement.h"

namespace plat {

namespace {

QString placeholder(qsizetype index)
{
  return QStringLiteral(":p%1").arg(index);
}

} // namespace

QString Parameters::add(const QVariant& value)
{
  values_ << boundValue(value);
  return placeholder(values_.size() - 1);
}

QString Parameters::equals(const QString& column, const QVariant& value)
{
  if (value.isNull())
    return column + QStringLiteral(" IS NULL");
  return column + QStringLiteral(" = ") + add(value);
}

QString Parameters::matches(const Dialect& dialect, const QString& column, FieldType type,
                            const QVariant& value, int microseconds)
{
  if (type != FieldType::DateTime || value.isNull())
    return equals(column, value);
  // The microseconds are padded to three digits behind the milliseconds: 12:00:00.123 with 45
  // gives 12:00:00.123045.
  const QString text = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) +
                       QStringLiteral("%1").arg(microseconds, 3, 10, QLatin1Char('0'));
  values_ << text;
  const QString marker = placeholder(values_.size() - 1);
  // SQLite keeps dates as text of several forms: both sides are read as SQLite reads dates.
  if (dialect.kind() == Dialect::Kind::SQLite)
    return QStringLiteral("julianday(%1) = julianday(%2)").arg(column, marker);
  return column + QStringLiteral(" = ") + marker;
}

void Parameters::bindTo(Statement& statement) const
{
  // The statement knows its placeholders without the colon, so :p0 is bound as p0.
  for (qsizetype i = 0; i < values_.size(); ++i)
    statement.bind(placeholder(i).mid(1), values_[i]);
}

} // namespace plat
