#include "platform/data/sql/SqliteSession.h"

#include "platform/data/DatabaseError.h"
#include "platform/data/sql/Placeholders.h"
#include "platform/data/sql/SqliteStatement.h"

#include <sqlite3.h>
#include <utility>

namespace plat {

DatabaseError SqliteSession::error(sqlite3* db, const QString& prefix)
{
  const int code = db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM;
  const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
  return Dialect(Dialect::Kind::SQLite).error(prefix + text, QString::number(code));
}

SqliteSession::SqliteSession(QString path, bool readOnly) : path_(std::move(path)), readOnly_(readOnly) {}

SqliteSession::~SqliteSession()
{
  close();
}

void SqliteSession::open()
{
  close();
  const int flags =
      (readOnly_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) | SQLITE_OPEN_NOMUTEX;
  sqlite3* db = nullptr;
  const int opened = sqlite3_open_v2(path_.toUtf8().constData(), &db, flags, nullptr);
  if (opened != SQLITE_OK) {
    const DatabaseError refused = error(db, QStringLiteral("cannot open the database: "));
    sqlite3_close_v2(db);
    throw refused;
  }
  sqlite3_extended_result_codes(db, 1);
  // A second connection waits for a writer instead of failing with "database is locked".
  sqlite3_busy_timeout(db, 5000);
  // Foreign keys hold only when switched on; LIKE is exact in letter case, as on PostgreSQL.
  for (const char* setting : {"PRAGMA foreign_keys = ON", "PRAGMA case_sensitive_like = ON"}) {
    if (sqlite3_exec(db, setting, nullptr, nullptr, nullptr) != SQLITE_OK) {
      const DatabaseError refused = error(db);
      sqlite3_close_v2(db);
      throw refused;
    }
  }
  db_ = db;
}

void SqliteSession::close()
{
  // Statements still alive keep the handle until they are finalized.
  if (db_)
    sqlite3_close_v2(std::exchange(db_, nullptr));
}

bool SqliteSession::isLost(const DatabaseError&) const
{
  return db_ == nullptr;
}

std::unique_ptr<Statement> SqliteSession::prepare(const QString& text, bool parse, bool keep)
{
  if (!db_)
    open();
  NumberedText numberedText;
  if (parse)
    numberedText = numbered(text, '?');
  else
    numberedText.text = text.toUtf8();
  sqlite3_stmt* statement = nullptr;
  const char* tail = nullptr;
  const QByteArray& utf8 = numberedText.text;
  const int prepared = sqlite3_prepare_v3(db_, utf8.constData(), static_cast<int>(utf8.size()),
                                          keep ? SQLITE_PREPARE_PERSISTENT : 0, &statement, &tail);
  if (prepared != SQLITE_OK)
    throw error(db_);
  auto made = std::make_unique<SqliteStatement>(text, std::move(numberedText.names), db_, statement);
  if (!statement)
    throw DatabaseError(QStringLiteral("the statement is empty"));
  // SQLite prepares one statement at a time: a second one would silently not run.
  for (const char* rest = tail; rest && rest < utf8.constData() + utf8.size(); ++rest) {
    if (*rest != ' ' && *rest != '\n' && *rest != '\r' && *rest != '\t' && *rest != ';')
      throw DatabaseError(QStringLiteral("only one statement can run at a time on SQLite"));
  }
  return made;
}

} // namespace plat
