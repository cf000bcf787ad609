#pragma once

#include "platform/Export.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/FieldType.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace plat {

// Every difference between SQLite and PostgreSQL lives here and nowhere else.
class PLAT_API Dialect final {
public:
  enum class Kind { SQLite, PostgreSQL };
  explicit Dialect(Kind kind) : kind_(kind) {}
  // The dialect of a kind name as kindName() gives it; SQLite for any other name.
  static Dialect ofKindName(const QString& kindName);
  Kind kind() const { return kind_; }

  QString kindName() const; // "SQLITE" or "POSTGRESQL"
  // Appended to a text column in an ORDER BY, a comparison or an index, makes it compare by code
  // point, whatever the database's own collation: " COLLATE \"C\"", or nothing on SQLite, whose
  // own order already is.
  QString byteOrder() const;
  QString driverName() const;
  QString typeName(int fieldTypeCode) const; // field-type codes 1, 3, 4, 5, 11, 15, 16
  QString connectOptions() const;            // driver options set before each open
  // A refusal of the driver, with its cause read from the native code: the SQLSTATE on
  // PostgreSQL, the extended result code on SQLite.
  DatabaseError error(const QString& text, const QString& nativeCode) const;
  // What makes the planner see the rows a bulk write left.
  QString statisticsStatement() const;
  // Appended to a SELECT inside a transaction, so a second writer waits for this one's commit
  // (" FOR UPDATE" on PostgreSQL; nothing on SQLite, whose write transaction locks the file).
  QString lockRowsClause() const;

private:
  // What runs on the open Qt SQL connection of that name: the connection's own business.
  friend class Connection;
  friend class SqlSession;
  friend class Transaction;
  void applySettings(const QString& connectionName) const; // once after each open
  // Begins a transaction that writes: on SQLite it takes the write lock at once, so two writers
  // that read first cannot deadlock on the upgrade.
  std::optional<DatabaseError> beginWrite(const QString& connectionName) const; // none when it began
  bool tableExists(const QString& connectionName, const QString& table) const;
  // Declared column types of a table, by lower-case column name.
  std::map<QString, FieldType> columnTypes(const QString& connectionName, const QString& table) const;
  QStringList primaryKey(const QString& connectionName, const QString& table) const; // in key order
  bool isConnectionLost(const QString& nativeCode, const QString& connectionName) const;
  DatabaseError::Cause causeOf(const QString& nativeCode) const;
  DatabaseError::Refusal refusalOf(const QString& nativeCode) const;

  Kind kind_;
};

} // namespace plat
