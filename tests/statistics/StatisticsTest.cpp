/*
 * Holds the statistics window to figures counted by hand. The fixture makes a schema, switches the
 * extensions on, starts a test host and has the maintenance add the draw tables; a test then
 * inserts its rows, calls open() and asks for figures by number through show(). What comes back is
 * one table per figure, and the chart, the notes, the PNG, the printout and the xlsx file are
 * compared with that same table. Rows of a second tenant lie beside the first one's in most tests,
 * so a statement that forgets the tenant gives wrong numbers. The StatChart tests need no
 * database: they build tables by hand and pass them straight to the chart functions.
 */
#include "extensions/statistics/Statistics.h"

#include "extensions/ExtensionSwitch.h"
#include "extensions/statistics/RegisterStatistics.h"
#include "extensions/statistics/StatChart.h"
#include "module/ModuleExports.h"
#include "platform/forms/Form.h"
#include "platform/sheets/XlsxReader.h"
#include "tests/support/Databases.h"
#include "tests/support/Register.h"
#include "tests/support/TestHost.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QFile>
#include <QFontMetrics>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QListWidget>
#include <QProcess>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>

#include <memory>
#include <vector>

// The window is made through this C entry, which gives a plain form pointer; open() casts it to
// the class under test.
extern "C" TUserForm* StatisticsForm(QObject* owner);

// GoogleTest finds this by the argument's type, so it has to stand in the global namespace beside
// QString, outside the unnamed one below. With it a failed comparison prints readable text, also
// for each entry of a string list.
static void PrintTo(const QString& text, std::ostream* os)
{
  *os << '"' << text.toStdString() << '"';
}

namespace {

// Ages and availability are reckoned from this day, which open() hands to the window. The
// birthdays and dates in fillSmallRegister() are set one day to either side of it or on it, so
// changing it changes the expected counts.
const QDate today(2026, 12, 25);

using Counts = std::vector<std::vector<qint64>>;

// Labels in table order, so one comparison checks both the texts and the sorting.
QStringList labelsOf(const ext::StatTable& table)
{
  QStringList labels;
  for (const auto& row : table.rows)
    labels << row.label;
  return labels;
}

// One inner vector per row, with a number per column; a comparison therefore also catches a
// missing or an extra column.
Counts countsOf(const ext::StatTable& table)
{
  Counts counts;
  for (const auto& row : table.rows)
    counts.push_back(row.counts);
  return counts;
}

// True when the words stand within a single note: the line break put between notes keeps a phrase
// from matching across two of them.
bool notesSay(const ext::StatTable& table, const QString& words)
{
  return table.notes.join(QLatin1Char('\n')).contains(words);
}

// The values are the numbers ShowStatistic() takes, and some tests cast a plain index to this
// type. Their order must therefore stay that of the window's own list.
enum Figure { TopClass, Specialty, Title, AgeBand, Organisation, Availability, DrawsByMonth, MostDrawn };

class StatisticsTest : public DatabaseTest {
protected:
  void SetUp() override
  {
    // The base may skip the test, for instance from within its own SetUp. That only leaves the
    // base's function, so the check below has to stop this one too. TearDown still runs then, with
    // window and host both null.
    DatabaseTest::SetUp();
    if (IsSkipped())
      return;
    db().createSchema();
    ext::switchExtensionsOn();
    host = std::make_unique<TestHost>(db().connectionString());
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    // The draw record tables, as the host's maintenance makes them.
    const std::unique_ptr<TUserForm> maintainer(plat::create<TUserForm>(nullptr));
    // The form passed in is needed for this call alone and is gone when SetUp ends. The tests
    // insert draws directly, so without these tables they would fail at the first INSERT; the
    // host's collected errors tell why.
    ASSERT_TRUE(ExtensionMaintenance(maintainer.get())) << host->openErrors.join('\n').toStdString();
  }

  void TearDown() override
  {
    // The window was made with the host as its owner, so it goes first, while the host still
    // lives. The host in turn goes before the base clears away the database it is connected to.
    // Deleting null is fine when a test never called open().
    delete window;
    host.reset();
    DatabaseTest::TearDown();
  }

  // Writes each row through this fixture's database. The returned object keeps a pointer to the
  // fixture, so it must not outlive the test.
  Register rows()
  {
    return Register([this](const QString& sql) { db().exec(sql); });
  }

