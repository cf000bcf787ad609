/*
 * Computes the register's statistics, each as a table of labelled counts with notes on what was
 * left out. The methods follow one path: build a statement for the form's database, run it through
 * eachRow(), turn the rows into table rows, then add notes. When a statement is refused, refused()
 * empties the table, so partial figures are never returned. The two draw statistics first ask
 * drawTableThere() whether their table exists. The object keeps only the form, and each call
 * queries anew.
 */
#include "extensions/statistics/RegisterStatistics.h"

#include "categories/CategoryRules.h"
#include "host/Userforms.h"
#include "platform/data/DataSet.h"
#include "platform/data/Dialect.h"

#include <QDateTime>
#include <QMap>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ext {

namespace {

using Bindings = std::vector<std::pair<QString, QVariant>>;

// A null value converts to 0, as SUM gives over no rows at all.
qint64 countOf(const plat::DataSet& rows, const char* field)
{
  return rows.fieldByName(QLatin1String(field)).value().toLongLong();
}

// Runs one statement through the host, which reports a refusal itself; false then.
bool eachRow(TUserForm& form, const QStringList& lines, const Bindings& bindings,
             const std::function<void(const plat::DataSet&)>& row)
{
  // The query lives only for this call, so the callback must copy what it wants to keep. An empty
  // result calls it not once and still returns true; callers detect that case by their rows or
  // totals.
  auto query = std::make_unique<plat::Query>(&form);
  query->setConnectionString(form.OnGetConnectionString());
  query->setReadOnly(true);
  query->setSql(lines);
  for (const auto& [name, value] : bindings)
    query->setParam(name, value);
  if (!form.OnOpenDataSet(query.get()))
    return false;
  for (query->first(); !query->eof(); query->next())
    row(*query);
  query->close();
  return true;
}

// The result is appended directly to the last ORDER BY column, so that sorting does not depend on
// the database's collation.
QString byteOrder(TUserForm& form)
{
  return plat::Dialect::ofKindName(form.OnGetDatabaseKind()).byteOrder();
}

// Where the first level of a code closes; the statement takes the code up to it.
QString firstLevelEnd(TUserForm& form, const QString& column)
{
  // The caller must bind :Mark. Both functions count from 1 and give 0 when the mark is absent:
  // for "A.05.1" and a dot the result is 2, so the prefix is "A."; a code without a dot gives an
  // empty prefix.
  const bool postgres = form.OnGetDatabaseKind() == QLatin1String("POSTGRESQL");
  return (postgres ? QStringLiteral("STRPOS(") : QStringLiteral("INSTR(")) + column +
         QStringLiteral(", :Mark)");
}

QDateTime startOf(QDate day)
{
  return day.startOfDay();
}

// Works on a copy that keeps title and columns. Rows and earlier notes are dropped, so a failure
// cannot be taken for a count of zero.
StatTable refused(StatTable table)
{
  table.rows.clear();
  table.failed = true;
  table.notes = {QStringLiteral("统计语句未能执行，未得出结果。")};
  return table;
}

} // namespace

// Keeps a reference, so the form must outlive this object.
RegisterStatistics::RegisterStatistics(TUserForm& form) : form_(form) {}

