/*
 * Takes expert lists from a file to the tables on each backend and checks what is stored, refused
 * or left alone. A reader turns the file into a SheetContent, mapHeaders() finds the columns,
 * preview() compares each row with the stored experts and marks it New, Changes, Same or Refused,
 * and write() stores the rows that the ImportOptions admit. A preview describes the database as it
 * was when made, so a test that changes the tables makes a new one, unless the outdated preview is
 * the point. Inc is the tenant, and the tests check that one tenant's import leaves another's rows
 * alone.
 */
#include "extensions/ExpertImport.h"

#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/data/DatabaseError.h"
#include "platform/grid/DBGrid.h"
#include "platform/sheets/CsvReader.h"
#include "platform/sheets/GridSheet.h"
#include "platform/sheets/SheetError.h"
#include "platform/sheets/SheetWriter.h"
#include "platform/sheets/XlsxReader.h"
#include "tests/support/Databases.h"
#include "tests/support/Register.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <algorithm>
#include <xlsxwriter.h>

namespace {

using ext::ExpertImport;
using ext::ImportOptions;
using ext::RowStatus;

// Nine columns, so a row under this header has eight commas. Counted from 0, the birth date is
// column 5, the specialties applied for are column 7 and the audited ones column 8.
const QString kHeader =
    QStringLiteral("序号,姓名,身份证号,工作单位,职称,出生日期,主要工作简历,申报专业,审定专业");

class ExpertImportTest : public DatabaseTest {
protected:
  // After a skip in the base class this function still runs, so it has to leave before it creates
  // the schema.
  void SetUp() override
  {
    DatabaseTest::SetUp();
    if (IsSkipped())
      return;
    db().createSchema();
    Register reg([this](const QString& sql) { db().exec(sql); });
    reg.category(QStringLiteral("01."), QStringLiteral("工程"), true);
    reg.category(QStringLiteral("01.01."), QStringLiteral("土建"), false, 1, QStringLiteral("01."));
    // Bears the same name as "03." below. "安装" therefore fits two categories and is refused as
    // ambiguous, while "货物" fits "02." alone and can stand for it.
    reg.category(QStringLiteral("01.02."), QStringLiteral("安装"), false, 1, QStringLiteral("01."));
    reg.category(QStringLiteral("02."), QStringLiteral("货物"));
    reg.category(QStringLiteral("03."), QStringLiteral("安装"));
    // Tenant 2 gets this one category. "01.01." and "02." are unknown there until a test inserts
    // them.
    reg.category(QStringLiteral("01."), QStringLiteral("工程"), true, 2);
  }

  // Makes a new importer for each call, so what write() knows of an earlier preview() is what the
  // ImportPreview carries.
  ExpertImport importer(int inc = 1) { return ExpertImport(db().connectionString(), inc); }

  // The column mapping is made anew from each content, which lets the tests use other headers than
  // kHeader, or a header that is not in the first row.
  ext::ImportPreview previewOf(const plat::SheetContent& content, bool mayAudit = true, int inc = 1)
  {
    return importer(inc).preview(content, ext::mapHeaders(content), mayAudit);
  }

  // Every row of the three tables, in one order, as text.
  QStringList snapshot()
  {
    QStringList rows;
    // A fixed order makes two snapshots comparable as lists, whatever order the backend would
    // return the rows in.
    for (const char* sql :
         {"SELECT Inc, Ident, Name, Sex, Birthday, Organise, JobTitle, School, Opinion, AskDate, Resume FROM "
          "TEN_EXPERT ORDER BY Inc, Ident",
          "SELECT Inc, Expert, Category, Auditing FROM TEN_ATTEND ORDER BY Inc, Expert, Category"}) {
      for (const QVariantList& row : db().select(QString::fromLatin1(sql))) {
        QStringList values;
        // NULL is spelled out, so that a field changed from NULL to an empty text, or back, shows
        // as a difference.
        for (const QVariant& value : row)
          values << (value.isNull() ? QStringLiteral("NULL") : value.toString());
        rows << values.join(QLatin1Char('|'));
      }
    }
    return rows;
  }