  // One draw of tenant inc. The panel and alternate sizes are stored as given, whatever number of
  // picks is added later. The hashes are fixed letters, as no expected figure depends on them.
  void draw(int inc, int seq, const QString& time, int panel, int alternates)
  {
    db().exec(
        QStringLiteral("INSERT INTO TEN_DRAW (Inc, Seq, DrawTime, Project, Category, PanelSize, Alternates, "
                       "PrevHash, Hash) VALUES (%1, %2, %3, '项目', 'A.', %4, %5, 'p', 'h')")
            .arg(inc)
            .arg(seq)
            .arg(quoted(time))
            .arg(panel)
            .arg(alternates));
  }
  // One expert drawn in the draw with the same inc and seq; Role is 1 for an alternate and 0 for a
  // panel member. The two texts are filled in by one arg() call, so a percent sign with a digit in
  // the first is not taken for the place of the second.
  void pick(int inc, int seq, int pos, bool alternate, const QString& ident, const QString& name)
  {
    db().exec(
        QStringLiteral("INSERT INTO TEN_DRAW_PICK (Inc, Seq, Pos, Role, Ident, Name) VALUES (%1, %2, %3, %4, "
                       "%5, %6)")
            .arg(inc)
            .arg(seq)
            .arg(pos)
            .arg(alternate ? 1 : 0)
            .arg(quoted(ident), quoted(name)));
  }

  // Six experts of tenant 1 with three draws, hand-counted below, and a second tenant whose rows
  // would change every figure if they were counted.
  void fillSmallRegister(bool ownDraws = true)
  {
    Register r = rows();
    r.category(QStringLiteral("A."), QStringLiteral("工程"), true);
    r.category(QStringLiteral("A.1."), QStringLiteral("土建"), false, 1, QStringLiteral("A."));
    r.category(QStringLiteral("A.2."), QStringLiteral("安装"), false, 1, QStringLiteral("A."));
    r.category(QStringLiteral("B."), QStringLiteral("经济"), true);
    r.category(QStringLiteral("B.1."), QStringLiteral("造价"), false, 1, QStringLiteral("B."));
    // A top class with nothing below it: it must still appear, with the counts 0 and 0.
    r.category(QStringLiteral("C."), QStringLiteral("法律"), true);
    const QString columns = QStringLiteral("JobTitle, Organise, Birthday, Disabled, CanAttend");
    // Born in June 1990, so 36 on the test's day and in the band from 30 to 39.
    r.expert(QStringLiteral("E1"), QStringLiteral("甲"), 1, columns,
             QStringLiteral("'高级工程师', '甲公司', '1990-06-15 00:00:00', 0, NULL"));
    // Aged 66. A Disabled of NULL has to count as not suspended, which makes this one of the three
    // experts who can be drawn.
    r.expert(QStringLiteral("E2"), QStringLiteral("乙"), 1, columns,
             QStringLiteral("'高级工程师', '甲公司', '1960-01-01 00:00:00', NULL, NULL"));
    // The only suspended expert, and the only one without a birthday.
    r.expert(QStringLiteral("E3"), QStringLiteral("丙"), 1, columns,
             QStringLiteral("'工程师', '乙公司', NULL, 1, NULL"));
    // A NULL title and an empty organisation must both be reported as not filled in. The birthday
    // lies after the test's day, so it belongs in a note and not in the youngest band. Not free
    // until March 2027.
    r.expert(QStringLiteral("E4"), QStringLiteral("丁"), 1, columns,
             QStringLiteral("NULL, '', '2030-01-01 00:00:00', 0, '2027-03-01 00:00:00'"));
    // A year short of 30 until tomorrow; free again since yesterday.
    r.expert(QStringLiteral("E5"), QStringLiteral("戊"), 1, columns,
             QStringLiteral("'工程师', '乙公司', '1996-12-26 00:00:00', 0, '2026-12-24 00:00:00'"));
    // Seventy today; not free before tomorrow.
    r.expert(QStringLiteral("E6"), QStringLiteral("己"), 1, columns,
             QStringLiteral("'教授', '丙大学', '1956-12-25 00:00:00', 0, '2026-12-25 00:00:00'"));
    // The flag at the end feeds the second count of a row. Class A. is held by E1, E2 and E4, with
    // the flag set for E1 and E4, which gives 3 and 2. E1 holds two specialties there but counts
    // once; adding up the specialties would give 4.
    r.holds(QStringLiteral("E1"), QStringLiteral("A.1."), true);
    r.holds(QStringLiteral("E1"), QStringLiteral("A.2."), false);
    r.holds(QStringLiteral("E1"), QStringLiteral("B.1."), true);
    r.holds(QStringLiteral("E2"), QStringLiteral("A.1."), false);
    r.holds(QStringLiteral("E3"), QStringLiteral("B.1."), false);
    r.holds(QStringLiteral("E4"), QStringLiteral("A.1."), true);

    // The second tenant reuses the codes A. and A.1. and the expert E1 on purpose: a join on the
    // code or the ident alone, without the tenant, would mix the two registers.
    r.category(QStringLiteral("A."), QStringLiteral("别家工程"), true, 2);
    r.category(QStringLiteral("A.1."), QStringLiteral("别家土建"), false, 2, QStringLiteral("A."));
    r.category(QStringLiteral("Z."), QStringLiteral("别家大类"), true, 2);
    for (const QString& ident : {QStringLiteral("E1"), QStringLiteral("D1"), QStringLiteral("D2")}) {
      r.expert(ident, QStringLiteral("别"), 2, columns,
               QStringLiteral("'高级工程师', '甲公司', '1950-01-01 00:00:00', 1, '2027-01-01 00:00:00'"));
      r.holds(ident, QStringLiteral("A.1."), true, 2);
    }

    draw(2, 1, QStringLiteral("2026-11-05 10:00:00"), 9, 3);
    pick(2, 1, 1, false, QStringLiteral("E1"), QStringLiteral("别"));
    pick(2, 1, 2, false, QStringLiteral("D1"), QStringLiteral("别"));
    // Leaves the draw tables filled by the other tenant only, which is not the same as empty
    // tables.
    if (!ownDraws)
      return;
    // November adds up to 2 draws, 5 + 3 = 8 panel seats and 2 + 0 = 2 alternates. These come from
    // the sizes stored here: only three panel picks are recorded for that month.
    draw(1, 1, QStringLiteral("2026-11-03 09:30:00"), 5, 2);
    // The last second of November, followed by the first of December: a month boundary off by a
    // second would move one of them.
    draw(1, 2, QStringLiteral("2026-11-30 23:59:59"), 3, 0);
    draw(1, 3, QStringLiteral("2026-12-01 00:00:00"), 7, 1);
    // E1 sits on the panel in all three draws, giving 3 and 0. E2 is once a member and once an
    // alternate, giving 1 and 1; E3 is an alternate once, giving 0 and 1.
    pick(1, 1, 1, false, QStringLiteral("E1"), QStringLiteral("甲"));
    pick(1, 1, 2, false, QStringLiteral("E2"), QStringLiteral("乙"));
    pick(1, 1, 3, true, QStringLiteral("E3"), QStringLiteral("丙"));
    pick(1, 2, 1, false, QStringLiteral("E1"), QStringLiteral("甲"));
    pick(1, 3, 1, false, QStringLiteral("E1"), QStringLiteral("甲"));
    pick(1, 3, 2, true, QStringLiteral("E2"), QStringLiteral("乙"));
  }