// Two statements: the first lays down a zero row for each top class, the second fills in the
// counts. Classes without experts therefore stay in the table.
StatTable RegisterStatistics::byTopClass() const
{
  StatTable table;
  table.title = QStringLiteral("按专业大类统计专家");
  table.labelTitle = QStringLiteral("专业大类");
  table.columns = {QStringLiteral("申报专家"), QStringLiteral("其中审定")};
  const int inc = form_.OnGetInc();
  const QString order = byteOrder(form_);

  // Every top class, with no experts too.
  QMap<QString, std::size_t> rowOf;
  const bool listed =
      eachRow(form_,
              {QStringLiteral("SELECT Id, Name FROM TEN_CATEGORY WHERE Inc = :Inc AND Parent = :Root"),
               QStringLiteral("ORDER BY Id") + order},
              {{QStringLiteral("Inc"), inc}, {QStringLiteral("Root"), categoryrules::rootMarker()}},
              [&](const plat::DataSet& rows) {
                const QString id = rows.fieldByName(QStringLiteral("Id")).asString();
                // The size before push_back is the index of the new row. Indexes stay valid while
                // the vector grows, where pointers would not.
                rowOf.insert(id, table.rows.size());
                table.rows.push_back(
                    {id + QLatin1Char(' ') + rows.fieldByName(QStringLiteral("Name")).asString(), {0, 0}});
              });
  if (!listed)
    return refused(table);

  // An expert counts once per class, however many of its specialties he holds: one row per
  // expert and class first, which PostgreSQL hashes, where a distinct count sorted every row.
  qint64 outside = 0;
  // The same expression serves as the selected column and as the grouping, so the two must stay
  // identical.
  const QString top = QStringLiteral("SUBSTR(Category, 1, ") +
                      firstLevelEnd(form_, QStringLiteral("Category")) + QLatin1Char(')');
  // The inner query gives one row per expert and class, with 1 if at least one of his specialties
  // there is audited. An expert with three specialties under "A.", one of them audited, adds 1 to
  // Applied and 1 to Audited. A null Auditing counts as not audited.
  const bool counted =
      eachRow(form_,
              {QStringLiteral("SELECT TopClass, COUNT(*) AS Applied, SUM(Audited) AS Audited"),
               QStringLiteral("FROM (SELECT ") + top + QStringLiteral(" AS TopClass, Expert,"),
               QStringLiteral("  MAX(CASE WHEN Auditing <> 0 THEN 1 ELSE 0 END) AS Audited"),
               QStringLiteral("  FROM TEN_ATTEND WHERE Inc = :Inc GROUP BY Expert, ") + top +
                   QStringLiteral(") Held"),
               QStringLiteral("GROUP BY TopClass")},
              {{QStringLiteral("Inc"), inc}, {QStringLiteral("Mark"), QStringLiteral(".")}},
              [&](const plat::DataSet& rows) {
                const QString id = rows.fieldByName(QStringLiteral("TopClass")).asString();
                const auto found = rowOf.constFind(id);
                if (found == rowOf.constEnd()) {
                  // Adds up expert and prefix pairs, not persons: an expert with two unknown
                  // prefixes counts twice.
                  outside += countOf(rows, "Applied");
                  return;
                }
                // Plain assignment is enough, as the outer grouping returns each class once.
                table.rows[*found].counts = {countOf(rows, "Applied"), countOf(rows, "Audited")};
              });
  if (!counted)
    return refused(table);
  if (table.rows.empty())
    table.notes << QStringLiteral("专业分类中还没有大类。");
  if (outside > 0)
    table.notes << QStringLiteral("未计入：%1人次的专业不在任何大类之下。").arg(outside);
  table.notes << QStringLiteral("一位专家在一个大类中只计一次；审定专家也计入申报专家。");
  return table;
}

// Counts the rows of TEN_ATTEND per category, so an expert with two specialties appears under both
// and the column does not add up to a number of persons. The inner join lists only categories that
// have an entry in TEN_CATEGORY.
StatTable RegisterStatistics::bySpecialty() const
{
  StatTable table;
  table.title = QStringLiteral("按专业统计专家");
  table.labelTitle = QStringLiteral("专业");
  table.columns = {QStringLiteral("申报专家"), QStringLiteral("其中审定")};
  const bool counted = eachRow(
      form_,
      // Counted by category first and then named: grouping the joined rows by name too hashed
      // every specialty row's texts.
      {QStringLiteral("SELECT a.Category, c.Name, a.Applied, a.Audited"),
       QStringLiteral("FROM (SELECT Category, COUNT(*) AS Applied,"),
       QStringLiteral("  SUM(CASE WHEN Auditing <> 0 THEN 1 ELSE 0 END) AS Audited"),
       QStringLiteral("  FROM TEN_ATTEND WHERE Inc = :Inc GROUP BY Category) a"),
       QStringLiteral("JOIN TEN_CATEGORY c ON c.Inc = :Inc AND c.Id = a.Category"),
       QStringLiteral("ORDER BY a.Category") + byteOrder(form_)},
      {{QStringLiteral("Inc"), form_.OnGetInc()}}, [&](const plat::DataSet& rows) {
        table.rows.push_back({rows.fieldByName(QStringLiteral("Category")).asString() + QLatin1Char(' ') +
                                  rows.fieldByName(QStringLiteral("Name")).asString(),
                              {countOf(rows, "Applied"), countOf(rows, "Audited")}});
      });
  if (!counted)
    return refused(table);
  if (table.rows.empty())
    table.notes << QStringLiteral("还没有专家申报专业。");
  table.notes << QStringLiteral("只列出有专家申报的专业；审定专家也计入申报专家。");
  return table;
}

