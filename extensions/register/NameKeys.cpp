/*
 * Keeps the table of name readings in step with the experts' names. write() replaces the rows of
 * one expert when his name is stored, while rebuild() compares the whole table with the register
 * and touches just the rows that differ. Both get their readings through readingsOf() and store
 * them through replace(), so a name gives the same rows whichever way it came in.
 */
#include "extensions/register/NameKeys.h"

#include "extensions/register/Pinyin.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/data/Transaction.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace namekeys {

namespace {

// These lengths are used both for the columns and for the cut in readingsOf(), which keeps stored
// and computed texts comparable.
constexpr int kInitialsLength = 32;
constexpr int kPinyinLength = 128;

using Key = std::pair<int, QString>; // Inc, Ident
using Readings = std::vector<pinyin::Reading>;

// Cuts the readings to the column widths before they are stored or compared. If rebuild() compared
// uncut texts, a name too long for its column would look stale on each run and be written again.
Readings readingsOf(const QString& name)
{
  Readings readings = pinyin::readings(name);
  for (pinyin::Reading& reading : readings) {
    reading.initials.truncate(kInitialsLength);
    reading.full.truncate(kPinyinLength);
  }
  return readings;
}

// Deletes first, because the new name may have fewer readings: going from two to one would
// otherwise leave the row with Reading 1 behind. No transaction is opened here, so a caller who
// wants the deletion and the inserts to stand together has to hold one.
void replace(plat::Query& statement, int inc, const QString& ident, const Readings& readings)
{
  const QString incText = QString::number(inc);
  statement.setSql({QStringLiteral("DELETE FROM EXT_EXPERT_NAME WHERE Inc = ") + incText +
                    QStringLiteral(" AND Ident = :Ident")});
  statement.setParam(QStringLiteral("Ident"), ident);
  statement.execSql();
  statement.setSql(
      {QStringLiteral("INSERT INTO EXT_EXPERT_NAME (Inc, Ident, Reading, Initials, Pinyin)"),
       QStringLiteral("VALUES (") + incText + QStringLiteral(", :Ident, :Reading, :Initials, :Pinyin)")});
  for (size_t i = 0; i < readings.size(); ++i) {
    statement.setParam(QStringLiteral("Ident"), ident);
    // Numbered from 0 in the order of pinyin::readings(), so the reading as a surname comes first.
    // The number completes the primary key, and rebuild() sorts by it.
    statement.setParam(QStringLiteral("Reading"), static_cast<int>(i));
    statement.setParam(QStringLiteral("Initials"), readings[i].initials);
    statement.setParam(QStringLiteral("Pinyin"), readings[i].full);
    statement.execSql();
  }
}

} // namespace

QStringList tableLines(const ext::ColumnTypes& t)
{
  return {
      QStringLiteral("CREATE TABLE EXT_EXPERT_NAME"),
      QStringLiteral("(Inc ") + t.I + QStringLiteral(" NOT NULL"),
      QStringLiteral(",Ident ") + t.S + QStringLiteral("(18) NOT NULL"),
      QStringLiteral(",Reading ") + t.W + QStringLiteral(" NOT NULL"),
      QStringLiteral(",Initials ") + t.S + QStringLiteral("(%1)").arg(kInitialsLength) + t.N,
      QStringLiteral(",Pinyin ") + t.S + QStringLiteral("(%1)").arg(kPinyinLength) + t.N,
      QStringLiteral(",CONSTRAINT PK_EXT_EXPERT_NAME PRIMARY KEY (Inc, Ident, Reading))"),
  };
}

// Opens no transaction of its own; the hook that posts a name holds one around this call.
void write(const QString& connectionString, int inc, const QString& ident, const QString& name)
{
  plat::Query statement;
  statement.setObjectName(QStringLiteral("NameKeys"));
  statement.setConnectionString(connectionString);
  replace(statement, inc, ident, readingsOf(name));
}

void rebuild(const QString& connectionString)
{
  plat::Query statement;
  statement.setObjectName(QStringLiteral("NameKeys"));
  statement.setConnectionString(connectionString);
  // Covers the reads as well as the writes, and is committed only after the last deletion.
  plat::Transaction transaction(plat::Connection::forString(connectionString));

  // The stored rows grouped by expert. The key includes the tenant, as the same Ident may occur
  // under several. ORDER BY Reading puts each list into the order readingsOf() produces, which the
  // comparison below depends on.
  std::map<Key, Readings> stored;
  statement.setSql({QStringLiteral("SELECT Inc, Ident, Reading, Initials, Pinyin FROM EXT_EXPERT_NAME"),
                    QStringLiteral("ORDER BY Inc, Ident, Reading")});
  statement.open();
  {
    // The fields are looked up once for the loop. The block ends their references before the
    // statement is closed and given other SQL.
    const plat::Field& inc = statement.fieldByName(QStringLiteral("Inc"));
    const plat::Field& ident = statement.fieldByName(QStringLiteral("Ident"));
    const plat::Field& initials = statement.fieldByName(QStringLiteral("Initials"));
    const plat::Field& full = statement.fieldByName(QStringLiteral("Pinyin"));
    for (statement.first(); !statement.eof(); statement.next())
      stored[{inc.asInteger(), ident.asString()}].push_back({initials.asString(), full.asString()});
  }
  statement.close();

  // The register is read to its end before anything is written, because replace() uses the same
  // statement and would end a result still being walked.
  std::vector<std::pair<Key, QString>> experts;
  statement.setSql({QStringLiteral("SELECT Inc, Ident, Name FROM TEN_EXPERT")});
  statement.open();
  {
    const plat::Field& inc = statement.fieldByName(QStringLiteral("Inc"));
    const plat::Field& ident = statement.fieldByName(QStringLiteral("Ident"));
    const plat::Field& name = statement.fieldByName(QStringLiteral("Name"));
    experts.reserve(static_cast<size_t>(statement.recordCount()));
    for (statement.first(); !statement.eof(); statement.next())
      experts.push_back({{inc.asInteger(), ident.asString()}, name.asString()});
  }
  statement.close();

  std::set<Key> present;
  for (const auto& [key, name] : experts) {
    present.insert(key);
    const Readings readings = readingsOf(name);
    const auto found = stored.find(key);
    // Lists are compared whole, so a missing reading, an extra one or a different order counts as
    // stale. A name without any syllables still has one reading with empty texts, and so it has a
    // row too.
    if (found == stored.end() || found->second != readings)
      replace(statement, key.first, key.second, readings);
  }
  // What is left over belongs to experts no longer in the register. Their rows go by Inc and
  // Ident, which removes all of an expert's readings at once.
  for (const auto& [key, readings] : stored) {
    if (present.count(key))
      continue;
    statement.setSql({QStringLiteral("DELETE FROM EXT_EXPERT_NAME WHERE Inc = ") +
                      QString::number(key.first) + QStringLiteral(" AND Ident = :Ident")});
    statement.setParam(QStringLiteral("Ident"), key.second);
    statement.execSql();
  }
  transaction.commit();
}

} // namespace namekeys
