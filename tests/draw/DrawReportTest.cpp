/*
 * Checks a draw's report at two levels: the layout that pages() returns as rows and tables, and
 * the text of the PDF that writePdf() leaves on disk. The records are built in memory by
 * largest(), so no database is involved. PDF checks need outside tools to read the file back and
 * are skipped without them; where a case checks the layout too, that comes before the skip and
 * still runs. The texts read from a PDF are compared without blanks, which is why expected strings
 * run words and cells together.
 */
#include "extensions/draw/DrawReport.h"

#include "tests/support/PdfFile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

using draw::DrawRecord;
using draw::DrawReport;

namespace {

// The words printed on the line of the given one, left to right, without blanks: a table's row.
QString lineOf(const PdfFile& pdf, const QString& word)
{
  // Finds the first word equal to the given one, gathers the words level with it and joins them by
  // their left edges. The argument has to be a whole printed word, and an empty result means that
  // it was not found.
  const std::vector<PdfFile::Word> words = pdf.words();
  const auto found =
      std::find_if(words.begin(), words.end(), [&](const PdfFile::Word& w) { return w.text == word; });
  if (found == words.end())
    return {};
  std::vector<PdfFile::Word> line;
  // Heights repeat from page to page, so the page must match too. The small tolerance lets words
  // of differing height on one line count as level.
  for (const PdfFile::Word& w : words)
    if (w.page == found->page && std::abs(w.box.center().y() - found->box.center().y()) < 2)
      line.push_back(w);
  std::sort(line.begin(), line.end(),
            [](const PdfFile::Word& a, const PdfFile::Word& b) { return a.box.left() < b.box.left(); });
  QString text;
  for (const PdfFile::Word& w : line)
    text += w.text;
  return text;
}

// The largest draw the report is laid out for: 15 members, 5 alternates, one absent.
DrawRecord largest(int bidders)
{
  DrawRecord r;
  r.seq = 42;
  r.time = QDateTime(QDate(2026, 12, 25), QTime(9, 30, 5));
  r.osUser = QStringLiteral("zhangsan");
  r.dbUser = QStringLiteral("expert_app");
  r.project.name = QStringLiteral("城南污水处理厂改造工程（二期）");
  r.project.number = QStringLiteral("ZB-2026-017");
  r.project.tenderer = QStringLiteral("城南水务有限公司");
  r.project.evalTime = QStringLiteral("2026-12-28 09:00");
  r.project.evalPlace = QStringLiteral("市公共资源交易中心 3 楼 2 号评标室");
  // The number is part of each name, so a test can tell by 第10投标 and 第11投标 where a list was cut.
  for (int i = 1; i <= bidders; ++i)
    r.project.bidders << QStringLiteral("第%1投标建设工程有限责任公司").arg(i);
  r.category = QStringLiteral("01.02.");
  r.categoryName = QStringLiteral("给排水工程");
  r.panelSize = 15;
  r.alternates = 5;
  // Two padded digits after sixteen give each ident 18 characters, from ...00 to ...39.
  for (int i = 0; i < 40; ++i)
    r.candidates.push_back({QStringLiteral("1101051975010100%1").arg(i, 2, 10, QLatin1Char('0')),
                            QStringLiteral("专家%1").arg(i),
                            QStringLiteral("第%1设计研究院").arg(i),
                            {}});
  // Picks 0 to 14 are members in seats 1 to 15; picks 15 to 19 are alternates, without a seat at
  // first. Names count from 1, so the alternates are 成员16号 to 成员20号.
  for (int i = 0; i < 20; ++i) {
    DrawRecord::Pick p;
    p.role = i < 15 ? DrawRecord::Pick::Role::Member : DrawRecord::Pick::Role::Alternate;
    p.ident = r.candidates[size_t(i)].ident;
    // Differs from the name of the candidate with the same ident (专家0 against 成员1号), so a name
    // found on the page must come from the pick.
    p.name = QStringLiteral("成员%1号").arg(i + 1);
    p.organise = QStringLiteral("第%1设计研究院").arg(i);
    p.callOn = QStringLiteral("1380013%1").arg(i, 4, 10, QLatin1Char('0'));
    p.index = i % 7;
    // The pool shrinks by one with each pick, from 40 down to 21; the index, at most 6, stays
    // inside it.
    p.candidates = 40 - i;
    p.seat = i < 15 ? i + 1 : 0;
    r.picks.push_back(p);
  }
  // The third member could not come; the first alternate took his seat.
  r.picks[2].seat = 0;
  r.picks[15].seat = 3;
  // Both experts are given by ident. The report has to find their names among the picks, as the
  // row 成员3号, 出差在外, 成员16号 shows.
  r.absences = {{r.picks[2].ident, QStringLiteral("出差在外"), r.picks[15].ident}};
  // Two under one rule and one under another, so that a count per rule can be told from a count of
  // all.
  r.exclusions = {{DrawRecord::Exclusion::Rule::Employer, QStringLiteral("1"), QStringLiteral("甲"), {}, {}},
                  {DrawRecord::Exclusion::Rule::Employer, QStringLiteral("2"), QStringLiteral("乙"), {}, {}},
                  {DrawRecord::Exclusion::Rule::Named, QStringLiteral("3"), QStringLiteral("丙"), {}, {}}};
  // Set by hand and not computed from the fields: the report only has to print it.
  r.hash = QStringLiteral("9f2c4e1ab37d5c6e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9012345678abcd");
  return r;
}

TEST(DrawReport, up_to_ten_bidders_fit_one_page_with_every_member_the_hash_and_the_signatures)
{
  if (const QString missing = PdfFile::missingTools(); !missing.isEmpty())
    GTEST_SKIP() << missing.toStdString();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("report.pdf"));
  const DrawRecord r = largest(10);
  // An empty result means the file was written; otherwise it holds the reason.
  ASSERT_EQ(DrawReport(r).writePdf(file), QString());
  const PdfFile pdf(file);
  ASSERT_EQ(pdf.pages(), 1);
  EXPECT_FALSE(pdf.landscape());
  EXPECT_EQ(pdf.firstClash(), QString());
  const QStringList pages = pdf.pageTexts();
  ASSERT_EQ(pages.size(), 1);
  const QString& text = pages[0];
  // Name and employer stand in neighbouring cells, so they follow each other directly in the
  // page's text. The panel is taken by seat and so includes 成员16号 in seat 3.
  for (const auto* member : r.panel())
    EXPECT_TRUE(text.contains(member->name + member->organise)) << member->name.toStdString();
  for (int i = 16; i <= 20; ++i)
    EXPECT_TRUE(text.contains(QStringLiteral("成员%1号").arg(i))) << i;
  EXPECT_TRUE(text.contains(QStringLiteral("递补第3席")));
  EXPECT_EQ(lineOf(pdf, QStringLiteral("出差在外")), QStringLiteral("成员3号出差在外成员16号"));
  EXPECT_TRUE(text.contains(r.hash));
  EXPECT_TRUE(text.contains(QStringLiteral("记录序号：42")));
  EXPECT_TRUE(text.contains(QStringLiteral("抽取人（签字）")));
  EXPECT_TRUE(text.contains(QStringLiteral("监督人（签字）")));
  EXPECT_TRUE(text.contains(QStringLiteral("第10投标建设工程有限责任公司")));
  EXPECT_TRUE(text.contains(QStringLiteral("候选专家40人")));
  // The 2 is the count in the cell after the rule's label: the two employer exclusions of
  // largest().
  EXPECT_TRUE(text.contains(QStringLiteral("工作单位与招标人或投标单位相同2")));
  EXPECT_TRUE(text.contains(QStringLiteral("2026-12-2509:30:05")));
  // This character marks a shortened list of bidders, as in 等12家. Ten are printed in full, so it
  // must not occur anywhere on the page.
  EXPECT_FALSE(text.contains(QStringLiteral("等")));
  // The hash in a fixed-width face of its own, beside the Chinese one.
  EXPECT_TRUE(pdf.fonts().join(QLatin1Char('|')).contains(QStringLiteral("Mono")))
      << pdf.fonts().join(QLatin1Char('|')).toStdString();
}

