/*
 * Carries the rows of a statement that has run into a typed RowCache and then finishes the
 * statement. readRows settles one type per column, and readValue converts each value by that type
 * and by the kind the client reports for it. Dates in the usual stored form are parsed by hand,
 * with the general conversion as fallback. A database error leaves through SqlSession::checkLost,
 * so no partly read result is returned.
 */
#include "platform/data/sql/RowReader.h"

#include "platform/data/Connection.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/FieldValues.h"
#include "platform/data/sql/SqlSession.h"
#include "platform/data/sql/Statement.h"

#include <charconv>

namespace plat {

namespace {

QString textOf(std::string_view bytes)
{
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Gives -1 when a character is no digit or the text ends early. No sign is read, so a real number
// is never negative and callers can test for less than zero.
int digitsOf(std::string_view text, size_t at, size_t count)
{
  int value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
      return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool leapYear(int year)
{
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// "yyyy-MM-dd[ hh:mm:ss[.fraction]]" (or with a T), as the databases store dates, read straight
// to wall-clock time with the calendar's arithmetic: a QDate and a QTime per value cost more than
// the rest of the read. Other forms go the general way.
bool readWallClock(std::string_view text, qint64& wallClock)
{
  if (text.size() < 10 || text[4] != '-' || text[7] != '-')
    return false;
  const int year = digitsOf(text, 0, 4), month = digitsOf(text, 5, 2), day = digitsOf(text, 8, 2);
  static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes monthDays. 2024-02-29 passes with 28 + 1 days, while
  // 2023-02-29 is turned down.
  if (year < 1 || month < 1 || month > 12 || day < 1 ||
      day > monthDays[month - 1] + (month == 2 && leapYear(year) ? 1 : 0))
    return false;
  int msec = 0, hour = 0, minute = 0, second = 0;
  // Exactly ten characters are a date alone, which gets midnight; anything longer must have at
  // least the full hh:mm:ss.
  if (text.size() > 10) {
    if (text.size() < 19 || (text[10] != ' ' && text[10] != 'T') || text[13] != ':' || text[16] != ':')
      return false;
    if (text.size() > 19) {
      if (text[19] != '.' || text.size() == 20 || digitsOf(text, 20, text.size() - 20) < 0 ||
          text.size() > 29)
        return false;
      // Missing digits count as zeros and those after the third are left to microsecondsOf: ".5"
      // gives 500 and ".1234" gives 123.
      for (size_t i = 20; i < 23; ++i)
        msec = msec * 10 + (i < text.size() ? text[i] - '0' : 0);
    }
    hour = digitsOf(text, 11, 2);
    minute = digitsOf(text, 14, 2);
    second = digitsOf(text, 17, 2);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
      return false;
  }
  // The Julian day of a date of the Gregorian calendar, as QDate counts it.
  const int shift = (14 - month) / 12;
  // The year is counted from March, so a leap day falls at its end; January and February become
  // months 10 and 11 of the year before. For 2000-01-01, shift is 1, y is 6799 and m is 10, which
  // gives day 2451545.
  const qint64 y = year + 4800 - shift, m = month + 12 * shift - 3;
  const qint64 julianDay = day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
  wallClock = RowCache::wallClock(julianDay, ((hour * 60 + minute) * 60 + second) * 1000 + msec);
  return true;
}

// The digits below the millisecond of "yyyy-MM-dd hh:mm:ss.ffffff", as microseconds.
int microsecondsOf(std::string_view text)
{
  if (text.size() <= 23 || text[19] != '.')
    return 0;
  // Once the digits end, zeros fill the rest, so the scale stays right: ".123456" gives 456 and
  // ".1234" gives 400.
  int micros = 0;
  bool ended = false;
  for (size_t at = 23; at < 26; ++at) {
    ended = ended || at >= text.size() || text[at] < '0' || text[at] > '9';
    micros = micros * 10 + (ended ? 0 : text[at] - '0');
  }
  return micros;
}

// Each case of the switch appends exactly one value, as the null branch does, so all columns of
// the cache grow together. The kind is asked before the value is read, because reading may convert
// the value inside the client.
void readValue(Statement& statement, int column, FieldType type, RowCache& rows)
{
  const auto index = static_cast<size_t>(column);
  const ValueKind kind = statement.kind(column);
  if (kind == ValueKind::Null) {
    rows.appendNull(index);
    return;
  }
  switch (type) {
  case FieldType::Integer:
  case FieldType::Boolean: {
    qint64 number = 0;
    // A real number in an integer or boolean column loses its fraction: 2.9 is read as 2.
    if (kind == ValueKind::Integer)
      number = statement.integer(column);
    else if (kind == ValueKind::Real)
      number = static_cast<qint64>(statement.real(column));
    else
      // Whatever else SQLite kept in the column, read leniently.
      number = loadedValue(textOf(statement.bytes(column)), type).toLongLong();
    // A boolean is kept as 0 or 1 whatever number was stored, so -1 becomes 1.
    rows.appendNumber(index, type == FieldType::Boolean ? (number != 0 ? 1 : 0) : static_cast<int>(number));
    return;
  }
  case FieldType::Float: {
    if (kind == ValueKind::Integer || kind == ValueKind::Real) {
      rows.appendReal(index, statement.real(column));
      return;
    }
    // from_chars ignores the locale, so the decimal separator is always a point. It takes the
    // leading number, and text that starts with none leaves 0.
    const std::string_view text = statement.bytes(column);
    double number = 0;
    std::from_chars(text.data(), text.data() + text.size(), number);
    rows.appendReal(index, number);
    return;
  }
  case FieldType::String:
  case FieldType::Memo:
    rows.appendUtf8(index, statement.bytes(column));
    return;
  case FieldType::DateTime:
    if (kind == ValueKind::Text || kind == ValueKind::Blob) {
      const std::string_view text = statement.bytes(column);
      // Only text or blob bytes are read as a date; a number in such a column ends up as null in
      // the branch below.
      if (qint64 wallClock = 0; readWallClock(text, wallClock))
        rows.appendWallClock(index, wallClock, microsecondsOf(text));
      else
        rows.appendDateTime(index, loadedValue(textOf(text), FieldType::DateTime).toDateTime());
    } else
      rows.appendNull(index);
    return;
  case FieldType::Blob:
    rows.appendBlob(index, statement.bytes(column));
    return;
  }
}

} // namespace

FetchedRows readRows(SqlSession& session, Statement& statement, const std::map<QString, FieldType>& declared)
{
  FetchedRows fetched;
  if (!statement.returnsRows()) {
    fetched.hasRows = false;
    return fetched;
  }
  try {
    const int columns = statement.columnCount();
    // The first row settles the types of columns no table declares: SQLite names none for them.
    const bool any = statement.next();
    for (int i = 0; i < columns; ++i) {
      const QString name = statement.columnName(i);
      fetched.names.push_back(name);
      const auto found = declared.find(lowerName(name));
      fetched.types.push_back(found != declared.end() ? found->second : statement.columnType(i));
    }
    fetched.rows.setTypes(fetched.types);
    // The row fetched above is read before next is called again; calling next first would lose it.
    for (bool more = any; more; more = statement.next()) {
      for (int i = 0; i < columns; ++i)
        readValue(statement, i, fetched.types[static_cast<size_t>(i)], fetched.rows);
      fetched.rows.endRow();
    }
  } catch (const DatabaseError& error) {
    // The statement must finish first, since checkLost always throws and nothing after it runs.
    statement.finish();
    session.checkLost(error);
  }
  statement.finish();
  fetched.rows.squeeze();
  return fetched;
}

} // namespace plat