// COALESCE folds null titles into the empty one, so both arrive as experts without a title. They
// are kept out of the rows and reported in a note.
StatTable RegisterStatistics::byTitle() const
{
  StatTable table;
  table.title = QStringLiteral("按职称统计专家");
  table.labelTitle = QStringLiteral("职称");
  table.columns = {QStringLiteral("专家")};
  qint64 missing = 0;
  const bool counted = eachRow(
      form_,
      {QStringLiteral("SELECT Title, COUNT(*) AS Experts"),
       QStringLiteral(
           "FROM (SELECT COALESCE(JobTitle, :Empty) AS Title FROM TEN_EXPERT WHERE Inc = :Inc) Titled"),
       QStringLiteral("GROUP BY Title")},
      {{QStringLiteral("Inc"), form_.OnGetInc()}, {QStringLiteral("Empty"), QString(QLatin1String(""))}},
      [&](const plat::DataSet& rows) {
        const QString title = rows.fieldByName(QStringLiteral("Title")).asString().trimmed();
        // Added up rather than assigned, since several groups can be blank after trimming: 3
        // experts with an empty title and 2 with a title of spaces make 5.
        if (title.isEmpty())
          missing += countOf(rows, "Experts");
        else
          table.rows.push_back({title, {countOf(rows, "Experts")}});
      });
  if (!counted)
    return refused(table);
  // The most frequent first; the database's order of names differs between the two kinds.
  std::sort(table.rows.begin(), table.rows.end(), [](const StatTable::Row& a, const StatTable::Row& b) {
    // Equal counts fall back to the label, which gives a fixed order. Every row here has exactly
    // one count, so index 0 exists.
    return a.counts[0] != b.counts[0] ? a.counts[0] > b.counts[0] : a.label < b.label;
  });
  // With missing above 0 there are experts, only none with a title, so the register is not called
  // empty.
  if (table.rows.empty() && missing == 0)
    table.notes << QStringLiteral("登记簿中还没有专家。");
  if (missing > 0)
    table.notes << QStringLiteral("未计入：%1位专家未填职称。").arg(missing);
  return table;
}

// Lets the database sort each birthday into a numbered band: 0 for none, 1 for one after today, 2
// to 7 for the six age labels. The day is a parameter, so the bands and the note rest on the same
// date.
StatTable RegisterStatistics::byAgeBand(QDate today) const
{
  StatTable table;
  table.title = QStringLiteral("按年龄段统计专家");
  table.labelTitle = QStringLiteral("年龄段");
  table.columns = {QStringLiteral("专家")};

  // Band n holds the ages from bounds[n-1] up to bounds[n]; an expert is a year older on his
  // birthday, so he is under an age while born after this day that many years ago.
  const int bounds[] = {30, 40, 50, 60, 70};
  const QStringList labels = {QStringLiteral("30岁以下"), QStringLiteral("30-39岁"),
                              QStringLiteral("40-49岁"),  QStringLiteral("50-59岁"),
                              QStringLiteral("60-69岁"),  QStringLiteral("70岁及以上")};
  // Null must be tested first: a comparison with null never holds, so such a row would end up in
  // the ELSE with the oldest.
  QStringList cases{QStringLiteral("CASE WHEN Birthday IS NULL THEN 0"),
                    QStringLiteral("  WHEN Birthday >= :Tomorrow THEN 1")};
  Bindings bindings{{QStringLiteral("Inc"), form_.OnGetInc()},
                    {QStringLiteral("Tomorrow"), startOf(today.addDays(1))}};
  for (std::size_t i = 0; i < std::size(bounds); ++i) {
    const QString name = QStringLiteral("Under%1").arg(bounds[i]);
    cases << QStringLiteral("  WHEN Birthday >= :%1 THEN %2").arg(name).arg(i + 2);
    // If today is 15 June, Under30 is 16 June thirty years ago. Someone born on 15 June of that
    // year turns 30 today, fails this test and is caught by Under40 as band 3.
    bindings.emplace_back(name, startOf(today.addYears(-bounds[i]).addDays(1)));
  }
  // Five bounds use the bands 2 to 6, which leaves 7 for everyone older.
  cases << QStringLiteral("  ELSE %1 END").arg(std::size(bounds) + 2);

  // Bands without experts return no row, so their counts must start at 0. The two extra places
  // hold bands 0 and 1.
  std::vector<qint64> counts(labels.size() + 2, 0);
  QStringList lines{QStringLiteral("SELECT Band, COUNT(*) AS Experts FROM (SELECT")};
  lines << cases;
  lines << QStringLiteral("  AS Band FROM TEN_EXPERT WHERE Inc = :Inc) Aged")
        << QStringLiteral("GROUP BY Band");
  const bool counted = eachRow(form_, lines, bindings, [&](const plat::DataSet& rows) {
    const auto band = static_cast<std::size_t>(rows.fieldByName(QStringLiteral("Band")).asInteger());
    // The cast makes a negative number very large, so this one comparison covers both ends.
    if (band < counts.size())
      counts[band] = countOf(rows, "Experts");
  });
  if (!counted)
    return refused(table);
  // The shift by 2 skips the bands for missing and future birthdays: label 0 takes counts[2].
  // Empty bands are listed too.
  for (qsizetype i = 0; i < labels.size(); ++i)
    table.rows.push_back({labels[i], {counts[static_cast<std::size_t>(i) + 2]}});
  // Tests all bands, so experts without a usable birthday still count as experts.
  if (std::all_of(counts.begin(), counts.end(), [](qint64 count) { return count == 0; }))
    table.notes << QStringLiteral("登记簿中还没有专家。");
  if (counts[0] > 0)
    table.notes << QStringLiteral("未计入：%1位专家未填出生日期。").arg(counts[0]);
  if (counts[1] > 0)
    table.notes << QStringLiteral("未计入：%1位专家的出生日期在今天之后。").arg(counts[1]);
  table.notes << QStringLiteral("年龄按%1计算。").arg(today.toString(QStringLiteral("yyyy年M月d日")));
  return table;
}

