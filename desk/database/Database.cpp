/*
 * Opens the host's database and looks after SYS_INC, its table of tenants, next to static helpers
 * that read an address without opening it. The object keeps just the connection string and looks
 * its connection up through plat::Connection::forString() when needed. The constructor opens that
 * connection, so a bad address fails there. secrets() and displayName() share isSecretKey() to
 * keep passwords out of shown text.
 */
#include "desk/database/Database.h"

#include "desk/database/PrivateFiles.h"
#include "platform/data/Connection.h"
#include "platform/data/ConnectionString.h"
#include "platform/data/DataSet.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Transaction.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

namespace desk {

namespace {

// A statement of the host's own, run through the platform's datasets.
void execute(const QString& connectionString, const QString& text, bool parseParameters = true,
             const std::vector<std::pair<QString, QVariant>>& params = {})
{
  // Parameter parsing is turned off for DDL, so that a colon in its text is not taken for a
  // parameter. Errors leave as exceptions, and the callers choose which to swallow.
  plat::Query statement;
  statement.setConnectionString(connectionString);
  statement.setParamCheck(parseParameters);
  statement.setSql({text});
  for (const auto& [name, value] : params)
    statement.setParam(name, value);
  statement.execSql();
}

} // namespace

QString Database::defaultConnectionString()
{
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  privatefiles::makeFolder(folder);
  return QStringLiteral("sqlite:") + QDir(folder).filePath(QStringLiteral("experts.db"));
}

Database::Database(QString connectionString) : connectionString_(std::move(connectionString))
{
  // SQLite makes a new file, and later its journal, with the umask's rights; made 0600 first,
  // the file gives its journal its own.
  const plat::ConnectionTarget target = plat::parseConnectionString(connectionString_);
  // A target opened as read-only is left alone, so that opening it does not leave a new empty
  // file.
  if (target.kind == plat::ConnectionTarget::Kind::SQLite && !target.readOnly)
    privatefiles::makeFile(target.path);
  plat::Connection::forString(connectionString_).ensureOpen();
}

QStringList Database::localFiles(const QString& connectionString)
{
  // An address that cannot be parsed gives an empty list instead of an error. The paths are formed
  // by name and need not exist: experts.db also yields experts.db-journal, experts.db-wal and
  // experts.db-shm.
  try {
    const plat::ConnectionTarget target = plat::parseConnectionString(connectionString);
    if (target.kind != plat::ConnectionTarget::Kind::SQLite)
      return {};
    return {target.path, target.path + QStringLiteral("-journal"), target.path + QStringLiteral("-wal"),
            target.path + QStringLiteral("-shm")};
  } catch (const plat::DatabaseError&) {
    return {};
  }
}

bool Database::isSecretKey(const QString& key)
{
  return key.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0 ||
         key.compare(QLatin1String("sslpassword"), Qt::CaseInsensitive) == 0;
}

QStringList Database::secrets(const QString& connectionString)
{
  const QUrl url(connectionString);
  QStringList found;
  if (!url.password().isEmpty())
    found << url.password() << url.password(QUrl::FullyDecoded);
  // The query is read twice to get both spellings: password=a%40b gives a@b here and a%40b in the
  // next loop. A value without escapes comes out twice, hence removeDuplicates() at the end.
  for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
    if (isSecretKey(key) && !value.isEmpty())
      found << value;
  for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyEncoded))
    if (isSecretKey(key) && !value.isEmpty())
      found << value;
  found.removeDuplicates();
  return found;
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
  // An address that QUrl cannot take apart is replaced as a whole, as there is no telling where
  // its password stands.
  if (!url.isValid())
    return QStringLiteral("(无效的数据库地址)");
  // Every secret key, in whatever letter case it was typed.
  QUrlQuery query(url);
  // Built anew from the keys that may be shown. They are decoded before the comparison, so
  // p%61ssword is dropped as well; of sslmode=require&Password=x just sslmode=require is left.
  QUrlQuery shown;
  for (const auto& [key, value] : query.queryItems(QUrl::FullyEncoded))
    if (!isSecretKey(QUrl::fromPercentEncoding(key.toUtf8())))
      shown.addQueryItem(key, value);
  // A null string removes the question mark too, where an empty one would leave it.
  url.setQuery(shown.isEmpty() ? QString() : shown.query(QUrl::FullyEncoded), QUrl::StrictMode);
  return url.toDisplayString(QUrl::RemovePassword);
}

bool Database::ensureSysInc()
{
  plat::Connection& connection = plat::Connection::forString(connectionString_);
  if (connection.tableExists(QStringLiteral("SYS_INC")))
    return false;
  // The table and its first tenant come together, or not at all.
  plat::Transaction transaction(connection);
  execute(connectionString_,
          QStringLiteral("CREATE TABLE SYS_INC (Inc INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(64))"), false);
  execute(connectionString_, QStringLiteral("INSERT INTO SYS_INC (Inc, Name) VALUES (:inc, :name)"), true,
          {{QStringLiteral("inc"), 1}, {QStringLiteral("name"), QStringLiteral("本单位")}});
  // An exception before this line leaves neither the table nor its row. For that, execute() has to
  // be given the same connection string as the transaction's connection.
  transaction.commit();
  return true;
}

void Database::createIndexes(const QStringList& statements)
{
  // Call this outside a transaction: on PostgreSQL a failed statement makes the later ones in the
  // same transaction fail as well.
  for (const QString& statement : statements) {
    try {
      execute(connectionString_, statement, false);
    } catch (const plat::DatabaseError&) {
      // The register is served without it, only slower.
    }
  }
}

bool Database::hasTenant(int inc)
{
  plat::Query count;
  count.setConnectionString(connectionString_);
  count.setSql({QStringLiteral("SELECT COUNT(*) FROM SYS_INC WHERE Inc = :inc")});
  count.setParam(QStringLiteral("inc"), inc);
  count.open();
  // COUNT gives one row even when nothing matches, so the field is read without testing for an
  // end.
  return count.field(0).asInteger() > 0;
}

} // namespace desk

namespace desk {

void Database::updateStatistics(const QStringList& tables)
{
  // The try stands inside the loop, so a table that cannot be analyzed does not stop the next one.
  for (const QString& table : tables) {
    try {
      // A table name cannot be bound; these are the module's own names.
      execute(connectionString_, QStringLiteral("ANALYZE ") + table, false);
    } catch (const plat::DatabaseError&) {
      // Only speed depends on statistics.
    }
  }
}

} // namespace desk
