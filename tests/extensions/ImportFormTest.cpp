/*
 * Takes one import form through its whole course against a real database: refused while the switch
 * is off, then opened, previewed, imported and reported on. It goes on to a mislabelled file, the
 * template and the browser's export. The steps share one form, one host and one database, so their
 * order matters. The closing export, for one, expects both the expert stored in SetUp and the one
 * the import added.
 */
#include "extensions/Expertimports.h"
#include "extensions/ExtensionSwitch.h"
#include "module/ModuleExports.h"
#include "platform/sheets/XlsxReader.h"
#include "query/Expertquerys.h"
#include "tests/support/Databases.h"
#include "tests/support/Register.h"
#include "tests/support/TestHost.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>

// Declared by hand with C linkage, so the linker matches the name alone. A changed parameter list
// in the definition would go unnoticed here.
extern "C" TUserForm* ExpertImportForm(QObject* owner);

namespace {

class ImportFormTest : public DatabaseTest {
protected:
  void SetUp() override
  {
    DatabaseTest::SetUp();
    // A skip raised in the base SetUp returns only from that function, so it is checked again
    // before the database is touched.
    if (IsSkipped())
      return;
    db().createSchema();
    Register reg([this](const QString& sql) { db().exec(sql); });
    reg.category(QStringLiteral("01."), QStringLiteral("工程"), true);
    reg.category(QStringLiteral("01.01."), QStringLiteral("土建"), false, 1, QStringLiteral("01."));
    reg.expert(QStringLiteral("110105197503120042"), QStringLiteral("陈一"), 1, QStringLiteral("JobTitle"),
               QStringLiteral("'工程师'"));
    host = std::make_unique<TestHost>(db().connectionString());
  }
  void TearDown() override
  {
    // The host was built on this database's connection string, so it goes before the base class
    // tears down.
    host.reset();
    DatabaseTest::TearDown();
  }

  // Returns the full path. The file is closed, and so flushed, as the function returns, which lets
  // the caller open it at once. EXPECT is used because ASSERT needs a void function.
  QString write(const QString& name, const QByteArray& bytes)
  {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
  }

  std::unique_ptr<TestHost> host;
  QTemporaryDir dir;
};

TEST_P(ImportFormTest, the_form_opens_only_with_the_switch_and_imports_what_it_previewed)
{
  // Each case runs in a process of its own, so the switch is still off here.
  if (!ext::extensionsOn()) {
    EXPECT_EQ(ExpertImportForm(host.get()), nullptr);
  }
  ext::switchExtensionsOn();
  // Without this right the second row's category still comes in, but with a notice in the preview
  // and Auditing stored as 0.
  host->rights[QStringLiteral("Auditing")] = false;
  std::unique_ptr<TUserForm> opened(ExpertImportForm(host.get()));
  auto* form = dynamic_cast<TExpertImport*>(opened.get());
  ASSERT_NE(form, nullptr);

  // One row for each outcome: a stored number with a new title is a change, an unknown number is
  // an addition, and 123 is refused.
  const QString path = write(QStringLiteral("experts.csv"),
                             "\xEF\xBB\xBF姓名,身份证号,职称,审定专业\n陈一,110105197503120042,高级工程师,\n"
                             "陈二,110105198001010016,,01.01.\n陈三,123,,\n");
  ASSERT_TRUE(form->OpenFile(path));
  form->Preview();
  auto* preview = form->findChild<QTableWidget*>(QStringLiteral("PreviewGrid"));
  ASSERT_NE(preview, nullptr);
  // These row counts are ASSERTs because item() returns null for a cell that does not exist, and
  // the lines after them dereference it.
  ASSERT_EQ(preview->rowCount(), 3);
  EXPECT_EQ(preview->item(0, 1)->text(), QStringLiteral("修改已登记专家"));
  EXPECT_EQ(preview->item(0, 4)->text(), QStringLiteral("职称：工程师 → 高级工程师"));
  EXPECT_EQ(preview->item(1, 1)->text(), QStringLiteral("新增"));
  EXPECT_TRUE(preview->item(1, 4)->text().contains(QStringLiteral("无审定权限")));
  EXPECT_EQ(preview->item(2, 1)->text(), QStringLiteral("拒绝"));

  // The mapping shows each header of the file.
  auto* mapping = form->findChild<QTableWidget*>(QStringLiteral("MappingGrid"));
  ASSERT_EQ(mapping->rowCount(), 4);
  EXPECT_EQ(mapping->item(2, 0)->text(), QStringLiteral("职称"));

  ASSERT_TRUE(form->Import());
  EXPECT_EQ(form->result()->inserted, 1);
  EXPECT_EQ(form->result()->skipped, 1); // stored experts are skipped unless asked otherwise
  EXPECT_EQ(db().select(QStringLiteral("SELECT Category, Auditing FROM TEN_ATTEND")),
            (std::vector<QVariantList>{{QStringLiteral("01.01."), 0}}));
  const QString report = dir.filePath(QStringLiteral("report.xlsx"));
  ASSERT_TRUE(form->SaveReport(report));
  const auto back = plat::XlsxReader(report).read(0);
  // Four rows are one heading row and the three from the file, so index 3 is the refused one.
  ASSERT_EQ(back.rows.size(), 4u);
  EXPECT_EQ(back.rows[3].value(1).toString(), QStringLiteral("123"));

  // A file that is not what its name says is refused with the reason, and nothing is read.
  EXPECT_FALSE(form->OpenFile(write(QStringLiteral("fake.xlsx"), "姓名,身份证号\n")));
  EXPECT_EQ(form->lastMessage(), QStringLiteral("文件不是 XLSX 工作簿（不是有效的 ZIP 压缩包）"));

  const QString sample = dir.filePath(QStringLiteral("template.xlsx"));
  // The template must pass the form's own checks: its single sample row previews with no reasons
  // against it.
  ASSERT_TRUE(TExpertImport::SaveTemplate(sample));
  ASSERT_TRUE(form->OpenFile(sample));
  form->Preview();
  ASSERT_EQ(form->previewed().rows.size(), 1u);
  EXPECT_TRUE(form->previewed().rows[0].reasons.isEmpty())
      << form->previewed().rows[0].reasons.join(QLatin1Char(';')).toStdString();

  // With the switch on, the browser offers its list for export.
  std::unique_ptr<TUserForm> browser(ExpertQueryForm(host.get()));
  ASSERT_NE(browser, nullptr);
  auto* button = browser->findChild<QAbstractButton*>(QStringLiteral("BtnExport"));
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(host->toolState(button, tbUserButton));
  const QString list = dir.filePath(QStringLiteral("list.xlsx"));
  ASSERT_TRUE(dynamic_cast<TExpertQuery*>(browser.get())->ExportList(list));
  const auto rows = plat::XlsxReader(list).read(0);
  // Two rows stand above the column headings at index 2, the second naming the category filter.
  // The two experts follow at 3 and 4, sorted below so that their order in the list does not
  // matter.
  ASSERT_EQ(rows.rows.size(), 5u);
  EXPECT_EQ(rows.rows[1].value(0).toString(), QStringLiteral("专业: 全部专业"));
  EXPECT_EQ(rows.rows[2].value(1).toString(), QStringLiteral("身份证"));
  QStringList idents{rows.rows[3].value(1).toString(), rows.rows[4].value(1).toString()};
  idents.sort();
  EXPECT_EQ(idents,
            (QStringList{QStringLiteral("110105197503120042"), QStringLiteral("110105198001010016")}));
}

INSTANTIATE_TEST_SUITE_P(Databases, ImportFormTest, allBackends(), backendName);

} // namespace
