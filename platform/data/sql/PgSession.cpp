/*
 * Opens and configures a libpq connection, makes statements for it and turns its failures into
 * DatabaseError. Statements share the connection and take turns: the one still streaming is
 * recorded here and is finished before another runs or the connection closes. Each successful
 * connect raises the generation, by which a statement sees that what it prepared belongs to an
 * earlier connection. Names of dropped prepared statements wait here until the connection is idle.
 */
#include "platform/data/sql/PgSession.h"

#include "platform/data/DatabaseError.h"
#include "platform/data/Dialect.h"
#include "platform/data/ServerLimits.h"
#include "platform/data/sql/PgStatement.h"
#include "platform/data/sql/Placeholders.h"

#include <QDateTime>
#include <QTimeZone>

#include <cstdlib>
#include <libpq-fe.h>
#include <optional>
#include <utility>

namespace plat {

namespace {

// Options of the address that would name another server, database or user than the address.
bool namesTheTarget(const QString& key)
{
  // client_encoding is listed because text is exchanged as UTF-8 throughout.
  static const char* const parts[] = {"host",     "hostaddr", "port",     "dbname",          "user",
                                      "password", "service",  "passfile", "client_encoding", "expand_dbname"};
  for (const char* part : parts)
    if (key.compare(QLatin1String(part), Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

QString trimmed(const char* text)
{
  return QString::fromUtf8(text ? text : "").trimmed();
}

} // namespace

PgSession::PgSession(ConnectionTarget target) : target_(std::move(target)) {}

PgSession::~PgSession()
{
  close();
}

void PgSession::open()
{
  close();
  const ServerLimits limits = ServerLimits::current();
  std::vector<std::pair<QByteArray, QByteArray>> items;
  auto add = [&items](const char* key, const QString& value) {
    if (!value.isEmpty())
      items.emplace_back(key, value.toUtf8());
  };
  add("host", target_.host);
  add("port", QString::number(target_.port));
  add("dbname", target_.database);
  add("user", target_.userName);
  add("password", target_.password);
  add("client_encoding", QStringLiteral("UTF8"));
  if (limits.connectSeconds > 0)
    add("connect_timeout", QString::number(limits.connectSeconds));
  // With the default of 30 idle seconds, three probes ten seconds apart follow, so a silent server
  // is given up after about 60 seconds.
  if (limits.keepaliveSeconds > 0) {
    add("keepalives", QStringLiteral("1"));
    add("keepalives_idle", QString::number(limits.keepaliveSeconds));
    add("keepalives_interval", QStringLiteral("10"));
    add("keepalives_count", QStringLiteral("3"));
  }
  // These come last because libpq takes the last value of a repeated keyword, so an address may
  // override the timeouts set above.
  for (const auto& [key, value] : target_.optionItems) {
    if (namesTheTarget(key))
      throw DatabaseError(QStringLiteral("连接地址的选项 %1 不能改变要连接的服务器、数据库或用户；"
                                         "请把它们写在地址本身里。")
                              .arg(key));
    items.emplace_back(key.toUtf8(), value.toUtf8());
  }
  // The pointers lead into the byte arrays of items, which must not change from here until the
  // connect call returns.
  std::vector<const char*> keys, values;
  for (const auto& [key, value] : items) {
    keys.push_back(key.constData());
    values.push_back(value.constData());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 0);
  // PQconnectdbParams returns null only when memory runs out. A failed connection still holds its
  // message, which must be copied before PQfinish frees it.
  if (PQstatus(conn) != CONNECTION_OK) {
    // libpq's text names host and port, never the password.
    const QString text = conn ? trimmed(PQerrorMessage(conn)) : QStringLiteral("out of memory");
    PQfinish(conn);
    if (text.contains(QLatin1String("timeout expired")))
      throw DatabaseError(
          QStringLiteral("数据库服务器在 %1 秒内没有应答，无法连接。请检查网络和服务器后再试。")
                  .arg(limits.connectSeconds) +
              QStringLiteral("\n") + text,
          QString(), DatabaseError::Cause::TimedOut);
    throw DatabaseError(QStringLiteral("cannot open the database: ") + text);
  }
  // Without a processor of its own, libpq prints the server's notices to stderr.
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  // conn_ must be set first, as applySettings works through it. A connection whose settings are
  // refused is closed again rather than left half configured.
  conn_ = conn;
  ++generation_;
  try {
    applySettings();
  } catch (...) {
    close();
    throw;
  }
}

void PgSession::applySettings()
{
  const ServerLimits limits = ServerLimits::current();
  // Returns the refusal, or nothing on success, so a false result below means the setting was
  // accepted. The error is built before PQclear frees the result that holds its text.
  auto run = [this](const char* sql, std::vector<QByteArray> parameters) {
    std::vector<const char*> values;
    for (const QByteArray& value : parameters)
      values.push_back(value.constData());
    PGresult* result = PQexecParams(conn_, sql, static_cast<int>(values.size()), nullptr, values.data(),
                                    nullptr, nullptr, 0);
    const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK || PQresultStatus(result) == PGRES_COMMAND_OK;
    std::optional<DatabaseError> refused;
    if (!ok)
      refused = error(result);
    PQclear(result);
    return refused;
  };
  // set_config is used because SET takes no parameters; false makes the value last for the
  // session, not just the transaction.
  if (const auto refused = run(
          "SELECT set_config('lock_timeout', $1, false), "
          "set_config('statement_timeout', $2, false)",
          {QByteArray::number(limits.lockMilliseconds), QByteArray::number(limits.statementMilliseconds)}))
    throw *refused;
  // Timestamps are stored as local wall-clock time; the session must agree with this machine.
  if (!run("SELECT set_config('TimeZone', $1, false)", {QTimeZone::systemTimeZoneId()}))
    return;
  // A zone name the server does not know: its present offset from UTC serves instead.
  const int offset = QDateTime::currentDateTime().offsetFromUtc() / 60;
  // The sign is written apart from the digits, or an offset under an hour would lose it: -30
  // minutes divides to 0 hours and must give '-00:30', as -210 gives '-03:30'.
  const QByteArray interval = QStringLiteral("SET TIME ZONE INTERVAL '%1%2:%3' HOUR TO MINUTE")
                                  .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                                  .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                                  .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'))
                                  .toLatin1();
  if (const auto refused = run(interval.constData(), {}))
    throw *refused;
}

void PgSession::close()
{
  if (!conn_)
    return;
  // The streaming statement reads its remaining results through conn_, so this must come before
  // the handle is cleared.
  settle();
  PQfinish(std::exchange(conn_, nullptr));
}

// The interrupted statement loses its rows: its next() returns false from then on.
void PgSession::settle()
{
  if (streaming_)
    streaming_->finish();
}

// Only queues the name, since a statement may be destroyed while another one's result is still
// being read.
void PgSession::release(const QByteArray& name)
{
  released_.push_back(name);
}

void PgSession::releaseForgotten()
{
  // Waits for 16 names and an idle connection; inside a transaction or during a running query the
  // names simply stay queued. The outcome of the DEALLOCATE message is ignored.
  constexpr size_t batch = 16;
  if (released_.size() < batch || !conn_ || PQtransactionStatus(conn_) != PQTRANS_IDLE)
    return;
  QByteArray statements;
  for (const QByteArray& name : released_)
    statements += "DEALLOCATE " + name + ';';
  released_.clear();
  PQclear(PQexec(conn_, statements.constData()));
}

bool PgSession::isLost(const DatabaseError& error) const
{
  return !conn_ || PQstatus(conn_) != CONNECTION_OK || error.isConnectionLost();
}

// Nothing is sent to prepare the text here; PgStatement does that on its first run. names_ is not
// reset on reopening, so kept names stay unique for the session object. Without keep the name is
// empty and the statement is sent unnamed.
std::unique_ptr<Statement> PgSession::prepare(const QString& text, bool parse, bool keep)
{
  if (!conn_)
    open();
  NumberedText numberedText;
  if (parse)
    numberedText = numbered(text, '$');
  else
    numberedText.text = text.toUtf8();
  const QByteArray name = keep ? QByteArray("plat_") + QByteArray::number(++names_) : QByteArray();
  return std::make_unique<PgStatement>(*this, text, std::move(numberedText.names),
                                       std::move(numberedText.text), parse, name);
}

// Falls back from the result's message to the connection's, then to a fixed text, so the error is
// not blank.
DatabaseError PgSession::error(const pg_result* result, const QString& prefix) const
{
  const QString code = result ? trimmed(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QString();
  QString text = result ? trimmed(PQresultErrorMessage(result)) : QString();
  if (text.isEmpty() && conn_)
    text = trimmed(PQerrorMessage(conn_));
  if (text.isEmpty())
    text = QStringLiteral("the database reported an unknown error");
  return Dialect(Dialect::Kind::PostgreSQL).error(prefix + text, code);
}

} // namespace plat
