#include "platform/data/sql/RowReader.h"

#include "platform/data/Connection.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/FieldValues.h"
#include "platform/data/sql/SqlSession.h"
#include "platform/data/sql/Statement.h"

#include <QHash>

#include <charconv>

namespace plat {

namespace {

QString textOf(std::string_view bytes)
{
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Stored dates repeat, and making a local date-time is costly: each text is converted once.
class DateTimes final {
public:
  QDateTime of(std::string_view text)
  {
    const QByteArray key = QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
    if (const auto found = known_.constFind(key); found != known_.constEnd())
      return *found;
    const QDateTime value = loadedValue(QString::fromLatin1(key), FieldType::DateTime).toDateTime();
    known_.insert(QByteArray(text.data(), static_cast<qsizetype>(text.size())), value);
    return value;
  }

private:
  QHash<QByteArray, QDateTime> known_;
};

// The digits below the millisecond of "yyyy-MM-dd hh:mm:ss.ffffff", as microseconds.
int microsecondsOf(std::string_view text)
{
  if (text.size() <= 23 || text[19] != '.')
    return 0;
  int micros = 0;
  bool ended = false;
  for (size_t at = 23; at < 26; ++at) {
    ended = ended || at >= text.size() || text[at] < '0' || text[at] > '9';
    micros = micros * 10 + (ended ? 0 : text[at] - '0');
  }
  return micros;
}

void readValue(Statement& statement, int column, FieldType type, RowCache& rows, DateTimes& dates)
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
    if (kind == ValueKind::Integer)
      number = statement.integer(column);
    else if (kind == ValueKind::Real)
      number = static_cast<qint64>(statement.real(column));
    else
      // Whatever else SQLite kept in the column, read leniently.
      number = loadedValue(textOf(statement.bytes(column)), type).toLongLong();
    rows.appendNumber(index, type == FieldType::Boolean ? (number != 0 ? 1 : 0) : static_cast<int>(number));
    return;
  }
  case FieldType::Float: {
    if (kind == ValueKind::Integer || kind == ValueKind::Real) {
      rows.appendReal(index, statement.real(column));
      return;
    }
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
      rows.appendDateTime(index, dates.of(text), microsecondsOf(text));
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
    DateTimes dates;
    for (bool more = any; more; more = statement.next()) {
      for (int i = 0; i < columns; ++i)
        readValue(statement, i, fetched.types[static_cast<size_t>(i)], fetched.rows, dates);
      fetched.rows.endRow();
    }
  } catch (const DatabaseError& error) {
    statement.finish();
    session.checkLost(error);
  }
  statement.finish();
  fetched.rows.squeeze();
  return fetched;
}

} // namespace plat
