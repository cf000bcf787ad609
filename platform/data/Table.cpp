/*
 * Builds and runs the SELECT that fills a table dataset, with one AND-joined condition for each
 * filter entry when filtering is on. Names go into the SQL as plain text, so each must first match
 * the identifier pattern. Filter values travel apart from the text, in Parameters, and are bound
 * once the query is prepared.
 */
#include "platform/data/DataSet.h"
#include "platform/data/FieldValues.h"
#include "platform/data/sql/Parameters.h"
#include "platform/data/sql/RowReader.h"
#include "platform/data/sql/SqlSession.h"

#include <QRegularExpression>

namespace plat {

namespace {

void checkIdentifier(const QString& name, const QString& what)
{
  static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  if (!identifier.match(name).hasMatch())
    throw DatabaseError(QStringLiteral("“%1” is not a valid %2 name").arg(name, what));
}

} // namespace

Table::Table(QObject* parent) : DataSet(parent) {}

DataSet::Fetched Table::fetch(Connection& connection)
{
  checkIdentifier(table_, QStringLiteral("table"));
  const auto& declared = connection.columnTypes(table_);
  if (declared.empty())
    throw DatabaseError(QStringLiteral("table %1 does not exist").arg(table_));
  QString text = QStringLiteral("SELECT * FROM ") + table_;
  Parameters values;
  if (filtered_ && !filter_.empty()) {
    QStringList conditions;
    for (const Condition& condition : filter_) {
      checkIdentifier(condition.field, QStringLiteral("column"));
      // The lookup uses the lower-case name, while the SQL keeps the spelling of the filter.
      const auto type = declared.find(lowerName(condition.field));
      if (type == declared.end())
        throw DatabaseError(QStringLiteral("table %1 has no column %2").arg(table_, condition.field));
      // A null value becomes IS NULL and takes no placeholder, so markers and bound values stay in
      // step.
      conditions << values.equals(condition.field, assignedValue(condition.value, type->second));
    }
    text += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
  }
  SqlSession& session = connection.session();
  CachedQuery query = session.prepared(text);
  values.bindTo(*query);
  session.run(*query);
  return readRows(session, *query, declared);
}

} // namespace plat
