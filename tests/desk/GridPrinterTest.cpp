/*
 * Prints a database-backed grid to a PDF and reads the text back with pdftotext to check what
 * reached the paper. Data runs from the inserted rows through a query, a data source and the grid
 * into a print document. The document is set up for the printer, counted and printed, and the page
 * count it promised is compared with the pages found in the file.
 */
#include "desk/printing/GridPrinter.h"

#include "platform/controls/DataControls.h"
#include "platform/data/DataSet.h"
#include "platform/grid/DBGrid.h"
#include "tests/desk/DeskFixtures.h"
#include "tests/support/Databases.h"

#include <gtest/gtest.h>

#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// The text of a PDF as poppler reads it, page by page.
QStringList pdfPages(const QString& file)
{
  // The exit status is not looked at: a run that yields no text gives an empty list, which the
  // caller's comparison with the page count rejects.
  QProcess process;
  process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
  process.waitForFinished(30000);
  // pdftotext ends a page with a form feed, so the piece after the last one is empty and is
  // skipped.
  QStringList pages =
      QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
  // Poppler drops or adds blanks between Chinese characters: compare without any.
  for (QString& page : pages)
    page.remove(QRegularExpression(QStringLiteral("\\s")));
  // A page that held only blanks is empty by now and is dropped too, so the list counts pages with
  // text.
  pages.removeIf([](const QString& page) { return page.isEmpty(); });
  return pages;
}

plat::GridColumn column(const QString& field, const QString& title, const QString& upper, int width)
{
  plat::GridColumn result;
  result.fieldName = field;
  result.title = title;
  result.upperTitle = upper;
  result.width = width;
  return result;
}

} // namespace

TEST(GridPrinting, a_grid_prints_its_visible_columns_titles_and_rows_under_the_title_on_numbered_pages)
{
  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
    GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";

  TestDatabase db(Backend::SQLite);
  createModuleTables(db);
  db.exec(QStringLiteral("INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts) "
                         "VALUES (1, '01.', '01', '工程类', '.', 1, 0)"));
  // The number is padded to two digits, so i = 7 gives Id '01.07.' and 7 experts, and ordering by
  // the Id text is also numeric order. That puts 专业01 on the first page and 专业90 on the last.
  for (int i = 1; i <= 90; ++i)
    db.exec(QStringLiteral("INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts) "
                           "VALUES (1, '01.%1.', '%1', '专业%1', '01.', 0, %2)")
                .arg(i, 2, 10, QLatin1Char('0'))
                .arg(i % 9));

  // Database, query, source and grid are declared in this order so that they are destroyed in
  // reverse, the grid before the data it shows.
  plat::Query query;
  query.setConnectionString(db.connectionString());
  query.addSql(
      QStringLiteral("SELECT Id, Name, Parent, Experts FROM TEN_CATEGORY WHERE Inc = 1 ORDER BY Id"));
  query.open();
  plat::DataSource source;
  source.setDataSet(&query);
  plat::DBGrid grid;
  grid.setDataSource(&source);
  grid.addColumn(column(QStringLiteral("Id"), QStringLiteral("编码"), QString(), 80));
  grid.addColumn(column(QStringLiteral("Name"), QStringLiteral("名称"), QStringLiteral("专业信息"), 160));
  // The hidden column sits between the two that share the upper title 专业信息.
  const int hidden =
      grid.addColumn(column(QStringLiteral("Parent"), QStringLiteral("上级编码"), QString(), 80));
  grid.addColumn(column(QStringLiteral("Experts"), QStringLiteral("人数"), QStringLiteral("专业信息"), 60));
  grid.setColumnVisible(hidden, false);
  // The class row plus its 90 children.
  ASSERT_EQ(grid.rowCount(), 91);

  QTemporaryDir folder;
  const QString file = folder.filePath(QStringLiteral("grid.pdf"));
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(file);
  printer.setPageSize(QPageSize(QPageSize::A4));
  const plat::PrintDocument document = desk::gridprinter::document(grid, QStringLiteral("专家查询与抽取"),
                                                                   QStringLiteral("专业: 工程类   审定专家"));
  // The same printer serves set-up, counting and printing, so the count below can be held against
  // the file.
  document.setUp(printer);
  const int pages = document.pageCount(printer);
  ASSERT_GT(pages, 1) << "91 rows do not fit on one page";
  ASSERT_EQ(document.print(printer), QString());

  const QStringList text = pdfPages(file);
  ASSERT_EQ(text.size(), pages);
  const QString first = text.first();
  for (const char* expected : {"专家查询与抽取", "专业:工程类审定专家", "专业信息", "编码", "名称", "人数",
                               "01.01.", "专业01", "工程类", "第1页"})
    EXPECT_TRUE(first.contains(QString::fromUtf8(expected))) << expected << "\n" << first.toStdString();
  EXPECT_FALSE(first.contains(QStringLiteral("上级编码"))) << "a hidden column is not printed";
  EXPECT_TRUE(first.contains(QStringLiteral("第1页，共%1页").arg(pages)));

  const QString last = text.last();
  EXPECT_TRUE(last.contains(QStringLiteral("专家查询与抽取"))) << "every page carries the title";
  EXPECT_TRUE(last.contains(QStringLiteral("专业90")));
  // arg() replaces both %1 markers at once: with 3 pages this looks for 第3页，共3页.
  EXPECT_TRUE(last.contains(QStringLiteral("第%1页，共%1页").arg(pages)));
  EXPECT_FALSE(last.contains(QStringLiteral("专业01"))) << "no row is printed twice";
}
