#include "experts/ExpertIdent.h"

#include <QStringList>

namespace expertident {

namespace {

// The value of a run of ASCII digits; false for anything else (blanks and signs included).
bool digitsValue(QStringView text, int& value)
{
  if (text.isEmpty())
    return false;
  value = 0;
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
      return false;
    value = value * 10 + (c.unicode() - '0');
  }
  return true;
}

// ISO 7064 MOD 11-2 over the first 17 digits; a null character when one is no digit.
QChar checkCharacter(QStringView first17)
{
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
  if (number.size() != 18)
    return {};
  QStringList doubts;
  const QChar expected = checkCharacter(QStringView(number).first(17));
  if (expected.isNull() || number.at(17).toUpper() != expected)
    doubts << QStringLiteral("校验码不符");
  const Facts facts = read(text);
  if (facts.birthday && *facts.birthday > today)
    doubts << QStringLiteral("出生日期晚于今天");
  return doubts.join(QStringLiteral("，"));
}

Facts read(const QString& text)
{
  Facts facts;
  const qsizetype length = text.trimmed().size();
  if (length != 15 && length != 18)
    return facts;
  // Positions count in the text as typed, blanks around it included.
  const bool second = length == 18;
  const QChar sexChar = text.at(second ? 16 : 14);
  const int digit = sexChar >= QLatin1Char('0') && sexChar <= QLatin1Char('9') ? sexChar.unicode() - '0' : 0;
  facts.sex = (digit + 1) % 2;

  const QString yearText = second ? text.mid(6, 4) : QStringLiteral("19") + text.mid(6, 2);
  const qsizetype monthAt = second ? 10 : 8;
  int year = 0;
  int month = 0;
  int day = 0;
  const bool digits = digitsValue(yearText, year) && digitsValue(QStringView(text).mid(monthAt, 2), month) &&
                      digitsValue(QStringView(text).mid(monthAt + 2, 2), day);
  const QDate birthday(year, month, day);
  if (digits && birthday.isValid())
    facts.birthday = birthday;
  return facts;
}

} // namespace expertident
