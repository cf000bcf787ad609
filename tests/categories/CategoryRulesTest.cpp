/*
 * Checks the conditions that pick a category code with everything below it, both as SQL and in
 * memory. PrefixTest fills a table with awkward codes on each backend, runs the texts built by
 * subtree and leadingPart with their bound parameters, and holds the rows against a substring
 * comparison and against liesUnder. The plain tests after it need no database: they pin the
 * statement text, the upper end of a range, the chain of ancestors and the in-memory test.
 */
#include "categories/CategoryRules.h"

#include "platform/data/DataSet.h"
#include "platform/data/Dialect.h"
#include "tests/support/Databases.h"

#include <algorithm>
#include <utility>
#include <vector>

using namespace categoryrules;

namespace {

// Codes that a collation, a wildcard or a padding rule would confuse: letter case, `_`, `%`, `\`,
// quotes, blanks at either end, digits that sort between levels, Chinese, the highest character
// and the one just below the surrogates.
const QStringList Codes = {
    "",     "1.",    "1.2.",    "10.",         "11.",          "1",          "A_1.",    "AB1.",    "A%1.",
    "AX1.", "A\\1.", "A\\\\1.", "a_1.",        "A_1.B.",       "O'1.",       "O'1.X.",  "专业.",   "专业.子.",
    "A 1.", "A .",   " A.",     "A. ",         "A.",           "a.",         "AB.",     "ab.",     "Ab.c.",
    "A/",   "A0.",   "B.",      "\U0010FFFF.", "a\U0010FFFF.", "\U0010FFFF", "\uD7FF.", "\uE000.",
};

// Prefixes beyond the codes themselves: bare wildcards, a code cut inside a level, the highest
// character alone (its range has no end) and the character below the surrogates.
const QStringList MorePrefixes = {
    "%", "_", "\\", "A_", "A%", "a", "A", "O'", "A ", "专", "a\U0010FFFF", "\uD7FF", "\U0010FFFF\U0010FFFF"};

// The queries carry no ORDER BY, so found and expected lists both pass through this one ordering
// before they are compared. QString's operator< goes by UTF-16 code units, which is enough because
// only equality matters here.
QStringList sorted(QStringList list)
{
  std::sort(list.begin(), list.end());
  return list;
}

class PrefixTest : public DatabaseTest {
protected:
  void SetUp() override
  {
    // A skip in the base SetUp returns from that function only, so without the check below the
    // table would still be created on a skipped backend.
    DatabaseTest::SetUp();
    if (IsSkipped())
      return;
    const plat::Dialect dialect = plat::Dialect::ofKindName(db().kind());
    // Indexed in byte order as the module's tables are, so the range is sought as in use.
    db().exec(QStringLiteral("CREATE TABLE T_CODE (Id VARCHAR(32) NOT NULL PRIMARY KEY)"));
    // byteOrder() follows the column name directly, so whatever collation text it yields has to
    // bring its own leading blank.
    db().exec(QStringLiteral("CREATE INDEX IX_T_CODE ON T_CODE (Id") + dialect.byteOrder() +
              QLatin1Char(')'));
    // One query serves all codes, with only its parameter rebound. Binding carries quotes,
    // backslashes and blanks unchanged. Id is the primary key and 32 characters wide, so Codes
    // must hold no duplicates and nothing longer.
    plat::Query insert;
    insert.setConnectionString(db().connectionString());
    insert.setSql({QStringLiteral("INSERT INTO T_CODE (Id) VALUES (:Id)")});
    for (const QString& code : Codes) {
      insert.setParam(QStringLiteral("Id"), code);
      insert.execSql();
    }
  }

  // The condition is pasted in after WHERE, so it must name the column Id, and each parameter it
  // mentions has to be in params.
  QStringList rows(const QString& condition, const std::vector<std::pair<QString, QString>>& params)
  {
    plat::Query query;
    query.setConnectionString(db().connectionString());
    query.setSql({QStringLiteral("SELECT Id FROM T_CODE WHERE ") + condition});
    for (const auto& [name, value] : params)
      query.setParam(name, value);
    query.open();
    QStringList found;
    for (query.first(); !query.eof(); query.next())
      found << query.fieldByName(QStringLiteral("Id")).asString();
    return sorted(found);
  }

