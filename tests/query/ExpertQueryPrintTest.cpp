/*
 * Fills a database with generated experts, has the expert browser print its list to a PDF and
 * checks the text and layout read back from that file. Each test takes the same path: addExperts
 * writes the rows, printList opens the form on a host and runs the print command, and the returned
 * PdfFile answers for pages and texts. The rows must be in the database before printList, because
 * the form queries as it opens. Idents and names have a fixed width, so counting one in the text
 * cannot hit part of another.
 */
#include "module/ModuleExports.h"
#include "tests/support/Databases.h"
#include "tests/support/PdfFile.h"
#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Twelve fixed digits and i padded to six give eighteen characters: ident(7) is
// 110101198001000007.
QString ident(int i)
{
  return QStringLiteral("110101198001%1").arg(i, 6, 10, QLatin1Char('0'));
}

QString name(int i)
{
  return QStringLiteral("王建国%1").arg(i, 3, 10, QLatin1Char('0'));
}

// The browser's list of every expert, printed by the host to a PDF as users print it.
class QueryPrint : public DatabaseTest {
protected:
  void SetUp() override
  {
    DatabaseTest::SetUp();
    // A skip inside the base SetUp returns only from that function, so it has to be asked for here
    // before db() is used.
    if (IsSkipped())
      return;
    if (const QString missing = PdfFile::missingTools(); !missing.isEmpty())
      GTEST_SKIP() << missing.toStdString();
    db().createSchema();
  }

  void TearDown() override
  {
    // The window was opened on the fixture's database, so it goes before the base tears that down.
    host.reset();
    DatabaseTest::TearDown();
  }

  void addExperts(int count, const std::function<QString(int)>& nameOf,
                  const std::function<QString(int)>& addressOf)
  {
    QStringList statements;
    // The values are pasted between quotes and later arg calls rescan the text, so nameOf and
    // addressOf may return neither an apostrophe nor a percent sign with a digit. The remainders
    // keep the dates valid: i = 12 gives month 01, i = 28 gives day 01, and no day goes beyond 28.
    for (int i = 1; i <= count; ++i)
      statements << QStringLiteral(
                        "INSERT INTO TEN_EXPERT (Inc, Ident, Name, Sex, Birthday, Organise, Property, "
                        "JobList, Opinion, School, JobTitle, Address, CallOn, EnterFor, AskDate) VALUES "
                        "(1, '%1', '%2', %3, '1980-%4-05 00:00:00', '%5', '事业单位', '结构工程', %6, "
                        "'同济大学', '高级工程师', '%7', '1381234%8', '单位推荐', '2026-03-%9 00:00:00')")
                        .arg(ident(i), nameOf(i))
                        .arg(i % 2)
                        .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                        .arg(QStringLiteral("上海市建筑设计研究院第%1分院").arg(i))
                        .arg(i % 3 ? 1 : 0)
                        .arg(addressOf(i))
                        .arg(i, 4, 10, QLatin1Char('0'))
                        .arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
    db().exec(statements.join(QLatin1Char(';')));
  }

  PdfFile printList()
  {
    host = std::make_unique<TestHost>(db().connectionString());
    host->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    TUserForm* form = ExpertQueryForm(host.get());
    // Set before the command, since the file is written during it and read right after.
    host->printFile = folder.filePath(QStringLiteral("list.pdf"));
    form->runCommand(tbPrinter);
    EXPECT_EQ(host->printRefusal, QString());
    return PdfFile(host->printFile);
  }

  QTemporaryDir folder;
  std::unique_ptr<TestHost> host;
};

} // namespace

TEST_P(QueryPrint,
       a_list_of_a_hundred_experts_is_landscape_with_every_name_and_number_whole_under_a_header_on_every_page)
{
  addExperts(100, name, [](int i) { return QStringLiteral("上海市浦东新区世纪大道%1号").arg(i); });
  const PdfFile pdf = printList();

  EXPECT_TRUE(pdf.landscape());
  // With a single page the header check below would prove nothing about repetition.
  ASSERT_GT(pdf.pages(), 1);
  const QStringList pages = pdf.pageTexts();
  ASSERT_EQ(pages.size(), pdf.pages());
  for (int page = 0; page < pages.size(); ++page) {
    // The grid's fourteen titles and its two upper titles.
    for (const char* title :
         {"专家查询与抽取", "专业:全部专业", "姓名", "身份证", "性别", "出生日期", "工作单位", "名称", "性质",
          "从事专业", "推荐", "毕业院校", "职称", "通讯地址", "联系方式", "报名事项", "报名方式", "日期"})
      EXPECT_TRUE(pages[page].contains(QString::fromUtf8(title))) << "page " << page + 1 << ": " << title;
    EXPECT_TRUE(pages[page].contains(QStringLiteral("第%1页，共%2页").arg(page + 1).arg(pages.size())))
        << "page " << page + 1;
  }
  const QString text = pages.join(QString());
  for (int i = 1; i <= 100; ++i) {
    // A number cut or broken across lines would count 0, a row printed twice 2.
    EXPECT_EQ(text.count(ident(i)), 1) << ident(i).toStdString();
    EXPECT_EQ(text.count(name(i)), 1) << name(i).toStdString();
    EXPECT_EQ(text.count(QStringLiteral("1381234%1").arg(i, 4, 10, QLatin1Char('0'))), 1) << i;
  }
  EXPECT_EQ(pdf.firstClash(), QString());
}

TEST_P(QueryPrint, a_list_of_three_experts_fits_one_page)
{
  addExperts(3, name, [](int i) { return QStringLiteral("北京路%1号").arg(i); });
  const PdfFile pdf = printList();

  EXPECT_EQ(pdf.pages(), 1);
  const QString text = pdf.text();
  for (int i = 1; i <= 3; ++i)
    EXPECT_TRUE(text.contains(ident(i)) && text.contains(name(i))) << i;
  EXPECT_TRUE(text.contains(QStringLiteral("第1页，共1页")));
}

TEST_P(QueryPrint, the_longest_names_and_addresses_print_every_character_without_overlapping)
{
  // As long as the register holds them; a mark that occurs nowhere else counts the characters.
  const QString longName = QString(13, QChar(0x9F99));
  const QString address = QStringLiteral("甲") + QString(63, QChar(0x4E59));
  addExperts(
      40, [&](int i) { return longName + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')); },
      [&](int) { return address; });
  const PdfFile pdf = printList();

  const QString text = pdf.text();
  // 40 rows of 13 marks make 520, and 40 of 63 make 2520; one clipped character lowers the sum.
  EXPECT_EQ(text.count(QChar(0x9F99)), 40 * 13);
  EXPECT_EQ(text.count(QChar(0x4E59)), 40 * 63);
  for (int i = 1; i <= 40; ++i)
    EXPECT_EQ(text.count(ident(i)), 1) << i;
  EXPECT_EQ(pdf.firstClash(), QString());
}

INSTANTIATE_TEST_SUITE_P(Backends, QueryPrint, allBackends(), backendName);
