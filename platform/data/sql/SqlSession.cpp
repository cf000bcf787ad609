#include "platform/data/sql/SqlSession.h"

#include "platform/data/DatabaseError.h"

#include <algorithm>

namespace plat {

namespace {

QString errorText(const QSqlError& error)
{
  const QString text = error.text().trimmed();
  return text.isEmpty() ? QStringLiteral("the database reported an unknown error") : text;
}

} // namespace

DatabaseError sqlError(const Dialect& dialect, const QSqlError& error)
{
  return dialect.error(errorText(error), error.nativeErrorCode());
}

SqlSession::SqlSession(Connection& connection) : connection_(&connection) {}

SqlSession::~SqlSession()
{
  statements_.clear();
  {
    QSqlDatabase db = QSqlDatabase::database(connection_->name(), false);
    db.close();
  }
  QSqlDatabase::removeDatabase(connection_->name());
}

void SqlSession::open()
{
  // Statements prepared on the old session die with it.
  forgetStatements();
  QSqlDatabase db = QSqlDatabase::database(connection_->name(), false);
  if (db.isOpen())
    db.close();
  QStringList options{connection_->dialect().connectOptions(), connection_->options_};
  options.removeAll(QString());
  if (!options.isEmpty())
    db.setConnectOptions(options.join(QLatin1Char(';')));
  // The driver's text names host and database, never the password.
  if (!db.open()) {
    const QSqlError error = db.lastError();
    throw connection_->dialect().error(QStringLiteral("cannot open the database: ") + errorText(error),
                                       error.nativeErrorCode());
  }
  connection_->dialect().applySettings(connection_->name());
  lost_ = false;
}

QSqlDatabase SqlSession::database()
{
  QSqlDatabase db = QSqlDatabase::database(connection_->name(), false);
  if (lost_ || !db.isOpen()) {
    db = QSqlDatabase();
    open();
    db = QSqlDatabase::database(connection_->name(), false);
  }
  return db;
}

void SqlSession::fail(const QSqlError& error)
{
  checkLost(sqlError(connection_->dialect(), error));
}

void SqlSession::checkLost(const DatabaseError& error)
{
  if (!connection_->dialect().isConnectionLost(error.nativeCode(), connection_->name()))
    throw error;
  // Reported once, by this statement; the next one reopens.
  lost_ = true;
  const QString code = error.isConnectionLost() ? error.nativeCode() : QStringLiteral("08006");
  throw DatabaseError(QStringLiteral("the connection to the database was lost: ") + error.text(), code,
                      DatabaseError::Cause::ConnectionLost);
}

void SqlSession::exec(QSqlQuery& query, const QString& text, bool parseParameters)
{
  // Whatever runs here may change a table that a cached statement reads.
  forgetStatements();
  if (parseParameters) {
    prepare(query, text);
    run(query);
    return;
  }
  if (connection_->hook_)
    connection_->hook_(text);
  if (!query.exec(text))
    fail(query.lastError());
}

void SqlSession::prepare(QSqlQuery& query, const QString& text)
{
  if (!query.prepare(text))
    fail(query.lastError());
}

void SqlSession::run(QSqlQuery& query)
{
  if (connection_->hook_)
    connection_->hook_(query.lastQuery());
  if (!query.exec())
    fail(query.lastError());
}

CachedQuery SqlSession::prepared(const QString& text)
{
  QSqlDatabase db = database();
  const auto found = std::find_if(statements_.begin(), statements_.end(),
                                  [&text](const auto& entry) { return entry.first == text; });
  if (found != statements_.end()) {
    std::unique_ptr<QSqlQuery> query = std::move(found->second);
    statements_.erase(found);
    return CachedQuery(*this, text, std::move(query), generation_);
  }
  auto query = std::make_unique<QSqlQuery>(db);
  query->setForwardOnly(true);
  prepare(*query, text);
  return CachedQuery(*this, text, std::move(query), generation_);
}

void SqlSession::forgetStatements()
{
  statements_.clear();
  ++generation_;
}

void SqlSession::giveBack(QString text, std::unique_ptr<QSqlQuery> query, quint64 generation)
{
  constexpr size_t kept = 32;
  if (generation != generation_)
    return;
  // Two users of one text at once leave two statements: the last one given back is kept.
  statements_.remove_if([&text](const auto& entry) { return entry.first == text; });
  statements_.emplace_front(std::move(text), std::move(query));
  if (statements_.size() > kept)
    statements_.pop_back();
}

CachedQuery::CachedQuery(SqlSession& session, QString text, std::unique_ptr<QSqlQuery> query,
                         quint64 generation)
    : session_(&session), text_(std::move(text)), query_(std::move(query)), generation_(generation)
{
}

CachedQuery::CachedQuery(CachedQuery&& other) noexcept
    : session_(std::exchange(other.session_, nullptr)), text_(std::move(other.text_)),
      query_(std::move(other.query_)), generation_(other.generation_)
{
}

CachedQuery::~CachedQuery()
{
  if (!session_ || !query_)
    return;
  // Read to the end or not, the statement lets go of its rows before anyone else runs.
  query_->finish();
  session_->giveBack(std::move(text_), std::move(query_), generation_);
}

} // namespace plat