  QString path(const QString& name) const { return dir_.filePath(name); }

private:
  QTemporaryDir dir_;
};

plat::SheetContent csv(const QString& text)
{
  return plat::CsvReader::read(text.toUtf8());
}

TEST_P(ExpertImportTest, a_gb18030_csv_a_utf8_csv_and_an_xlsx_import_the_same_experts)
{
  // The first row has a 15-digit number, no birth date and a quoted cell with a line break in it.
  // The second has an 18-digit number and a date. Specialties are given by code and by name,
  // parted by "、" in one row and ";" in the other.
  const QString text =
      kHeader + QStringLiteral(
                    "\r\n1,张三,110105750312003,设计院,高工,,\"一九九八年起\n从事结构设计\",01.01.、货物,\r\n"
                    "2,李四,110105198001010016,大学,教授,1980-01-01,,货物;01.,01.01.\r\n");
  const QByteArray gb = QStringEncoder("GB18030").encode(text);
  // The three bytes in front are the UTF-8 byte order mark. The GB18030 text above has no mark, so
  // the reader has to tell that encoding from the bytes themselves.
  const QByteArray utf8 = "\xEF\xBB\xBF" + text.toUtf8();

  const QByteArray file = path(QStringLiteral("experts.xlsx")).toUtf8();
  lxw_workbook* book = workbook_new(file.constData());
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  // In a workbook a date is a plain serial number, and its cell format is what marks it as a date.
  lxw_format* date = workbook_add_format(book);
  format_set_num_format(date, "yyyy/m/d");
  int c = 0;
  for (const QString& header : kHeader.split(QLatin1Char(',')))
    worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c++), header.toUtf8().constData(), nullptr);
  worksheet_write_number(sheet, 1, 0, 1, nullptr);
  worksheet_write_string(sheet, 1, 1, "张三", nullptr);
  // Fifteen digits fit a double exactly, as whole numbers do up to 2^53, about 9.007e15. Eighteen
  // digits do not, so the other row has its number as text.
  worksheet_write_number(sheet, 1, 2, 110105750312003.0, nullptr); // the number as a number
  worksheet_write_string(sheet, 1, 3, "设计院", nullptr);
  worksheet_write_string(sheet, 1, 4, "高工", nullptr);
  worksheet_write_string(sheet, 1, 6, "一九九八年起\n从事结构设计", nullptr);
  worksheet_write_string(sheet, 1, 7, "01.01.、货物", nullptr);
  worksheet_write_number(sheet, 2, 0, 2, nullptr);
  worksheet_write_string(sheet, 2, 1, "李四", nullptr);
  worksheet_write_string(sheet, 2, 2, "110105198001010016", nullptr);
  worksheet_write_string(sheet, 2, 3, "大学", nullptr);
  worksheet_write_string(sheet, 2, 4, "教授", nullptr);
  lxw_datetime born{1980, 1, 1, 0, 0, 0};
  worksheet_write_datetime(sheet, 2, 5, &born, date); // a serial number in a date format
  worksheet_write_string(sheet, 2, 7, "货物;01.", nullptr);
  worksheet_write_string(sheet, 2, 8, "01.01.", nullptr);
  // Closing is what writes the file, so it must come before the XlsxReader below opens it.
  ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);

  const std::vector<std::pair<const char*, plat::SheetContent>> files{
      {"GB18030", plat::CsvReader::read(gb)},
      {"UTF-8 with BOM", plat::CsvReader::read(utf8)},
      {"XLSX", plat::XlsxReader(path(QStringLiteral("experts.xlsx"))).read(0)},
  };
  // The rows stored from the first file become the measure for the other two.
  QStringList first;
  for (const auto& [name, content] : files) {
    SCOPED_TRACE(name);
    // Empties both tables before each file. Without it the second file would find its experts
    // stored and count them as Same instead of New.
    db().exec(QStringLiteral("DELETE FROM TEN_ATTEND; DELETE FROM TEN_EXPERT"));
    const ext::ImportPreview preview = previewOf(content);
    ASSERT_EQ(preview.rows.size(), 2u);
    EXPECT_EQ(preview.count(RowStatus::New), 2);
    const ext::ImportResult result = importer().write(preview, ImportOptions{});
    EXPECT_EQ(result.inserted, 2);
    const QStringList rows = snapshot();
    if (first.isEmpty())
      first = rows;
    EXPECT_EQ(rows, first);
  }
  // Sex and birth date come from the number when the file leaves them out.
  const auto experts =
      db().select(QStringLiteral("SELECT Ident, Sex, Birthday, Resume FROM TEN_EXPERT ORDER BY Ident"));
  ASSERT_EQ(experts.size(), 2u);
  // The numbers sort as text: at the seventh character "1" comes before "7", so the 18-digit
  // number is first and 张三 is experts[1].
  EXPECT_EQ(experts[0][0].toString(), QStringLiteral("110105198001010016"));
  EXPECT_EQ(experts[1][0].toString(), QStringLiteral("110105750312003"));
  EXPECT_EQ(experts[1][1].toInt(), 0);
  // 110105750312003 contains 750312, read as 1975-03-12. Its last digit, 3, is odd and stands for
  // a man, which is stored as Sex 0.
  EXPECT_EQ(experts[1][2].toDateTime().date(), QDate(1975, 3, 12));
  EXPECT_EQ(experts[1][3].toString(), QStringLiteral("一九九八年起\n从事结构设计"));
  const auto attends = db().select(QStringLiteral(
      "SELECT Expert, Category, Auditing FROM TEN_ATTEND WHERE Inc = 1 ORDER BY Expert, Category"));
  QStringList held;
  // Shortens each row to the last three digits of the number, the category and the audited flag,
  // for example "016 01.01. 1".
  for (const auto& row : attends)
    held << row[0].toString().right(3) + QLatin1Char(' ') + row[1].toString() + QLatin1Char(' ') +
                row[2].toString();
  EXPECT_EQ(held, (QStringList{QStringLiteral("016 01. 0"), QStringLiteral("016 01.01. 1"),
                               QStringLiteral("016 02. 0"), QStringLiteral("003 01.01. 0"),
                               QStringLiteral("003 02. 0")}));
}