  // Has to run before show(), which uses the window it stores. The check is an EXPECT because the
  // ASSERT macros need a function that returns nothing.
  TStatistics& open()
  {
    TUserForm* form = StatisticsForm(host.get());
    window = dynamic_cast<TStatistics*>(form);
    EXPECT_NE(window, nullptr);
    window->SetToday(today);
    return *window;
  }

  // The result refers to the window's current table, so read it before asking for another figure.
  const ext::StatTable& show(Figure figure)
  {
    window->ShowStatistic(figure);
    return window->Current();
  }

  std::unique_ptr<TestHost> host;
  // Null until open() is called; deleted in TearDown.
  TStatistics* window = nullptr;
};

TEST_P(StatisticsTest, each_figure_matches_the_hand_count_of_its_tenant)
{
  fillSmallRegister();
  open();
  // The notes are those that must be present. An empty list means that none is checked, not that
  // the table may have none.
  struct Case {
    Figure figure;
    QStringList labels;
    Counts counts;
    QStringList notes;
  };
  // Availability as an example: E1, E2 and E5 can be drawn, E3 is suspended, and E4 and E6 cannot
  // attend yet, which gives 3, 1 and 2. E6's date is the test's day itself and still counts as not
  // free, while E5's, a day earlier, no longer does.
  const Case cases[] = {
      {TopClass,
       {QStringLiteral("A. 工程"), QStringLiteral("B. 经济"), QStringLiteral("C. 法律")},
       {{3, 2}, {2, 1}, {0, 0}},
       {}},
      {Specialty,
       {QStringLiteral("A.1. 土建"), QStringLiteral("A.2. 安装"), QStringLiteral("B.1. 造价")},
       {{3, 2}, {1, 0}, {2, 1}},
       {}},
      {Title,
       {QStringLiteral("工程师"), QStringLiteral("高级工程师"), QStringLiteral("教授")},
       {{2}, {2}, {1}},
       {QStringLiteral("1位专家未填职称")}},
      {AgeBand,
       {QStringLiteral("30岁以下"), QStringLiteral("30-39岁"), QStringLiteral("40-49岁"),
        QStringLiteral("50-59岁"), QStringLiteral("60-69岁"), QStringLiteral("70岁及以上")},
       {{1}, {1}, {0}, {0}, {1}, {1}},
       {QStringLiteral("1位专家未填出生日期"), QStringLiteral("1位专家的出生日期在今天之后")}},
      {Organisation,
       {QStringLiteral("乙公司"), QStringLiteral("甲公司"), QStringLiteral("丙大学")},
       {{2}, {2}, {1}},
       {QStringLiteral("1位专家未填工作单位")}},
      {Availability,
       {QStringLiteral("可参加抽取"), QStringLiteral("暂停抽取"), QStringLiteral("暂不能出席")},
       {{3}, {1}, {2}},
       {}},
      {DrawsByMonth,
       {QStringLiteral("2026年11月"), QStringLiteral("2026年12月")},
       {{2, 8, 2}, {1, 7, 1}},
       {}},
      {MostDrawn,
       {QStringLiteral("甲（E1）"), QStringLiteral("乙（E2）"), QStringLiteral("丙（E3）")},
       {{3, 0}, {1, 1}, {0, 1}},
       {}},
  };
  // A figure added to the window fails here until it has a case of its own.
  ASSERT_EQ(window->StatisticCount(), static_cast<int>(std::size(cases)));
  for (const Case& c : cases) {
    const ext::StatTable& table = show(c.figure);
    SCOPED_TRACE(table.title.toStdString());
    EXPECT_FALSE(table.failed);
    EXPECT_EQ(labelsOf(table), c.labels);
    EXPECT_EQ(countsOf(table), c.counts);
    for (const QString& note : c.notes)
      EXPECT_TRUE(notesSay(table, note)) << table.notes.join(QLatin1Char('|')).toStdString();
    // What the window shows is the table, every column wide enough for its texts.
    ASSERT_EQ(window->Table()->rowCount(), static_cast<int>(c.labels.size()));
    // Measured in the table's own font; the width must exceed the text's, as an equal one would
    // leave no room for the cell's margin.
    const QFontMetrics metrics(window->Table()->font());
    for (int r = 0; r < window->Table()->rowCount(); ++r)
      for (int k = 0; k < window->Table()->columnCount(); ++k)
        EXPECT_GT(window->Table()->columnWidth(k),
                  metrics.horizontalAdvance(window->Table()->item(r, k)->text()))
            << r << ',' << k;
    for (int r = 0; r < window->Table()->rowCount(); ++r) {
      EXPECT_EQ(window->Table()->item(r, 0)->text(), c.labels[r]);
      // Column 0 holds the label, so count k stands in column k + 1.
      for (std::size_t k = 0; k < c.counts[static_cast<std::size_t>(r)].size(); ++k)
        EXPECT_EQ(window->Table()->item(r, static_cast<int>(k) + 1)->text(),
                  QString::number(c.counts[static_cast<std::size_t>(r)][k]));
    }
  }
}

// Reads the SQL the host was asked to open, which the right totals alone would not vouch for: a
// window that fetched every row and counted by itself could show the same figures.
TEST_P(StatisticsTest, every_statement_counts_in_the_database_for_the_tenant)
{
  fillSmallRegister();
  open();
  // Forgets what was opened before, so only the figures' own statements are judged.
  host->clearCalls();
  for (int i = 0; i < window->StatisticCount(); ++i)
    window->ShowStatistic(i);
  const auto opened = host->callsOf(QStringLiteral("OnOpenDataSet"));
  // At least one statement per figure; without this an empty list would pass the loop below.
  ASSERT_GE(opened.size(), static_cast<std::size_t>(window->StatisticCount()));
  for (const ServiceCall& call : opened) {
    // The arguments are joined so that the SQL is found whichever of them carries it.
    QStringList lines;
    for (const QVariant& line : call.args)
      lines << line.toString();
    const QString text = lines.join(QLatin1Char(' '));
    // The list of top classes is the one statement that reads groups rather than counting them.
    if (!text.contains(QLatin1String("COUNT(")) && !text.contains(QLatin1String("SUM("))) {
      EXPECT_TRUE(text.contains(QLatin1String("Parent = :Root"))) << text.toStdString();
    }
    EXPECT_TRUE(text.contains(QLatin1String("Inc = :Inc"))) << text.toStdString();
  }
}

TEST_P(StatisticsTest, the_chart_shows_what_the_table_holds)
{
  fillSmallRegister();
  open();
  for (int i = 0; i < window->StatisticCount(); ++i) {
    const ext::StatTable& table = show(static_cast<Figure>(i));
    SCOPED_TRACE(table.title.toStdString());
    QChart* chart = window->Chart();
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(chart->series().size(), 1);
    auto* series = qobject_cast<QHorizontalBarSeries*>(chart->series().first());
    ASSERT_NE(series, nullptr);
    ASSERT_EQ(series->count(), static_cast<int>(table.columns.size()));
    const auto axes = chart->axes(Qt::Vertical);
    ASSERT_EQ(axes.size(), 1);
    // The bars lie flat, so the row labels are on the vertical axis and the counts on the
    // horizontal one.
    const QStringList groups = qobject_cast<QBarCategoryAxis*>(axes.first())->categories();
    ASSERT_EQ(groups.size(), static_cast<int>(table.rows.size()));
    // One chart serves every figure: none of the last figure's axes may stay behind.
    const auto scales = chart->axes(Qt::Horizontal);
    ASSERT_EQ(scales.size(), 1);
    const auto* scale = qobject_cast<QValueAxis*>(scales.first());
    ASSERT_NE(scale, nullptr);
    for (const auto& row : table.rows)
      for (const qint64 count : row.counts)
        EXPECT_GE(scale->max(), static_cast<qreal>(count)) << row.label.toStdString();
    // The series must be tied to both axes; axes merely added to the chart would not scale its
    // bars.
    EXPECT_EQ(series->attachedAxes().size(), 2);
    for (int c = 0; c < series->count(); ++c) {
      const QBarSet* set = series->barSets().at(c);
      EXPECT_EQ(set->label(), table.columns[c]);
      ASSERT_EQ(set->count(), groups.size());
      for (int g = 0; g < groups.size(); ++g) {
        // Looked up by label, since the axis lists the rows in the reverse order of the table.
        // This works because the labels here are short enough to be shown uncut.
        const auto row = std::find_if(table.rows.begin(), table.rows.end(),
                                      [&](const auto& each) { return each.label == groups[g]; });
        ASSERT_NE(row, table.rows.end()) << groups[g].toStdString();
        EXPECT_EQ(set->at(g), static_cast<qreal>(row->counts[static_cast<std::size_t>(c)]));
      }
    }
  }
}

TEST_P(StatisticsTest, the_units_beyond_the_first_twenty_are_said_and_left_off_the_chart)
{
  Register r = rows();
  // Units 0 and 1 get three experts each and the other 21 get one, 27 in all. The numbers are
  // padded to two digits so that units of equal size sort by name as they do by number. Units 20,
  // 21 and 22 fall off the end, which makes 3 units with 3 experts in the note.
  for (int i = 0; i < 23; ++i)
    for (int k = 0; k <= (i < 2 ? 2 : 0); ++k)
      r.expert(QStringLiteral("U%1-%2").arg(i).arg(k), QStringLiteral("员"), 1, QStringLiteral("Organise"),
               quoted(QStringLiteral("单位%1").arg(i, 2, 10, QLatin1Char('0'))));
  open();
  const ext::StatTable& table = show(Organisation);
  ASSERT_EQ(table.rows.size(), 20u);
  EXPECT_EQ(table.rows[0].label, QStringLiteral("单位00"));
  EXPECT_EQ(table.rows[0].counts, std::vector<qint64>{3});
  EXPECT_EQ(table.rows[19].label, QStringLiteral("单位19"));
  EXPECT_TRUE(notesSay(table, QStringLiteral("其余3个单位的3位专家"))) << table.notes.join('|').toStdString();

  // A longer table is charted by its first twenty rows.
  ext::StatTable many;
  // Built by hand, because the window's own table above already stops at twenty rows and could not
  // show the chart's limit.
  many.title = QStringLiteral("多");
  many.columns = {QStringLiteral("专家")};
  for (int i = 0; i < 30; ++i)
    many.rows.push_back({QString::number(i), {i}});
  const auto chart = ext::makeStatChart(many);
  const auto* series = qobject_cast<QHorizontalBarSeries*>(chart->series().first());
  EXPECT_EQ(series->barSets().first()->count(), 20);
  EXPECT_TRUE(chart->title().contains(QStringLiteral("前20项")));
}

TEST(StatChart, a_long_series_of_months_charts_its_latest_twenty)
{
  ext::StatTable months;
  months.title = QStringLiteral("每月");
  months.columns = {QStringLiteral("抽取次数")};
  for (int i = 0; i < 30; ++i)
    months.rows.push_back({QString::number(i), {i}});
  // This flag makes the chart keep the end of the table, not its beginning. Of the rows 0 to 29 it
  // keeps 10 to 29.
  months.timeSeries = true;
  const auto chart = ext::makeStatChart(months);
  const auto* series = qobject_cast<QHorizontalBarSeries*>(chart->series().first());
  // Bars run bottom up, the table top down: the newest month is the first bar, at the bottom.
  ASSERT_EQ(series->barSets().first()->count(), 20);
  EXPECT_EQ(series->barSets().first()->at(0), 29.0);
  EXPECT_EQ(series->barSets().first()->at(19), 10.0);
  auto* axis = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Vertical).first());
  ASSERT_NE(axis, nullptr);
  EXPECT_EQ(axis->categories().first(), QStringLiteral("29"));
  EXPECT_EQ(axis->categories().last(), QStringLiteral("10"));
  EXPECT_TRUE(chart->title().contains(QStringLiteral("最近20项")));
}

