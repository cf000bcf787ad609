#include "platform/data/DataSet.h"
#include "platform/data/FieldValues.h"
#include "platform/data/sql/RowReader.h"
#include "platform/data/sql/SqlSession.h"

#include <QRegularExpression>

namespace plat {

namespace {

// The statement with every string literal and every parenthesised part blanked out: what is
// left is the statement's own level, where its tables and clauses are.
QString topLevel(const QString& text)
{
  QString result = text;
  int depth = 0;
  bool quoted = false;
  for (qsizetype i = 0; i < result.size(); ++i) {
    const QChar c = result.at(i);
    if (quoted) {
      if (c == QLatin1Char('\''))
        quoted = false;
      result[i] = QLatin1Char(' ');
    } else if (c == QLatin1Char('\'')) {
      quoted = true;
      result[i] = QLatin1Char(' ');
    } else if (c == QLatin1Char('(')) {
      ++depth;
      result[i] = QLatin1Char(' ');
    } else if (c == QLatin1Char(')')) {
      depth = std::max(0, depth - 1);
      result[i] = QLatin1Char(' ');
    } else if (depth > 0) {
      result[i] = QLatin1Char(' ');
    }
  }
  return result;
}

// The one table a plain SELECT reads, or empty when it reads several or groups its rows.
QString singleTable(const QString& text)
{
  static const QRegularExpression select(
      QStringLiteral("^\\s*SELECT\\s+(?!DISTINCT\\b).*?\\bFROM\\s+([A-Za-z_]\\w*)"
                     "(?:\\s+(?:AS\\s+)?(?!WHERE\\b|ORDER\\b)[A-Za-z_]\\w*)?\\s*"
                     "(?:(?:WHERE|ORDER\\s+BY)\\b(.*))?$"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression grouping(
      QStringLiteral("\\b(GROUP\\s+BY|HAVING|UNION|INTERSECT|EXCEPT|JOIN)\\b|,\\s*$"),
      QRegularExpression::CaseInsensitiveOption);
  const QString level = topLevel(text);
  const auto match = select.match(level);
  if (!match.hasMatch() || grouping.match(match.captured(2)).hasMatch())
    return {};
  return match.captured(1);
}

using Params = std::vector<std::pair<QString, QVariant>>;

void bindParams(Statement& statement, const Params& params, const QString& owner)
{
  const std::vector<QString>& names = statement.names();
  for (size_t i = 0; i < names.size(); ++i) {
    const QString& name = names[i];
    const auto found = std::find_if(params.begin(), params.end(), [&name](const auto& param) {
      return param.first.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (found == params.end())
      throw DatabaseError(QStringLiteral("parameter %1 of %2 has no value").arg(name, owner));
    statement.bind(i, found->second);
  }
}

// Runs a statement of the module's own and gives it back run, its rows still to read.
std::unique_ptr<Statement> execute(SqlSession& session, const QString& text, bool parse, const Params& params,
                                   const QString& owner)
{
  // A statement of the module's own may change a table that a cached statement reads.
  session.forgetStatements();
  std::unique_ptr<Statement> statement = session.statement(text, parse);
  bindParams(*statement, params, owner);
  session.run(*statement);
  return statement;
}

int affected(const Statement& statement)
{
  return statement.returnsRows() ? -1 : static_cast<int>(statement.rowsAffected());
}

} // namespace

Query::Query(QObject* parent) : DataSet(parent) {}

void Query::sqlChanged()
{
  // A new statement closes the old result, as changing the text of an open query does.
  close();
  updateTable_.reset();
}

void Query::clearSql()
{
  sql_.clear();
  params_.clear();
  sqlChanged();
}

void Query::addSql(const QString& line)
{
  sql_ << line;
  sqlChanged();
}

void Query::setSql(const QStringList& lines)
{
  sql_ = lines;
  params_.clear();
  sqlChanged();
}

void Query::setParam(const QString& name, const QVariant& value)
{
  for (auto& [known, stored] : params_) {
    if (known.compare(name, Qt::CaseInsensitive) == 0) {
      stored = value;
      return;
    }
  }
  params_.emplace_back(name, value);
}

QVariant Query::param(const QString& name) const
{
  for (const auto& [known, stored] : params_)
    if (known.compare(name, Qt::CaseInsensitive) == 0)
      return stored;
  return {};
}

void Query::execSql()
{
  SqlSession& session = connection().session();
  const std::unique_ptr<Statement> statement =
      execute(session, sql_.join(QLatin1Char('\n')), paramCheck_, params_, objectName());
  rowsAffected_ = affected(*statement);
  statement->finish();
}

void Query::run()
{
  DataSet::run();
}

namespace {

bool selects(const QString& text)
{
  static const QRegularExpression isSelect(QStringLiteral("^\\s*(SELECT|WITH)\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
  return isSelect.match(text).hasMatch();
}

} // namespace

bool Query::readsOnly() const
{
  // A locking read belongs to the transaction it locks for.
  const QString text = sql_.join(QLatin1Char('\n'));
  return selects(text) && !text.contains(QLatin1String("FOR UPDATE"), Qt::CaseInsensitive);
}

DataSet::Fetched Query::fetch(Connection& connection)
{
  const QString text = sql_.join(QLatin1Char('\n'));
  // Declared types of the tables read, looked up before the statement runs: PostgreSQL drops
  // the unread rows of a statement when another one runs on the connection.
  std::map<QString, FieldType> declared;
  const bool selects = plat::selects(text);
  if (selects) {
    static const QRegularExpression tables(QStringLiteral("\\b(?:FROM|JOIN)\\s+([A-Za-z_]\\w*)"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (auto match = tables.globalMatch(text); match.hasNext();)
      for (const auto& [column, type] : connection.columnTypes(match.next().captured(1)))
        declared.emplace(column, type);
  }
  // Reading statements run again and again (a sheet reloading its record): prepared once.
  SqlSession& session = connection.session();
  if (selects && paramCheck_) {
    CachedQuery query = session.prepared(text);
    bindParams(*query, params_, objectName());
    session.run(*query);
    rowsAffected_ = affected(*query);
    return readRows(session, *query, declared);
  }
  const std::unique_ptr<Statement> statement = execute(session, text, paramCheck_, params_, objectName());
  rowsAffected_ = affected(*statement);
  return readRows(session, *statement, declared);
}

QString Query::updateTable() const
{
  // Worked out when first asked: a statement is built line by line before it runs.
  if (!updateTable_)
    updateTable_ = singleTable(sql_.join(QLatin1Char('\n')));
  return *updateTable_;
}

} // namespace plat
