/*
 * Converts values between the forms they take when fetched, in a dataset's fields, as statement
 * parameters and on screen. loadedValue() is lenient and brings a fetched value to its field's
 * type, while assignedValue() checks what is being set and throws DatabaseError for numbers and
 * dates that do not fit. boundValue() writes dates as text in the layout that
 * parseStoredDateTime() reads back. Null goes through these three as an invalid QVariant.
 * formatDateTime() and parseDate() work from a display format in Y, M and D letters; the state
 * kept between calls is a per-thread list of converted formats.
 */
#include "platform/data/FieldValues.h"

#include "platform/data/DatabaseError.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <iterator>
#include <vector>

namespace plat {

namespace {

// Gives -1 at the first character that is not an ASCII digit. The caller must make sure that count
// characters are there; at most nine are asked for, so the int cannot overflow.
int digits(const QChar* text, int count)
{
  int value = 0;
  for (int i = 0; i < count; ++i) {
    const int digit = text[i].unicode() - '0';
    if (digit < 0 || digit > 9)
      return -1;
    value = value * 10 + digit;
  }
  return value;
}

// Reads "yyyy-MM-dd[ hh:mm:ss[.fraction]]" (or with a T) without the general parser: stored dates
// are read by the hundred thousand. A fraction finer than the millisecond (other tools write
// microseconds) is cut to it.
QDateTime parseStoredDateTime(const QString& text)
{
  const QChar* c = text.constData();
  const int size = static_cast<int>(text.size());
  // Both separators must be the same: 2024/01/02 is read here, 2024-01/02 goes on to Qt's parsers.
  if (size >= 10 && (c[4] == QLatin1Char('-') || c[4] == QLatin1Char('/')) && c[7] == c[4]) {
    const QDate date(digits(c, 4), digits(c + 5, 2), digits(c + 8, 2));
    // A date in the right layout that does not exist, such as 2024-02-30, ends here as invalid
    // without trying the slower parsers.
    if (!date.isValid())
      return {};
    if (size == 10)
      return QDateTime(date, QTime(0, 0));
    if (size >= 19 && (c[10] == QLatin1Char(' ') || c[10] == QLatin1Char('T')) && c[13] == QLatin1Char(':') &&
        c[16] == QLatin1Char(':')) {
      int msec = 0;
      bool plain = size == 19;
      // Up to nine fraction digits are accepted and the first three kept, missing ones counting as
      // 0: .123456 gives 123 milliseconds and .5 gives 500.
      if (size > 20 && size <= 29 && c[19] == QLatin1Char('.') && digits(c + 20, size - 20) >= 0) {
        for (int i = 0; i < 3; ++i)
          msec = msec * 10 + (20 + i < size ? c[20 + i].unicode() - '0' : 0);
        plain = true;
      }
      const QTime time(digits(c + 11, 2), digits(c + 14, 2), digits(c + 17, 2), msec);
      // Text with anything else after the seconds, such as Z or an offset, is not plain and falls
      // through to the ISO parsers.
      if (time.isValid() && plain)
        return QDateTime(date, time);
    }
  }
  QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!parsed.isValid())
    parsed = QDateTime::fromString(text, Qt::ISODate);
  // Z or an offset such as +08:00 names another clock. Fields hold local time, and boundValue()
  // writes no zone, so the conversion has to happen here.
  if (parsed.isValid() && parsed.timeSpec() != Qt::LocalTime)
    parsed = parsed.toLocalTime();
  return parsed;
}

QDateTime localDateTime(const QVariant& value)
{
  switch (value.typeId()) {
  case QMetaType::QDateTime: {
    const QDateTime dateTime = value.toDateTime();
    return dateTime.timeSpec() == Qt::LocalTime ? dateTime : dateTime.toLocalTime();
  }
  case QMetaType::QDate:
    return QDateTime(value.toDate(), QTime(0, 0));
  default:
    return parseStoredDateTime(value.toString().trimmed());
  }
}

bool isEmptyText(const QVariant& value)
{
  return value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty();
}

// Turns a display format into Qt's, where year and day letters are lower case and literal letters
// need quotes. "YYYY年MM月" becomes "yyyy'年'MM'月'", since 年 and 月 count as letters. Case matters: MM
// is the month and mm the minute.
QString qtDateFormat(const QString& format)
{
  QString result;
  // Letters that are no code, quoted as one run: two quoted letters in a row would otherwise
  // meet as "''", which Qt reads as a quote shown.
  QString literal;
  const auto endLiteral = [&] {
    if (!literal.isEmpty())
      result += QLatin1Char('\'') + literal + QLatin1Char('\'');
    literal.clear();
  };
  for (qsizetype i = 0; i < format.size();) {
    auto take = [&](QLatin1String token, QLatin1String qt) {
      if (QStringView(format).mid(i, token.size()) != token)
        return false;
      // The pending literal run must be written before the code, or it would land behind it.
      endLiteral();
      result += qt;
      i += token.size();
      return true;
    };
    if (take(QLatin1String("YYYY"), QLatin1String("yyyy")) ||
        take(QLatin1String("YY"), QLatin1String("yy")) || take(QLatin1String("MM"), QLatin1String("MM")) ||
        take(QLatin1String("M"), QLatin1String("M")) || take(QLatin1String("DD"), QLatin1String("dd")) ||
        take(QLatin1String("D"), QLatin1String("d")) || take(QLatin1String("hh"), QLatin1String("hh")) ||
        take(QLatin1String("mm"), QLatin1String("mm")) || take(QLatin1String("ss"), QLatin1String("ss")))
      continue;
    const QChar c = format.at(i++);
    // Everything else is literal text.
    if (c.isLetter()) {
      literal += c;
    } else {
      endLiteral();
      // A quote of the format stands as two, outside any quoted run.
      result += c == QLatin1Char('\'') ? QStringLiteral("''") : QString(c);
    }
  }
  endLiteral();
  return result;
}

} // namespace

