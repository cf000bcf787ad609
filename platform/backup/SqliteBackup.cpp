/*
 * Checks, backs up and restores a SQLite database file, copying through SQLite's online backup
 * interface so that the source may be in use. A backup is written to a side file, checked, and
 * only then given its final name. A restore checks the chosen copy, backs up the current database
 * beside it, and then copies the chosen one into the existing file. Each operation returns an
 * Outcome with a success flag and a message for the user, and handles are closed by their owners
 * on each return path.
 */
#include "platform/backup/SqliteBackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>

namespace plat {

namespace {

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

// How long a copy waits for a writer that holds the file before it gives up.
constexpr int kWaitMs = 2000;

QString reasonOf(int code, sqlite3* db)
{
  const QString words = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
  // The low byte of an extended result code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, and
  // 517 & 0xff is 5, SQLITE_BUSY.
  switch (code & 0xff) {
  case SQLITE_FULL:
    return QStringLiteral("磁盘已满（%1）").arg(words);
  case SQLITE_BUSY:
  case SQLITE_LOCKED:
    return QStringLiteral("数据库文件正被其他程序使用（%1）").arg(words);
  case SQLITE_NOTADB:
    return QStringLiteral("不是数据库文件（%1）").arg(words);
  case SQLITE_CORRUPT:
    return QStringLiteral("数据库文件已损坏（%1）").arg(words);
  case SQLITE_CANTOPEN:
    return QStringLiteral("无法打开文件（%1）").arg(words);
  case SQLITE_READONLY:
  case SQLITE_PERM:
    return QStringLiteral("文件不可写（%1）").arg(words);
  default:
    return words;
  }
}

// SQLite usually returns a handle even when opening fails. It is kept so that the caller can read
// the error text from it, and so that it gets closed; success is judged by code, not by the
// handle.
Database open(const QString& file, int flags, int* code)
{
  sqlite3* raw = nullptr;
  *code = sqlite3_open_v2(QFile::encodeName(file).constData(), &raw, flags, nullptr);
  Database db(raw);
  if (db)
    sqlite3_busy_timeout(db.get(), kWaitMs);
  return db;
}

// The whole of from into to, in one step: one consistent state of the source.
int copy(sqlite3* from, sqlite3* to, QString* reason)
{
  sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
  if (!backup) {
    // A failed sqlite3_backup_init leaves its error in the destination handle, not the source.
    const int code = sqlite3_errcode(to);
    *reason = reasonOf(code, to);
    return code;
  }
  // -1 asks for all remaining pages in this one call.
  const int step = sqlite3_backup_step(backup, -1);
  const int finish = sqlite3_backup_finish(backup);
  // The step's own code must win unless it reached SQLITE_DONE: after a step stopped by
  // SQLITE_BUSY, finish can still return SQLITE_OK.
  const int code = step == SQLITE_DONE ? finish : step;
  if (code != SQLITE_OK)
    *reason = reasonOf(code, code == step && step != SQLITE_DONE ? nullptr : to);
  return code;
}

// The copy holds every tenant's people: made the user's alone before SQLite writes into it, and
// SQLite gives its journal the same rights. Empty when made, else why not.
QString makePrivateFile(const QString& file)
{
  // O_EXCL makes this fail if the name exists, so a file with wider rights is never reused; the
  // caller removes leftovers first.
  const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0)
    return QStringLiteral("无法建立文件（%1）").arg(QString::fromLocal8Bit(std::strerror(errno)));
  ::close(fd);
  return {};
}

} // namespace

SqliteBackup::Outcome SqliteBackup::check(const QString& file, const QStringList& tables)
{
  const QString name = QDir::toNativeSeparators(file);
  if (!QFileInfo(file).isFile())
    return {false, QStringLiteral("文件 %1 不存在。").arg(name)};
  int code = SQLITE_OK;
  const Database db = open(file, SQLITE_OPEN_READONLY, &code);
  if (code != SQLITE_OK)
    return {false, QStringLiteral("文件 %1 无法打开：%2。").arg(name, reasonOf(code, db.get()))};

  sqlite3_stmt* raw = nullptr;
  // Opening a file doesn't read its header, so one that is not a database usually fails here or at
  // the first step.
  code = sqlite3_prepare_v2(db.get(), "PRAGMA integrity_check", -1, &raw, nullptr);
  // Declared after db and so finalized before the connection closes.
  const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> integrity(raw, sqlite3_finalize);
  if (code == SQLITE_OK)
    code = sqlite3_step(raw);
  if (code != SQLITE_ROW)
    return {false, QStringLiteral("文件 %1 不是完好的数据库：%2。").arg(name, reasonOf(code, db.get()))};
  // A sound database gives the single row "ok"; otherwise the first row describes a problem, and
  // that one goes into the message.
  const QString verdict = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)));
  if (verdict != QLatin1String("ok"))
    return {false, QStringLiteral("文件 %1 已损坏：%2。").arg(name, verdict)};

  QStringList missing;
  // Names are compared without regard to case, so TEN_EXPERT matches ten_expert. All missing
  // tables are gathered for one message, and an empty list leaves just the integrity check.
  for (const QString& table : tables) {
    sqlite3_stmt* look = nullptr;
    sqlite3_prepare_v2(db.get(),
                       "SELECT 1 FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?1)", -1,
                       &look, nullptr);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(look, sqlite3_finalize);
    const QByteArray text = table.toUtf8();
    sqlite3_bind_text(look, 1, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(look) != SQLITE_ROW)
      missing << table;
  }
  if (!missing.isEmpty())
    return {false, QStringLiteral("文件 %1 不是专家库的数据库：缺少表 %2。")
                       .arg(name, missing.join(QStringLiteral("、")))};
  return {true, QStringLiteral("文件 %1 完好。").arg(name)};
}