TEST_P(ExpertImportTest, bad_rows_are_refused_one_by_one_and_the_rest_imported)
{
  struct Case {
    const char* line;
    const char* reason; // empty: imported
  };
  const Case cases[] = {
      {"1,王一,110105198001010016,,,,,01.01.,", ""},
      {"2,王二,1101051980010100,,,,,,", "身份证号应为 15 或 18 位数字"},
      {"3,王三,110105198013010016,,,,,,", "身份证号中的出生日期不存在"},
      {"4,王四,110105750230003,,,,,,", "身份证号中的出生日期不存在"},
      {"5,王五,110105198001010016,,,,,,", "与第 2 行的身份证号重复"},
      {"6,王六,{ID},,,,,09.,", "未知的专业代码或名称：09."},
      {"7,王七,{ID},,,,,桥梁,", "未知的专业代码或名称：桥梁"},
      {"8,王八,{ID},,,,,安装,", "对应多个专业"},
      {"9,王九,{ID},,,三月,,,", "出生日期无法识别：三月"},
      {"10,名字长得超出了十六个字的限制真的很长很长,{ID},,,,,,", "姓名超过 16 个字符"},
      {"11,王十,{ID},{LONG},,,,,", "工作单位超过 64 个字符"},
      {"12,,{ID},,,,,,", "缺少姓名"},
      {"13,赵一,,,,,,,", "缺少身份证号"},
      {"14,赵二,{ID},,,,,货物、01.02,", ""},
  };
  // Each row that is not about the number has one of its own.
  QString text = kHeader + QStringLiteral("\n");
  int serial = 0;
  for (const Case& c : cases) {
    // Fourteen fixed digits and a three-digit serial make 17, and the check character completes
    // the 18. The serial goes up for every case, with {ID} or without, so the case at position n
    // gets serial n.
    const QString base = QStringLiteral("11010519900215%1").arg(++serial, 3, 10, QLatin1Char('0'));
    text += QString::fromUtf8(c.line)
                .replace(QStringLiteral("{ID}"), base + ext::identCheckCharacter(base))
                .replace(QStringLiteral("{LONG}"), QString(65, QChar(0x957F))) +
            QStringLiteral("\n");
  }
  const ext::ImportPreview preview = previewOf(csv(text));
  ASSERT_EQ(preview.rows.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].line);
    const ext::PreviewRow& row = preview.rows[i];
    EXPECT_EQ(row.number, static_cast<int>(i) + 2);
    const QString reason = QString::fromUtf8(cases[i].reason);
    if (reason.isEmpty()) {
      EXPECT_EQ(row.status, RowStatus::New) << row.reasons.join(QLatin1Char(';')).toStdString();
    } else {
      EXPECT_EQ(row.status, RowStatus::Refused);
      EXPECT_TRUE(row.reasons.join(QLatin1Char(';')).contains(reason))
          << row.reasons.join(QLatin1Char(';')).toStdString();
    }
  }
  const ext::ImportResult result = importer().write(preview, ImportOptions{});
  EXPECT_EQ(result.inserted, 2);
  // Of 14 cases 2 are imported, which leaves 12. Refused rows do not stop write(); it passes over
  // them and reports them.
  EXPECT_EQ(result.refused, 12);
  EXPECT_EQ(db().select(QStringLiteral("SELECT Ident FROM TEN_EXPERT ORDER BY Ident")).size(), 2u);
  EXPECT_EQ(db().select(QStringLiteral("SELECT Category FROM TEN_ATTEND WHERE Expert = '110105199002150023' "
                                       "ORDER BY Category")),
            std::vector<QVariantList>{});
  // The last case has serial 014: the 17 digits 11010519900215014 and check character 6. Its
  // specialties were given as "货物、01.02" and are stored as the full codes.
  EXPECT_EQ(db().select(QStringLiteral("SELECT Category FROM TEN_ATTEND WHERE Expert = '110105199002150146' "
                                       "ORDER BY Category")),
            (std::vector<QVariantList>{{QStringLiteral("01.02.")}, {QStringLiteral("02.")}}));

  // The report names every refused row with its reasons, and saves as a workbook.
  const plat::SheetTable report = result.report();
  EXPECT_EQ(report.rows.size(), 12u);
  plat::SheetWriter::writeXlsx(report, path(QStringLiteral("report.xlsx")));
  const plat::SheetContent back = plat::XlsxReader(path(QStringLiteral("report.xlsx"))).read(0);
  // Three rows stand above the data, the column headings included, so 12 refused rows make 15 and
  // back.rows[3] is the first of them.
  ASSERT_EQ(back.rows.size(), 15u);
  EXPECT_EQ(back.rows[3].value(0).toDouble(), 3.0);
  EXPECT_TRUE(back.rows[3].value(3).toString().contains(QStringLiteral("身份证号应为")));
}

