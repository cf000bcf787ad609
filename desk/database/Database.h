#pragma once

#include <QString>
#include <QStringList>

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
  // A connection string as it may be shown: never with a password, whatever the letter case of
  // its key.
  static QString displayName(const QString& connectionString);
  // The secrets of an address, as they may appear in a driver's text.
  static QStringList secrets(const QString& connectionString);
  static bool isSecretKey(const QString& key);
  // The files an SQLite database keeps: the database, its journal, its write-ahead log.
  static QStringList localFiles(const QString& connectionString);

  // Creates SYS_INC with tenant 1 when it is missing; true when it was created.
  bool ensureSysInc();
  bool hasTenant(int inc);

  // The module's index statements, each on its own: only speed depends on an index, so one the
  // database refuses is left out and the others are still made.
  void createIndexes(const QStringList& statements);
  // The planner's statistics of these tables alone: a bare ANALYZE on a server also visits the
  // system catalogues, which only a superuser may analyze, and warns for each one.
  void updateStatistics(const QStringList& tables);

private:
  QString connectionString_;
};

} // namespace desk
