#pragma once

#include <QString>

namespace desk {

// The host's database: where it is, what kind it is, and the host's own table SYS_INC.
class Database final {
public:
  // An SQLite file in the user's data folder; the folder is created when missing.
  static QString defaultConnectionString();

  // Opens the database; throws plat::DatabaseError with the driver's reason when it cannot.
  explicit Database(QString connectionString);

  const QString& connectionString() const { return connectionString_; }
  QString kind() const; // "SQLITE" or "POSTGRESQL"
  // A connection string as it may be shown: never with a password.
  static QString displayName(const QString& connectionString);

  // Creates SYS_INC with tenant 1 when it is missing; true when it was created.
  bool ensureSysInc();
  bool hasTenant(int inc);

  // Each level of the category tree counts the children of every row by Parent; without an
  // index that is a scan of the tenant per row. Created once the module's table is there.
  void ensureCategoryIndex();
  // The query browser finds a category's experts by a range on Category in byte order; an index
  // in another order is of no use to it, and without one every specialty row is read. It holds
  // the expert too, so the match never reads the table, and SQLite's planner, without
  // statistics, prefers it to the primary key.
  void ensureAttendIndex();

private:
  QString connectionString_;
};

} // namespace desk
