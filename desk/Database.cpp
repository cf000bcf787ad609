#include "Database.h"

#include "Connection.h"
#include "DatabaseError.h"

#include <QDir>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>

QString Database::defaultConnectionString()
{
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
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
  return QUrl(connectionString).toDisplayString(QUrl::RemovePassword);
}

bool Database::ensureSysInc()
{
  plat::Connection& connection = plat::Connection::forString(connectionString_);
  QSqlDatabase db = connection.database();
  if (connection.dialect().tableExists(db, QStringLiteral("SYS_INC")))
    return false;
  QSqlQuery create(db);
  connection.exec(create,
                  QStringLiteral("CREATE TABLE SYS_INC (Inc INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(64))"),
                  false);
  QSqlQuery insert(db);
  insert.prepare(QStringLiteral("INSERT INTO SYS_INC (Inc, Name) VALUES (:inc, :name)"));
  insert.bindValue(QStringLiteral(":inc"), 1);
  insert.bindValue(QStringLiteral(":name"), QStringLiteral("本单位"));
  connection.run(insert);
  return true;
}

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