TEST_P(ExpertImportTest, warnings_are_imported_or_skipped_as_the_user_chooses)
{
  // The first number ends in 0 where the check character should be 6, the second row has a birth
  // date in the future, and the third is in order. A wrong check character brings a warning and
  // not a refusal.
  const QString text =
      kHeader +
      QStringLiteral("\n1,钱一,110105198001010010,,,,,,\n2,钱二,110105199002150023,,,2999-01-01,,,\n"
                     "3,钱三,110105197503120042,,,,,,\n");
  const ext::ImportPreview preview = previewOf(csv(text));
  ASSERT_EQ(preview.rows.size(), 3u);
  EXPECT_EQ(preview.rows[0].warnings, QStringList{QStringLiteral("身份证号的校验位应为 6")});
  EXPECT_EQ(preview.rows[1].warnings, QStringList{QStringLiteral("出生日期晚于今天")});
  EXPECT_TRUE(preview.rows[2].warnings.isEmpty());
  EXPECT_EQ(preview.warned(), 2);

  ImportOptions skip;
  // Has to be switched off here, because default options let rows with warnings through, as the
  // second write shows.
  skip.acceptWarnings = false;
  const ext::ImportResult skipped = importer().write(preview, skip);
  EXPECT_EQ(skipped.inserted, 1);
  EXPECT_EQ(skipped.skipped, 2);
  EXPECT_EQ(db().select(QStringLiteral("SELECT Ident FROM TEN_EXPERT")).size(), 1u);

  // Needs a new preview: 钱三 is stored by now and counts as Same, while the two rows with warnings
  // are still New.
  const ext::ImportResult accepted = importer().write(previewOf(csv(text)), ImportOptions{});
  EXPECT_EQ(accepted.inserted, 2);
  EXPECT_EQ(accepted.same, 1);
  // A birth date accepted in spite of its warning is stored as the file gives it.
  EXPECT_EQ(
      db().select(QStringLiteral("SELECT Birthday FROM TEN_EXPERT WHERE Ident = '110105199002150023'"))[0][0]
          .toDateTime()
          .date(),
      QDate(2999, 1, 1));
}

TEST_P(ExpertImportTest, cancel_or_a_refused_row_in_mid_import_leaves_every_table_as_before)
{
  Register reg([this](const QString& sql) { db().exec(sql); });
  reg.expert(QStringLiteral("110105197503120042"), QStringLiteral("旧专家"));
  reg.holds(QStringLiteral("110105197503120042"), QStringLiteral("02."), false);
  QString text = kHeader + QStringLiteral("\n");
  // 300 new experts, long enough for a cancel to fall in the middle. Each number is 14 fixed
  // digits, the three digits of i and the check character.
  for (int i = 0; i < 300; ++i) {
    const QString base = QStringLiteral("11010519800101%1").arg(i, 3, 10, QLatin1Char('0'));
    text += QStringLiteral("%1,孙%1,%2%3,,,,,01.01.,\n").arg(i).arg(base).arg(ext::identCheckCharacter(base));
  }
  // Row 301 changes an expert already stored, so the rollback is tried on a file that has both
  // inserts and an update.
  text += QStringLiteral("301,旧专家,110105197503120042,新单位,,,,01.02.,\n");
  const ext::ImportPreview preview = previewOf(csv(text));
  ASSERT_EQ(preview.count(RowStatus::Refused), 0)
      << preview.rows[0].reasons.join(QLatin1Char(';')).toStdString();
  const QStringList before = snapshot();

  int calls = 0;
  ImportOptions update;
  update.updateStored = true;
  try {
    // Returning false cancels the import. This one goes on while fewer than 150 of the 301 rows
    // are done.
    importer().write(preview, update, [&](int done, int total) {
      EXPECT_EQ(total, 301);
      ++calls;
      return done < 150;
    });
    ADD_FAILURE() << "not cancelled";
  } catch (const plat::SheetError& error) {
    // cancelled() tells the user's cancel from a real failure, as both come as a SheetError.
    EXPECT_TRUE(error.cancelled());
  }
  // Shows that the import was called back several times before it stopped, so the unchanged tables
  // are not simply those of an import that ended at its first call.
  EXPECT_GT(calls, 2);
  EXPECT_EQ(snapshot(), before);

  // Another user registers one of the file's experts after the preview: the database refuses
  // that row and nothing of the import stays.
  reg.expert(preview.rows[200].ident, QStringLiteral("抢先"));
  // Taken after the other user's insert: that row must survive the failed import, and nothing else
  // may be added. A new preview then finds this expert stored, which leaves 299 of the 300 to
  // insert.
  const QStringList raced = snapshot();
  // The old preview still marks row 200 as New, so write() tries to insert a number that is taken.
  // The DatabaseError reaches the caller and the rows inserted before it are rolled back.
  EXPECT_THROW(importer().write(preview, update), plat::DatabaseError);
  EXPECT_EQ(snapshot(), raced);
  // The connection works on afterwards.
  EXPECT_EQ(importer().write(previewOf(csv(text)), update).inserted, 299);
}

