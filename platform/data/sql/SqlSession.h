#pragma once

// The Qt SQL side of a connection. Private to the platform: only the data layer's sources and
// the platform's own tests include this folder.

#include "platform/Export.h"
#include "platform/data/Connection.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <list>
#include <memory>
#include <utility>

namespace plat {

class SqlSession;

// A refusal of the driver as the error callers see, its cause told by the dialect.
DatabaseError sqlError(const Dialect& dialect, const QSqlError& error);

// A prepared statement lent by its session's cache to one user at a time. Ending the lease
// finishes the statement and gives it back, unless the connection has reopened meanwhile.
class PLAT_API CachedQuery final {
public:
  CachedQuery(SqlSession& session, QString text, std::unique_ptr<QSqlQuery> query, quint64 generation);
  CachedQuery(CachedQuery&& other) noexcept;
  CachedQuery& operator=(CachedQuery&&) = delete;
  ~CachedQuery();

  QSqlQuery& operator*() const { return *query_; }
  QSqlQuery* operator->() const { return query_.get(); }

private:
  SqlSession* session_;
  QString text_;
  std::unique_ptr<QSqlQuery> query_;
  quint64 generation_;
};

// The open Qt SQL connection behind a Connection, its statement cache, and what is done after
// a connection is lost. Queries look the connection up by name at each use.
class PLAT_API SqlSession final {
public:
  explicit SqlSession(Connection& connection);
  ~SqlSession();
  SqlSession(const SqlSession&) = delete;
  SqlSession& operator=(const SqlSession&) = delete;

  // The open database; reopens (and redoes the settings) after a lost connection.
  QSqlDatabase database();

  // Prepares (unless parsing is off) and runs a statement; throws DatabaseError with the
  // driver's text. A lost connection is reported once, and the next statement reopens.
  void exec(QSqlQuery& query, const QString& text, bool parseParameters = true);
  void prepare(QSqlQuery& query, const QString& text); // throws DatabaseError
  void run(QSqlQuery& query);                          // runs a query already prepared and bound

  // A forward-only statement prepared once per connection and text, for statements that run
  // again and again. Only the rows of datasets may be read with it: a statement that may change
  // the schema goes through exec, which drops every cached one.
  CachedQuery prepared(const QString& text); // throws DatabaseError
  void forgetStatements();

  // An error of a metadata read or a transaction: a lost connection is told as such, once.
  [[noreturn]] void checkLost(const DatabaseError& error);
  [[noreturn]] void fail(const QSqlError& error);

private:
  friend class Connection;
  friend class CachedQuery;
  void open();
  void giveBack(QString text, std::unique_ptr<QSqlQuery> query, quint64 generation);
  Connection* connection_;
  bool lost_ = false;
  // Most recently used first; a statement on loan is not in the list.
  std::list<std::pair<QString, std::unique_ptr<QSqlQuery>>> statements_;
  quint64 generation_ = 0;
};

} // namespace plat