TEST(StatChart, long_names_are_cut_in_the_middle_on_the_axis_but_never_made_alike)
{
  const QString shortName = QStringLiteral("甲公司");
  const QString branchOne = QStringLiteral("北京市建筑设计研究院有限公司第一分院");
  const QString branchTwo = QStringLiteral("北京市建筑设计研究院有限公司第二分院");
  ext::StatTable units;
  units.title = QStringLiteral("单位");
  units.columns = {QStringLiteral("专家")};
  units.rows = {{shortName, {3}}, {branchOne, {2}}, {branchTwo, {1}}};
  const auto chart = ext::makeStatChart(units);
  auto* axis = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Vertical).first());
  ASSERT_NE(axis, nullptr);
  // Bottom up: the first row's bar is drawn on top.
  const QStringList shown = axis->categories();
  ASSERT_EQ(shown.size(), 3);
  EXPECT_EQ(shown[2], shortName);
  // Both branches share their first thirteen characters and more, so the cut has to keep the end
  // as well, where they differ.
  for (const QString& label : {shown[0], shown[1]}) {
    EXPECT_LE(label.size(), ext::chartLabelLength) << label.toStdString();
    EXPECT_TRUE(label.startsWith(QStringLiteral("北京市建筑设计"))) << label.toStdString();
    EXPECT_TRUE(label.contains(QChar(0x2026))) << label.toStdString();
  }
  // The axis is reversed: entry 1 is the second row and entry 0 the third.
  EXPECT_TRUE(shown[1].endsWith(QStringLiteral("第一分院"))) << shown[1].toStdString();
  EXPECT_TRUE(shown[0].endsWith(QStringLiteral("第二分院"))) << shown[0].toStdString();
  EXPECT_FALSE(axis->truncateLabels()) << "Qt's own cut left an ellipsis of every name";

  // Names that only differ in the middle keep their whole length rather than share one label.
  const QStringList alike = {QStringLiteral("华东电力设计院第一勘测设计分公司咨询部"),
                             QStringLiteral("华东电力设计院第二勘测设计分公司咨询部")};
  // The two differ in one character near the middle, just what a cut would drop. Bars with equal
  // category names could not be told apart, so uniqueness outweighs the length limit.
  EXPECT_EQ(ext::chartLabels(alike), alike);
}

