#pragma once

#include "platform/Export.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <list>
#include <map>
#include <memory>

class QSqlQuery;

namespace plat {

class DatabaseError;

enum class FieldType { String, Integer, Boolean, DateTime, Memo, Blob, Float };

// Every difference between SQLite and PostgreSQL lives here and nowhere else.
class PLAT_API Dialect final {
public:
  enum class Kind { SQLite, PostgreSQL };
  explicit Dialect(Kind kind) : kind_(kind) {}
  Kind kind() const { return kind_; }

  QString kindName() const; // "SQLITE" or "POSTGRESQL"
  QString driverName() const;
  QString typeName(int fieldTypeCode) const; // field-type codes 1, 3, 4, 5, 11, 15, 16
  QString connectOptions() const;              // driver options set before each open
  void applySettings(QSqlDatabase& db) const; // run once after each open
  bool tableExists(QSqlDatabase& db, const QString& table) const;
  // Declared column types of a table, by lower-case column name.
  std::map<QString, FieldType> columnTypes(QSqlDatabase& db, const QString& table) const;
  QStringList primaryKey(QSqlDatabase& db, const QString& table) const; // in key order
  bool isConnectionLost(const QString& nativeCode, const QSqlDatabase& db) const;
  // What makes the planner see the rows a bulk write left.
  QString statisticsStatement() const;

private:
  Kind kind_;
};

class Connection;

// A prepared statement lent by its connection's cache to one user at a time. Ending the lease
// finishes the statement and gives it back, unless the connection has reopened meanwhile.
class PLAT_API CachedQuery final {
public:
  CachedQuery(Connection& connection, QString text, std::unique_ptr<QSqlQuery> query,
              quint64 generation);
  CachedQuery(CachedQuery&& other) noexcept;
  CachedQuery& operator=(CachedQuery&&) = delete;
  ~CachedQuery();

  QSqlQuery& operator*() const { return *query_; }
  QSqlQuery* operator->() const { return query_.get(); }

private:
  Connection* connection_;
  QString text_;
  std::unique_ptr<QSqlQuery> query_;
  quint64 generation_;
};

// A connection string ("sqlite:PATH" or "postgresql://user@host:port/db") resolved to one
// shared, named Qt SQL connection. Queries look the connection up by name at each use.
class PLAT_API Connection final {
public:
  // The shared connection for a string, opened (and its settings applied) on first use.
  // "sqlite:PATH?mode=ro" opens an SQLite file read-only.
  // Throws DatabaseError when the string is malformed or the database cannot be opened.
  static Connection& forString(const QString& connectionString);
  static void closeAll(); // every query must be gone first
  static void close(const QString& connectionString);

  const QString& connectionString() const { return string_; }
  const QString& name() const { return name_; }
  const Dialect& dialect() const { return dialect_; }

  // The open database; reopens (and redoes the settings) after a lost connection.
  QSqlDatabase database();

  // Prepares (unless parsing is off) and runs a statement; throws DatabaseError with the
  // driver's text. A lost connection is reported once, and the next statement reopens.
  void exec(QSqlQuery& query, const QString& text, bool parseParameters = true);
  void prepare(QSqlQuery& query, const QString& text); // throws DatabaseError
  void run(QSqlQuery& query); // runs a query already prepared and bound

  // A forward-only statement prepared once per connection and text, for statements that run
  // again and again. Only the rows of datasets may be read with it: a statement that may change
  // the schema goes through exec, which drops every cached one.
  CachedQuery prepared(const QString& text); // throws DatabaseError
  void forgetStatements();

  // After bulk work (a fill, new tables), so the first user does not meet a planner that has
  // never seen the rows. Only speed depends on it: false when the database refused it.
  bool updateStatistics() noexcept;

  // Column types and keys, read once per table and connection.
  const std::map<QString, FieldType>& columnTypes(const QString& table);
  const QStringList& primaryKey(const QString& table);

  Connection(QString connectionString, QString name, Dialect dialect);
  ~Connection();

private:
  friend class CachedQuery;
  void giveBack(QString text, std::unique_ptr<QSqlQuery> query, quint64 generation);
  void open();
  [[noreturn]] void fail(const QSqlQuery& query);
  [[noreturn]] void checkLost(const DatabaseError& error, const QSqlDatabase& db);
  QString string_;
  QString name_;
  Dialect dialect_;
  QString options_; // driver options of the string itself, set again at each open
  std::map<QString, std::map<QString, FieldType>> types_;
  std::map<QString, QStringList> keys_;
  bool lost_ = false;
  // Most recently used first; a statement on loan is not in the list.
  std::list<std::pair<QString, std::unique_ptr<QSqlQuery>>> statements_;
  quint64 generation_ = 0;
};

// A name of a table or column in lower case, as look-ups ignoring letter case key them. Names
// are nearly always ASCII: those are lowered without Unicode's tables, and without a copy when
// already lower case.
PLAT_API QString lowerName(const QString& name);

// The condition "column begins with prefix", exact and case-sensitive on every database, with
// %, _ and \ in the prefix taken as ordinary characters. Bind the prefix to :param.
PLAT_API QString beginsWith(const QString& column, const QString& param, const QString& prefix);

} // namespace plat
