/*
 * Runs one prepared SQLite statement by stepping through it. run takes the first step at once, so
 * a statement without rows does its work there and a refusal shows early; a row reached that way
 * waits in pending_ until next hands it over. The bind methods and finish go back to before the
 * first step through stop, which keeps the bindings. Column values can be read only while the
 * statement stands on a row.
 */
#include "platform/data/sql/SqliteStatement.h"

#include "platform/data/Dialect.h"
#include "platform/data/sql/SqliteSession.h"

#include <sqlite3.h>
#include <utility>

namespace plat {

// Takes ownership of the prepared statement but not of the connection. The statement may be null,
// as for an empty text, and finalizing null does nothing.
SqliteStatement::SqliteStatement(QString text, std::vector<QString> names, sqlite3* db,
                                 sqlite3_stmt* statement)
    : Statement(std::move(text), std::move(names)), db_(db), statement_(statement)
{
}

SqliteStatement::~SqliteStatement()
{
  sqlite3_finalize(statement_);
}

void SqliteStatement::stop()
{
  if (stepped_) {
    sqlite3_reset(statement_);
    stepped_ = pending_ = done_ = false;
  }
}

void SqliteStatement::check(int result) const
{
  if (result != SQLITE_OK)
    throw SqliteSession::error(db_);
}

bool SqliteStatement::step()
{
  const int result = sqlite3_step(statement_);
  if (result == SQLITE_ROW)
    return true;
  if (result == SQLITE_DONE) {
    done_ = true;
    return false;
  }
  // The error is copied before the reset, because it is read from the connection's latest call and
  // the reset is another one.
  const DatabaseError refused = SqliteSession::error(db_);
  // The refusal ends the statement; its locks go with the reset.
  sqlite3_reset(statement_);
  stepped_ = pending_ = false;
  done_ = true;
  throw refused;
}

void SqliteStatement::run()
{
  stop();
  changes_ = -1;
  stepped_ = true;
  pending_ = step();
  // SQLite keeps this count per connection, not per statement, so it is read before another
  // statement can change it. A statement with result columns leaves it at -1.
  if (done_ && sqlite3_column_count(statement_) == 0)
    changes_ = sqlite3_changes64(db_);
}

bool SqliteStatement::returnsRows() const
{
  return sqlite3_column_count(statement_) > 0;
}

int SqliteStatement::columnCount() const
{
  return sqlite3_column_count(statement_);
}

QString SqliteStatement::columnName(int column) const
{
  return QString::fromUtf8(sqlite3_column_name(statement_, column));
}

// The value in the current row decides first; a null, or no current row, falls back to the
// column's declared type. For count(*), which has no declaration, a row gives Integer, while
// without one the answer is String.
FieldType SqliteStatement::columnType(int column) const
{
  switch (stepped_ && !done_ ? sqlite3_column_type(statement_, column) : SQLITE_NULL) {
  case SQLITE_INTEGER:
    return FieldType::Integer;
  case SQLITE_FLOAT:
    return FieldType::Float;
  case SQLITE_BLOB:
    return FieldType::Blob;
  case SQLITE_TEXT:
    return FieldType::String;
  default:
    break;
  }
  const char* declared = sqlite3_column_decltype(statement_, column);
  return declared ? Dialect::typeOfDeclaration(QString::fromUtf8(declared)) : FieldType::String;
}

// With two rows, run steps to the first, the first call here hands it over, the second steps to
// the next row and the third meets the end. Later calls return false without stepping, since
// another step would start the statement over.
bool SqliteStatement::next()
{
  if (!stepped_ || done_)
    return false;
  if (std::exchange(pending_, false))
    return true;
  return step();
}

// Ask this before integer, real or bytes: SQLite leaves the type undefined once a value has been
// converted.
ValueKind SqliteStatement::kind(int column) const
{
  switch (sqlite3_column_type(statement_, column)) {
  case SQLITE_INTEGER:
    return ValueKind::Integer;
  case SQLITE_FLOAT:
    return ValueKind::Real;
  case SQLITE_TEXT:
    return ValueKind::Text;
  case SQLITE_BLOB:
    return ValueKind::Blob;
  default:
    return ValueKind::Null;
  }
}

qint64 SqliteStatement::integer(int column) const
{
  return sqlite3_column_int64(statement_, column);
}

double SqliteStatement::real(int column) const
{
  return sqlite3_column_double(statement_, column);
}

// The view points into SQLite's own memory and holds only until the next step, reset or conversion
// of that value, so copy what must last. An empty blob and a null both give an empty view; kind
// tells them apart.
std::string_view SqliteStatement::bytes(int column)
{
  // The pointer first, then the length: asking for the bytes may convert the value.
  const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
  const int size = sqlite3_column_bytes(statement_, column);
  return data ? std::string_view(data, static_cast<size_t>(size)) : std::string_view();
}

// Lets go of the rows and read locks without waiting for finalizing; the statement can be run
// again with the same values.
void SqliteStatement::finish()
{
  stop();
}

// Positions count from 0 here and from 1 in SQLite, so position 0 is "?1". SQLite refuses a
// binding on a statement in mid-run, hence the stop first, which gives up rows not yet read.
void SqliteStatement::bindNull(int position)
{
  stop();
  check(sqlite3_bind_null(statement_, position + 1));
}

void SqliteStatement::bindInteger(int position, qint64 value)
{
  stop();
  check(sqlite3_bind_int64(statement_, position + 1, value));
}

void SqliteStatement::bindReal(int position, double value)
{
  stop();
  check(sqlite3_bind_double(statement_, position + 1, value));
}

void SqliteStatement::bindText(int position, const QByteArray& utf8)
{
  stop();
  // SQLITE_TRANSIENT makes SQLite copy the bytes, because the array passed in is a temporary of
  // Statement::bind and is gone before run.
  check(sqlite3_bind_text64(statement_, position + 1, utf8.constData(),
                            static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void SqliteStatement::bindBlob(int position, const QByteArray& bytes)
{
  stop();
  // An empty blob is no null: a pointer it must have.
  static const char none = 0;
  check(sqlite3_bind_blob64(statement_, position + 1, bytes.isEmpty() ? &none : bytes.constData(),
                            static_cast<sqlite3_uint64>(bytes.size()), SQLITE_TRANSIENT));
}

} // namespace plat
