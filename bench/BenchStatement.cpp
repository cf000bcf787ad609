#include "bench/BenchStatement.h"

#include "platform/data/DataSet.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>

#include <stdexcept>

namespace bench {

namespace {

[[noreturn]] void refuse(const QSqlQuery& query)
{
  throw std::runtime_error(
      ("the statement was refused: " + query.lastError().text().trimmed()).toStdString());
}

} // namespace

BenchStatement BenchStatement::of(QSqlDatabase db, const plat::Query& query)
{
  return BenchStatement(std::move(db), query.sql().join(QLatin1Char('\n')), parameters(query));
}

std::vector<std::pair<QString, QVariant>> BenchStatement::parameters(const plat::Query& query)
{
  const QString text = query.sql().join(QLatin1Char('\n'));
  std::vector<std::pair<QString, QVariant>> values;
  // The module's statements hold no quoted colons, so every ":Name" is a parameter.
  static const QRegularExpression parameter(QStringLiteral(":([A-Za-z_][A-Za-z0-9_]*)"));
  for (const QRegularExpressionMatch& match : parameter.globalMatch(text)) {
    const QString name = match.captured(1);
    bool seen = false;
    for (const auto& value : values)
      seen = seen || value.first == name;
    if (!seen)
      values.emplace_back(name, query.param(name));
  }
  return values;
}

BenchStatement::BenchStatement(QSqlDatabase db, const QString& text,
                               std::vector<std::pair<QString, QVariant>> values)
    : query_(std::move(db)), values_(std::move(values))
{
  query_.setForwardOnly(true);
  if (!query_.prepare(text))
    refuse(query_);
}

BenchStatement::Rows BenchStatement::read()
{
  for (const auto& [name, value] : values_)
    query_.bindValue(QLatin1Char(':') + name, value);
  if (!query_.exec())
    refuse(query_);
  const int columns = query_.record().count();
  Rows rows;
  while (query_.next()) {
    std::vector<QVariant> row(static_cast<size_t>(columns));
    for (int column = 0; column < columns; ++column)
      row[static_cast<size_t>(column)] = query_.value(column);
    rows.push_back(std::move(row));
  }
  query_.finish();
  return rows;
}

} // namespace bench
