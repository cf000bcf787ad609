/*
 * Reduces employer names to a bare comparable form and grades how close two of them are; match()
 * runs both names through normalised() before comparing.
 */
#include "extensions/draw/EmployerName.h"

#include <iterator>

namespace draw {

namespace {

// Longest first, so that 有限公司 is not cut down to 有限 by 公司.
const char* const suffixes[] = {"股份有限公司", "有限责任公司", "有限公司", "集团", "公司"};

} // namespace

QString EmployerName::normalised(const QString& name)
{
  const QString folded = name.normalized(QString::NormalizationForm_KC).toCaseFolded();
  QString kept;
  kept.reserve(folded.size());
  for (const QChar c : folded) {
    if (!c.isSpace() && !c.isPunct())
      kept.append(c);
  }
  for (const char* suffix : suffixes) {
    const QString s = QString::fromUtf8(suffix);
    // One suffix goes and the loop stops: 甲（集团）有限公司 loses its brackets, then 有限公司, and stays 甲集团.
    // The strict size test keeps a name that is itself just 公司.
    if (kept.size() > s.size() && kept.endsWith(s)) {
      kept.chop(s.size());
      break;
    }
  }
  return kept;
}

EmployerName::Match EmployerName::match(const QString& a, const QString& b)
{
  const QString x = normalised(a);
  const QString y = normalised(b);
  if (x.isEmpty() || y.isEmpty())
    return Match::None;
  if (x == y)
    return Match::Same;
  if (x.contains(y) || y.contains(x))
    return Match::Contains;
  return Match::None;
}

} // namespace draw
