/*
 * Prints lists and forms to real PDF files and reads them back to check paper direction, page
 * count, text, fonts and picture. The fixture's print() gives each document a new file and a
 * printer, turns the paper, counts the pages if asked, and hands back the PDF for inspection.
 * Helpers build a wide table whose cells follow from the row number, so a test can compute what a
 * row must show. The last test prints to paths that cannot be written and expects the refusal as a
 * returned text.
 */
#include "platform/printing/PrintDocument.h"
#include "platform/printing/PrintFields.h"
#include "platform/printing/PrintTable.h"
#include "tests/support/PdfFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

class Printing : public testing::Test {
protected:
  // A skip raised here keeps the test body from running, so no test tries to read a PDF without
  // the tools for it.
  void SetUp() override
  {
    if (const QString missing = PdfFile::missingTools(); !missing.isEmpty())
      GTEST_SKIP() << missing.toStdString();
  }

  // Prints to a PDF on A4 as the host does: the document turns the paper, then prints.
  PdfFile print(const plat::PrintDocument& document, int* counted = nullptr)
  {
    // The counter gives each print a file name of its own, so a test that prints twice does not
    // write over its first PDF.
    const QString file = folder_.filePath(QStringLiteral("%1.pdf").arg(++printed_));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPageSize(QPageSize(QPageSize::A4));
    document.setUp(printer);
    // Counting comes after setUp on the same printer, so the count and the print work with the
    // same paper and direction.
    if (counted)
      *counted = document.pageCount(printer);
    const QString refusal = document.print(printer);
    EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
    return PdfFile(file);
  }

  // Removed with its files when the fixture goes, so a PdfFile should not be used beyond its test.
  QTemporaryDir folder_;
  int printed_ = 0;
};

// Fourteen columns: neighbours that carry the same second text stand under one shared heading,
// here four for the work unit and two for the application. The order must match the cells that
// expertRow returns.
std::vector<plat::PrintColumn> expertColumns()
{
  std::vector<plat::PrintColumn> columns;
  for (const char* title : {"姓名", "身份证", "性别", "出生日期"})
    columns.push_back({QString::fromUtf8(title), {}, Qt::AlignLeft});
  for (const char* title : {"名称", "性质", "从事专业", "推荐"})
    columns.push_back({QString::fromUtf8(title), QStringLiteral("工作单位"), Qt::AlignLeft});
  for (const char* title : {"毕业院校", "职称", "通讯地址", "联系方式"})
    columns.push_back({QString::fromUtf8(title), {}, Qt::AlignLeft});
  for (const char* title : {"报名方式", "日期"})
    columns.push_back({QString::fromUtf8(title), QStringLiteral("报名事项"), Qt::AlignLeft});
  return columns;
}

// Ten fixed digits and the row number padded to eight: ident(7) is 110101198000000007. The fixed
// width keeps the number of row 1 from being found inside that of row 10, which the counts below
// rely on.
QString ident(int i)
{
  return QStringLiteral("1101011980%1").arg(i, 8, 10, QLatin1Char('0'));
}

// Returns one cell for each column of expertColumns, in that order. The name and address come from
// the caller so a test can make them long; the rest is fixed or follows from i. Row 3, for
// example, gives 男, 1980年4月, no tick since 3 divides evenly by 3, and 2026年3月4日.
QStringList expertRow(int i, const QString& name, const QString& address)
{
  return {name,
          ident(i),
          i % 2 ? QStringLiteral("男") : QStringLiteral("女"),
          QStringLiteral("1980年%1月").arg(i % 12 + 1),
          QStringLiteral("北京市建筑设计研究院第%1分院").arg(i),
          QStringLiteral("事业单位"),
          QStringLiteral("结构工程"),
          i % 3 ? QStringLiteral("√") : QString(),
          QStringLiteral("清华大学"),
          QStringLiteral("高级工程师"),
          address,
          QStringLiteral("1381234%1").arg(i, 4, 10, QLatin1Char('0')),
          QStringLiteral("单位推荐"),
          QStringLiteral("2026年3月%1日").arg(i % 28 + 1)};
}

