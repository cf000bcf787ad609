/*
 * Prints one expert's registration sheet to a PDF and reads the PDF back as page counts, text and
 * pixels. The fixture fills the database with an expert, specialties and sometimes a photo; a
 * sheet then loads that expert, runs the print command, and the file written by the host is
 * wrapped for checking. Rows have to be stored before the sheet is opened, because it reads them
 * on loading. The tests cover page breaks, lists of uneven length, the viewer against the editor,
 * and very long texts.
 */
#include "experts/Expertedits.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/pictures/ImageControl.h"
#include "tests/experts/ExpertEditor.h"
#include "tests/support/PdfFile.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Key of the one expert in these tests. Characters 7 to 14 hold 19750312, the same day
// addFullExpert stores as Birthday.
const QString kIdent = QStringLiteral("110101197503120034");

// Two padded digits keep the width fixed, as in code(7) = "05.07.", so no code is part of another
// and a count of one in the text means one printed row.
QString code(int i)
{
  return QStringLiteral("05.%1.").arg(i, 2, 10, QLatin1Char('0'));
}

// Padded like code(), and closed by a character after the digits, so the name for 1 cannot also
// match inside the name for 10.
QString specialty(int i)
{
  return QStringLiteral("测绘专业%1号").arg(i, 2, 10, QLatin1Char('0'));
}

// The registration sheet printed by the host to a PDF, from the viewer and from the editor.
class SheetPrint : public ExpertEditorTest {
protected:
  void SetUp() override
  {
    ExpertEditorTest::SetUp();
    // A skip in the base SetUp only returns from that function, so without this check the rest
    // would run against a backend that was not set up.
    if (IsSkipped())
      return;
    if (const QString missing = PdfFile::missingTools(); !missing.isEmpty())
      GTEST_SKIP() << missing.toStdString();
    // The specialty names come from these categories; addSpecialties only links the expert to
    // their codes, so it must stay within 1 to 40.
    for (int i = 1; i <= 40; ++i)
      addCategory(code(i), specialty(i));
  }

  // Fills the fields whose values the tests look for. The résumé is put straight into an SQL
  // literal, so it must not contain a single quote.
  void addFullExpert(const QString& resume = QStringLiteral("1997年至今在市设计院从事结构设计。"))
  {
    addExpert(
        kIdent, QStringLiteral("王建国"),
        QStringLiteral("Birthday, Organise, Property, School, JobTitle, JobList, Opinion, Address, CallOn, "
                       "EnterFor, AskDate, Resume, Achievement"),
        QStringLiteral("'1975-03-12 00:00:00', '市建筑设计研究院', '事业单位', '同济大学', '高级工程师', "
                       "'结构工程', 1, '北京市海淀区学院路38号', '13812345678', '单位推荐', "
                       "'2026-03-09 00:00:00', '%1', '获省优秀设计奖。'")
            .arg(resume));
  }

  // The first codes are audited and the following ones applied for: (3, 5) audits 1 to 3 and
  // leaves 4 to 8 as applications. Codes restart at 1, so a second call needs an empty table.
  void addSpecialties(int audited, int applied)
  {
    for (int i = 1; i <= audited + applied; ++i)
      addAttend(kIdent, code(i), i <= audited);
  }

  // Loads a photo into the expert through the sheet, as a user does, and saves it.
  void storePhoto()
  {
    QImage photo(300, 400, QImage::Format_RGB32);
    // One solid colour that redPixels can find again on the rendered page.
    photo.fill(Qt::red);
    const QString file = folder.filePath(QStringLiteral("photo.bmp"));
    ASSERT_TRUE(photo.save(file, "BMP"));
    // Answers the file dialog without showing it. The path is captured by value because the
    // handler outlives this function.
    plat::OpenPictureDialog::setHandler([file](const plat::OpenPictureDialog&) { return file; });
    Sheet* sheet = openSheet(kEditor, kIdent);
    QTest::mouseDClick(sheet->part<plat::Panel>("PanelPhoto"), Qt::LeftButton);
    plat::guarded([&] { sheet->runCommand(tbSave); });
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    sheet->close();
    // The sheet is gone before printing starts, so a sheet opened later has to get the photo from
    // the database.
    delete sheet;
  }

