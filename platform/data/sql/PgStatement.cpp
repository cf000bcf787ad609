/*
 * Runs one SQL text on a PgSession and reads its rows one at a time. The bind methods store
 * parameters, run sends them and takes the first result, next moves through the rows, and the kind
 * and value methods read the current row. Text that is not parsed is sent whole and its results
 * read in full; other text streams in single-row mode, as a named prepared statement or unnamed.
 * While streaming, the connection is occupied until PQgetResult returns null, so the paths that
 * end a result, by success or failure, read on to that point.
 */
#include "platform/data/sql/PgStatement.h"

#include "platform/data/DatabaseError.h"
#include "platform/data/sql/PgSession.h"

#include <charconv>
#include <libpq-fe.h>
#include <optional>
#include <utility>

namespace plat {

namespace {

// Type oids of the server's catalog.
enum : Oid {
  BoolOid = 16,
  ByteaOid = 17,
  Int8Oid = 20,
  Int2Oid = 21,
  Int4Oid = 23,
  OidOid = 26,
  Float4Oid = 700,
  Float8Oid = 701,
  DateOid = 1082,
  TimestampOid = 1114,
  TimestampTzOid = 1184,
  NumericOid = 1700
};

int hexDigit(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

} // namespace

// The arrays are sized from this->names(), because the names parameter has already been moved
// from. Parameters start as null until bound.
PgStatement::PgStatement(PgSession& session, QString text, std::vector<QString> names, QByteArray sql,
                         bool parse, QByteArray name)
    : Statement(std::move(text), std::move(names)), session_(session), sql_(std::move(sql)), parse_(parse),
      name_(std::move(name)), values_(this->names().size()), nulls_(this->names().size(), 1),
      binary_(this->names().size(), 0)
{
}

// The name is given back only if it was prepared on the present connection; a replaced connection
// took its prepared statements with it.
PgStatement::~PgStatement()
{
  finish();
  if (preparedOn_ != 0 && preparedOn_ == session_.generation())
    session_.release(name_);
}

// Positions count from 0, so position 0 fills $1.
void PgStatement::set(int position, QByteArray value, bool binary)
{
  values_[static_cast<size_t>(position)] = std::move(value);
  nulls_[static_cast<size_t>(position)] = 0;
  binary_[static_cast<size_t>(position)] = binary ? 1 : 0;
}

void PgStatement::bindNull(int position)
{
  values_[static_cast<size_t>(position)].clear();
  nulls_[static_cast<size_t>(position)] = 1;
}

void PgStatement::bindInteger(int position, qint64 value)
{
  set(position, QByteArray::number(value), false);
}

// Seventeen significant digits bring a double back unchanged: 0.1 is sent as 0.10000000000000001.
void PgStatement::bindReal(int position, double value)
{
  set(position, QByteArray::number(value, 'g', 17), false);
}

void PgStatement::bindText(int position, const QByteArray& utf8)
{
  set(position, utf8, false);
}

void PgStatement::bindBlob(int position, const QByteArray& bytes)
{
  // Bytes go as they are, in the binary format: no escaping to get wrong.
  set(position, bytes, true);
}

// Takes ownership of the result and frees the one before, so pointers into the old rows end here.
// row_ is -1 until next() steps onto the first row. With nextRow the column types are kept, as
// they do not change between rows of a query.
void PgStatement::take(pg_result* result, bool nextRow)
{
  PQclear(result_);
  result_ = result;
  row_ = -1;
  if (nextRow)
    return;
  types_.assign(result ? static_cast<size_t>(PQnfields(result)) : 0, 0);
  for (size_t column = 0; column < types_.size(); ++column)
    types_[column] = PQftype(result, static_cast<int>(column));
}

// Discards what remains, errors included. The session's record is cleared only when it names this
// statement, as another may be streaming.
void PgStatement::drain()
{
  PGconn* conn = session_.handle();
  if (streaming_ && conn) {
    while (PGresult* rest = PQgetResult(conn))
      PQclear(rest);
  }
  streaming_ = false;
  if (session_.streaming() == this)
    session_.streaming(nullptr);
}

// The server can still report an error after a result has arrived. The first one is kept, the rest
// is read off, then the result already taken is dropped and the error thrown.
void PgStatement::drainAfterResult()
{
  PGconn* conn = session_.handle();
  std::optional<DatabaseError> refused;
  if (streaming_ && conn) {
    while (PGresult* rest = PQgetResult(conn)) {
      if (!refused && PQresultStatus(rest) == PGRES_FATAL_ERROR)
        refused = session_.error(rest);
      PQclear(rest);
    }
  }
  drain();
  if (refused) {
    take(nullptr);
    throw *refused;
  }
}

// The error is built first: PQclear frees its text and draining may replace the connection's
// message. Draining before the throw leaves the connection ready for the next command, such as a
// ROLLBACK.
void PgStatement::fail(pg_result* result)
{
  const DatabaseError refused = session_.error(result);
  PQclear(result);
  drain();
  throw refused;
}

void PgStatement::run()
{
  // The order matters: a connection still delivering a result is not idle, so releaseForgotten
  // could send nothing before both are finished.
  session_.settle();
  finish();
  session_.releaseForgotten();
  changes_ = -1;
  PGconn* conn = session_.handle();
  if (!conn)
    throw DatabaseError(QStringLiteral("the connection to the database is closed"), QStringLiteral("08003"),
                        DatabaseError::Cause::ConnectionLost);
  if (!parse_) {
    // Plain text may hold several statements: the last result is the one read.
    if (!PQsendQuery(conn, sql_.constData()))
      throw session_.error(nullptr);
    // The loop goes on after a refusal, since the connection takes no new command until the null
    // result. Only the first refusal is reported.
    std::optional<DatabaseError> refused;
    while (PGresult* result = PQgetResult(conn)) {
      const ExecStatusType status = PQresultStatus(result);
      if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK || status == PGRES_EMPTY_QUERY) {
        take(result);
        // A command without a row count, such as CREATE TABLE, reports an empty string, which
        // reads as 0.
        if (status == PGRES_COMMAND_OK)
          changes_ = std::atoll(PQcmdTuples(result));
      } else {
        if (!refused)
          refused = session_.error(result);
        PQclear(result);
      }
    }
    if (refused) {
      take(nullptr);
      throw *refused;
    }
    return;
  }
  const int count = static_cast<int>(values_.size());
  // A null pointer means NULL, so an empty text stays distinct from it. The lengths matter for the
  // binary values, which may contain zero bytes.
  std::vector<const char*> values(values_.size());
  std::vector<int> lengths(values_.size()), formats(values_.size());
  for (size_t i = 0; i < values_.size(); ++i) {
    values[i] = nulls_[i] ? nullptr : values_[i].constData();
    lengths[i] = static_cast<int>(values_[i].size());
    formats[i] = binary_[i];
  }
  int sent = 0;
  if (!name_.isEmpty()) {
    // Prepared on the first run and again after a reconnect. preparedOn_ is set only on success,
    // so a refused PREPARE is tried again at the next run.
    if (preparedOn_ != session_.generation()) {
      PGresult* prepared = PQprepare(conn, name_.constData(), sql_.constData(), count, nullptr);
      if (PQresultStatus(prepared) != PGRES_COMMAND_OK) {
        const DatabaseError refused = session_.error(prepared);
        PQclear(prepared);
        throw refused;
      }
      PQclear(prepared);
      preparedOn_ = session_.generation();
    }
    sent =
        PQsendQueryPrepared(conn, name_.constData(), count, values.data(), lengths.data(), formats.data(), 0);
  } else {
    sent = PQsendQueryParams(conn, sql_.constData(), count, nullptr, values.data(), lengths.data(),
                             formats.data(), 0);
  }
  if (!sent)
    throw session_.error(nullptr);
  // libpq accepts single-row mode only between sending and the first PQgetResult. The statement is
  // marked as streaming before that call so that a failure drains the connection too.
  PQsetSingleRowMode(conn);
  streaming_ = true;
  session_.streaming(this);
  PGresult* first = PQgetResult(conn);
  // A first row arrives as PGRES_SINGLE_TUPLE and leaves the rest to next(). PGRES_TUPLES_OK at
  // once means a query with no rows, whose columns can still be read.
  switch (PQresultStatus(first)) {
  case PGRES_SINGLE_TUPLE:
    take(first);
    break;
  case PGRES_TUPLES_OK:
  case PGRES_EMPTY_QUERY:
    take(first);
    drainAfterResult();
    break;
  case PGRES_COMMAND_OK:
    take(first);
    // Read before draining, which may free this result.
    changes_ = std::atoll(PQcmdTuples(first));
    drainAfterResult();
    break;
  default:
    fail(first);
  }
}

bool PgStatement::returnsRows() const
{
  const ExecStatusType status = PQresultStatus(result_);
  return result_ && (status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE);
}

int PgStatement::columnCount() const
{
  return result_ ? PQnfields(result_) : 0;
}

QString PgStatement::columnName(int column) const
{
  return QString::fromUtf8(PQfname(result_, column));
}

FieldType PgStatement::columnType(int column) const
{
  switch (PQftype(result_, column)) {
  case BoolOid:
    return FieldType::Boolean;
  case Int2Oid:
  case Int4Oid:
  case Int8Oid:
  case OidOid:
    return FieldType::Integer;
  case Float4Oid:
  case Float8Oid:
  case NumericOid:
    return FieldType::Float;
  case ByteaOid:
    return FieldType::Blob;
  case DateOid:
  case TimestampOid:
  case TimestampTzOid:
    return FieldType::DateTime;
  default:
    return FieldType::String;
  }
}

// Steps within the held result first, then fetches another. For a streamed query of two rows, run
// holds the first; the calls return true from it, true from a fetched second, then false on the
// empty closing result. An error in mid-stream is thrown, not taken for the end.
bool PgStatement::next()
{
  if (!result_)
    return false;
  if (row_ + 1 < PQntuples(result_)) {
    ++row_;
    return true;
  }
  if (!streaming_)
    return false;
  PGresult* result = PQgetResult(session_.handle());
  switch (PQresultStatus(result)) {
  case PGRES_SINGLE_TUPLE:
    take(result, true);
    row_ = 0;
    return true;
  case PGRES_TUPLES_OK:
    // The end: no row, but the columns are still known.
    take(result);
    drainAfterResult();
    return false;
  default:
    fail(result);
  }
  return false;
}

// Dates fall under Text here although columnType calls them DateTime, because the server sends
// them as text.
ValueKind PgStatement::kind(int column) const
{
  if (PQgetisnull(result_, row_, column))
    return ValueKind::Null;
  switch (types_[static_cast<size_t>(column)]) {
  case BoolOid:
  case Int2Oid:
  case Int4Oid:
  case Int8Oid:
  case OidOid:
    return ValueKind::Integer;
  case Float4Oid:
  case Float8Oid:
  case NumericOid:
    return ValueKind::Real;
  case ByteaOid:
    return ValueKind::Blob;
  default:
    return ValueKind::Text;
  }
}

// Booleans arrive as t or f. from_chars ignores the locale and leaves 0 when the text is no
// number.
qint64 PgStatement::integer(int column) const
{
  const char* text = PQgetvalue(result_, row_, column);
  if (types_[static_cast<size_t>(column)] == BoolOid)
    return text[0] == 't' ? 1 : 0;
  qint64 value = 0;
  std::from_chars(text, text + PQgetlength(result_, row_, column), value);
  return value;
}

double PgStatement::real(int column) const
{
  const char* text = PQgetvalue(result_, row_, column);
  double value = 0;
  std::from_chars(text, text + PQgetlength(result_, row_, column), value);
  return value;
}

// The view points into the result or into scratch_, so it lasts until the row is replaced, and for
// bytea only until the next bytea is read. For example, \x4142 has length 6 and gives two bytes,
// 4*16+1 = 65 and 66.
std::string_view PgStatement::bytes(int column)
{
  const char* text = PQgetvalue(result_, row_, column);
  const auto length = static_cast<size_t>(PQgetlength(result_, row_, column));
  if (types_[static_cast<size_t>(column)] != ByteaOid)
    return {text, length};
  // The text form of bytea is "\x" and two hex digits a byte.
  scratch_.clear();
  if (length >= 2 && text[0] == '\\' && text[1] == 'x') {
    scratch_.reserve((length - 2) / 2);
    for (size_t i = 2; i + 1 < length; i += 2)
      scratch_.push_back(static_cast<char>(hexDigit(text[i]) * 16 + hexDigit(text[i + 1])));
    return scratch_;
  }
  // A server set to the escape output format sends no \x prefix; libpq decodes that into memory of
  // its own, freed with PQfreemem.
  size_t written = 0;
  unsigned char* decoded = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &written);
  scratch_.assign(reinterpret_cast<const char*>(decoded), written);
  PQfreemem(decoded);
  return scratch_;
}

// Bound values and the prepared name stay, so the statement can run again.
void PgStatement::finish()
{
  drain();
  take(nullptr);
}

} // namespace plat
