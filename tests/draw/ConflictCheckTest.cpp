/*
 * Runs the conflict check on small hand-made projects and compares its findings with what an
 * expert's employer or identity number should lead to. A finding carries the exclusion, with its
 * rule and reason, and a question flag for names that merely contain one another, which a person
 * has to settle. The last test leaves projects aside and holds NameSearch, which looks for such
 * names, against a plain loop.
 */
#include "extensions/draw/ConflictCheck.h"

#include "extensions/draw/NameSearch.h"

#include <gtest/gtest.h>

#include <QMap>

#include <random>

using draw::ConflictCheck;
using draw::DrawProject;
using Rule = draw::DrawRecord::Exclusion::Rule;

namespace {

// The padded bidder, the null bidder and the lower-case x are deliberate. Reasons must show the
// name without its blanks, the empty name must match nobody, and the number must still match an
// expert who has a capital X.
DrawProject project()
{
  DrawProject p;
  p.name = QStringLiteral("城南污水处理厂改造工程");
  p.tenderer = QStringLiteral("城南水务有限公司");
  p.bidders = {QStringLiteral("华信建设有限公司"), QStringLiteral("ABC Engineering Co."),
               QStringLiteral("  蓝天环保集团  "), QString()};
  p.namedPersons = {{QStringLiteral("11010519750101001x"), QStringLiteral("投标人法定代表人的配偶")}};
  return p;
}

TEST(ConflictCheck, leaves_out_exactly_the_matching_experts)
{
  struct Row {
    const char* organise;
    std::optional<Rule> rule; // none: a candidate as before
    bool question;
  };
  // Rows one to four agree once blanks and the legal form are set aside: 华信建设股份有限公司 and 华信建设有限公司
  // both come down to 华信建设. A bare 有限公司 has nothing left to compare and must stay a candidate.
  const Row rows[] = {
      {"华信建设有限公司", Rule::Employer, false},
      {"华信 建设 有限公司", Rule::Employer, false},
      {"华信建设股份有限公司", Rule::Employer, false},
      {"华信建设", Rule::Employer, false},
      {"ＡＢＣ　Ｅｎｇｉｎｅｅｒｉｎｇ　Ｃｏ．", Rule::Employer, false}, // full width throughout
      {"abc engineering co", Rule::Employer, false},
      {"蓝天环保有限公司", Rule::Employer, false},
      {"城南水务公司", Rule::Employer, false}, // the tenderer
      {"北京华信建设有限公司", Rule::Confirmed, true},
      {"蓝天", Rule::Confirmed, true},
      {"华兴建设有限公司", std::nullopt, false},
      {"城北水务有限公司", std::nullopt, false},
      {"", std::nullopt, false},
      {"有限公司", std::nullopt, false},
  };
  std::vector<ConflictCheck::Expert> experts;
  int n = 0;
  // Braces evaluate from left to right, so ++n in the number comes before n in the name: the first
  // row becomes 110105197501010001 and 专家1.
  for (const Row& row : rows)
    experts.push_back({QStringLiteral("1101051975010100%1").arg(++n, 2, 10, QLatin1Char('0')),
                       QStringLiteral("专家%1").arg(n), QString::fromUtf8(row.organise)});
  // Keyed by identity number, so the rows can be checked without relying on the order of the
  // findings.
  QMap<QString, ConflictCheck::Finding> found;
  for (const auto& f : ConflictCheck(project()).findings(experts))
    found.insert(f.exclusion.ident, f);

  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].organise);
    const auto at = found.find(experts[i].ident);
    if (!rows[i].rule) {
      EXPECT_EQ(at, found.end());
      continue;
    }
    ASSERT_NE(at, found.end());
    EXPECT_EQ(at->exclusion.rule, *rows[i].rule);
    EXPECT_EQ(at->question, rows[i].question);
    EXPECT_EQ(at->exclusion.organise, experts[i].organise);
    EXPECT_FALSE(at->exclusion.reason.isEmpty());
  }
  // The reason quotes the party as the project spells it, not the expert's employer: row 7 says
  // 城南水务公司, the reason 城南水务有限公司.
  EXPECT_EQ(found.value(experts[7].ident).exclusion.reason, QStringLiteral("招标人：城南水务有限公司"));
  EXPECT_EQ(found.value(experts[6].ident).exclusion.reason, QStringLiteral("投标单位：蓝天环保集团"));
}