TEST_P(StatisticsTest, the_experts_drawn_beyond_the_first_twenty_are_counted_for_the_tenant_alone)
{
  fillSmallRegister(false); // the other tenant's draw picks two experts none of ours share
  draw(1, 1, QStringLiteral("2026-11-03 09:30:00"), 23, 2);
  draw(1, 2, QStringLiteral("2026-11-04 09:30:00"), 2, 0);
  // P00 to P22 are panel members, P23 and P24 alternates. The second draw adds P24 and P03 as
  // members, so P03 ends with 2 and 0 and P24 with 1 and 1. Both were drawn twice and lead the
  // list; the others were drawn once.
  for (int i = 0; i < 25; ++i)
    pick(1, 1, i + 1, i >= 23, QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("员"));
  pick(1, 2, 1, false, QStringLiteral("P24"), QStringLiteral("员"));
  pick(1, 2, 2, false, QStringLiteral("P03"), QStringLiteral("员"));
  open();
  const ext::StatTable& table = show(MostDrawn);
  ASSERT_EQ(table.rows.size(), 20u);
  EXPECT_EQ(table.rows[0].label, QStringLiteral("员（P03）"));
  EXPECT_EQ(table.rows[0].counts, (std::vector<qint64>{2, 0}));
  EXPECT_EQ(table.rows[1].label, QStringLiteral("员（P24）"));
  EXPECT_EQ(table.rows[1].counts, (std::vector<qint64>{1, 1}));
  // 25 experts drawn in all; the two of the other tenant are not among them.
  EXPECT_TRUE(notesSay(table, QStringLiteral("其余5位抽中过的专家"))) << table.notes.join('|').toStdString();
}

