/*
 * Takes sex and birth date from an identity number and lists what is doubtful about it. Length
 * decides first: other than 15 or 18 characters yields no facts and no doubts. From there each
 * format has its own positions. doubt() builds on the other functions, testing the form before the
 * check character and the birth date separately, so two doubts can be reported together.
 */
#include "experts/ExpertIdent.h"

#include <QStringList>

namespace expertident {

namespace {

// The value of a run of ASCII digits; false for anything else (blanks and signs included).
bool digitsValue(const QList<uint>& text, qsizetype from, qsizetype count, int& value)
{
  if (count <= 0 || from + count > text.size())
    return false;
  value = 0;
  for (qsizetype i = from; i < from + count; ++i) {
    const uint c = text.at(i);
    if (c < U'0' || c > U'9')
      return false;
    // Callers ask for four digits at most, so this cannot overflow. After a failure the value may
    // be half built and must not be used.
    value = value * 10 + int(c - U'0');
  }
  return true;
}

// ISO 7064 MOD 11-2 over the first 17 digits; a null character when one is no digit.
QChar checkCharacter(QStringView first17)
{
  // Needs at least 17 characters. Seventeen ones add up to 100, and 100 % 11 = 1 picks "0"; a
  // remainder of 2 picks "X".
  static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  static constexpr char kChecks[] = "10X98765432";
  int sum = 0;
  for (int i = 0; i < 17; ++i) {
    const QChar c = first17.at(i);
    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
      return {};
    sum += (c.unicode() - '0') * kWeights[i];
  }
  return QLatin1Char(kChecks[sum % 11]);
}

} // namespace

QString doubt(const QString& text, const QDate& today)
{
  const QString number = text.trimmed();
  const qsizetype characters = length(number);
  if (characters != 15 && characters != 18)
    return {};
  QStringList doubts;
  if (!wellFormed(number)) {
    doubts << QStringLiteral("只能含有数字（18 位号码的末位可以是 X）");
  } else if (characters == 18) {
    // The number is well formed here, so it is plain ASCII and index 17 is its last character.
    const QChar expected = checkCharacter(QStringView(number).first(17));
    if (number.at(17).toUpper() != expected)
      doubts << QStringLiteral("校验码不符");
  }
  const Facts facts = read(text);
  if (facts.birthday && *facts.birthday > today)
    doubts << QStringLiteral("出生日期晚于今天");
  return doubts.join(QStringLiteral("，"));
}

qsizetype length(const QString& text)
{
  return text.toUcs4().size();
}

Facts read(const QString& text)
{
  Facts facts;
  // Characters, not UTF-16 units: a character outside the basic plane counts once.
  const qsizetype trimmed = length(text.trimmed());
  if (trimmed != 15 && trimmed != 18)
    return facts;
  // Positions count in the text as typed, blanks around it included.
  const QList<uint> points = text.toUcs4();
  const bool second = trimmed == 18;
  const qsizetype sexAt = second ? 16 : 14;
  const uint sexChar = sexAt < points.size() ? points.at(sexAt) : uint(U' ');
  const int digit = sexChar >= U'0' && sexChar <= U'9' ? int(sexChar - U'0') : 0;
  // Digit 7 gives 8 % 2 = 0 and digit 4 gives 5 % 2 = 1. A character that is no digit counts as 0
  // and so gives 1.
  facts.sex = (digit + 1) % 2;

  int year = 0;
  int month = 0;
  int day = 0;
  const qsizetype monthAt = second ? 10 : 8;
  // With 18 characters the year is four digits at 6, the month at 10 and the day at 12. With 15
  // the year is two digits, so "85" becomes 1985, and month and day follow at 8 and 10.
  bool digits = second ? digitsValue(points, 6, 4, year) : digitsValue(points, 6, 2, year);
  if (!second)
    year += 1900;
  digits = digits && digitsValue(points, monthAt, 2, month) && digitsValue(points, monthAt + 2, 2, day);
  const QDate birthday(year, month, day);
  // Both tests are needed: digits alone would let 30 February through, and a valid date could come
  // from half-read values.
  if (digits && birthday.isValid())
    facts.birthday = birthday;
  return facts;
}

bool wellFormed(const QString& text)
{
  const QList<uint> points = text.trimmed().toUcs4();
  if (points.size() != 15 && points.size() != 18)
    return false;
  for (qsizetype i = 0; i < points.size(); ++i) {
    const uint c = points.at(i);
    // Only the last of 18 characters may be X; in a 15-character number it is refused everywhere.
    const bool check = points.size() == 18 && i == 17 && (c == U'X' || c == U'x');
    if (!check && (c < U'0' || c > U'9'))
      return false;
  }
  return true;
}

} // namespace expertident