// Rows are numbered from 1. A count of 0 gives a table with its columns and no rows, to print as
// an empty list or to fill with other rows.
std::unique_ptr<plat::PrintTable> experts(int count)
{
  auto table = std::make_unique<plat::PrintTable>(expertColumns());
  for (int i = 1; i <= count; ++i)
    table->addRow(
        expertRow(i, QStringLiteral("王建国%1").arg(i), QStringLiteral("北京市海淀区学院路%1号").arg(i)));
  return table;
}

} // namespace

TEST_F(Printing, a_wide_list_turns_the_paper_repeats_its_header_and_counts_its_pages)
{
  plat::PrintDocument document(QStringLiteral("专家查询与抽取"), QStringLiteral("专业: 全部专业"));
  document.setPrintDate(QDate(2026, 3, 9));
  document.add(experts(100));
  int counted = 0;
  const PdfFile pdf = print(document, &counted);

  EXPECT_TRUE(pdf.landscape());
  ASSERT_GT(pdf.pages(), 1);
  EXPECT_EQ(pdf.pages(), counted);
  const QStringList pages = pdf.pageTexts();
  ASSERT_EQ(pages.size(), pdf.pages());
  for (int page = 0; page < pages.size(); ++page) {
    const QString& text = pages[page];
    // The subtitle was given with a blank after its colon but is looked for without one. The group
    // headings are in the list too, so both levels of the header must repeat on every page.
    for (const char* expected : {"专家查询与抽取", "专业:全部专业", "工作单位", "报名事项", "身份证",
                                 "通讯地址", "打印日期：2026年3月9日"})
      EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << "page " << page + 1 << ": " << expected;
    EXPECT_TRUE(text.contains(QStringLiteral("第%1页，共%2页").arg(page + 1).arg(pages.size())));
  }
  const QString all = pages.join(QString());
  // The padded identity number occurs once per row, so a count of 1 shows that a page break
  // neither drops the row nor prints it twice.
  for (int i = 1; i <= 100; ++i) {
    EXPECT_EQ(all.count(ident(i)), 1) << "identity number " << i << " whole, once";
    EXPECT_TRUE(all.contains(QStringLiteral("王建国%1").arg(i))) << i;
    EXPECT_TRUE(all.contains(QStringLiteral("1381234%1").arg(i, 4, 10, QLatin1Char('0')))) << i;
  }
  EXPECT_EQ(pdf.firstClash(), QString());
  // Chinese comes with the file: a reader needs no font of its own.
  const QStringList fonts = pdf.fonts();
  // Without this check an empty font list would pass the loop below untested.
  ASSERT_FALSE(fonts.isEmpty());
  for (const QString& font : fonts)
    EXPECT_TRUE(font.contains(QStringLiteral("WenQuanYi")) && !font.contains(QStringLiteral("not embedded")))
        << font.toStdString();
}

TEST_F(Printing, a_short_narrow_list_stays_portrait_on_one_page)
{
  plat::PrintDocument document(QStringLiteral("单位一览"));
  // The document takes ownership of the table and returns a reference, through which rows can
  // still be added until it is printed.
  auto& table = document.add(std::make_unique<plat::PrintTable>(
      std::vector<plat::PrintColumn>{{QStringLiteral("编码")}, {QStringLiteral("名称")}}));
  for (int i = 1; i <= 3; ++i)
    table.addRow({QString::number(i), QStringLiteral("单位%1").arg(i)});
  const PdfFile pdf = print(document);

  EXPECT_FALSE(pdf.landscape());
  EXPECT_EQ(pdf.pages(), 1);
  for (const char* expected : {"单位一览", "编码", "名称", "单位1", "单位3", "第1页，共1页"})
    EXPECT_TRUE(pdf.text().contains(QString::fromUtf8(expected))) << expected;
}