TEST_P(ExpertImportTest, an_update_changes_only_the_fields_given_and_adds_specialties)
{
  Register reg([this](const QString& sql) { db().exec(sql); });
  // Stores fields for which the file below has no column, such as Organise and School. They must
  // come through the update untouched.
  reg.expert(QStringLiteral("110105197503120042"), QStringLiteral("周一"), 1,
             QStringLiteral("Sex, Organise, JobTitle, School, Opinion"),
             QStringLiteral("1, '旧单位', '工程师', '某大学', 1"));
  reg.holds(QStringLiteral("110105197503120042"), QStringLiteral("01.01."), false);
  reg.expert(QStringLiteral("110105198001010016"), QStringLiteral("周二"), 1, QStringLiteral("JobTitle"),
             QStringLiteral("'教授'"));
  // Tenant 2 keeps its own expert with the same number.
  reg.expert(QStringLiteral("110105197503120042"), QStringLiteral("他人"), 2, QStringLiteral("JobTitle"),
             QStringLiteral("'不变'"));

  const QString text =
      QStringLiteral("姓名,身份证号,职称,审定专业\n周一,110105197503120042,高级工程师,01.01.\n"
                     "周二,110105198001010016,教授,\n");
  const ext::ImportPreview preview = previewOf(csv(text));
  ASSERT_EQ(preview.rows.size(), 2u);
  EXPECT_EQ(preview.rows[0].status, RowStatus::Changes);
  // The name is the same in the file, and a column that the file lacks makes no change, so the job
  // title is the one difference.
  ASSERT_EQ(preview.rows[0].changes.size(), 1u);
  EXPECT_EQ(preview.rows[0].changes[0].field, ext::ImportField::JobTitle);
  EXPECT_EQ(preview.rows[0].changes[0].stored.toString(), QStringLiteral("工程师"));
  // 周一 holds "01.01." as applied for and the file lists it as audited. That raises the stored row
  // and does not count as a new specialty.
  EXPECT_EQ(preview.rows[0].raisedCategories, QStringList{QStringLiteral("01.01.")});
  EXPECT_EQ(preview.rows[1].status, RowStatus::Same);

  const QStringList before = snapshot();
  // With default options stored experts are not updated. The Changes row counts as skipped and the
  // Same row does not, hence 1 and not 2.
  const ext::ImportResult skipped = importer().write(preview, ImportOptions{});
  EXPECT_EQ(skipped.skipped, 1);
  EXPECT_EQ(snapshot(), before);

  ImportOptions update;
  update.updateStored = true;
  EXPECT_EQ(importer().write(preview, update).updated, 1);
  const auto rows = db().select(QStringLiteral("SELECT Inc, Name, Sex, Organise, JobTitle, School, Opinion, "
                                               "Birthday FROM TEN_EXPERT ORDER BY Inc, Ident"));
  ASSERT_EQ(rows.size(), 3u);
  QStringList first;
  for (const QVariant& value : rows[0])
    first << (value.isNull() ? QStringLiteral("NULL") : value.toString());
  // The NULL at the end is the birth date. The number contains one, but an update does not fill it
  // in when the file has no such column; deriving it is for new experts.
  EXPECT_EQ(first, (QStringList{QStringLiteral("1"), QStringLiteral("周一"), QStringLiteral("1"),
                                QStringLiteral("旧单位"), QStringLiteral("高级工程师"),
                                QStringLiteral("某大学"), QStringLiteral("1"), QStringLiteral("NULL")}));
  // Sorted by Inc first, the expert of tenant 2 comes last. He has the same number as 周一 and keeps
  // his own job title.
  EXPECT_EQ(rows[2][4].toString(), QStringLiteral("不变"));
  // One row with Auditing 1: the row held before was changed in place and no second one was added
  // beside it.
  EXPECT_EQ(db().select(QStringLiteral(
                "SELECT Auditing FROM TEN_ATTEND WHERE Inc = 1 AND Expert = '110105197503120042'")),
            (std::vector<QVariantList>{{1}}));
}

TEST_P(ExpertImportTest, texts_padded_with_blanks_are_written_trimmed)
{
  const QString text = QStringLiteral("姓名,身份证号,工作单位,职称\n 周一 ,110105197503120042,  设计院,高工\n"
                                      "周二,110105198001010016,设计院  , 高工 \n");
  const ext::ImportPreview preview = previewOf(csv(text));
  ASSERT_EQ(preview.count(RowStatus::New), 2);
  // The preview already has the trimmed name, so what the user sees there is what is written.
  EXPECT_EQ(preview.rows[0].name, QStringLiteral("周一"));
  EXPECT_EQ(importer().write(preview, ImportOptions{}).inserted, 2);
  EXPECT_EQ(db().select(QStringLiteral("SELECT Name, Organise, JobTitle FROM TEN_EXPERT ORDER BY Ident")),
            (std::vector<QVariantList>{
                {QStringLiteral("周一"), QStringLiteral("设计院"), QStringLiteral("高工")},
                {QStringLiteral("周二"), QStringLiteral("设计院"), QStringLiteral("高工")}}));
}

