/*
 * Runs the condition that beginsWith builds against a table of awkward codes on each backend, then
 * checks its text without a database. The condition holds only the column, the length of the
 * prefix and a parameter name, so the caller must bind the same prefix to that parameter before
 * opening the query.
 */
#include "platform/data/DataSet.h"
#include "tests/support/Databases.h"

using namespace plat;

namespace {

class PrefixTest : public DatabaseTest {};

TEST_P(PrefixTest, begins_with_is_exact_and_case_sensitive_with_wildcards_as_plain_text)
{
  db().exec(QStringLiteral("CREATE TABLE T_CODE (Id VARCHAR(32) NOT NULL PRIMARY KEY)"));
  // Near misses matter here: AB1. and AX1. would answer to "A_" if the underscore were a wildcard,
  // a_1. if case were folded, and 10. and 11. share only the digit of "1.".
  const QStringList codes = {"A_1.", "AB1.",   "A%1.",  "AX1.",     "A\\1.", "A\\\\1.", "a_1.", "A_1.B.",
                             "O'1.", "O'1.X.", "专业.", "专业.子.", "1.",    "10.",     "11."};
  for (const QString& code : codes)
    db().exec(QStringLiteral("INSERT INTO T_CODE (Id) VALUES (%1)").arg(quoted(code)));

  const std::vector<std::pair<QString, QStringList>> cases = {
      {"A_", {"A_1.", "A_1.B."}},
      {"A%", {"A%1."}},
      {"A\\", {"A\\1.", "A\\\\1."}},
      {"A\\\\", {"A\\\\1."}},
      {"a", {"a_1."}},
      {"A_1.", {"A_1.", "A_1.B."}},
      {"O'1.", {"O'1.", "O'1.X."}},
      {"专业.", {"专业.", "专业.子."}},
      {"1.", {"1."}},
      {"%", {}},
      {"_", {}},
  };
  for (const auto& [prefix, expected] : cases) {
    SCOPED_TRACE(prefix.toStdString());
    Query query;
    query.setConnectionString(db().connectionString());
    query.setSql({QStringLiteral("SELECT Id FROM T_CODE WHERE ") +
                      beginsWith(QStringLiteral("Id"), QStringLiteral("prefix"), prefix),
                  QStringLiteral("ORDER BY Id")});
    query.setParam(QStringLiteral("prefix"), prefix);
    query.open();
    QStringList found;
    for (query.first(); !query.eof(); query.next())
      found << query.fieldByName(QStringLiteral("Id")).asString();
    QStringList sorted = expected;
    // ORDER BY follows the database's collation, which need not be QString's order, so both lists
    // are sorted alike before comparing.
    std::sort(sorted.begin(), sorted.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, sorted);
  }
}

TEST(Prefix, only_the_length_of_the_prefix_enters_the_statement)
{
  const QString condition =
      beginsWith(QStringLiteral("Category"), QStringLiteral("node"), QStringLiteral("01.'; DROP"));
  // "01.'; DROP" counts 10 characters, and its quote never reaches the SQL text.
  EXPECT_EQ(condition, QStringLiteral("SUBSTR(Category, 1, 10) = :node"));
  EXPECT_EQ(beginsWith(QStringLiteral("Id"), QStringLiteral("p"), QStringLiteral("专业.")),
            QStringLiteral("SUBSTR(Id, 1, 3) = :p"));
}

INSTANTIATE_TEST_SUITE_P(Databases, PrefixTest, allBackends(), backendName);

} // namespace