TEST_F(Printing, long_texts_wrap_whole_and_a_row_taller_than_a_page_goes_on_over_the_next)
{
  // Marks that occur nowhere else count every character printed.
  const QString address = QStringLiteral("甲") + QString(300, QChar(0x4E59)) + QStringLiteral("丙");
  // Each filler character stands for one column: U+4E59 for the address, U+738B for the name and
  // U+4E01 for this memo. Counting one in the whole text therefore shows whether its column lost
  // or repeated anything, across line and page breaks alike.
  const QString memo = QString(9000, QChar(0x4E01));
  plat::PrintDocument document(QStringLiteral("长文本"));
  auto& table = document.add(experts(0));
  for (int i = 1; i <= 20; ++i)
    table.addRow(expertRow(i, QString(40, QChar(0x738B)), address));
  auto& notes = document.add(
      std::make_unique<plat::PrintTable>(std::vector<plat::PrintColumn>{{QStringLiteral("备注")}}));
  notes.addRow({memo});
  const PdfFile pdf = print(document);

  const QString text = pdf.text();
  EXPECT_EQ(text.count(QChar(0x4E59)), 20 * 300);
  EXPECT_EQ(text.count(QChar(0x738B)), 20 * 40);
  EXPECT_EQ(text.count(QChar(0x4E01)), 9000) << "a row taller than a page loses no character";
  for (int i = 1; i <= 20; ++i)
    EXPECT_EQ(text.count(ident(i)), 1) << i;
  EXPECT_GT(pdf.pages(), 2);
  EXPECT_EQ(pdf.firstClash(), QString());
}

TEST_F(Printing, a_row_of_several_lines_is_kept_on_one_page)
{
  plat::PrintDocument document(QStringLiteral("多行"));
  auto& table = document.add(std::make_unique<plat::PrintTable>(
      std::vector<plat::PrintColumn>{{QStringLiteral("编号")}, {QStringLiteral("说明")}}));
  // Numbers are padded to three digits so that the mark of row 1, 首行001, is not also found in row
  // 10 or 100.
  for (int i = 1; i <= 150; ++i)
    table.addRow(
        {QString::number(i), QStringLiteral("首行%1\n中行\n末行%1").arg(i, 3, 10, QLatin1Char('0'))});
  const PdfFile pdf = print(document);

  const QStringList pages = pdf.pageTexts();
  ASSERT_GT(pages.size(), 2);
  // Gives the index of the first page that holds the text, or -1 if none does.
  auto pageOf = [&](const QString& text) {
    for (int page = 0; page < pages.size(); ++page)
      if (pages[page].contains(text))
        return page;
    return -1;
  };
  for (int i = 1; i <= 150; ++i) {
    const QString number = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
    const int first = pageOf(QStringLiteral("首行") + number);
    // Needed beside the comparison below: if both marks were missing, -1 would equal -1 and the
    // row would seem unsplit.
    EXPECT_GE(first, 0) << i;
    EXPECT_EQ(first, pageOf(QStringLiteral("末行") + number)) << "row " << i << " is split";
  }
  for (const QString& page : pages)
    EXPECT_EQ(page.count(QStringLiteral("说明")), 1) << "the header once on every page";
}

TEST_F(Printing, ten_thousand_rows_and_an_empty_list)
{
  {
    plat::PrintDocument document(QStringLiteral("专家"));
    document.add(experts(10000));
    int counted = 0;
    const PdfFile pdf = print(document, &counted);
    EXPECT_EQ(pdf.pages(), counted);
    const QStringList pages = pdf.pageTexts();
    ASSERT_EQ(pages.size(), counted);
    EXPECT_TRUE(pages.last().contains(ident(10000)));
    EXPECT_TRUE(pages.last().contains(QStringLiteral("身份证")));
    EXPECT_TRUE(pages.last().contains(QStringLiteral("第%1页，共%1页").arg(counted)));
    int found = 0;
    const QString all = pages.join(QString());
    // Looks up every 97th row to keep the search short: 1, 98 and so on up to 9992. That is 104
    // rows, the same as (10000 + 96) / 97 in whole numbers.
    for (int i = 1; i <= 10000; i += 97)
      found += all.count(ident(i));
    EXPECT_EQ(found, (10000 + 96) / 97);
  }
  plat::PrintDocument document(QStringLiteral("专家"));
  // A list without rows still prints one page, with its header and （无） in place of the rows.
  document.add(experts(0));
  const PdfFile pdf = print(document);
  EXPECT_EQ(pdf.pages(), 1);
  for (const char* expected : {"身份证", "（无）", "第1页，共1页"})
    EXPECT_TRUE(pdf.text().contains(QString::fromUtf8(expected))) << expected;
}

