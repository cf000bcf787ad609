/*
 * Keeps a client connection usable and lends out statements prepared on it. Statements are created
 * only after ensureOpen, so once checkLost has marked the connection lost, the next request
 * reopens it. Kept statements travel from the cache into a CachedQuery and back through giveBack
 * when it ends. The generation number ties a loan to the cache it came from, so a statement from
 * before a reopening or a schema change is not kept again. A CachedQuery holds a plain pointer to
 * its session and must end before it.
 */
#include "platform/data/sql/SqlSession.h"

#include "platform/data/DatabaseError.h"

#include <algorithm>

namespace plat {

SqlSession::SqlSession(Connection& connection, std::unique_ptr<Session> backend)
    : connection_(&connection), backend_(std::move(backend))
{
}

SqlSession::~SqlSession()
{
  // Statements go before the connection they were prepared on.
  statements_.clear();
  backend_->close();
}

void SqlSession::open()
{
  // Statements prepared on the old connection die with it.
  forgetStatements();
  // If this throws, lost_ keeps its value and the next ensureOpen tries again.
  backend_->open();
  lost_ = false;
}

void SqlSession::ensureOpen()
{
  // The flag is needed beside isOpen, because a client can still hold its handle after the server
  // has gone.
  if (lost_ || !backend_->isOpen())
    open();
}

Session& SqlSession::backend()
{
  ensureOpen();
  return *backend_;
}

// Never returns: it throws either the error as it came or a new one whose cause is ConnectionLost.
// Callers rely on this, as they have no return after their catch.
void SqlSession::checkLost(const DatabaseError& error)
{
  if (!backend_->isLost(error))
    throw error;
  // Reported once, by this statement; the next one reopens.
  lost_ = true;
  const QString code = error.isConnectionLost() ? error.nativeCode() : QStringLiteral("08006");
  throw DatabaseError(QStringLiteral("the connection to the database was lost: ") + error.text(), code,
                      DatabaseError::Cause::ConnectionLost);
}

std::unique_ptr<Statement> SqlSession::statement(const QString& text, bool parseParameters)
{
  ensureOpen();
  try {
    return backend_->prepare(text, parseParameters, false);
  } catch (const DatabaseError& error) {
    checkLost(error);
  }
}

void SqlSession::run(Statement& statement)
{
  // The hook is called before the statement runs, so it also sees statements that then fail. What
  // it throws does not pass through checkLost.
  if (connection_->hook_)
    connection_->hook_(statement.text());
  try {
    statement.run();
  } catch (const DatabaseError& error) {
    checkLost(error);
  }
}

void SqlSession::exec(const QString& text, bool parseParameters)
{
  // Dropped before the run, so the cache is empty even when the statement fails halfway.
  forgetStatements();
  const std::unique_ptr<Statement> statement = this->statement(text, parseParameters);
  run(*statement);
  statement->finish();
}

void SqlSession::command(const QString& text)
{
  const std::unique_ptr<Statement> statement = this->statement(text, false);
  try {
    // Calls the statement's own run, not SqlSession::run, which would call the hook.
    statement->run();
  } catch (const DatabaseError& error) {
    checkLost(error);
  }
  statement->finish();
}

CachedQuery SqlSession::prepared(const QString& text)
{
  ensureOpen();
  const auto found = std::find_if(statements_.begin(), statements_.end(),
                                  [&text](const auto& entry) { return entry.first == text; });
  if (found != statements_.end()) {
    // The statement leaves the list while on loan, so a second request for the same text meanwhile
    // prepares another instead of sharing its rows and bindings.
    std::unique_ptr<Statement> statement = std::move(found->second);
    statements_.erase(found);
    return CachedQuery(*this, text, std::move(statement), generation_);
  }
  std::unique_ptr<Statement> statement;
  try {
    statement = backend_->prepare(text, true, true);
  } catch (const DatabaseError& error) {
    checkLost(error);
  }
  return CachedQuery(*this, text, std::move(statement), generation_);
}

// Statements on loan are not in the list; raising the generation makes giveBack turn them away
// later.
void SqlSession::forgetStatements()
{
  statements_.clear();
  ++generation_;
}

void SqlSession::giveBack(QString text, std::unique_ptr<Statement> statement, quint64 generation)
{
  constexpr size_t kept = 32;
  // Returning here destroys the statement, since the parameter owns it.
  if (generation != generation_)
    return;
  // Two users of one text at once leave two statements: the last one given back is kept.
  statements_.remove_if([&text](const auto& entry) { return entry.first == text; });
  statements_.emplace_front(std::move(text), std::move(statement));
  // New entries go to the front, so the one dropped is the one given back longest ago.
  if (statements_.size() > kept)
    statements_.pop_back();
}

CachedQuery::CachedQuery(SqlSession& session, QString text, std::unique_ptr<Statement> statement,
                         quint64 generation)
    : session_(&session), text_(std::move(text)), statement_(std::move(statement)), generation_(generation)
{
}

// The source is left without a session, so its destructor does nothing and the statement is given
// back only once.
CachedQuery::CachedQuery(CachedQuery&& other) noexcept
    : session_(std::exchange(other.session_, nullptr)), text_(std::move(other.text_)),
      statement_(std::move(other.statement_)), generation_(other.generation_)
{
}

CachedQuery::~CachedQuery()
{
  if (!session_ || !statement_)
    return;
  // Read to the end or not, the statement lets go of its rows before anyone else runs.
  statement_->finish();
  session_->giveBack(std::move(text_), std::move(statement_), generation_);
}

} // namespace plat