TEST(ConflictCheck, a_named_person_is_left_out_by_identity_number_whatever_his_employer)
{
  // The first expert fits two rules, named and employed by a bidder. One finding must come out,
  // and the named rule wins.
  const std::vector<ConflictCheck::Expert> experts = {
      {QStringLiteral("11010519750101001X"), QStringLiteral("孙八"), QStringLiteral("华信建设有限公司")},
      {QStringLiteral("110105197501010011"), QStringLiteral("周九"), QStringLiteral("丁院")}};
  const auto findings = ConflictCheck(project()).findings(experts);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].exclusion.rule, Rule::Named);
  EXPECT_EQ(findings[0].exclusion.reason, QStringLiteral("指定回避：投标人法定代表人的配偶"));
  EXPECT_FALSE(findings[0].question);
}

TEST(ConflictCheck, a_thousand_bidders_with_quotes_and_wildcards_are_names_like_any_other)
{
  DrawProject p;
  for (int i = 0; i < 1000; ++i)
    p.bidders << QStringLiteral("投标单位%1号有限公司").arg(i);
  p.bidders << QStringLiteral("O'Brien \"100%\" _Partners_");
  // The first fits bidder 999 alone among the thousand. The third lacks the digits, so it neither
  // contains nor is contained in a bidder's name, and the last would match everything if % were a
  // wildcard.
  const std::vector<ConflictCheck::Expert> experts = {
      {QStringLiteral("1"), QStringLiteral("甲"), QStringLiteral("投标单位999号")},
      {QStringLiteral("2"), QStringLiteral("乙"), QStringLiteral("OBrien 100 Partners")},
      {QStringLiteral("3"), QStringLiteral("丙"), QStringLiteral("投标单位号")},
      {QStringLiteral("4"), QStringLiteral("丁"), QStringLiteral("%")}};
  const auto findings = ConflictCheck(p).findings(experts);
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].exclusion.ident, QStringLiteral("1"));
  EXPECT_EQ(findings[1].exclusion.ident, QStringLiteral("2"));
  EXPECT_EQ(findings[1].exclusion.rule, Rule::Employer);
}

TEST(ConflictCheck, a_named_number_no_expert_has_is_kept_on_the_list_with_its_reason)
{
  DrawProject p = project();
  p.namedPersons.push_back({QStringLiteral(" 110105198001010019 "), QStringLiteral("招标人的员工")});
  // The same number again, without the blanks. One finding must result, with the trimmed number
  // and the first entry's reason.
  p.namedPersons.push_back({QStringLiteral("110105198001010019"), QStringLiteral("重复")});
  const std::vector<ConflictCheck::Expert> experts = {
      {QStringLiteral("11010519750101001X"), QStringLiteral("孙八"), QStringLiteral("丁院")}};
  const auto findings = ConflictCheck(p).findings(experts);
  ASSERT_EQ(findings.size(), 2u); // the named expert, then the unknown number once
  EXPECT_EQ(findings[0].exclusion.rule, Rule::Named);
  EXPECT_EQ(findings[1].exclusion.rule, Rule::Unregistered);
  EXPECT_EQ(findings[1].exclusion.ident, QStringLiteral("110105198001010019"));
  EXPECT_EQ(findings[1].exclusion.reason, QStringLiteral("指定回避：招标人的员工（身份证号码不在专家库中）"));
  EXPECT_TRUE(findings[1].exclusion.leftOut());
  EXPECT_FALSE(findings[1].question);
}

// The search finds what comparing every expert with every party finds, and the same party first.
TEST(ConflictCheck, the_search_agrees_with_comparing_every_pair)
{
  const QStringList pieces = {QStringLiteral("华"),   QStringLiteral("信"),  QStringLiteral("建设"),
                              QStringLiteral("蓝天"), QStringLiteral("a"),   QStringLiteral("ab"),
                              QStringLiteral("水务"), QStringLiteral("城南")};
  // The fixed seed gives the same names on each run. One to four short pieces make names repeat
  // and nest often, so several may fit one text and the choice among them is tested too.
  std::mt19937 random(26);
  auto name = [&] {
    QString n;
    const int parts = 1 + int(random() % 4);
    for (int i = 0; i < parts; ++i)
      n += pieces[int(random() % pieces.size())];
    return n;
  };
  std::vector<QString> names;
  for (int i = 0; i < 40; ++i)
    names.push_back(name());
  const draw::NameSearch search(names);
  for (int k = 0; k < 2000; ++k) {
    const QString text = name();
    int expected = draw::NameSearch::none;
    // Stops at the first hit, so the lowest index is expected when several names fit. Containment
    // counts both ways: 华 and 华信 are related whichever is the text.
    for (int i = 0; i < int(names.size()) && expected == draw::NameSearch::none; ++i)
      if (text.contains(names[size_t(i)]) || names[size_t(i)].contains(text))
        expected = i;
    ASSERT_EQ(search.firstRelated(text), expected) << text.toStdString();
  }
}

} // namespace
