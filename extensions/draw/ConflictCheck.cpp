/*
 * Matches a list of experts against the persons and parties named in a tender project. The
 * constructor reduces the party names to their normalised form once and builds a search over them;
 * findings() then tries each expert's identity number first, an equal employer name next and a
 * similar one last. Nothing is changed by findings(), so it can be run again with other experts.
 */
#include "extensions/draw/ConflictCheck.h"

#include "extensions/draw/EmployerName.h"

#include <QHash>
#include <QSet>

namespace draw {

namespace {

QString partyText(bool tenderer)
{
  return tenderer ? QStringLiteral("招标人") : QStringLiteral("投标单位");
}

} // namespace

ConflictCheck::ConflictCheck(const DrawProject& project) : persons_(project.namedPersons), search_({})
{
  auto add = [this](const QString& name, bool tenderer) {
    const QString n = EmployerName::normalised(name);
    if (!n.isEmpty())
      parties_.push_back({name.trimmed(), n, tenderer});
  };
  // The tenderer goes in first, so if it is also listed as a bidder, the exact lookup below
  // reports it as the tenderer.
  add(project.tenderer, true);
  for (const QString& bidder : project.bidders)
    add(bidder, false);
  // Each party gives one name, in the same order, because findings() uses the index that search_
  // returns directly on parties_.
  std::vector<QString> names;
  names.reserve(parties_.size());
  for (const Party& p : parties_)
    names.push_back(p.normalised);
  search_ = NameSearch(names);
}

std::vector<ConflictCheck::Finding> ConflictCheck::findings(const std::vector<Expert>& experts) const
{
  using Rule = DrawRecord::Exclusion::Rule;
  // The same spelling met again is found at once: a list of a thousand bidders is common.
  QHash<QString, const Party*> exact;
  for (const Party& p : parties_) {
    if (!exact.contains(p.normalised))
      exact.insert(p.normalised, &p);
  }
  QHash<QString, const DrawProject::Person*> named;
  // Trimmed and upper-cased, as the experts' numbers are below, so a final "x" matches "X". For a
  // number named twice the later reason is kept.
  for (const DrawProject::Person& p : persons_)
    named.insert(p.ident.trimmed().toUpper(), &p);

  std::vector<Finding> result;
  QSet<QString> met;
  // Many experts share an employer: each spelling is judged once, against every party.
  struct Judged {
    const Party* party = nullptr;
    bool close = false; // party's name only contains the employer's, or the other way round
  };
  QHash<QString, Judged> judgedOf;
  const auto judge = [&](const QString& organise) {
    Judged judged;
    const QString mine = EmployerName::normalised(organise);
    if (mine.isEmpty())
      return judged;
    // An equal name settles the matter without a question; only when there is none is a similar
    // name looked for.
    if (const Party* party = exact.value(mine)) {
      judged.party = party;
    } else if (const int related = search_.firstRelated(mine); related != NameSearch::none) {
      judged.party = &parties_[static_cast<size_t>(related)];
      judged.close = true;
    }
    return judged;
  };
  for (const Expert& e : experts) {
    if (!named.isEmpty()) {
      if (const auto* person = named.value(e.ident.trimmed().toUpper())) {
        met.insert(e.ident.trimmed().toUpper());
        result.push_back(
            {{Rule::Named, e.ident, e.name, e.organise, QStringLiteral("指定回避：") + person->reason},
             false});
        continue;
      }
    }
    auto judged = judgedOf.constFind(e.organise);
    // The result is stored even when no party matched, so an unrelated employer is not searched
    // for again either.
    if (judged == judgedOf.cend())
      judged = judgedOf.insert(e.organise, judge(e.organise));
    const Party* party = judged->party;
    if (!party)
      continue;
    if (!judged->close) {
      result.push_back({{Rule::Employer, e.ident, e.name, e.organise,
                         partyText(party->tenderer) + QStringLiteral("：") + party->name},
                        false});
    } else {
      result.push_back(
          {{Rule::Confirmed, e.ident, e.name, e.organise,
            QStringLiteral("工作单位与%1“%2”名称相近").arg(partyText(party->tenderer), party->name)},
           true});
    }
  }
  // A mistyped number would otherwise leave the person on the list unnoticed.
  for (const DrawProject::Person& p : persons_) {
    const QString ident = p.ident.trimmed().toUpper();
    if (ident.isEmpty() || met.contains(ident))
      continue;
    // Marks the number as reported, so one that was named twice is listed once.
    met.insert(ident);
    result.push_back(
        {{Rule::Unregistered,
          p.ident.trimmed(),
          {},
          {},
          QStringLiteral("指定回避：") + p.reason + QStringLiteral("（身份证号码不在专家库中）")},
         false});
  }
  return result;
}

} // namespace draw
