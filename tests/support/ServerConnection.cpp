#include "tests/support/ServerConnection.h"

QSqlDatabase addServerConnection(const QString& name, const QUrl& address, const QString& database)
{
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
  db.setHostName(address.host());
  db.setPort(address.port(5432));
  db.setUserName(address.userName());
  db.setPassword(address.password());
  db.setDatabaseName(database);
  return db;
}
