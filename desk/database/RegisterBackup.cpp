/*
 * Decides once, at construction, whether the register is a local SQLite file, and from then on an
 * empty path means it is not. Backup and restore both test that path first: with a file they hand
 * over to SQLite's backup along with the tables a valid copy must have, otherwise they return
 * failure with advice for the server.
 */
#include "desk/database/RegisterBackup.h"

#include "platform/data/ConnectionString.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

namespace desk {

namespace {

// A copy without these is no register of this program.
const QStringList registerTables{QStringLiteral("SYS_INC"), QStringLiteral("TEN_CATEGORY"),
                                 QStringLiteral("TEN_EXPERT"), QStringLiteral("TEN_ATTEND")};

} // namespace

RegisterBackup::RegisterBackup(QString connectionString) : connectionString_(std::move(connectionString))
{
  try {
    const plat::ConnectionTarget target = plat::parseConnectionString(connectionString_);
    // Any other kind of database leaves the path empty, which is what onFile() tests.
    if (target.kind == plat::ConnectionTarget::Kind::SQLite)
      path_ = target.path;
  } catch (...) {
    // A string that does not parse names no file to copy
  }
}

QString RegisterBackup::defaultCopyName() const
{
  const QFileInfo info(path_);
  // Only the last suffix is dropped, so register.v2.db gives register.v2- followed by the
  // eight-digit date and .db. A second copy on the same day gets the same name.
  return info.dir().filePath(info.completeBaseName() + QLatin1Char('-') +
                             QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                             QStringLiteral(".db"));
}

QString RegisterBackup::serverAdvice() const
{
  return QStringLiteral("数据库在 PostgreSQL 服务器上，请在服务器上备份和恢复：\n"
                        "备份：pg_dump -Fc -f experts.dump 数据库名\n"
                        "恢复：pg_restore --clean -d 数据库名 experts.dump\n"
                        "恢复前请让所有用户退出本程序。");
}

plat::SqliteBackup::Outcome RegisterBackup::backup(const QString& target) const
{
  if (!onFile())
    return {false, serverAdvice()};
  return plat::SqliteBackup::backup(path_, target, registerTables);
}

plat::SqliteBackup::Outcome RegisterBackup::restore(const QString& copy) const
{
  if (!onFile())
    return {false, serverAdvice()};
  // The arguments run the other way from backup: the copy is the source and the register's own
  // file is overwritten.
  return plat::SqliteBackup::restore(copy, path_, registerTables);
}

} // namespace desk
