#pragma once

#include "Export.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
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

private:
  Kind kind_;
};

// A connection string ("sqlite:PATH" or "postgresql://user@host:port/db") resolved to one
// shared, named Qt SQL connection. Queries look the connection up by name at each use.
class PLAT_API Connection final {
public:
  // The shared connection for a string, opened (and its settings applied) on first use.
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

  // Column types and keys, read once per table and connection.
  const std::map<QString, FieldType>& columnTypes(const QString& table);
  const QStringList& primaryKey(const QString& table);

  Connection(QString connectionString, QString name, Dialect dialect);
  ~Connection();

private:
  void open();
  [[noreturn]] void fail(const QSqlQuery& query);
  [[noreturn]] void checkLost(const DatabaseError& error, const QSqlDatabase& db);
  QString string_;
  QString name_;
  Dialect dialect_;
  std::map<QString, std::map<QString, FieldType>> types_;
  std::map<QString, QStringList> keys_;
  bool lost_ = false;
};

// The condition "column begins with prefix", exact and case-sensitive on every database, with
// %, _ and \ in the prefix taken as ordinary characters. Bind the prefix to :param.
PLAT_API QString beginsWith(const QString& column, const QString& param, const QString& prefix);

} // namespace plat
