#include "categories/CategoryRules.h"

#include "platform/data/DataSet.h"
#include "platform/data/Dialect.h"

#include <string>

namespace categoryrules {

QString rootMarker()
{
  return QStringLiteral(".");
}

bool isRootMarker(const QString& id)
{
  return id == rootMarker();
}

QStringList chainOf(const QString& code)
{
  QStringList chain{rootMarker()};
  for (qsizetype end = 1; end <= code.size(); ++end) {
    if (code.at(end - 1) != QLatin1Char('.'))
      continue;
    // A code that begins with "." would give the marker twice.
    const QString part = code.left(end);
    if (!isRootMarker(part))
      chain << part;
  }
  return chain;
}

bool liesUnder(const QString& code, const QString& ancestor)
{
  return code.startsWith(ancestor, Qt::CaseSensitive);
}

QString prefixEnd(const QString& prefix)
{
  // The last character one higher; a highest one carries over to the one before. Surrogates
  // are no characters, so the step jumps over them.
  std::u32string points = prefix.toStdU32String();
  while (!points.empty()) {
    char32_t last = points.back();
    points.pop_back();
    if (last < 0x10FFFF) {
      ++last;
      if (last >= 0xD800 && last <= 0xDFFF)
        last = 0xE000;
      points.push_back(last);
      return QString::fromStdU32String(points);
    }
  }
  return {};
}

void Condition::bindTo(plat::Query& query) const
{
  for (const auto& [name, value] : params)
    query.setParam(name, value);
}

Condition subtree(const QString& column, const QString& param, const QString& code,
                  const plat::Dialect& dialect)
{
  const QString ordered = column + dialect.byteOrder();
  Condition condition;
  condition.text = ordered + QStringLiteral(" >= :") + param;
  condition.params.emplace_back(param, code);
  if (const QString end = prefixEnd(code); !end.isEmpty()) {
    const QString endParam = param + QStringLiteral("End");
    condition.text = QLatin1Char('(') + condition.text + QStringLiteral(" AND ") + ordered +
                     QStringLiteral(" < :") + endParam + QLatin1Char(')');
    condition.params.emplace_back(endParam, end);
  }
  return condition;
}

Condition leadingPart(const QString& column, const QString& param, const QString& code)
{
  // Only the length enters the text, as a number; the code itself is bound.
  const auto length = code.toUcs4().size();
  return {QStringLiteral("SUBSTR(%1, 1, %2) = :%3").arg(column).arg(length).arg(param), {{param, code}}};
}

} // namespace categoryrules