  QStringList underRange(const QString& code)
  {
    // The new variable's name already hides the function inside its own initializer, hence the
    // namespace in the call.
    const Condition subtree = categoryrules::subtree(QStringLiteral("Id"), QStringLiteral("Code"), code,
                                                     plat::Dialect::ofKindName(db().kind()));
    return rows(subtree.text, subtree.params);
  }

  QStringList underLeadingPart(const QString& code)
  {
    const Condition condition = leadingPart(QStringLiteral("Id"), QStringLiteral("Code"), code);
    return rows(condition.text, condition.params);
  }

  // The comparison of the leading characters the windows ran before.
  QStringList underSubstring(const QString& code)
  {
    // SUBSTR counts characters while QString::size() counts UTF-16 units, so the length is taken
    // from the UCS-4 form: "a\U0010FFFF" is 2 characters but 3 units.
    return rows(QStringLiteral("SUBSTR(Id, 1, %1) = :Code").arg(code.toUcs4().size()), {{"Code", code}});
  }
};

TEST_P(PrefixTest, begins_with_is_exact_and_case_sensitive_with_wildcards_as_plain_text)
{
  // Each expected list must name every entry of Codes with that prefix, so a code added there may
  // need adding here. For "1." these are "1." and "1.2."; "10." and "11." have a digit where the
  // dot should be, and "1" is too short.
  const std::vector<std::pair<QString, QStringList>> cases = {
      {"A_", {"A_1.", "A_1.B."}},
      {"A%", {"A%1."}},
      {"A\\", {"A\\1.", "A\\\\1."}},
      {"A\\\\", {"A\\\\1."}},
      {"a", {"a_1.", "a.", "ab.", "a\U0010FFFF."}},
      {"A_1.", {"A_1.", "A_1.B."}},
      {"O'1.", {"O'1.", "O'1.X."}},
      {"专业.", {"专业.", "专业.子."}},
      {"1.", {"1.", "1.2."}},
      {"A.", {"A.", "A. "}},
      {"A ", {"A 1.", "A ."}},
      {"\U0010FFFF", {"\U0010FFFF.", "\U0010FFFF"}},
      {"%", {}},
      {"_", {}},
  };
  for (const auto& [prefix, expected] : cases) {
    SCOPED_TRACE(prefix.toStdString());
    EXPECT_EQ(underRange(prefix), sorted(expected));
  }
}

TEST_P(PrefixTest, both_forms_give_the_rows_of_the_substring_comparison_for_every_code)
{
  for (const QString& code : Codes + MorePrefixes) {
    SCOPED_TRACE(code.toStdString());
    const QStringList range = underRange(code);
    EXPECT_EQ(range, underSubstring(code));
    EXPECT_EQ(underLeadingPart(code), range);
    // Codes is exactly what the table holds, so filtering it in memory must give the same rows as
    // the query.
    QStringList under;
    for (const QString& other : Codes)
      if (liesUnder(other, code))
        under << other;
    EXPECT_EQ(range, sorted(under)) << "the windows' own test of a code agrees with the database's";
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, PrefixTest, allBackends(), backendName);

TEST(Prefix, only_the_length_of_the_prefix_enters_the_statement)
{
  // The code is ten characters long, and that 10 is all of it that reaches the text; the quote and
  // semicolon stay in the parameter. The Chinese code below counts as 3, by characters and not by
  // encoded bytes.
  const Condition leading =
      leadingPart(QStringLiteral("Category"), QStringLiteral("node"), QStringLiteral("01.'; DROP"));
  EXPECT_EQ(leading.text, QStringLiteral("SUBSTR(Category, 1, 10) = :node"));
  EXPECT_EQ(leadingPart(QStringLiteral("Id"), QStringLiteral("p"), QStringLiteral("专业.")).text,
            QStringLiteral("SUBSTR(Id, 1, 3) = :p"));

  // The range takes not even the length: two codes give one text, whatever they hold.
  const plat::Dialect sqlite(plat::Dialect::Kind::SQLite);
  const Condition hostile =
      subtree(QStringLiteral("Category"), QStringLiteral("node"), QStringLiteral("01.'; DROP"), sqlite);
  EXPECT_EQ(hostile.text, QStringLiteral("(Category >= :node AND Category < :nodeEnd)"));
  EXPECT_EQ(
      hostile.text,
      subtree(QStringLiteral("Category"), QStringLiteral("node"), QStringLiteral("专业."), sqlite).text);
  // The end parameter takes the given name plus "End" and follows the start. Its value is the code
  // with the last character stepped, P to Q.
  const std::vector<std::pair<QString, QString>> bound = {{"node", "01.'; DROP"}, {"nodeEnd", "01.'; DROQ"}};
  EXPECT_EQ(hostile.params, bound);

  // The range holds only in byte order, so PostgreSQL needs the collation on both comparisons; a
  // locale's ordering could put codes below the node outside the two bounds.
  const plat::Dialect postgres(plat::Dialect::Kind::PostgreSQL);
  EXPECT_EQ(subtree(QStringLiteral("TEN_ATTEND.Category"), QStringLiteral("Category"), QStringLiteral("1."),
                    postgres)
                .text,
            QStringLiteral(
                "(TEN_ATTEND.Category COLLATE \"C\" >= :Category AND TEN_ATTEND.Category COLLATE \"C\" < "
                ":CategoryEnd)"));
  // Above the highest character there is no end: the range is open.
  const Condition open =
      subtree(QStringLiteral("Id"), QStringLiteral("Code"), QStringLiteral("\U0010FFFF"), sqlite);
  EXPECT_EQ(open.text, QStringLiteral("Id >= :Code"));
  EXPECT_EQ(open.params.size(), 1u);
}

TEST(CategoryRules, the_end_of_a_range_steps_the_last_character_and_carries_past_the_highest)
{
  // '/' directly follows '.', so "1.2." falls between "1." and "1/" while "10." lies beyond. A
  // highest character cannot be stepped: it is dropped and the one before it moves, "a" to "b".
  // U+D7FF jumps over the surrogates to U+E000. When nothing is left to step the result is empty,
  // which subtree turns into an open range.
  const std::vector<std::pair<QString, QString>> cases = {
      {"1.", "1/"},
      {"A", "B"},
      {"a\U0010FFFF", "b"},
      {"\uD7FF", "\uE000"},
      {"专业.", "专业/"},
      {"\U0010FFFF\U0010FFFF", ""},
      {"", ""},
  };
  for (const auto& [prefix, end] : cases) {
    SCOPED_TRACE(prefix.toStdString());
    EXPECT_EQ(prefixEnd(prefix), end);
  }
}

TEST(CategoryRules, a_chain_runs_from_the_root_marker_down_to_the_code_itself)
{
  // After the marker, each entry is the code cut behind one of its dots. A tail without a dot adds
  // nothing, so "1.2" ends at "1.", and "." is not listed twice. Blanks do not split a level.
  const std::vector<std::pair<QString, QStringList>> cases = {
      {"1.2.3.", {".", "1.", "1.2.", "1.2.3."}},
      {"1.2", {".", "1."}},
      {"1.", {".", "1."}},
      {".", {"."}},
      {"..", {".", ".."}},
      {"", {"."}},
      {"专业.子.", {".", "专业.", "专业.子."}},
      {"a b.c d.", {".", "a b.", "a b.c d."}},
  };
  for (const auto& [code, chain] : cases) {
    SCOPED_TRACE(code.toStdString());
    EXPECT_EQ(chainOf(code), chain);
  }
  EXPECT_TRUE(isRootMarker(rootMarker()));
  EXPECT_FALSE(isRootMarker(QStringLiteral("1.")));
  EXPECT_FALSE(isRootMarker(QString()));
}

// The second argument is the ancestor. Its closing dot takes part in the comparison, which is what
// keeps "10." out of "1.".
TEST(CategoryRules, a_code_lies_under_itself_and_its_ancestors_only)
{
  EXPECT_TRUE(liesUnder(QStringLiteral("1.2."), QStringLiteral("1.")));
  EXPECT_TRUE(liesUnder(QStringLiteral("1."), QStringLiteral("1.")));
  EXPECT_FALSE(liesUnder(QStringLiteral("10."), QStringLiteral("1.")));
  EXPECT_FALSE(liesUnder(QStringLiteral("1."), QStringLiteral("1.2.")));
  EXPECT_FALSE(liesUnder(QStringLiteral("a.1."), QStringLiteral("A.")));
}

} // namespace