// With no rows at all, zero must come with a note, so that it is not mistaken for a count.
TEST_P(StatisticsTest, an_empty_register_shows_zeros_and_says_so)
{
  open();
  for (int i = 0; i < window->StatisticCount(); ++i) {
    const ext::StatTable& table = show(static_cast<Figure>(i));
    SCOPED_TRACE(table.title.toStdString());
    EXPECT_FALSE(table.failed);
    for (const auto& row : table.rows)
      for (const qint64 count : row.counts)
        EXPECT_EQ(count, 0);
    EXPECT_FALSE(table.notes.isEmpty());
    EXPECT_TRUE(notesSay(table, QStringLiteral("还没有"))) << table.notes.join('|').toStdString();
    // Printing depends on there being rows, not on their values: a table of zeros can be printed,
    // one without rows cannot.
    EXPECT_EQ(host->toolState(window, tbPrinter), !table.rows.empty());
  }
}

TEST_P(StatisticsTest, a_tenant_without_draws_and_a_database_without_their_tables_say_so)
{
  fillSmallRegister(false);
  open();
  for (const Figure figure : {DrawsByMonth, MostDrawn}) {
    const ext::StatTable& table = show(figure);
    SCOPED_TRACE(table.title.toStdString());
    EXPECT_FALSE(table.failed);
    EXPECT_TRUE(table.rows.empty()) << "the other tenant's draws are not ours";
    EXPECT_TRUE(notesSay(table, QStringLiteral("还没有抽取记录"))) << table.notes.join('|').toStdString();
  }
  EXPECT_EQ(show(Title).rows.size(), 3u) << "the register's figures are there all the same";

  // Only the picks go; the table of draws stays. The window has to notice the missing table before
  // it opens anything, as the empty call list and the absence of errors below show.
  db().exec(QStringLiteral("DROP TABLE TEN_DRAW_PICK"));
  host->clearCalls();
  const ext::StatTable& table = show(MostDrawn);
  EXPECT_TRUE(table.rows.empty());
  EXPECT_TRUE(notesSay(table, QStringLiteral("没有抽取记录表"))) << table.notes.join('|').toStdString();
  EXPECT_TRUE(host->callsOf(QStringLiteral("OnOpenDataSet")).empty()) << "no statement on a missing table";
  EXPECT_TRUE(host->openErrors.isEmpty());
}

