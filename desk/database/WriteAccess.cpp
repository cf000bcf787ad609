/*
 * Works out beforehand whether the database can be changed and phrases the obstacle for the user.
 * For SQLite it reads the path and mode from the connection string and asks the system about the
 * file and its folder. Other connection strings are taken to be PostgreSQL, where the session and
 * the user's table privileges are queried. An empty result means that no obstacle was found or
 * that the function does not apply to this kind of database.
 */
#include "desk/database/WriteAccess.h"

#include "desk/session/HostServices.h"
#include "platform/data/DataSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>

#include <unistd.h>

namespace desk::writeaccess {

namespace {

struct SqliteFile {
  QString path;
  bool readOnlyMode = false;
};

bool isSqlite(const QString& connectionString)
{
  return connectionString.startsWith(QLatin1String("sqlite:"));
}

SqliteFile sqliteFile(const QString& connectionString)
{
  // Skips the 7 characters of "sqlite:", so callers must have checked isSqlite first.
  QString path = connectionString.mid(7);
  const qsizetype query = path.indexOf(QLatin1Char('?'));
  const QUrlQuery items(query < 0 ? QString() : path.mid(query + 1));
  path = path.left(query < 0 ? path.size() : query);
  return {QFileInfo(path).absoluteFilePath(),
          items.queryItemValue(QStringLiteral("mode")) == QLatin1String("ro")};
}

// Asked of the system for this user, as the database library will meet it: root may write
// anywhere, others only where the permissions allow.
bool mayWrite(const QString& path, bool folder)
{
  // Making a file in a folder takes search permission as well as write permission, hence X_OK for
  // folders.
  return ::access(QFile::encodeName(path).constData(), folder ? W_OK | X_OK : W_OK) == 0;
}

} // namespace

QString fileReason(const QString& connectionString)
{
  if (!isSqlite(connectionString))
    return {};
  const SqliteFile file = sqliteFile(connectionString);
  if (file.readOnlyMode)
    return QStringLiteral("数据库以只读方式打开 (mode=ro): 可以查看, 不能修改。");
  const QString folder = QFileInfo(file.path).absolutePath();
  // A file that does not exist is no obstacle here; cannotCreate answers for that case.
  if (QFileInfo::exists(file.path) && !mayWrite(file.path, false))
    return QStringLiteral("数据库文件 %1 不能写入: 可以查看, 不能修改。请取得该文件的写权限后重新启动。")
        .arg(file.path);
  if (QFileInfo(folder).isDir() && !mayWrite(folder, true))
    return QStringLiteral(
               "数据库文件所在的文件夹 %1 不能写入: SQLite 修改数据时要在这个文件夹中建立日志文件, "
               "所以现在只能查看。请取得该文件夹的写权限, 或把数据库移到可写的文件夹。")
        .arg(folder);
  return {};
}

QString cannotCreate(const QString& connectionString)
{
  if (!isSqlite(connectionString))
    return {};
  const SqliteFile file = sqliteFile(connectionString);
  const QString folder = QFileInfo(file.path).absolutePath();
  // Only a missing file in an existing folder is judged. With the folder itself missing the answer
  // is empty, so an empty result does not prove that the file can be made.
  if (QFileInfo::exists(file.path) || !QFileInfo(folder).isDir())
    return {};
  if (file.readOnlyMode)
    return QStringLiteral("数据库文件 %1 不存在, 以只读方式 (mode=ro) 无法建立。请指定已有的数据库文件。")
        .arg(file.path);
  if (!mayWrite(folder, true))
    return QStringLiteral(
               "无法在文件夹 %1 中建立数据库文件: 该文件夹不能写入。请用 --database 指定可写的位置。")
        .arg(folder);
  return {};
}

QString serverReason(const QString& connectionString, const QStringList& tables)
{
  if (isSqlite(connectionString))
    return {};
  plat::Query session;
  session.setConnectionString(connectionString);
  // PostgreSQL reports this setting as the text on or off, hence the comparison with a string
  // below.
  session.setSql({QStringLiteral(
      "SELECT current_setting('transaction_read_only') AS ReadOnly, current_user AS UserName")});
  session.open();
  const QString user = session.fieldByName(QStringLiteral("UserName")).asString();
  if (session.fieldByName(QStringLiteral("ReadOnly")).asString() == QLatin1String("on"))
    return QStringLiteral("数据库服务器只允许只读的会话: 可以查看, 不能修改。");
  session.close();

  QStringList refused;
  plat::Query privilege;
  privilege.setConnectionString(connectionString);
  // CASE turns the server's boolean into 1 or 0, so it can be read as an integer.
  privilege.setSql(
      {QStringLiteral("SELECT CASE WHEN has_table_privilege(:Name, 'INSERT') THEN 1 ELSE 0 END AS Allowed")});
  for (const QString& table : tables) {
    // has_table_privilege raises an error for a table that does not exist, so such tables are
    // passed over before asking.
    if (!hostservices::tableExists(connectionString, table))
      continue;
    privilege.setParam(QStringLiteral("Name"), table);
    privilege.open();
    if (privilege.fieldByName(QStringLiteral("Allowed")).asInteger() == 0)
      refused << table;
    // The same query serves the next table, so it is closed before its parameter changes and it is
    // opened again.
    privilege.close();
  }
  if (refused.isEmpty())
    return {};
  return QStringLiteral("数据库用户 %1 没有向 %2 写入的权限: 可以查看, 不能修改。需要登记或修改时, "
                        "请数据库管理员授予权限。")
      .arg(user, refused.join(QStringLiteral(", ")));
}

} // namespace desk::writeaccess