TEST_P(ExpertImportTest, audited_specialties_need_the_right_and_every_row_takes_the_tenant)
{
  const QString text =
      QStringLiteral("姓名,身份证号,申报专业,审定专业\n吴一,110105197503120042,02.,01.01.\n");
  // Without the right to audit, and for tenant 2, which has neither "01.01." nor "02." yet.
  const ext::ImportPreview without = previewOf(csv(text), false, 2);
  ASSERT_EQ(without.rows.size(), 1u);
  EXPECT_EQ(without.rows[0].status, RowStatus::Refused); // tenant 2 has no such categories
  db().exec(QStringLiteral("INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts) VALUES "
                           "(2, '02.', '02', '货物', '.', 0, 0)"));
  db().exec(QStringLiteral("INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts) VALUES "
                           "(2, '01.01.', '01', '土建', '01.', 0, 0)"));
  // With the categories in place the same text is accepted. Lacking the right costs a warning, not
  // the row, and default options let it through.
  const ext::ImportPreview applied = previewOf(csv(text), false, 2);
  EXPECT_EQ(applied.rows[0].warnings, QStringList{QStringLiteral("无审定权限，审定专业按申报专业导入")});
  EXPECT_EQ(importer(2).write(applied, ImportOptions{}).inserted, 1);
  // Both specialties are stored as applied for, the one from the audited column too, and under the
  // importer's tenant.
  EXPECT_EQ(db().select(QStringLiteral("SELECT Inc, Category, Auditing FROM TEN_ATTEND ORDER BY Category")),
            (std::vector<QVariantList>{{2, QStringLiteral("01.01."), 0}, {2, QStringLiteral("02."), 0}}));
  EXPECT_EQ(db().select(QStringLiteral("SELECT Inc FROM TEN_EXPERT")), (std::vector<QVariantList>{{2}}));

  const ext::ImportPreview audited = previewOf(csv(text), true, 1);
  EXPECT_TRUE(audited.rows[0].warnings.isEmpty());
  // Counts as inserted although tenant 2 has an expert with this number, since each tenant's
  // experts are looked up on their own.
  EXPECT_EQ(importer(1).write(audited, ImportOptions{}).inserted, 1);
  EXPECT_EQ(db().select(
                QStringLiteral("SELECT Category, Auditing FROM TEN_ATTEND WHERE Inc = 1 ORDER BY Category")),
            (std::vector<QVariantList>{{QStringLiteral("01.01."), 1}, {QStringLiteral("02."), 0}}));
}

// The stored experts are read for the file's numbers a few hundred at a time: each of them must
// be found whichever part it falls in, and only in the importing tenant.
TEST_P(ExpertImportTest, stored_experts_are_found_in_every_part_of_a_long_file_and_only_in_its_tenant)
{
  QStringList idents;
  // One number for each day from 1960-01-01 on, so that all of them differ and sort by birth date.
  for (int i = 0; idents.size() < 1201; ++i) {
    const QString body = QStringLiteral("320102") +
                         QDate(1960, 1, 1).addDays(i).toString(QStringLiteral("yyyyMMdd")) +
                         QStringLiteral("123");
    // The check character is worked out from the first 17 digits. Here a 0 fills the last place,
    // while the other tests pass the 17 digits alone.
    idents << body + ext::identCheckCharacter(body + QLatin1Char('0'));
  }
  const auto withX = std::find_if(idents.begin(), idents.end(),
                                  [](const QString& ident) { return ident.endsWith(QLatin1Char('X')); });
  // The iterator is turned into an index next, so the test has to stop here if no number ends in
  // X.
  ASSERT_NE(withX, idents.end());
  const int xRow = static_cast<int>(withX - idents.begin());

  Register reg([this](const QString& sql) { db().exec(sql); });
  struct Stored {
    int row;
    const char* name;
    bool holds;
    int inc;
    RowStatus expected;
  };
  // Rows 0, 700 and 1200 lie at the start, in the middle and at the end, so they fall into
  // different parts of the reading. Row 700 differs by its name and row 1200 lacks the specialty.
  // Row 300 is stored for tenant 2 alone and must stay New for tenant 1. xRow has its X in lower
  // case in the file.
  const Stored stored[] = {{0, "甲", true, 1, RowStatus::Same},
                           {700, "改名前", true, 1, RowStatus::Changes},
                           {1200, "甲", false, 1, RowStatus::Changes},
                           {300, "甲", false, 2, RowStatus::New},
                           {xRow, "甲", true, 1, RowStatus::Same}};
  for (const Stored& expert : stored) {
    reg.expert(idents[expert.row], QString::fromUtf8(expert.name), expert.inc);
    if (expert.holds)
      reg.holds(idents[expert.row], QStringLiteral("01.01."), false, expert.inc);
  }

  QString text = QStringLiteral("姓名,身份证号,申报专业\n");
  // The stored number ends in "X" and the file has "x". The row has to be found and count as Same
  // all the same.
  for (int i = 0; i < idents.size(); ++i)
    text += QStringLiteral("甲,%1,01.01.\n").arg(i == xRow ? idents[i].toLower() : idents[i]);
  const ext::ImportPreview preview = previewOf(csv(text));
  ASSERT_EQ(preview.rows.size(), 1201u);
  for (const Stored& expert : stored) {
    SCOPED_TRACE(expert.row);
    EXPECT_EQ(preview.rows[static_cast<size_t>(expert.row)].status, expert.expected);
  }
  // Four of the five stored experts belong to tenant 1; the one of tenant 2 is counted among the
  // new.
  EXPECT_EQ(preview.count(RowStatus::New), 1201 - 4);
  EXPECT_EQ(preview.rows[700].changes.size(), 1u);
  EXPECT_EQ(preview.rows[1200].newCategories, QStringList{QStringLiteral("01.01.")});
}