// Refuses nothing, so an odd stored value does not stop a fetch: text that is no number becomes 0
// in a numeric field, and an unreadable date becomes null.
QVariant loadedValue(const QVariant& value, FieldType type)
{
  if (value.isNull() || !value.isValid())
    return {};
  switch (type) {
  case FieldType::String:
  case FieldType::Memo:
    return value.typeId() == QMetaType::QString ? value : QVariant(value.toString());
  case FieldType::Integer:
    return value.typeId() == QMetaType::Int ? value : QVariant(static_cast<int>(value.toLongLong()));
  case FieldType::Boolean:
    // Text needs its own reading because "true" is no number: " TRUE " and "2" give 1, "0" and
    // "no" give 0.
    if (value.typeId() == QMetaType::QString) {
      const QString text = value.toString().trimmed().toLower();
      return QVariant(text == QLatin1String("true") || text.toInt() != 0 ? 1 : 0);
    }
    return QVariant(value.toLongLong() != 0 ? 1 : 0);
  case FieldType::DateTime: {
    const QDateTime dateTime = localDateTime(value);
    return dateTime.isValid() ? QVariant(dateTime) : QVariant();
  }
  case FieldType::Blob:
    return value.typeId() == QMetaType::QByteArray ? value : QVariant(value.toByteArray());
  case FieldType::Float:
    return QVariant(value.toDouble());
  }
  return value;
}

QVariant assignedValue(const QVariant& value, FieldType type)
{
  if (value.isNull() || !value.isValid())
    return {};
  switch (type) {
  // Text and blobs skip the blank check of the other types: an empty string stays an empty string
  // and does not become null.
  case FieldType::String:
  case FieldType::Memo:
  case FieldType::Blob:
    return loadedValue(value, type);
  case FieldType::Integer: {
    // An emptied input box means no value, so blank text becomes null and is not refused as a bad
    // number.
    if (isEmptyText(value))
      return {};
    bool ok = true;
    const qlonglong number = value.typeId() == QMetaType::QString ? value.toString().trimmed().toLongLong(&ok)
                                                                  : value.toLongLong(&ok);
    // The range is checked on the 64-bit number before it is narrowed: "2147483648" parses well
    // but exceeds INT_MAX and is refused, where a cast would change its value.
    if (!ok || number < INT_MIN || number > INT_MAX)
      throw DatabaseError(QStringLiteral("“%1”不是有效的整数").arg(value.toString()));
    return QVariant(static_cast<int>(number));
  }
  case FieldType::Boolean:
    if (isEmptyText(value))
      return {};
    if (value.typeId() == QMetaType::Bool)
      return QVariant(value.toBool() ? 1 : 0);
    return loadedValue(value, type);
  case FieldType::DateTime: {
    if (isEmptyText(value))
      return {};
    const QDateTime dateTime = localDateTime(value);
    if (!dateTime.isValid())
      throw DatabaseError(QStringLiteral("“%1”不是有效的日期").arg(value.toString()));
    // The stored layout has exactly four digits for the year, and parseStoredDateTime() finds the
    // other parts by fixed position. The check needs a valid date, so it follows the one above.
    if (dateTime.date().year() < 1 || dateTime.date().year() > 9999)
      throw DatabaseError(
          QStringLiteral("“%1”不是有效的日期：年份须在 1 到 9999 之间").arg(displayString(dateTime, type)));
    return dateTime;
  }
  case FieldType::Float: {
    if (isEmptyText(value))
      return {};
    bool ok = true;
    const double number =
        value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
    if (!ok)
      throw DatabaseError(QStringLiteral("“%1”不是有效的数值").arg(value.toString()));
    return QVariant(number);
  }
  }
  return value;
}