// Lists the largest organisations with one statement and takes the totals from a second, because
// the limited list cannot tell how much it leaves out.
StatTable RegisterStatistics::byOrganisation() const
{
  StatTable table;
  table.title = QStringLiteral("按工作单位统计专家（前%1名）").arg(topCount);
  table.labelTitle = QStringLiteral("工作单位");
  table.columns = {QStringLiteral("专家")};
  const int inc = form_.OnGetInc();
  // The tie on equal counts is broken by name, so the limit cuts at a definite place. Null and
  // empty names are left out here and counted as missing below.
  const bool counted =
      eachRow(form_,
              {QStringLiteral("SELECT Organise, COUNT(*) AS Experts FROM TEN_EXPERT"),
               QStringLiteral("WHERE Inc = :Inc AND Organise IS NOT NULL AND Organise <> :Empty"),
               QStringLiteral("GROUP BY Organise"),
               QStringLiteral("ORDER BY Experts DESC, Organise") + byteOrder(form_),
               QStringLiteral("LIMIT %1").arg(topCount)},
              {{QStringLiteral("Inc"), inc}, {QStringLiteral("Empty"), QString(QLatin1String(""))}},
              [&](const plat::DataSet& rows) {
                table.rows.push_back(
                    {rows.fieldByName(QStringLiteral("Organise")).asString(), {countOf(rows, "Experts")}});
              });
  if (!counted)
    return refused(table);

  qint64 experts = 0;
  qint64 units = 0;
  qint64 missing = 0;
  // NULLIF turns an empty name into null, which COUNT(DISTINCT) skips. Units therefore counts the
  // same organisations as the list above, and the two can be subtracted.
  const bool totalled = eachRow(
      form_,
      {QStringLiteral("SELECT COUNT(*) AS Experts, COUNT(DISTINCT NULLIF(Organise, :Empty)) AS Units,"),
       QStringLiteral("  SUM(CASE WHEN Organise IS NULL OR Organise = :Empty2 THEN 1 ELSE 0 END) AS Missing"),
       QStringLiteral("FROM TEN_EXPERT WHERE Inc = :Inc")},
      {{QStringLiteral("Inc"), inc},
       {QStringLiteral("Empty"), QString(QLatin1String(""))},
       {QStringLiteral("Empty2"), QString(QLatin1String(""))}},
      [&](const plat::DataSet& rows) {
        // Aggregates without GROUP BY give exactly one row, even for an empty register.
        experts = countOf(rows, "Experts");
        units = countOf(rows, "Units");
        missing = countOf(rows, "Missing");
      });
  if (!totalled)
    return refused(table);
  qint64 shown = 0;
  for (const auto& row : table.rows)
    shown += row.counts[0];
  if (experts == 0)
    table.notes << QStringLiteral("登记簿中还没有专家。");
  // More units than rows means the limit cut the list. With 500 experts, 20 of them missing a
  // name, 60 units and 20 rows holding 300 experts, the note speaks of 40 further units with 180
  // experts.
  if (units > static_cast<qint64>(table.rows.size()))
    table.notes << QStringLiteral("未列出：其余%1个单位的%2位专家。")
                       .arg(units - static_cast<qint64>(table.rows.size()))
                       .arg(experts - missing - shown);
  if (missing > 0)
    table.notes << QStringLiteral("未计入：%1位专家未填工作单位。").arg(missing);
  return table;
}