// An INSERT must write Inc; any other statement on a tenant's table compares Inc in its WHERE
// clause, once for each table it names.
TEST_P(ExpertImportTest, every_statement_of_the_import_names_the_tenant)
{
  Register reg([this](const QString& sql) { db().exec(sql); });
  reg.expert(QStringLiteral("110105197503120042"), QStringLiteral("郑一"));
  // Held as applied for, while the file lists "02." as audited. That brings about the update of a
  // specialty; the new "01.01." and the second expert bring about the inserts.
  reg.holds(QStringLiteral("110105197503120042"), QStringLiteral("02."), false);
  QStringList statements;
  plat::Connection& connection = plat::Connection::forString(db().connectionString());
  // Set after the preparation above, so that its statements are not collected. The preview and the
  // write both run before the hook is taken off, so the reads are checked as well as the writes.
  connection.setStatementHook([&](const QString& statement) { statements << statement; });
  const QString text =
      QStringLiteral("姓名,身份证号,职称,申报专业,审定专业\n郑一,110105197503120042,教授,01.01.,02.\n"
                     "郑二,110105198001010016,,,01.\n");
  ImportOptions update;
  update.updateStored = true;
  const ext::ImportResult result = importer().write(previewOf(csv(text)), update);
  // The hook refers to the local list `statements` and must not outlive it.
  connection.setStatementHook({});
  EXPECT_EQ(result.inserted + result.updated, 2);

  using RE = QRegularExpression;
  // Counts the places where a statement names one of the tenants' tables, that is, behind FROM,
  // JOIN, UPDATE or INTO.
  const RE table(QStringLiteral("\\b(FROM|JOIN|UPDATE|INTO)\\s+(TEN_CATEGORY|TEN_EXPERT|TEN_ATTEND)\\b"),
                 RE::CaseInsensitiveOption);
  const RE insert(QStringLiteral("^\\s*INSERT\\s+INTO\\s+\\w+\\s*\\(([^)]*)\\)"), RE::CaseInsensitiveOption);
  const RE inc(QStringLiteral("\\bInc\\b"), RE::CaseInsensitiveOption);
  // The dot has to match line breaks too, as WHERE and the condition on Inc may stand on different
  // lines of the SQL.
  const RE incCondition(QStringLiteral("\\bWHERE\\b.*\\bInc\\s*="),
                        RE::CaseInsensitiveOption | RE::DotMatchesEverythingOption);
  int checked = 0;
  QStringList kinds;
  for (const QString& statement : statements) {
    int tables = 0;
    for (auto match = table.globalMatch(statement); match.hasNext(); match.next())
      ++tables;
    // Passes over statements that touch none of the three tables, such as those that begin or end
    // a transaction.
    if (tables == 0)
      continue;
    ++checked;
    kinds << statement.section(QLatin1Char(' '), 0, 0).toUpper();
    // An INSERT with a column list has no WHERE to look at, so Inc is looked for among its
    // columns.
    if (const auto columns = insert.match(statement); columns.hasMatch()) {
      EXPECT_TRUE(inc.match(columns.captured(1)).hasMatch()) << statement.toStdString();
      continue;
    }
    int incs = 0;
    for (auto match = inc.globalMatch(statement); match.hasNext(); match.next())
      ++incs;
    // A join of two of the tables, for example, needs the word Inc at least twice and a comparison
    // with it behind WHERE.
    EXPECT_TRUE(incCondition.match(statement).hasMatch() && incs >= tables) << statement.toStdString();
  }
  // Three reads, the update of the expert and of a specialty, and the inserts.
  EXPECT_TRUE(kinds.contains(QStringLiteral("SELECT")) && kinds.contains(QStringLiteral("UPDATE")) &&
              kinds.contains(QStringLiteral("INSERT")))
      << kinds.join(QLatin1Char(' ')).toStdString();
  // Three reads, two updates and at least one insert each into the experts and the specialties
  // make 7. The minimum also keeps the test from passing when the hook collected next to nothing.
  EXPECT_GE(checked, 7);
}