TEST_P(StatisticsTest, a_refused_statement_is_said_instead_of_figures)
{
  fillSmallRegister();
  open();
  // Makes the host refuse one statement. The refresh further down succeeds without the flag being
  // reset here.
  host->failNextOpen = true;
  const ext::StatTable& table = show(Title);
  // The failed mark is what tells this apart from a figure that simply has no rows, which the
  // tests above expect without it.
  EXPECT_TRUE(table.failed);
  EXPECT_TRUE(table.rows.empty());
  EXPECT_TRUE(notesSay(table, QStringLiteral("未能执行")));
  EXPECT_FALSE(host->toolState(window, tbPrinter));
  // Repeats the same figure, so the window must recover without being reopened, and printing must
  // come back with the rows.
  window->RefreshClick();
  EXPECT_FALSE(window->Current().failed);
  EXPECT_EQ(window->Current().rows.size(), 3u);
  EXPECT_TRUE(host->toolState(window, tbPrinter));
}

TEST_P(StatisticsTest, the_chart_is_saved_as_png_and_the_figure_printed)
{
  fillSmallRegister();
  open();
  show(Title);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString png = dir.filePath(QStringLiteral("title.png"));
  ASSERT_TRUE(window->SavePng(png));
  const QImage picture(png);
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), QSize(900, 560));
  // Looks at every fourth pixel each way, 225 by 140 or 31500 samples. A blank white picture would
  // score 0, though it has the right size.
  int drawn = 0;
  for (int y = 0; y < picture.height(); y += 4)
    for (int x = 0; x < picture.width(); x += 4)
      drawn += picture.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
  EXPECT_GT(drawn, 200);

  // Printed through the host, as the toolbar's command does.
  const QString pdf = dir.filePath(QStringLiteral("title.pdf"));
  host->printFile = pdf;
  window->PrinterClick();
  EXPECT_TRUE(host->printRefusal.isEmpty()) << host->printRefusal.toStdString();
  ASSERT_EQ(host->callsOf(QStringLiteral("OnPrintDocument")).size(), 1U);
  QFile file(pdf);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.read(5).startsWith("%PDF"));
  const QString toText = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  // The checks of the PNG and of the PDF's first bytes have been made by now; only reading the
  // words back needs the tool.
  if (toText.isEmpty())
    GTEST_SKIP() << "pdftotext is missing: the printed words are not read back";
  QProcess process;
  // The dash sends the text to standard output, and UTF-8 is asked for because the expected words
  // are Chinese.
  process.start(toText, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
  ASSERT_TRUE(process.waitForFinished(30000));
  const QString words = QString::fromUtf8(process.readAllStandardOutput());
  for (const QString& word :
       {QStringLiteral("按职称统计专家"), QStringLiteral("高级工程师"), QStringLiteral("1位专家未填职称")})
    EXPECT_TRUE(words.contains(word)) << word.toStdString() << " in\n" << words.toStdString();
}

