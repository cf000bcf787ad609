/*
 * Collects one column's distinct values for a tenant with a grouped query, which the caller's
 * function opens.
 */
#include "experts/ExpertValues.h"

#include "platform/data/DataSet.h"

#include <QScopeGuard>

namespace expertvalues {

QStringList inUse(plat::Query& query, const std::function<bool(plat::DataSet*)>& open, int inc,
                  const QString& field)
{
  query.clearSql();
  // A column name cannot be a bound parameter, so field becomes part of the SQL text.
  query.addSql(QStringLiteral("SELECT ") + field + QStringLiteral(", COUNT(*) AS rCount FROM TEN_EXPERT"));
  query.addSql(QStringLiteral("WHERE Inc = ") + QString::number(inc));
  query.addSql(QStringLiteral("GROUP BY ") + field);
  // Set before opening, so the query is closed on every way out.
  const auto closeQuery = qScopeGuard([&query] { query.close(); });
  QStringList values;
  if (!open(&query))
    return values;
  const plat::Field& value = query.fieldByName(field);
  for (query.first(); !query.eof(); query.next()) {
    const QString text = value.asString();
    // Trimming serves the test only; kept values retain their spaces.
    if (!text.trimmed().isEmpty())
      values << text;
  }
  return values;
}

} // namespace expertvalues