  // Runs the print command and returns the resulting file. The host must know the target path
  // before the command runs. The checks are EXPECT, since ASSERT cannot be used in a function that
  // returns a value.
  PdfFile print(TUserForm* form, const QString& name)
  {
    EXPECT_TRUE(host->toolState(form, tbPrinter));
    host->printFile = folder.filePath(name);
    form->runCommand(tbPrinter);
    EXPECT_EQ(host->printRefusal, QString());
    return PdfFile(host->printFile);
  }

  // Counts clearly red pixels on the first page. White also has a high red part, so green must be
  // low as well. A failed rendering gives -1, which fails both a "more than 100" and an "equals 0"
  // check.
  static int redPixels(const PdfFile& pdf, const QString& png)
  {
    if (!pdf.firstPageImage(png, 30))
      return -1;
    const QImage page(png);
    int red = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x)
        red += page.pixelColor(x, y).red() > 200 && page.pixelColor(x, y).green() < 60;
    return red;
  }

  QTemporaryDir folder;
};

} // namespace

// The fields and both lists of twenty do not fit one page, so this covers the break itself: page
// numbers, the repeated list header, and no row lost or doubled.
TEST_P(SheetPrint, a_sheet_with_a_photo_and_forty_specialties_goes_on_over_a_second_page_with_every_specialty)
{
  addFullExpert();
  addSpecialties(20, 20);
  storePhoto();
  Sheet* viewer = openSheet(kViewer, kIdent);
  const PdfFile pdf = print(viewer, QStringLiteral("sheet.pdf"));

  EXPECT_EQ(pdf.pages(), 2);
  EXPECT_FALSE(pdf.landscape());
  const QStringList pages = pdf.pageTexts();
  ASSERT_EQ(pages.size(), 2);
  // Captions as on the sheet, spread by blanks there; poppler reads each part apart.
  for (const char* expected : {"政府采购和建设工程评审评标专家登记表",
                               "王建国",
                               "性别",
                               "男",
                               "出生日期",
                               "1975年03月12日",
                               "身份证号",
                               "110101197503120034",
                               "工作单位",
                               "市建筑设计研究院",
                               "单位性质",
                               "事业单位",
                               "毕业院校",
                               "同济大学",
                               "高级工程师",
                               "从事专业",
                               "结构工程",
                               "单位推荐",
                               "是",
                               "通讯地址",
                               "北京市海淀区学院路38号",
                               "联系方式",
                               "13812345678",
                               "报名方式",
                               "报名日期",
                               "2026年03月09日",
                               "主要工作简历",
                               "1997年至今在市设计院从事结构设计。",
                               "主要科研成果或工作业绩",
                               "获省优秀设计奖。",
                               "审定专业（20项）",
                               "第1页，共2页"})
    EXPECT_TRUE(pages[0].contains(QString::fromUtf8(expected))) << expected;
  EXPECT_FALSE(pages[0].contains(QStringLiteral("没有照片")));
  EXPECT_TRUE(pages[1].contains(QStringLiteral("第2页，共2页")));
  EXPECT_TRUE(pages[1].contains(QStringLiteral("专业名称"))) << "the list's header goes on with it";
  // The pages are joined because the second list's heading and the rows may fall on either side of
  // the break.
  const QString text = pages.join(QString());
  EXPECT_TRUE(text.contains(QStringLiteral("报名专业（20项）")));
  for (int i = 1; i <= 40; ++i) {
    EXPECT_EQ(text.count(specialty(i)), 1) << specialty(i).toStdString();
    EXPECT_EQ(text.count(code(i)), 1) << code(i).toStdString();
  }
  EXPECT_GT(redPixels(pdf, folder.filePath(QStringLiteral("sheet.png"))), 100) << "the photo is on page 1";
  EXPECT_EQ(pdf.firstClash(), QString());
}