// Splits the experts into three states that do not overlap, so the rows add up to the whole
// register. Suspension goes first: an expert who is suspended and also has a date to come counts
// only as suspended. A null Disabled counts as not suspended, and a null CanAttend as no date.
StatTable RegisterStatistics::byAvailability(QDate today) const
{
  StatTable table;
  table.title = QStringLiteral("暂停抽取与暂不能出席的专家");
  table.labelTitle = QStringLiteral("状态");
  table.columns = {QStringLiteral("专家")};
  qint64 experts = 0;
  qint64 suspended = 0;
  qint64 waiting = 0;
  // Free again once his date lies before today, as the draw decides.
  const bool counted =
      eachRow(form_,
              {QStringLiteral("SELECT COUNT(*) AS Experts,"),
               QStringLiteral("  SUM(CASE WHEN Disabled <> 0 THEN 1 ELSE 0 END) AS Suspended,"),
               QStringLiteral("  SUM(CASE WHEN (Disabled = 0 OR Disabled IS NULL) AND CanAttend >= :Today"),
               QStringLiteral("    THEN 1 ELSE 0 END) AS Waiting"),
               QStringLiteral("FROM TEN_EXPERT WHERE Inc = :Inc")},
              {{QStringLiteral("Inc"), form_.OnGetInc()}, {QStringLiteral("Today"), startOf(today)}},
              [&](const plat::DataSet& rows) {
                experts = countOf(rows, "Experts");
                suspended = countOf(rows, "Suspended");
                waiting = countOf(rows, "Waiting");
              });
  if (!counted)
    return refused(table);
  // The available experts are what remains: 100 experts with 5 suspended and 10 waiting leave 85.
  table.rows = {{QStringLiteral("可参加抽取"), {experts - suspended - waiting}},
                {QStringLiteral("暂停抽取"), {suspended}},
                {QStringLiteral("暂不能出席"), {waiting}}};
  if (experts == 0)
    table.notes << QStringLiteral("登记簿中还没有专家。");
  table.notes << QStringLiteral("暂不能出席：未暂停抽取，但暂不能出席至%1或以后。")
                     .arg(today.toString(QStringLiteral("yyyy年M月d日")));
  return table;
}

// Without the table only a note is added and the failure flag is not set; the caller then returns
// the titles without rows and runs no statement.
bool RegisterStatistics::drawTableThere(const QString& name, StatTable& table) const
{
  if (form_.OnTableExists(name))
    return true;
  table.notes << QStringLiteral("数据库中没有抽取记录表，无法统计抽取：请先维护数据库。");
  return false;
}