SqliteBackup::Outcome SqliteBackup::backup(const QString& source, const QString& target,
                                           const QStringList& tables)
{
  const QString name = QDir::toNativeSeparators(target);
  if (QFileInfo(source).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
    return {false, QStringLiteral("备份文件不能是数据库文件本身。")};
  // Written under another name first: a copy cut short never stands where the user looks for it.
  const QString part = target + QStringLiteral(".part");
  // A leftover from an interrupted run would make the exclusive creation below fail.
  QFile::remove(part);
  const auto fail = [&](const QString& why) {
    QFile::remove(part);
    return Outcome{false, QStringLiteral("备份未完成，%1：%2。").arg(name, why)};
  };
  {
    // Both handles belong to this block, so on success they are closed before the side file is
    // checked and renamed.
    int code = SQLITE_OK;
    const Database from = open(source, SQLITE_OPEN_READONLY, &code);
    if (code != SQLITE_OK)
      return fail(reasonOf(code, from.get()));
    if (const QString refused = makePrivateFile(part); !refused.isEmpty())
      return fail(refused);
    const Database to = open(part, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &code);
    if (code != SQLITE_OK)
      return fail(reasonOf(code, to.get()));
    QString reason;
    if (copy(from.get(), to.get(), &reason) != SQLITE_OK)
      return fail(reason);
  }
  const Outcome checked = check(part, tables);
  if (!checked.ok)
    return fail(checked.message);
  // QFile::rename doesn't overwrite, so an old backup has to go first; it stays untouched until
  // the new copy has passed its check.
  if (QFileInfo::exists(target) && !QFile::remove(target))
    return fail(QStringLiteral("原有的同名文件无法替换"));
  if (!QFile::rename(part, target))
    return fail(QStringLiteral("文件无法改名"));
  return {true, QStringLiteral("已备份到 %1，并已检查：数据库完好，专家库的表齐全。").arg(name)};
}

QString SqliteBackup::keptBeside(const QString& target)
{
  const QFileInfo info(target);
  // For expert.db this gives expert-before-restore.db in the same folder. Only the last suffix is
  // dropped, so a.b.db gives a.b-before-restore.db.
  return info.dir().filePath(info.completeBaseName() + QStringLiteral("-before-restore.db"));
}

SqliteBackup::Outcome SqliteBackup::restore(const QString& copyFile, const QString& target,
                                            const QStringList& tables)
{
  const Outcome checked = check(copyFile, tables);
  if (!checked.ok)
    return {false, QStringLiteral("未恢复：%1").arg(checked.message)};
  const QString kept = keptBeside(target);
  // With no table names the current database can be kept even if it lacks some of them, but it
  // must still pass the integrity check.
  const Outcome keep = backup(target, kept, {});
  if (!keep.ok)
    return {false, QStringLiteral("未恢复：当前数据库无法先保存一份。%1").arg(keep.message)};

  int code = SQLITE_OK;
  const Database from = open(copyFile, SQLITE_OPEN_READONLY, &code);
  if (code != SQLITE_OK)
    return {false, QStringLiteral("未恢复：%1。").arg(reasonOf(code, from.get()))};
  // Without SQLITE_OPEN_CREATE the target must already exist; its contents are replaced inside the
  // same file.
  const Database to = open(target, SQLITE_OPEN_READWRITE, &code);
  if (code != SQLITE_OK)
    return {false, QStringLiteral("未恢复：%1。").arg(reasonOf(code, to.get()))};
  QString reason;
  // SQLite writes the target in a transaction and rolls it back if the copy doesn't finish, which
  // is why the message can say that the current database is unchanged.
  if (copy(from.get(), to.get(), &reason) != SQLITE_OK)
    return {false,
            QStringLiteral("未恢复：%1。请关闭其他使用该数据库的程序后再试；当前数据库未改变。").arg(reason)};
  return {true, QStringLiteral("已从 %1 恢复数据库（所有单位的数据）。恢复前的数据库保存在 %2。")
                    .arg(QDir::toNativeSeparators(copyFile), QDir::toNativeSeparators(kept))};
}

} // namespace plat
