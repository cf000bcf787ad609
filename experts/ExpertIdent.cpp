#include "experts/ExpertIdent.h"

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

} // namespace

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