QVariant boundValue(const QVariant& value)
{
  if (value.isNull() || !value.isValid())
    return {};
  switch (value.typeId()) {
  case QMetaType::Bool:
    return QVariant(value.toBool() ? 1 : 0);
  case QMetaType::QDateTime:
  case QMetaType::QDate: {
    // A plain date becomes midnight, so it is written as "2024-05-01 00:00:00" and equals a stored
    // date without a time. Parts of fixed width from year to second let SQLite, which compares
    // such values as text, order them by time; the fraction is added when there is one.
    const QDateTime dateTime = localDateTime(value);
    return dateTime.time().msec() == 0 ? dateTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                       : dateTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
  }
  default:
    return value;
  }
}

QString formatDateTime(const QDateTime& value, const QString& format)
{
  if (!value.isValid())
    return {};
  // A control or a grid column shows every date in one format, and a form has a few: each
  // converted once, not per value.
  struct Converted {
    QString format, qt;
  };
  // One list per thread needs no lock. It holds at most 16 formats, the oldest making room for a
  // new one, so a linear search stays short.
  thread_local std::vector<Converted> known;
  auto found =
      std::find_if(known.begin(), known.end(), [&](const Converted& c) { return c.format == format; });
  if (found == known.end()) {
    if (known.size() >= 16)
      known.erase(known.begin());
    // Its own copy: the format may be a literal of a module that is unloaded before this thread ends.
    known.push_back({QString(format.constData(), format.size()), qtDateFormat(format)});
    // push_back() may move the elements, so the iterator is taken anew.
    found = std::prev(known.end());
  }
  // The C locale keeps the output the same whatever the user's regional settings are.
  return QLocale::c().toString(value, found->qt);
}

// Has three outcomes that callers must tell apart: a valid date; a null QDate for blank text,
// meaning no date; and nullopt for text that is not a date.
std::optional<QDate> parseDate(const QString& text, const QString& format)
{
  if (text.trimmed().isEmpty())
    return QDate();
  static const QRegularExpression digitGroups(QStringLiteral("\\d+"));
  std::vector<int> numbers;
  for (auto match = digitGroups.globalMatch(text); match.hasNext();)
    numbers.push_back(match.next().captured().toInt());
  // Only the digit groups count, so any separators will do: "2024.5.1" and "2024年5月1日" both give
  // 2024, 5 and 1.
  if (numbers.size() != 3)
    return std::nullopt;
  // The order of year, month and day as the format writes them.
  const qsizetype year = format.indexOf(QLatin1Char('Y'));
  const qsizetype month = format.indexOf(QLatin1Char('M'));
  const qsizetype day = format.indexOf(QLatin1Char('D'));
  std::vector<std::pair<qsizetype, int*>> order;
  int y = 0, m = 0, d = 0;
  // A part missing from the format gets its place in year, month, day order. With "DD/MM/YYYY" the
  // places are day 0, month 3 and year 6, so "5/3/2024" is read as 5 March 2024.
  order.push_back({year < 0 ? 0 : year, &y});
  order.push_back({month < 0 ? 1 : month, &m});
  order.push_back({day < 0 ? 2 : day, &d});
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < 3; ++i)
    *order[i].second = numbers[i];
  // Applies to a format with exactly two Y: "24" becomes 2024 there, but stays the year 24 under
  // YYYY.
  if (y < 100 && format.count(QLatin1Char('Y')) == 2)
    y += 2000;
  const QDate date(y, m, d);
  // Years the databases cannot keep as dates to read back are no dates.
  if (!date.isValid() || y < 1 || y > 9999)
    return std::nullopt;
  return date;
}

// A time of exactly midnight is taken as a date without a time and left out. The layout is fixed
// here; display formats belong to formatDateTime().
QString displayString(const QVariant& value, FieldType type)
{
  if (value.isNull() || !value.isValid())
    return {};
  if (type == FieldType::DateTime) {
    const QDateTime dateTime = value.toDateTime();
    return dateTime.time() == QTime(0, 0) ? dateTime.toString(QStringLiteral("yyyy-MM-dd"))
                                          : dateTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
  }
  return value.toString();
}

} // namespace plat
