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

void Parameters::bindTo(Statement& statement) const
{
  for (qsizetype i = 0; i < values_.size(); ++i)
    statement.bind(placeholder(i).mid(1), values_[i]);
}

} // namespace plat