TEST_F(Printing, a_form_prints_its_captions_values_and_picture_or_the_pictures_place)
{
  QImage photo(300, 400, QImage::Format_RGB32);
  photo.fill(Qt::red);
  // The second round passes a null image, for which the form must show the given text 无照片 instead;
  // with a photo that text must be absent.
  for (const bool withPhoto : {true, false}) {
    plat::PrintDocument document(QStringLiteral("登记表"));
    auto& fields = document.add(std::make_unique<plat::PrintFields>());
    fields.add(QStringLiteral("姓    名"), QStringLiteral("王建国"));
    fields.add(QStringLiteral("性别"), QStringLiteral("男"));
    fields.addWide(QStringLiteral("通讯地址"), QString(200, QChar(0x4E59)));
    fields.add(QStringLiteral("职    称"), QStringLiteral("高级工程师"));
    fields.setPicture(withPhoto ? photo : QImage(), QSizeF(30, 40), QStringLiteral("无照片"));
    const PdfFile pdf = print(document);

    EXPECT_EQ(pdf.pages(), 1);
    const QString text = pdf.text();
    // Poppler reads a caption spread by blanks as columns of its own: look for each text alone.
    for (const char* expected : {"姓", "王建国", "性别", "男", "通讯地址", "职", "高级工程师"})
      EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_EQ(text.count(QChar(0x4E59)), 200);
    EXPECT_EQ(text.contains(QStringLiteral("无照片")), !withPhoto);
    EXPECT_EQ(pdf.firstClash(), QString());

    const QString png = folder_.filePath(QStringLiteral("form.png"));
    ASSERT_TRUE(pdf.firstPageImage(png, 30));
    const QImage page(png);
    int red = 0;
    // Counts pixels strong in red and weak in green. White paper fails on green and black text on
    // red, so the photo is what can bring the count above 100.
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x)
        red += page.pixelColor(x, y).red() > 200 && page.pixelColor(x, y).green() < 60;
    EXPECT_EQ(red > 100, withPhoto) << red << " red pixels";
  }
}

TEST_F(Printing, a_file_that_cannot_be_written_is_refused_in_chinese_and_nothing_is_written)
{
  QFile blocker(folder_.filePath(QStringLiteral("a-file")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // Two ways a path can fail: a plain file stands where a folder is needed, or the folder does not
  // exist. The third, a folder without write permission, is added below.
  QStringList paths{blocker.fileName() + QStringLiteral("/list.pdf"),
                    folder_.filePath(QStringLiteral("missing/list.pdf"))};
  const QString locked = folder_.filePath(QStringLiteral("locked"));
  if (geteuid() != 0) { // root writes in any folder
    ASSERT_TRUE(QDir().mkdir(locked));
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    paths.append(locked + QStringLiteral("/list.pdf"));
  }
  plat::PrintDocument document(QStringLiteral("专家"));
  document.add(experts(3));
  for (const QString& path : paths) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    // The refusal comes back as text, not as an exception. It must name the full path in the
    // platform's own separators, and no file may be left behind.
    const QString refusal = document.print(printer);
    EXPECT_TRUE(refusal.contains(QStringLiteral("无法写入文件")))
        << path.toStdString() << ": " << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QDir::toNativeSeparators(path))) << refusal.toStdString();
    EXPECT_FALSE(QFile::exists(path));
  }
}
