/*
 * Checks that a Chinese name yields one "initials/full" text for each of its readings, in a fixed
 * order, and that a typed search text is brought to the same lower-case form without blanks.
 */
#include "extensions/register/Pinyin.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Flattens each reading to one string, so that comparing the lists checks the number and order of
// the readings as well as their text.
QStringList shown(const std::vector<pinyin::Reading>& readings)
{
  QStringList texts;
  for (const auto& reading : readings)
    texts << reading.initials + QLatin1Char('/') + reading.full;
  return texts;
}

} // namespace

TEST(Pinyin, names_read_as_initials_and_full_pinyin_and_two_reading_surnames_both_ways)
{
  const struct {
    const char* name;
    // The order counts: 单田芳 must give stf before dtf. An empty name still has one reading with
    // both parts empty, hence "/".
    QStringList expected;
  } cases[] = {
      {"王建国", {"wjg/wangjianguo"}},
      {"李明", {"lm/liming"}},
      {"吕布", {"lb/lubu"}},
      {"单田芳", {"stf/shantianfang", "dtf/dantianfang"}},
      {"曾国强", {"zgq/zengguoqiang", "cgq/cengguoqiang"}},
      {"解缙", {"xj/xiejin", "jj/jiejin"}},
      {"区志", {"oz/ouzhi", "qz/quzhi"}},
      {"仇英", {"qy/qiuying", "cy/chouying"}},
      {"朴树", {"ps/piaoshu", "ps/pushu"}},
      {"查良镛", {"zly/zhaliangyong", "cly/chaliangyong"}},
      {"尉迟恭", {"ycg/yuchigong", "wcg/weichigong"}},
      // Letters and digits are kept as a word, blanks and the dot between the parts dropped
      {" 阿依·Tom ", {"ayt/ayitom"}},
      {"", {"/"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shown(pinyin::readings(QString::fromUtf8(c.name))), c.expected) << c.name;
}

TEST(Pinyin, a_search_text_is_lowered_without_blanks)
{
  EXPECT_EQ(pinyin::searchForm(QStringLiteral(" Wang Jian\tGuo ")), QStringLiteral("wangjianguo"));
  EXPECT_EQ(pinyin::searchForm(QStringLiteral("王 建")), QStringLiteral("王建"));
}
