/*
 * Turns a search text into one SQL condition on TEN_EXPERT together with the values it binds.
 * Several columns are tried as alternatives, and the kept readings of the name join them through a
 * subquery when the caller says their table is there. Placeholders and parameters are added side
 * by side, so the two lists always match.
 */
#include "extensions/register/ExpertSearch.h"

#include "extensions/register/Pinyin.h"

namespace expertsearch {

RegisterHooks::Clause clause(const QString& kind, int inc, bool withReadings, const QString& text)
{
  RegisterHooks::Clause clause;
  const QString sought = text.trimmed();
  if (sought.isEmpty())
    return clause;
  // A position search rather than LIKE: no character of the text is a wildcard on any database.
  const bool postgres = kind == QLatin1String("POSTGRESQL");
  // Both functions give the position of the text counted from 1, and 0 when it does not occur,
  // hence the test for more than 0. Only the parameter's name goes into the SQL.
  const auto contains = [postgres](const QString& column, const QString& param) {
    return (postgres ? QStringLiteral("strpos(%1, :%2) > 0") : QStringLiteral("instr(%1, :%2) > 0"))
        .arg(column, param);
  };
  QStringList alternatives{
      contains(QStringLiteral("TEN_EXPERT.Name"), QStringLiteral("FindName")),
      contains(QStringLiteral("TEN_EXPERT.Ident"), QStringLiteral("FindIdent")),
      contains(QStringLiteral("TEN_EXPERT.Organise"), QStringLiteral("FindOrganise")),
      contains(QStringLiteral("TEN_EXPERT.CallOn"), QStringLiteral("FindCallOn")),
  };
  clause.params = {
      {QStringLiteral("FindName"), sought},
      // The check character of a number is written as a capital X
      {QStringLiteral("FindIdent"), sought.toUpper()},
      {QStringLiteral("FindOrganise"), sought},
      {QStringLiteral("FindCallOn"), sought},
  };
  // The readings are stored lowered and without blanks, so the text is brought to the same form:
  // "Wang Jian" becomes "wangjian" and is found inside "wangjianguo".
  const QString latin = pinyin::searchForm(sought);
  if (withReadings && !latin.isEmpty()) {
    // EXISTS keeps an expert with two readings from appearing twice, as a join could make him.
    alternatives << QStringLiteral("EXISTS (SELECT 1 FROM EXT_EXPERT_NAME WHERE EXT_EXPERT_NAME.Inc = ") +
                        QString::number(inc) +
                        QStringLiteral(" AND EXT_EXPERT_NAME.Ident = TEN_EXPERT.Ident AND (") +
                        contains(QStringLiteral("EXT_EXPERT_NAME.Initials"), QStringLiteral("FindInitials")) +
                        QStringLiteral(" OR ") +
                        contains(QStringLiteral("EXT_EXPERT_NAME.Pinyin"), QStringLiteral("FindPinyin")) +
                        QStringLiteral("))");
    clause.params.emplace_back(QStringLiteral("FindInitials"), latin);
    clause.params.emplace_back(QStringLiteral("FindPinyin"), latin);
  }
  // The outer brackets hold the alternatives together when the condition is joined to others with
  // AND.
  clause.text = QLatin1Char('(') + alternatives.join(QStringLiteral(" OR ")) + QLatin1Char(')');
  return clause;
}

} // namespace expertsearch
