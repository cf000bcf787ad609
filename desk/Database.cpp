/*
 * Opens the host's database and prepares what the host relies on: the tenant table SYS_INC and
 * indexes on two other tables. The methods go through plat::Connection with the stored connection
 * string instead of holding a connection of their own. SYS_INC has to exist before a tenant is
 * looked up, and the index methods do nothing until their table is there.
 */
#include "desk/Database.h"

#include "platform/data/Connection.h"
#include "platform/data/DatabaseError.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

QString Database::defaultConnectionString()
{
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  // SQLite creates a missing file but not a missing folder, so the folder has to exist before the
  // first connection.
  QDir().mkpath(folder);
  return QStringLiteral("sqlite:") + QDir(folder).filePath(QStringLiteral("experts.db"));
}

Database::Database(QString connectionString)
    : connectionString_(std::move(connectionString))
{
  plat::Connection::forString(connectionString_).database();
}

QString Database::kind() const
{
  return plat::Connection::forString(connectionString_).dialect().kindName();
}

QString Database::displayName(const QString& connectionString)
{
  if (connectionString.startsWith(QLatin1String("sqlite:")))
    return connectionString;
  QUrl url(connectionString);
  // The text is not echoed when it cannot be parsed, because a password in it could not be located
  // and cut out.
  if (!url.isValid())
    return QStringLiteral("(无效的数据库地址)");
  QUrlQuery query(url);
  if (query.hasQueryItem(QStringLiteral("password"))) {
    // The password can sit in the query as well as before the host. A query of a=1&password=x is
    // shown as a=1; RemovePassword below covers the other place.
    query.removeAllQueryItems(QStringLiteral("password"));
    url.setQuery(query);
  }
  return url.toDisplayString(QUrl::RemovePassword);
}

// Returns true only when this call created the table. An existing SYS_INC is left as it is, even
// without rows.
bool Database::ensureSysInc()
{
  plat::Connection& connection = plat::Connection::forString(connectionString_);
  QSqlDatabase db = connection.database();
  if (connection.dialect().tableExists(db, QStringLiteral("SYS_INC")))
    return false;
  // The table and its first tenant come together, or not at all.
  if (!db.transaction())
    throw plat::DatabaseError(db.lastError().text(), db.lastError().nativeErrorCode());
  try {
    QSqlQuery create(db);
    connection.exec(create,
                    QStringLiteral("CREATE TABLE SYS_INC (Inc INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(64))"),
                    false);
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO SYS_INC (Inc, Name) VALUES (:inc, :name)"));
    insert.bindValue(QStringLiteral(":inc"), 1);
    insert.bindValue(QStringLiteral(":name"), QStringLiteral("本单位"));
    connection.run(insert);
  } catch (...) {
    // Undoes the table along with the row, then passes the original exception on to the caller.
    db.rollback();
    throw;
  }
  if (!db.commit())
    throw plat::DatabaseError(db.lastError().text(), db.lastError().nativeErrorCode());
  return true;
}

// Can be repeated, thanks to IF NOT EXISTS, but has an effect only once TEN_CATEGORY has been
// created.
void Database::ensureCategoryIndex()
{
  plat::Connection& connection = plat::Connection::forString(connectionString_);
  QSqlDatabase db = connection.database();
  if (!connection.dialect().tableExists(db, QStringLiteral("TEN_CATEGORY")))
    return;
  QSqlQuery create(db);
  connection.exec(create,
                  QStringLiteral("CREATE INDEX IF NOT EXISTS IX_TEN_CATEGORY_PARENT ON TEN_CATEGORY (Inc, Parent)"),
                  false);
}

void Database::ensureAttendIndex()
{
  plat::Connection& connection = plat::Connection::forString(connectionString_);
  QSqlDatabase db = connection.database();
  if (!connection.dialect().tableExists(db, QStringLiteral("TEN_ATTEND")))
    return;
  QSqlQuery create(db);
  connection.exec(create,
                  QStringLiteral("CREATE INDEX IF NOT EXISTS IX_TEN_ATTEND_CATEGORY ON TEN_ATTEND (Inc, Category")
                      + connection.dialect().byteOrder() + QStringLiteral(", Expert)"),
                  false);
}

// Needs SYS_INC to exist, so ensureSysInc goes first.
bool Database::hasTenant(int inc)
{
  plat::Connection& connection = plat::Connection::forString(connectionString_);
  QSqlQuery query(connection.database());
  query.setForwardOnly(true);
  query.prepare(QStringLiteral("SELECT COUNT(*) FROM SYS_INC WHERE Inc = :inc"));
  query.bindValue(QStringLiteral(":inc"), inc);
  connection.run(query);
  const bool found = query.next() && query.value(0).toInt() > 0;
  query.finish();
  return found;
}