TEST_P(SheetPrint, the_fields_and_thirty_specialties_fit_one_page_however_the_lists_share_them)
{
  addFullExpert();
  storePhoto();
  // The total stays at thirty while the split changes, including a list that is empty on either
  // side.
  const std::pair<int, int> cases[] = {{30, 0}, {15, 15}, {0, 30}};
  for (const auto& [audited, applied] : cases) {
    // Each case uses codes from 1 again, so the links of the case before must go first.
    db().exec(QStringLiteral("DELETE FROM TEN_ATTEND"));
    addSpecialties(audited, applied);
    Sheet* viewer = openSheet(kViewer, kIdent);
    const PdfFile pdf = print(viewer, QStringLiteral("sheet-%1-%2.pdf").arg(audited).arg(applied));
    EXPECT_EQ(pdf.pages(), 1) << audited << " audited, " << applied << " applied";
    const QString text = pdf.text();
    for (int i = 1; i <= 30; ++i)
      EXPECT_EQ(text.count(specialty(i)), 1) << specialty(i).toStdString();
    // The "none" mark must appear exactly when one list is empty: yes for 30/0 and 0/30, no for
    // 15/15.
    EXPECT_TRUE(text.contains(QStringLiteral("（无）")) == (audited == 0 || applied == 0));
    viewer->close();
    delete viewer;
  }
}

TEST_P(SheetPrint, the_viewer_prints_what_the_editor_prints)
{
  addFullExpert();
  addSpecialties(3, 5);
  storePhoto();
  Sheet* viewer = openSheet(kViewer, kIdent);
  const PdfFile seen = print(viewer, QStringLiteral("viewer.pdf"));
  TExpertEdit* editor = openEditor({true, true, true, true});
  ASSERT_TRUE(editor->LoadExpert(kIdent));
  const PdfFile edited = print(editor, QStringLiteral("editor.pdf"));

  EXPECT_EQ(seen.pages(), 1);
  EXPECT_EQ(seen.pageTexts(), edited.pageTexts());
  // With three audited and five applied, number 8 is the last row, so its presence shows that the
  // lists were printed to their end.
  EXPECT_TRUE(seen.text().contains(specialty(8)));
  EXPECT_EQ(redPixels(seen, folder.filePath(QStringLiteral("viewer.png"))),
            redPixels(edited, folder.filePath(QStringLiteral("editor.png"))));

  // The preview goes to the host with the same document.
  editor->runCommand(tbPreview);
  const auto calls = host->callsOf(QStringLiteral("OnPrintDocument"));
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().args.value(0).toString(), QStringLiteral("政府采购和建设工程评审评标专家登记表"));
  EXPECT_TRUE(calls.back().args.value(2).toBool());
}

// Each long text repeats one character that occurs in no caption or other value here, so its count
// in the PDF equals the number of characters printed. A clipped or dropped line would lower the
// count.
TEST_P(SheetPrint, a_sheet_without_photo_with_the_longest_texts_prints_every_character_without_overlapping)
{
  // A long career summary goes on over the pages; every character is counted through a mark.
  addFullExpert(QString(3000, QChar(0x4E01)));
  // Overwrites the short values from addFullExpert; no WHERE is needed with a single expert
  // stored.
  db().exec(QStringLiteral("UPDATE TEN_EXPERT SET Name = '%1', Organise = '%2', Address = '%3'")
                .arg(QString(16, QChar(0x9F99)), QString(64, QChar(0x4E59)), QString(64, QChar(0x4E19))));
  addSpecialties(2, 2);
  addCategory(QStringLiteral("06."), QString(64, QChar(0x620A)));
  addAttend(kIdent, QStringLiteral("06."), false);
  Sheet* viewer = openSheet(kViewer, kIdent);
  const PdfFile pdf = print(viewer, QStringLiteral("long.pdf"));

  EXPECT_FALSE(pdf.landscape()) << "a long specialty name wraps; the sheet keeps upright";
  EXPECT_EQ(pdf.text().count(QChar(0x620A)), 64);

  const QString text = pdf.text();
  EXPECT_TRUE(text.contains(QStringLiteral("没有照片")));
  EXPECT_EQ(text.count(QChar(0x4E01)), 3000);
  EXPECT_EQ(text.count(QChar(0x4E59)), 64);
  EXPECT_EQ(text.count(QChar(0x4E19)), 64);
  EXPECT_GE(text.count(QChar(0x9F99)), 16) << "in the fields, and again in the subtitle";
  // Without a stored photo no red may appear, and -1 from a failed rendering would fail here too.
  EXPECT_EQ(redPixels(pdf, folder.filePath(QStringLiteral("long.png"))), 0);
  EXPECT_EQ(pdf.firstClash(), QString());
}

INSTANTIATE_TEST_SUITE_P(Backends, SheetPrint, allBackends(), backendName);