TEST(DrawReport, more_bidders_show_the_first_ten_and_the_whole_list_on_a_second_page)
{
  const DrawReport report(largest(1000));
  const auto pages = report.pages();
  // These are pages of the layout: the list of a thousand counts as one here, though it is split
  // over several sheets in the PDF checked at the end.
  ASSERT_EQ(pages.size(), 2u);
  const auto bidders =
      std::find_if(pages[0].rows.begin(), pages[0].rows.end(),
                   [](const DrawReport::Row& row) { return row.label == QStringLiteral("投标单位"); });
  ASSERT_NE(bidders, pages[0].rows.end());
  EXPECT_TRUE(bidders->value.contains(QStringLiteral("第10投标")));
  EXPECT_FALSE(bidders->value.contains(QStringLiteral("第11投标")));
  EXPECT_TRUE(bidders->value.contains(QStringLiteral("等 1000 家")));
  ASSERT_EQ(pages[1].tables.size(), 1u);
  EXPECT_EQ(pages[1].tables[0].rows.size(), 1000u);
  // The name is in the second cell of a row.
  EXPECT_EQ(pages[1].tables[0].rows.back().at(1), QStringLiteral("第1000投标建设工程有限责任公司"));

  if (const QString missing = PdfFile::missingTools(); !missing.isEmpty())
    GTEST_SKIP() << missing.toStdString();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("report.pdf"));
  // Twelve is just over the limit of ten, and the list still fits on one sheet, so exactly two are
  // expected.
  ASSERT_EQ(DrawReport(largest(12)).writePdf(file), QString());
  const QStringList text = PdfFile(file).pageTexts();
  ASSERT_EQ(text.size(), 2);
  EXPECT_TRUE(text[0].contains(QStringLiteral("等12家")));
  EXPECT_FALSE(text[0].contains(QStringLiteral("第11投标")));
  EXPECT_TRUE(text[1].contains(QStringLiteral("第12投标建设工程有限责任公司")));
  EXPECT_FALSE(text[1].contains(QStringLiteral("成员1号"))); // the panel stays on its own page
  EXPECT_TRUE(text[0].contains(QStringLiteral("监督人（签字）")));

  // A thousand go on for as many pages as they need, after the one of the panel.
  const QString many = dir.filePath(QStringLiteral("many.pdf"));
  ASSERT_EQ(DrawReport(largest(1000)).writePdf(many), QString());
  const QStringList all = PdfFile(many).pageTexts();
  ASSERT_GT(all.size(), 2);
  EXPECT_FALSE(all[0].contains(QStringLiteral("第11投标")));
  EXPECT_TRUE(all.back().contains(QStringLiteral("第1000投标建设工程有限责任公司")));
}

