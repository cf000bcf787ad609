#pragma once

#include "platform/Export.h"
#include "platform/data/Dialect.h"
#include "platform/data/FieldType.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace plat {

class SqlSession;

// A connection string ("sqlite:PATH" or "postgresql://user@host:port/db") resolved to one
// shared connection of the database's own client library. Statements reach it through the
// datasets; the clients themselves stay inside the platform.
class PLAT_API Connection final {
public:
  // The shared connection for a string, opened (and its settings applied) on first use.
  // "sqlite:PATH?mode=ro" opens an SQLite file read-only.
  // Throws DatabaseError when the string is malformed or the database cannot be opened.
  static Connection& forString(const QString& connectionString);
  static void closeAll(); // every dataset must be closed first
  static void close(const QString& connectionString);

  const QString& connectionString() const { return string_; }
  // A name that tells connections apart, kept after the connection is gone.
  const QString& name() const { return name_; }
  static Connection* named(const QString& name); // the open connection of that name, if any
  const Dialect& dialect() const { return dialect_; }

  // Reopens (and redoes the settings) after a lost connection; throws DatabaseError.
  void ensureOpen();
  bool tableExists(const QString& table); // throws DatabaseError
  // Column types and keys, read once per table and connection.
  const std::map<QString, FieldType>& columnTypes(const QString& table);
  const QStringList& primaryKey(const QString& table);
  // Drops every statement prepared for reuse: the schema may have changed under them.
  void forgetStatements();
  // After bulk work (a fill, new tables), so the first user does not meet a planner that has
  // never seen the rows. Only speed depends on it: false when the database refused it.
  bool updateStatistics() noexcept;

  // Sees the text of every statement the datasets run on this connection, just before it runs:
  // for audits of what windows issue. Empty removes it.
  using StatementHook = std::function<void(const QString& statement)>;
  void setStatementHook(StatementHook hook) { hook_ = std::move(hook); }

  // The client side, complete only to the platform's data layer.
  SqlSession& session() const { return *session_; }

  Connection(QString connectionString, QString name, Dialect dialect);
  ~Connection();

private:
  friend class SqlSession;
  void open();
  QString string_;
  QString name_;
  Dialect dialect_;
  std::map<QString, std::map<QString, FieldType>> types_;
  std::map<QString, QStringList> keys_;
  StatementHook hook_;
  std::unique_ptr<SqlSession> session_;
};

// A name of a table or column in lower case, as look-ups ignoring letter case key them. Names
// are nearly always ASCII: those are lowered without Unicode's tables, and without a copy when
// already lower case.
PLAT_API QString lowerName(const QString& name);

} // namespace plat
