/*
 * Checks SQL conditions whose values travel as bound parameters. One plain test looks at the
 * generated text; the parameterised one runs on each backend: it fills a person table, builds a
 * query from three conditions, binds the values and compares the codes found. The order of calls
 * matters: building the conditions both yields the statement text and collects the values, which
 * then have to be bound before the statement runs.
 */
#include "platform/data/sql/Parameters.h"

#include "platform/data/Connection.h"
#include "platform/data/sql/SqlSession.h"
#include "tests/support/PersonTable.h"

#include <QDateTime>

using namespace plat;

namespace {

class ParametersTest : public DatabaseTest {};

TEST(Parameters, a_null_is_found_with_is_null_and_takes_no_placeholder)
{
  Parameters values;
  EXPECT_EQ(values.equals(QStringLiteral("Code"), QStringLiteral("A1")), QStringLiteral("Code = :p0"));
  EXPECT_EQ(values.equals(QStringLiteral("Born"), QVariant()), QStringLiteral("Born IS NULL"));
  // The null above used up no number, so the value after :p0 gets :p1.
  EXPECT_EQ(values.add(7), QStringLiteral(":p1"));
  EXPECT_EQ(values.equals(QStringLiteral("Name"), QString(QLatin1String(""))), QStringLiteral("Name = :p2"));
}

TEST_P(ParametersTest, conditions_find_the_rows_that_hold_the_values_on_both_databases)
{
  createPersonTable(db());
  // A2 leaves out Born, so the column is NULL there and no comparison with = can match it, only IS
  // NULL.
  db().exec(QStringLiteral(
      "INSERT INTO T_PERSON (Inc, Code, Name, Flag, Born) VALUES (1, 'A1', '', 1, '2021-03-04 05:06:07');"
      "INSERT INTO T_PERSON (Inc, Code, Name, Flag) VALUES (1, 'A2', '', 1);"
      "INSERT INTO T_PERSON (Inc, Code, Name, Flag, Born) VALUES (1, 'A3', '李四', 0, '2021-03-04 "
      "05:06:07')"));
  const QVariant born = QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7));
  // Each case holds the Name, Flag and Born to look for and the codes expected. In the last one
  // the flag contradicts the only row named 李四, so nothing may be found.
  const std::vector<std::tuple<QVariant, QVariant, QVariant, QStringList>> cases = {
      {QString(QLatin1String("")), true, born, {QStringLiteral("A1")}}, // an empty text, a boolean, a date
      {QString(QLatin1String("")), true, QVariant(), {QStringLiteral("A2")}},
      {QStringLiteral("李四"), false, born, {QStringLiteral("A3")}},
      {QStringLiteral("李四"), true, born, {}}};
  SqlSession& session = Connection::forString(db().connectionString()).session();
  for (const auto& [name, flag, date, codes] : cases) {
    Parameters values;
    const QString text =
        QStringLiteral("SELECT Code FROM T_PERSON WHERE %1 AND %2 AND %3 ORDER BY Code")
            .arg(values.equals(QStringLiteral("Name"), name), values.equals(QStringLiteral("Flag"), flag),
                 values.equals(QStringLiteral("Born"), date));
    SCOPED_TRACE(text.toStdString());
    const std::unique_ptr<Statement> query = session.statement(text);
    values.bindTo(*query);
    session.run(*query);
    QStringList found;
    while (query->next()) {
      const std::string_view code = query->bytes(0);
      found << QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size()));
    }
    EXPECT_EQ(found, codes);
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, ParametersTest, allBackends(), backendName);

} // namespace