TEST_P(ExpertImportTest, the_browser_list_exported_reads_back_whole_and_imports_as_same)
{
  Register reg([this](const QString& sql) { db().exec(sql); });
  reg.expert(QStringLiteral("110105197503120042"), QStringLiteral("冯一"), 1,
             QStringLiteral("Sex, Birthday, Organise, Opinion"),
             QStringLiteral("1, '1975-03-12 00:00:00', '设计院', 1"));
  reg.expert(QStringLiteral("11010519800101001X"), QStringLiteral("冯二"), 1, QStringLiteral("Birthday"),
             QStringLiteral("'1980-01-01 00:00:00'"));
  plat::Query query;
  query.setConnectionString(db().connectionString());
  query.setSql(
      {QStringLiteral("SELECT Name, Ident, Sex, Birthday, Organise, Opinion FROM TEN_EXPERT WHERE Inc = 1")});
  query.open();
  // False sorts downwards: the number with 1980 comes before the one with 1975, and the rows
  // checked below follow that order.
  query.sortBy(QStringLiteral("Ident"), false);
  // Query, source and grid are declared in this order so that they are destroyed in reverse, and
  // none is left pointing to one already gone.
  plat::DataSource source;
  source.setDataSet(&query);
  plat::DBGrid grid;
  grid.setDataSource(&source);
  // Field, title and the heading above it. The last two columns share the heading "工作单位", and the
  // export joins it with the title, which makes "工作单位名称" in the file.
  for (const auto& [field, title, upper] : {std::tuple{"Name", "姓名", ""},
                                            {"Ident", "身份证", ""},
                                            {"Sex", "性别", ""},
                                            {"Birthday", "出生日期", ""},
                                            {"Organise", "名称", "工作单位"},
                                            {"Opinion", "推荐", "工作单位"}}) {
    plat::GridColumn column;
    column.fieldName = QString::fromLatin1(field);
    column.title = QString::fromUtf8(title);
    column.upperTitle = QString::fromUtf8(upper);
    if (column.fieldName == QLatin1String("Sex")) {
      // The two lists go in pairs: a stored 1 is shown and exported as "女", the second entry of
      // each. The import has to turn the word back into 1.
      column.keyList = QStringList{QStringLiteral("0"), QStringLiteral("1")};
      column.pickList = QStringList{QStringLiteral("男"), QStringLiteral("女")};
    }
    // A check box column is exported as a word, so the stored 1 comes out as "是".
    column.checkBox = column.fieldName == QLatin1String("Opinion");
    grid.addColumn(column);
  }
  const plat::SheetTable table =
      plat::GridSheet::tableOf(grid, QStringLiteral("专家查询"), QStringLiteral("专业: 全部专业"));
  plat::SheetWriter::writeXlsx(table, path(QStringLiteral("list.xlsx")));
  plat::SheetWriter::writeCsv(table, path(QStringLiteral("list.csv")));

  for (const plat::SheetContent& content : {plat::XlsxReader(path(QStringLiteral("list.xlsx"))).read(0),
                                            plat::CsvReader::readFile(path(QStringLiteral("list.csv")))}) {
    // Two experts below three leading rows. The second of these holds the text about the filter
    // and the third the column headings, which mapHeaders() must find there.
    ASSERT_EQ(content.rows.size(), 5u);
    EXPECT_EQ(content.rows[1].value(0).toString(), QStringLiteral("专业: 全部专业"));
    EXPECT_EQ(content.rows[2].value(4).toString(), QStringLiteral("工作单位名称"));
    EXPECT_EQ(content.rows[3].value(1), QVariant(QStringLiteral("11010519800101001X"))); // the grid's order
    EXPECT_EQ(content.rows[4].value(1), QVariant(QStringLiteral("110105197503120042")));
    EXPECT_EQ(content.rows[4].value(2).toString(), QStringLiteral("女"));
    // dateOf() is used because the two readers need not give a date in the same form: one file is
    // a workbook, the other plain text.
    EXPECT_EQ(ext::dateOf(content.rows[4].value(3)), QDate(1975, 3, 12));
    EXPECT_EQ(content.rows[4].value(5).toString(), QStringLiteral("是"));
    // Imported again, the list is what is stored.
    const ext::ImportPreview again = previewOf(content);
    ASSERT_EQ(again.rows.size(), 2u);
    // Any loss on the way out or back in, in the sex, the date or a heading, would show here as
    // Changes or Refused.
    EXPECT_EQ(again.count(RowStatus::Same), 2) << again.rows[0].reasons.join(QLatin1Char(';')).toStdString();
  }
}

// Runs the whole set once on each backend, since the statements and their errors are the backend's
// own.
INSTANTIATE_TEST_SUITE_P(Databases, ExpertImportTest, allBackends(), backendName);

} // namespace
