#pragma once

#include "platform/Export.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/FieldType.h"

#include <QString>
#include <QStringList>

#include <map>

namespace plat {

class Session;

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
  QString typeName(int fieldTypeCode) const; // field-type codes 1, 3, 4, 5, 11, 15, 16
  // A declared column type as our field type. SMALLINT is how booleans are stored.
  static FieldType typeOfDeclaration(const QString& declared);
  // A refusal of the database, with its cause read from the native code: the SQLSTATE on
  // PostgreSQL, the extended result code on SQLite. A time-out is told in Chinese, the
  // database's text below it.
  DatabaseError error(const QString& text, const QString& nativeCode) const;
  // What makes the planner see the rows a bulk write left.
  QString statisticsStatement() const;
  // Appended to a SELECT inside a transaction, so a second writer waits for this one's commit
  // (" FOR UPDATE" on PostgreSQL; nothing on SQLite, whose write transaction locks the file).
  QString lockRowsClause() const;
  // A SELECT of the server's local time as text "yyyy-MM-dd hh:mm:ss" (column Now) and the
  // database user (column DbUser, empty where the database has no users): a record's time must
  // not depend on the clock of the workstation that wrote it.
  QString serverTimeQuery() const;
  // A SELECT that holds the lock named by :Class and :Key until the transaction ends, so writers
  // that read a shared head before they append take turns; empty on SQLite, whose write
  // transaction already locks the file.
  QString transactionLockQuery() const;

private:
  // What runs on the open connection: the connection's own business.
  friend class Connection;
  friend class Transaction;
  // Begins a transaction that writes: on SQLite it takes the write lock at once, so two writers
  // that read first cannot deadlock on the upgrade; on PostgreSQL its statements have no time
  // limit but the lock's.
  QString beginWrite() const;
  bool tableExists(Session& session, const QString& table) const;
  // Declared column types of a table, by lower-case column name.
  std::map<QString, FieldType> columnTypes(Session& session, const QString& table) const;
  QStringList primaryKey(Session& session, const QString& table) const; // in key order
  DatabaseError::Cause causeOf(const QString& nativeCode) const;
  DatabaseError::Refusal refusalOf(const QString& nativeCode) const;

  Kind kind_;
};

} // namespace plat
