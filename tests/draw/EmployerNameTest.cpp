#include "extensions/draw/EmployerName.h"

#include <gtest/gtest.h>

using draw::EmployerName;
using Match = EmployerName::Match;

namespace {

struct NameCase {
  const char* a;
  const char* b;
  Match match;
};

void PrintTo(const NameCase& c, std::ostream* os)
{
  *os << c.a << " / " << c.b;
}

class EmployerNames : public testing::TestWithParam<NameCase> {};

TEST_P(EmployerNames, compare_as_the_rule_says)
{
  const NameCase& c = GetParam();
  EXPECT_EQ(EmployerName::match(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.match)
      << EmployerName::normalised(QString::fromUtf8(c.a)).toStdString() << " / "
      << EmployerName::normalised(QString::fromUtf8(c.b)).toStdString();
  // The rule is symmetric.
  EXPECT_EQ(EmployerName::match(QString::fromUtf8(c.b), QString::fromUtf8(c.a)), c.match);
}

const NameCase nameCases[] = {
    // One firm, spelt many ways
    {"华信建设有限公司", "华信建设有限公司", Match::Same},
    {"华信建设有限公司", "华信 建设 有限公司", Match::Same},
    {"华信建设有限公司", "华信建设", Match::Same},
    {"华信建设股份有限公司", "华信建设", Match::Same},
    {"华信建设有限责任公司", "华信建设公司", Match::Same},
    {"华信集团", "华信", Match::Same},
    {"ＡＢＣ科技有限公司", "ABC科技", Match::Same},               // full-width letters
    {"abc科技有限公司", "ABC 科技", Match::Same},                 // letter case
    {"（北京）华信建设有限公司", "(北京)华信建设", Match::Same},  // punctuation of both widths
    {"华信建设有限公司\u3000", "华信·建设有限公司", Match::Same}, // ideographic blank, middle dot
    // Only one suffix goes from each: the group's company and the group only contain one another
    {"华信集团有限公司", "华信集团", Match::Contains},
    {"华信集团有限公司", "华信", Match::Contains},
    // One inside another: the user decides
    {"华信建设有限公司", "北京华信建设有限公司", Match::Contains},
    {"华信", "华信建设工程有限公司", Match::Contains},
    // Different firms and empty names
    {"华信建设有限公司", "华兴建设有限公司", Match::None},
    {"", "华信建设有限公司", Match::None},
    {"  ", "", Match::None},
    {"——", "华信", Match::None},
    // A name that is nothing but a suffix keeps it
    {"公司", "华信", Match::None},
};

INSTANTIATE_TEST_SUITE_P(Spellings, EmployerNames, testing::ValuesIn(nameCases));

TEST(EmployerName, drops_one_suffix_only_and_never_the_whole_name)
{
  EXPECT_EQ(EmployerName::normalised(QStringLiteral("华信集团有限公司")), QStringLiteral("华信集团"));
  EXPECT_EQ(EmployerName::normalised(QStringLiteral("公司")), QStringLiteral("公司"));
  EXPECT_EQ(EmployerName::normalised(QStringLiteral("Ｈｕａ Ｘｉｎ 公司")), QStringLiteral("huaxin"));
}

} // namespace