TEST_P(StatisticsTest, the_table_exported_to_xlsx_reads_back_as_shown)
{
  fillSmallRegister();
  open();
  const ext::StatTable& table = show(TopClass);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("top.xlsx"));
  window->SaveXlsx(file);
  plat::XlsxReader reader(file);
  const plat::SheetContent content = reader.read(0);
  // The title, the note, the column titles, then a row per group.
  ASSERT_EQ(content.rows.size(), 1 + table.notes.size() + 1 + table.rows.size());
  EXPECT_EQ(content.rows[0].value(0).toString(), table.title);
  // Index of the row with the column titles: the title takes row 0 and each note a row of its own,
  // so with no notes it is row 1.
  const std::size_t head = 1 + static_cast<std::size_t>(table.notes.size());
  EXPECT_EQ(content.rows[head].value(0).toString(), table.labelTitle);
  // The labels take the first cell, so the second count column is found in cell 2.
  EXPECT_EQ(content.rows[head].value(2).toString(), table.columns[1]);
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const plat::SheetRow& row = content.rows[head + 1 + r];
    EXPECT_EQ(row.value(0).toString(), table.rows[r].label);
    for (std::size_t c = 0; c < table.rows[r].counts.size(); ++c)
      EXPECT_EQ(row.value(static_cast<int>(c) + 1).toDouble(), static_cast<double>(table.rows[r].counts[c]));
  }
}

// Runs each of the fixture's tests once per database backend, with the backend's name in the
// test's name.
INSTANTIATE_TEST_SUITE_P(Databases, StatisticsTest, allBackends(), backendName);

TEST(StatisticsSwitch, the_window_opens_only_once_the_extensions_are_on)
{
  // This process switches them on in the suite above; a fresh process checks the off state.
  if (ext::extensionsOn())
    GTEST_SKIP() << "the extensions are on already in this process";
  // No host is needed: while the extensions are off the entry has to return null.
  EXPECT_EQ(StatisticsForm(nullptr), nullptr);
}

} // namespace
