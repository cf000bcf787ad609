#pragma once

#include "platform/backup/SqliteBackup.h"

#include <QString>

namespace desk {

// Backup and restore of the register the program works on: SQLite's online backup on a local
// file; on a server, what to do there instead.
class RegisterBackup final {
public:
  explicit RegisterBackup(QString connectionString);

  bool onFile() const { return !path_.isEmpty(); }
  const QString& path() const { return path_; }
  // A copy's name with today's date, in the register's folder.
  QString defaultCopyName() const;
  // How to back up or restore a register on a PostgreSQL server.
  QString serverAdvice() const;

  plat::SqliteBackup::Outcome backup(const QString& target) const;
  plat::SqliteBackup::Outcome restore(const QString& copy) const;

private:
  QString connectionString_;
  QString path_; // empty on a server
};

} // namespace desk