TEST(DrawReport, suspended_and_unavailable_experts_are_counted_with_the_panel_and_named_on_a_page_apart)
{
  using Rule = draw::DrawRecord::Exclusion::Rule;
  // Adds the given number of experts to the three exclusions already there, suspended and
  // unavailable in turn, starting with suspended. Each has a reason with its own number, so that a
  // single row can be recognised.
  const auto withStatus = [](int count, int bidders) {
    draw::DrawRecord r = largest(bidders);
    for (int i = 0; i < count; ++i)
      r.exclusions.push_back({i % 2 ? Rule::Unavailable : Rule::Suspended, QString::number(i),
                              QStringLiteral("停抽%1号").arg(i + 1), QStringLiteral("某院"),
                              QStringLiteral("暂停抽取：原因%1号").arg(i + 1)});
    return r;
  };
  // The panel's page always counts; more than ten bidders add one, and any suspended or
  // unavailable experts add another. So 3 experts with 12 bidders make three pages, and 3 with 10
  // make two.
  const struct {
    int count;
    int bidders;
    size_t pages;
  } cases[] = {{0, 10, 1}, {3, 10, 2}, {3, 12, 3}};
  for (const auto& c : cases) {
    // Both numbers of the case in one: 312 is 3 experts with 12 bidders.
    SCOPED_TRACE(c.count * 100 + c.bidders);
    const auto pages = DrawReport(withStatus(c.count, c.bidders)).pages();
    ASSERT_EQ(pages.size(), c.pages);
    if (c.count == 0)
      continue;
    // The experts' page comes last, after the bidders' page if there is one.
    const auto& named = pages.back().tables.at(0);
    EXPECT_TRUE(named.title.contains(QStringLiteral("共 3 人")));
    ASSERT_EQ(named.rows.size(), 3u);
    EXPECT_EQ(named.rows[2], (QStringList{QStringLiteral("停抽3号"), QStringLiteral("某院"),
                                          QStringLiteral("暂停抽取：原因3号")}));
  }

  if (const QString missing = PdfFile::missingTools(); !missing.isEmpty())
    GTEST_SKIP() << missing.toStdString();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("report.pdf"));
  // Forty, twenty of each kind, must still not push the panel or the signatures off the first
  // page.
  ASSERT_EQ(DrawReport(withStatus(40, 10)).writePdf(file), QString());
  const QStringList text = PdfFile(file).pageTexts();
  ASSERT_EQ(text.size(), 2); // the largest panel keeps its page, with their counts
  EXPECT_TRUE(text[0].contains(QStringLiteral("暂停抽取（名单附后）")));
  EXPECT_TRUE(text[0].contains(QStringLiteral("监督人（签字）")));
  // Reasons belong to the page apart; the first page has only the counts.
  EXPECT_FALSE(text[0].contains(QStringLiteral("原因1号")));
  EXPECT_TRUE(text[1].contains(QStringLiteral("停抽40号")));
  EXPECT_TRUE(text[1].contains(QStringLiteral("暂停抽取：原因40号")));
}

TEST(DrawReport, names_with_markup_are_printed_as_written)
{
  if (const QString missing = PdfFile::missingTools(); !missing.isEmpty())
    GTEST_SKIP() << missing.toStdString();
  DrawRecord r = largest(2);
  // Taken as markup, the tags would vanish and the ampersand could be misread, so their presence
  // in the printed text shows that the name went in as plain text.
  r.project.name = QStringLiteral("<b>A&B</b> \"工程\" 100%_");
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("report.pdf"));
  ASSERT_EQ(DrawReport(r).writePdf(file), QString());
  EXPECT_TRUE(PdfFile(file).text().contains(QStringLiteral("<b>A&B</b>\"工程\"100%_")));
}

TEST(DrawReport, a_file_that_cannot_be_written_is_refused_with_its_name)
{
  // The folder does not exist, so opening the file fails. Nothing is read back, and the case needs
  // no PDF tools.
  const QString refusal = DrawReport(largest(2)).writePdf(QStringLiteral("/nonexistent/folder/report.pdf"));
  EXPECT_TRUE(refusal.contains(QStringLiteral("report.pdf"))) << refusal.toStdString();
}

} // namespace
