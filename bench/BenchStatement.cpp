/*
 * Runs a query straight through the C interface of SQLite or PostgreSQL. The constructor turns
 * ":Name" parameters into numbered ones and prepares the statement once; read() then binds the
 * current values and copies the whole result into a Rows object, as often as it is called.
 * Statements over the same connection string share one client, which stays open for the process.
 * SQLite delivers typed values and PostgreSQL text, and the helpers text() and number() let
 * callers read both alike.
 */
#include "bench/BenchStatement.h"

#include "bench/BenchFill.h"
#include "platform/data/ConnectionString.h"
#include "platform/data/DataSet.h"

#include <QRegularExpression>

#include <cstdlib>
#include <cstring>
#include <libpq-fe.h>
#include <map>
#include <sqlite3.h>
#include <stdexcept>

namespace bench {

// One of the two handles is set, the other stays null, and both closing functions accept null.
// names counts the statements prepared on this connection, so that each gets a name of its own.
struct BenchStatement::Client {
  sqlite3* sqlite = nullptr;
  PGconn* pg = nullptr;
  int names = 0;
  ~Client()
  {
    sqlite3_close_v2(sqlite);
    PQfinish(pg);
  }
};

namespace {

[[noreturn]] void refuse(const std::string& text)
{
  throw std::runtime_error("the statement was refused: " + text);
}

BenchStatement::Client& clientOf(const QString& connectionString)
{
  static std::map<QString, std::unique_ptr<BenchStatement::Client>> clients;
  // Creates an empty entry for a connection string not seen before, which is then filled below.
  auto& client = clients[connectionString];
  if (client)
    return *client;
  client = std::make_unique<BenchStatement::Client>();
  const plat::ConnectionTarget target = plat::parseConnectionString(connectionString);
  if (target.kind == plat::ConnectionTarget::Kind::SQLite) {
    // Without a mutex per call, as the program and Qt SQL open theirs: one thread reads.
    if (sqlite3_open_v2(target.path.toUtf8().constData(), &client->sqlite,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
      refuse(sqlite3_errmsg(client->sqlite));
    // Waits up to five seconds for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(client->sqlite, 5000);
    return *client;
  }
  // Named variables, because the array below only points into them and they must last until the
  // connection is made.
  const QByteArray host = target.host.toUtf8(), port = QByteArray::number(target.port),
                   db = target.database.toUtf8(), user = target.userName.toUtf8(),
                   password = target.password.toUtf8();
  const char* keys[] = {"host", "port", "dbname", "user", "password", "client_encoding", nullptr};
  // Keys and values go in pairs and both end with a null. A null password counts as not given, so
  // libpq looks in its own usual places for one.
  const char* values[] = {host.constData(),
                          port.constData(),
                          db.constData(),
                          user.constData(),
                          password.isEmpty() ? nullptr : password.constData(),
                          "UTF8",
                          nullptr};
  client->pg = PQconnectdbParams(keys, values, 0);
  if (PQstatus(client->pg) != CONNECTION_OK)
    refuse(PQerrorMessage(client->pg));
  return *client;
}

} // namespace

BenchStatement BenchStatement::of(BenchFill& fill, const plat::Query& query)
{
  return BenchStatement(fill, query.sql().join(QLatin1Char('\n')), parameters(query));
}

std::vector<std::pair<QString, QVariant>> BenchStatement::parameters(const plat::Query& query)
{
  const QString text = query.sql().join(QLatin1Char('\n'));
  std::vector<std::pair<QString, QVariant>> values;
  // The module's statements hold no quoted colons, so every ":Name" is a parameter.
  static const QRegularExpression parameter(QStringLiteral(":([A-Za-z_][A-Za-z0-9_]*)"));
  // Each name is listed once, in order of first appearance, with the value the query holds now.
  for (const QRegularExpressionMatch& match : parameter.globalMatch(text)) {
    const QString name = match.captured(1);
    bool seen = false;
    for (const auto& value : values)
      seen = seen || value.first == name;
    if (!seen)
      values.emplace_back(name, query.param(name));
  }
  return values;
}

BenchStatement::BenchStatement(BenchFill& fill, const QString& text,
                               std::vector<std::pair<QString, QVariant>> values)
    : client_(&clientOf(fill.connectionString())), values_(std::move(values))
{
  // SQLite writes numbered parameters as ?1, PostgreSQL as $1.
  const char marker = client_->sqlite ? '?' : '$';
  // The look-behind leaves PostgreSQL's casts alone: in "x::text" the second colon follows another
  // one and starts no parameter.
  static const QRegularExpression parameter(QStringLiteral("(?<!:):([A-Za-z_][A-Za-z0-9_]*)"));
  QString numbered;
  qsizetype at = 0;
  for (const QRegularExpressionMatch& match : parameter.globalMatch(text)) {
    numbered += text.mid(at, match.capturedStart() - at);
    size_t number = 0;
    // A repeated name gets the number it already has. On PostgreSQL "Id = :A OR Parent = :B OR
    // Item = :A" becomes "Id = $1 OR Parent = $2 OR Item = $1", with order_ holding A and B;
    // read() sends the values in that order.
    while (number < order_.size() && order_[number] != match.captured(1))
      ++number;
    if (number == order_.size())
      order_.push_back(match.captured(1));
    numbered += QLatin1Char(marker) + QString::number(number + 1);
    at = match.capturedEnd();
  }
  numbered += text.mid(at);
  sql_ = numbered.toStdString();
  if (client_->sqlite) {
    sqlite3_stmt* statement = nullptr;
    // The persistent flag tells SQLite that the statement will be kept and used many times.
    if (sqlite3_prepare_v3(client_->sqlite, sql_.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement,
                           nullptr) != SQLITE_OK)
      refuse(sqlite3_errmsg(client_->sqlite));
    prepared_ = statement;
    for (int column = 0; column < sqlite3_column_count(statement); ++column)
      columns_.emplace_back(sqlite3_column_name(statement, column));
  } else {
    name_ = "bench_" + std::to_string(++client_->names);
    // No parameter types are given, so the server infers them from the statement.
    PGresult* result =
        PQprepare(client_->pg, name_.c_str(), sql_.c_str(), static_cast<int>(order_.size()), nullptr);
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    // Cleared before the check, since refuse() throws and would leave the result unfreed.
    PQclear(result);
    if (!ok)
      refuse(PQerrorMessage(client_->pg));
    // Asks for the column names without running the statement, so column() works before the first
    // read().
    PGresult* described = PQdescribePrepared(client_->pg, name_.c_str());
    for (int column = 0; column < PQnfields(described); ++column)
      columns_.emplace_back(PQfname(described, column));
    PQclear(described);
  }
}

// The source gives up prepared_, as its destructor would otherwise finalize the statement that
// this object now uses.
BenchStatement::BenchStatement(BenchStatement&& other) noexcept
    : client_(other.client_), sql_(std::move(other.sql_)), values_(std::move(other.values_)),
      order_(std::move(other.order_)), prepared_(std::exchange(other.prepared_, nullptr)),
      name_(std::move(other.name_)), columns_(std::move(other.columns_))
{
}

void BenchStatement::bind(const QString& name, const QVariant& value)
{
  // Replaces a known value or adds a new one; the next read() uses it. A name that the statement
  // does not contain is kept but never sent.
  for (auto& [known, held] : values_)
    if (known == name) {
      held = value;
      return;
    }
  values_.emplace_back(name, value);
}

size_t BenchStatement::column(const char* name) const
{
  for (size_t index = 0; index < columns_.size(); ++index)
    if (QString::fromStdString(columns_[index]).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
      return index;
  throw std::runtime_error(std::string("the statement has no column ") + name);
}

QString BenchStatement::text(const Value& value)
{
  switch (value.kind) {
  case Value::Kind::Text:
    return QString::fromUtf8(value.text.data(), static_cast<qsizetype>(value.text.size()));
  case Value::Kind::Integer:
    return QString::number(value.integer);
  case Value::Kind::Real:
    return QString::number(value.real);
  case Value::Kind::Null:
    break;
  }
  return {};
}

std::int64_t BenchStatement::number(const Value& value)
{
  switch (value.kind) {
  case Value::Kind::Integer:
    return value.integer;
  case Value::Kind::Text:
    // PostgreSQL's values arrive as text: "42" gives 42, "t" gives 1, and "f", having no digits,
    // gives 0.
    if (value.text == "t") // PostgreSQL's true
      return 1;
    // Copied into a string because strtoll needs a terminating zero, which a view does not have.
    return std::strtoll(std::string(value.text).c_str(), nullptr, 10);
  case Value::Kind::Real:
    // The fraction is cut off, not rounded: 2.9 gives 2.
    return static_cast<std::int64_t>(value.real);
  case Value::Kind::Null:
    break;
  }
  return 0;
}

BenchStatement::Value BenchStatement::Row::operator[](size_t column) const
{
  // Cells of all rows lie in one vector, row after row, and first_ is where this row begins. The
  // column must be below size().
  const Rows::Cell& cell = rows_->cells_[first_ + column];
  Value value;
  value.kind = cell.kind;
  switch (cell.kind) {
  case Value::Kind::Integer:
    value.integer = static_cast<std::int64_t>(cell.bits);
    break;
  case Value::Kind::Real:
    std::memcpy(&value.real, &cell.bits, sizeof value.real);
    break;
  case Value::Kind::Text:
    // The text is a view into the Rows object's buffer, so it must not be used after that object
    // is cleared or gone.
    value.text = std::string_view(rows_->texts_).substr(cell.bits, cell.length);
    break;
  case Value::Kind::Null:
    break;
  }
  return value;
}

size_t BenchStatement::Row::size() const
{
  return rows_->columns_;
}

void BenchStatement::Rows::clear()
{
  // Cleared together, since text cells hold offsets into texts_.
  cells_.clear();
  texts_.clear();
}

void BenchStatement::Rows::addText(const char* text, size_t length)
{
  // The offset is taken before the text is appended: with 5 bytes already held, "abc" gets offset
  // 5 and length 3. Offsets stay right when the buffer moves as it grows, where pointers would
  // not.
  cells_.push_back({texts_.size(), static_cast<std::uint32_t>(length), Value::Kind::Text});
  texts_.append(text, length);
}

BenchStatement::~BenchStatement()
{
  // Finalizing null does nothing, which covers PostgreSQL statements and moved-from objects.
  sqlite3_finalize(static_cast<sqlite3_stmt*>(prepared_));
  // The shared connection outlives this object, and the server would keep the prepared statement
  // until the connection ends.
  if (!name_.empty() && client_ && client_->pg)
    PQclear(PQexec(client_->pg, ("DEALLOCATE " + name_).c_str()));
}

BenchStatement::Rows BenchStatement::read()
{
  // Parameters are sent as text to both databases, one for each entry of order_.
  std::vector<QByteArray> texts;
  for (const QString& name : order_) {
    QVariant value;
    for (const auto& [known, held] : values_)
      if (known == name)
        value = held;
    texts.push_back(value.isNull() ? QByteArray() : value.toString().toUtf8());
  }
  Rows rows;
  if (auto* statement = static_cast<sqlite3_stmt*>(prepared_)) {
    // A read that ended in an exception leaves the statement unreset, and SQLite refuses to bind
    // to a statement in the middle of a run.
    sqlite3_reset(statement);
    // Parameter numbers start at 1. SQLITE_TRANSIENT makes SQLite copy each text, so it does not
    // depend on the local vector.
    for (size_t i = 0; i < texts.size(); ++i)
      sqlite3_bind_text(statement, static_cast<int>(i) + 1, texts[i].constData(),
                        static_cast<int>(texts[i].size()), SQLITE_TRANSIENT);
    const int columns = sqlite3_column_count(statement);
    rows.columns_ = static_cast<size_t>(columns);
    int stepped = 0;
    while ((stepped = sqlite3_step(statement)) == SQLITE_ROW) {
      for (int column = 0; column < columns; ++column) {
        switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
          rows.cells_.push_back(
              {static_cast<std::uint64_t>(sqlite3_column_int64(statement, column)), 0, Value::Kind::Integer});
          break;
        case SQLITE_FLOAT: {
          const double real = sqlite3_column_double(statement, column);
          Rows::Cell cell{0, 0, Value::Kind::Real};
          // The double's bits are stored unchanged in the integer field; Row's operator[] copies
          // them back the same way.
          std::memcpy(&cell.bits, &real, sizeof real);
          rows.cells_.push_back(cell);
          break;
        }
        case SQLITE_NULL:
          rows.cells_.emplace_back();
          break;
        default: {
          // Text and blobs are both taken as bytes. SQLite's pointer is good only until the next
          // step, so addText copies them.
          const auto* text = static_cast<const char*>(sqlite3_column_blob(statement, column));
          rows.addText(text, static_cast<size_t>(sqlite3_column_bytes(statement, column)));
        }
        }
      }
    }
    // The loop also ends on an error, and then the rows read so far are dropped.
    if (stepped != SQLITE_DONE)
      refuse(sqlite3_errmsg(client_->sqlite));
    // Ends the run at once, so the idle statement holds no read lock on the database.
    sqlite3_reset(statement);
    return rows;
  }
  std::vector<const char*> values;
  // A null QByteArray becomes a null pointer, which libpq sends as SQL NULL.
  for (const QByteArray& text : texts)
    values.push_back(text.isNull() ? nullptr : text.constData());
  if (!PQsendQueryPrepared(client_->pg, name_.c_str(), static_cast<int>(values.size()), values.data(),
                           nullptr, nullptr, 0))
    refuse(PQerrorMessage(client_->pg));
  // Must come right after sending and before the first result. Rows then arrive one at a time, and
  // libpq does not hold the whole result besides the copy made here.
  PQsetSingleRowMode(client_->pg);
  rows.columns_ = columns_.size();
  std::string refused;
  // Results must be fetched until null comes, or the connection would not accept its next command.
  // An error is therefore noted and thrown only after the loop.
  while (PGresult* result = PQgetResult(client_->pg)) {
    const ExecStatusType status = PQresultStatus(result);
    // Each row comes as a result of its own, hence row 0; an empty PGRES_TUPLES_OK result ends the
    // set.
    if (status == PGRES_SINGLE_TUPLE) {
      const int columns = PQnfields(result);
      for (int column = 0; column < columns; ++column) {
        if (PQgetisnull(result, 0, column))
          rows.cells_.emplace_back();
        else
          rows.addText(PQgetvalue(result, 0, column), static_cast<size_t>(PQgetlength(result, 0, column)));
      }
    } else if (status != PGRES_TUPLES_OK && refused.empty()) {
      // Copied, since the message belongs to the result that is cleared below; the first error is
      // the one kept.
      refused = PQresultErrorMessage(result);
    }
    PQclear(result);
  }
  if (!refused.empty())
    refuse(refused);
  return rows;
}

} // namespace bench
