#pragma once

// The client side of a connection. Private to the platform: only the data layer's sources and
// the platform's own tests include this folder.

#include "platform/Export.h"
#include "platform/data/Connection.h"
#include "platform/data/sql/Session.h"
#include "platform/data/sql/Statement.h"

#include <QtGlobal>

#include <list>
#include <memory>
#include <utility>

namespace plat {

class SqlSession;

// A prepared statement lent by its session's cache to one user at a time. Ending the lease
// finishes the statement and gives it back, unless the connection has reopened meanwhile.
class PLAT_API CachedQuery final {
public:
  CachedQuery(SqlSession& session, QString text, std::unique_ptr<Statement> statement, quint64 generation);
  CachedQuery(CachedQuery&& other) noexcept;
  CachedQuery& operator=(CachedQuery&&) = delete;
  ~CachedQuery();

  Statement& operator*() const { return *statement_; }
  Statement* operator->() const { return statement_.get(); }

private:
  SqlSession* session_;
  QString text_;
  std::unique_ptr<Statement> statement_;
  quint64 generation_;
};

// The open client connection behind a Connection, its statement cache, and what is done after
// a connection is lost.
class PLAT_API SqlSession final {
public:
  SqlSession(Connection& connection, std::unique_ptr<Session> backend);
  ~SqlSession();
  SqlSession(const SqlSession&) = delete;
  SqlSession& operator=(const SqlSession&) = delete;

  // Reopens (and redoes the settings) after a lost connection; throws DatabaseError.
  void ensureOpen();
  bool isOpen() const { return backend_->isOpen(); }
  // The client connection itself, for metadata reads of the layer's own (no statement hook).
  Session& backend();

  // A statement to bind and run once; parsing off takes ":name" as text (DDL). Throws.
  std::unique_ptr<Statement> statement(const QString& text, bool parseParameters = true);
  // Runs a statement already bound; throws DatabaseError. A lost connection is reported once,
  // and the next statement reopens.
  void run(Statement& statement);
  // Runs a statement without values; whatever runs here may change the schema, so every cached
  // statement is dropped.
  void exec(const QString& text, bool parseParameters = true);
  // Transaction control: no hook sees it, no cached statement is dropped.
  void command(const QString& text);

  // A statement prepared once per connection and text, for statements that run again and
  // again. Only the rows of datasets may be read with it: a statement that may change the
  // schema goes through exec, which drops every cached one.
  CachedQuery prepared(const QString& text); // throws DatabaseError
  void forgetStatements();

  // An error of a statement: a lost connection is told as such, once.
  [[noreturn]] void checkLost(const DatabaseError& error);

private:
  friend class Connection;
  friend class CachedQuery;
  void open();
  void giveBack(QString text, std::unique_ptr<Statement> statement, quint64 generation);
  Connection* connection_;
  std::unique_ptr<Session> backend_;
  bool lost_ = false;
  // Most recently used first; a statement on loan is not in the list.
  std::list<std::pair<QString, std::unique_ptr<Statement>>> statements_;
  quint64 generation_ = 0;
};

} // namespace plat