// Groups the draws by a month text of the form year-month, whose alphabetical order is also the
// order in time. Months without a draw get no row.
StatTable RegisterStatistics::drawsByMonth() const
{
  StatTable table;
  table.title = QStringLiteral("每月抽取次数与专家组人数");
  table.labelTitle = QStringLiteral("月份");
  table.columns = {QStringLiteral("抽取次数"), QStringLiteral("专家组人数"), QStringLiteral("备选专家")};
  table.timeSeries = true;
  if (!drawTableThere(QStringLiteral("TEN_DRAW"), table))
    return table;
  // Dates are kept as text on SQLite, so the month is their first seven characters there.
  const bool postgres = form_.OnGetDatabaseKind() == QLatin1String("POSTGRESQL");
  const QString month =
      postgres ? QStringLiteral("TO_CHAR(DrawTime, :Format)") : QStringLiteral("SUBSTR(DrawTime, 1, 7)");
  Bindings bindings{{QStringLiteral("Inc"), form_.OnGetInc()}};
  // Bound only here, as the other statement has no :Format.
  if (postgres)
    bindings.emplace_back(QStringLiteral("Format"), QStringLiteral("YYYY-MM"));
  const bool counted = eachRow(
      form_,
      {QStringLiteral(
           "SELECT Month, COUNT(*) AS Draws, SUM(PanelSize) AS Members, SUM(Alternates) AS Alternates"),
       QStringLiteral("FROM (SELECT ") + month + QStringLiteral(" AS Month, PanelSize, Alternates"),
       QStringLiteral("  FROM TEN_DRAW WHERE Inc = :Inc) Drawn"), QStringLiteral("GROUP BY Month"),
       QStringLiteral("ORDER BY Month")},
      bindings, [&](const plat::DataSet& rows) {
        const QString key = rows.fieldByName(QStringLiteral("Month")).asString();
        const QString label =
            key.size() == 7 ? QStringLiteral("%1年%2月").arg(key.left(4)).arg(key.mid(5).toInt()) : key;
        table.rows.push_back(
            {label, {countOf(rows, "Draws"), countOf(rows, "Members"), countOf(rows, "Alternates")}});
      });
  if (!counted)
    return refused(table);
  if (table.rows.empty())
    table.notes << QStringLiteral("还没有抽取记录。");
  table.notes << QStringLiteral("专家组人数和备选专家是各次抽取确定的人数之和。");
  return table;
}

// Ranks by places on the panel, then by places as alternate, then by Ident, so the limit cuts at a
// definite place. Role 0 counts as a member and anything else as an alternate. Grouping is by
// Ident alone, so MAX picks one name where the picks carry several.
StatTable RegisterStatistics::mostDrawn() const
{
  StatTable table;
  table.title = QStringLiteral("抽中次数最多的专家（前%1名）").arg(topCount);
  table.labelTitle = QStringLiteral("专家");
  table.columns = {QStringLiteral("入选专家组"), QStringLiteral("抽为备选")};
  if (!drawTableThere(QStringLiteral("TEN_DRAW_PICK"), table))
    return table;
  // The groups are counted by the same pass that ranks them: a second statement counting the
  // distinct experts read and sorted every pick again.
  qint64 experts = 0;
  const bool counted = eachRow(
      form_,
      {QStringLiteral("SELECT Ident, MAX(Name) AS Name,"),
       QStringLiteral("  SUM(CASE WHEN Role = 0 THEN 1 ELSE 0 END) AS Members,"),
       QStringLiteral("  SUM(CASE WHEN Role = 0 THEN 0 ELSE 1 END) AS Alternates,"),
       QStringLiteral("  COUNT(*) OVER () AS Experts"), QStringLiteral("FROM TEN_DRAW_PICK WHERE Inc = :Inc"),
       QStringLiteral("GROUP BY Ident"),
       QStringLiteral("ORDER BY Members DESC, Alternates DESC, Ident") + byteOrder(form_),
       QStringLiteral("LIMIT %1").arg(topCount)},
      {{QStringLiteral("Inc"), form_.OnGetInc()}}, [&](const plat::DataSet& rows) {
        // The window count runs after the grouping and before the limit, so each row carries the
        // number of all experts drawn: with 250 experts and 20 rows it is 250 every time. Without
        // rows it stays 0.
        experts = countOf(rows, "Experts");
        table.rows.push_back({rows.fieldByName(QStringLiteral("Name")).asString() + QStringLiteral("（") +
                                  rows.fieldByName(QStringLiteral("Ident")).asString() + QStringLiteral("）"),
                              {countOf(rows, "Members"), countOf(rows, "Alternates")}});
      });
  if (!counted)
    return refused(table);
  if (table.rows.empty())
    table.notes << QStringLiteral("还没有抽取记录。");
  // Holds only when the limit cut the list; 250 experts and 20 rows leave 230 for the note.
  if (experts > static_cast<qint64>(table.rows.size()))
    table.notes << QStringLiteral("未列出：其余%1位抽中过的专家。")
                       .arg(experts - static_cast<qint64>(table.rows.size()));
  return table;
}

} // namespace ext
