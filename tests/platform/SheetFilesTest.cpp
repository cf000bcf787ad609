/*
 * Exercises the spreadsheet readers and the writer from both ends: CSV bytes and hand-built or
 * library-built XLSX books go in, and the rows or the refusal message are compared with what is
 * expected. The helpers above the fixture build a minimal package, part by part, so that a test
 * can plant an odd row, a false size or a torn sheet. Refusals travel as SheetError and are turned
 * into text for comparison. The later tests write tables and read them back, then make a write
 * fail halfway and check that the earlier file is still there, byte for byte. Files live in a
 * temporary directory owned by the fixture.
 */
#include "platform/sheets/CsvReader.h"
#include "platform/sheets/SheetError.h"
#include "platform/sheets/SheetWriter.h"
#include "platform/sheets/XlsxReader.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utility>
#include <vector>
#include <xlsxwriter.h>
#include <zip.h>

namespace {

using plat::CsvReader;
using plat::SheetContent;
using plat::SheetError;
using plat::XlsxReader;

// Flattens a row so that one expectation can compare it whole. A null cell turns into an empty
// string here, so use value(c).isNull() where that difference matters.
QStringList texts(const plat::SheetRow& row)
{
  QStringList out;
  for (int c = 0; c < row.width(); ++c)
    out << row.value(c).toString();
  return out;
}

// Returns the message of a SheetError, or an empty string when the call went through, so isEmpty()
// on the result asserts success. An exception of another type is not caught and fails the test
// through gtest.
QString errorOf(const std::function<void()>& run)
{
  try {
    run();
  } catch (const SheetError& error) {
    return error.message();
  }
  return {};
}

// A package of the given parts, each deflated; lying names one stored raw whose header claims
// declared bytes.
void writeZip(const QString& path, const std::vector<std::pair<QString, QByteArray>>& parts,
              const QString& lying = {}, quint64 declared = 0)
{
  zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
  // An ASSERT in a helper leaves only the helper: the test records the failure but carries on
  // after the call.
  ASSERT_NE(zip, nullptr);
  for (const auto& [name, bytes] : parts) {
    zip_fileinfo info{};
    const QByteArray entry = name.toUtf8();
    if (name == lying) {
      // The last argument asks minizip for raw mode: the bytes go in as given, with method 0
      // (stored), and the size and checksum are left to the caller at close.
      ASSERT_EQ(zipOpenNewFileInZip2(zip, entry.constData(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1),
                ZIP_OK);
      zipWriteInFileInZip(zip, bytes.constData(), static_cast<unsigned>(bytes.size()));
      // This is where the false header comes from: the declared size is recorded as the
      // uncompressed size whatever was written above, with a checksum of 0.
      zipCloseFileInZipRaw(zip, static_cast<uLong>(declared), 0);
    } else {
      ASSERT_EQ(
          zipOpenNewFileInZip(zip, entry.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6),
          ZIP_OK);
      zipWriteInFileInZip(zip, bytes.constData(), static_cast<unsigned>(bytes.size()));
      zipCloseFileInZip(zip);
    }
  }
  zipClose(zip, nullptr);
}

const QByteArray kContentTypes = "<?xml version=\"1.0\"?><Types "
                                 "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
const QByteArray kWorkbook =
    "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
    "<sheet name=\"表一\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
// rId1 is the link between the workbook's sheet entry and its part. The target is relative to xl/,
// so it resolves to xl/worksheets/sheet1.xml, the name package() uses; change one and the other
// must follow.
const QByteArray kWorkbookRels =
    "<?xml version=\"1.0\"?><Relationships "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/></Relationships>";

// Puts together the parts a one-sheet workbook needs. The shared strings part is added only when
// given, and the relationships do not mention it, so a test that uses it relies on the reader
// finding it by its path.
std::vector<std::pair<QString, QByteArray>> package(const QByteArray& sheet, const QByteArray& strings = {})
{
  std::vector<std::pair<QString, QByteArray>> parts{
      {QStringLiteral("[Content_Types].xml"), kContentTypes},
      {QStringLiteral("xl/workbook.xml"), kWorkbook},
      {QStringLiteral("xl/_rels/workbook.xml.rels"), kWorkbookRels},
      {QStringLiteral("xl/worksheets/sheet1.xml"), sheet}};
  if (!strings.isEmpty())
    parts.emplace_back(QStringLiteral("xl/sharedStrings.xml"), strings);
  return parts;
}

// The rows are pasted in unescaped, so the caller supplies well-formed XML, or plain padding, or
// nothing for an empty sheet.
QByteArray sheetXml(const QByteArray& rows)
{
  return "<?xml version=\"1.0\"?><worksheet "
         "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
         "<sheetData>" +
         rows + "</sheetData></worksheet>";
}

class SheetFiles : public testing::Test {
protected:
  QString path(const QString& name) const { return dir.filePath(name); }
  // Made anew for each test and deleted with its contents when the fixture goes, so file names may
  // repeat between tests.
  QTemporaryDir dir;
};

TEST_F(SheetFiles, csv_in_each_encoding_and_separator_reads_the_same_cells)
{
  const QString text = QStringLiteral(
      "姓名,身份证号,简历\r\n张三,110105197503120034,\"第一行\n第二行，含\"\"引号\"\"\"\r\n\r\n李四,,x\n");
  QByteArray gb = QStringEncoder("GB18030").encode(text);
  // Without a GB18030 codec in the Qt build there would be no bytes to test, so stop here instead
  // of failing later on an empty file.
  ASSERT_FALSE(gb.isEmpty());
  QString tabbed = text;
  // Only the ASCII comma is swapped. The full-width comma inside the quoted field stays, so the
  // expectations below hold for the tabbed file too.
  tabbed.replace(QLatin1Char(','), QLatin1Char('\t'));
  // The UTF-16 mark is put in front by hand because the encoder writes none by default, and its
  // length is given explicitly.
  const std::vector<std::pair<const char*, QByteArray>> files{
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + text.toUtf8()},
      {"UTF-8", text.toUtf8()},
      {"GB18030", gb},
      {"UTF-16LE with BOM", QByteArray("\xFF\xFE", 2) + QStringEncoder(QStringEncoder::Utf16LE).encode(text)},
      {"tabs", tabbed.toUtf8()},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const SheetContent content = CsvReader::read(bytes);
    ASSERT_EQ(content.rows.size(), 3u);
    EXPECT_EQ(texts(content.rows[0]),
              (QStringList{QStringLiteral("姓名"), QStringLiteral("身份证号"), QStringLiteral("简历")}));
    // Eighteen digits exceed what a double holds exactly (2^53 is about 9.007e15), so a detour
    // through a number would alter the last digits.
    EXPECT_EQ(content.rows[1].value(1).toString(), QStringLiteral("110105197503120034"));
    EXPECT_EQ(content.rows[1].value(2).toString(), QStringLiteral("第一行\n第二行，含\"引号\""));
    // The blank line is left out; the row after it keeps its own line number.
    EXPECT_EQ(content.rows[2].number, 5);
    EXPECT_EQ(texts(content.rows[2]), (QStringList{QStringLiteral("李四"), QString(), QStringLiteral("x")}));
  }
}

TEST_F(SheetFiles, csv_with_a_broken_quote_or_binary_bytes_is_refused_with_the_line)
{
  EXPECT_EQ(errorOf([] { CsvReader::read("a,b\n1,2\n3,\"open\nstill\n"); }),
            QStringLiteral("第 3 行：引号开始的字段直到文件末尾都没有结束"));
  // A closing quote may be followed only by a separator or the end of the record; here a y follows
  // it.
  EXPECT_EQ(errorOf([] { CsvReader::read("a,b\n\"x\"y,2\n"); }),
            QStringLiteral("第 2 行：引号结束后紧跟着其他字符，引号不配对"));
  // The length is passed because the bytes contain zeros: taken as a C string, the array would
  // stop after four of the twelve bytes.
  EXPECT_EQ(errorOf([] { CsvReader::read(QByteArray("PK\x03\x04\0\0binary", 12)); }),
            QStringLiteral("文件不是文本格式的 CSV 文件"));
  // The mark promises UTF-8, but 0xC3 opens a two-byte sequence that 0x28 cannot continue. Only
  // the refusal is checked, not its wording.
  EXPECT_FALSE(errorOf([] { CsvReader::read("\xEF\xBB\xBF\xC3\x28"); }).isEmpty());
}

TEST_F(SheetFiles, csv_read_can_be_cancelled)
{
  QByteArray many;
  for (int i = 0; i < 10000; ++i)
    many += "a,b\n";
  // The callback returns false from its first call, which read() must turn into a SheetError
  // rather than a shortened result.
  const QString error = errorOf([&] { CsvReader::read(many, [](qint64, qint64) { return false; }); });
  EXPECT_EQ(error, QStringLiteral("已取消读取"));
}

TEST_F(SheetFiles, xlsx_reads_strings_numbers_dates_formulas_and_long_cells)
{
  const QByteArray file = path(QStringLiteral("book.xlsx")).toUtf8();
  lxw_workbook* book = workbook_new(file.constData());
  lxw_worksheet* sheet = workbook_add_worksheet(book, "专家");
  workbook_add_worksheet(book, "第二页");
  lxw_format* date = workbook_add_format(book);
  // The year, month and day signs are quoted literals within the number format. The cell itself
  // stores the plain serial number 27465, so the reader can tell that it is a date only from this
  // format.
  format_set_num_format(date, "yyyy\"年\"m\"月\"d\"日\"");
  worksheet_write_string(sheet, 0, 0, "姓名", nullptr);
  worksheet_write_number(sheet, 1, 0, 110105750312003.0, nullptr);
  lxw_datetime when{1975, 3, 12, 0, 0, 0};
  worksheet_write_datetime(sheet, 1, 1, &when, date);
  worksheet_write_string(sheet, 1, 2, "两行\n文字", nullptr);
  worksheet_write_formula_num(sheet, 1, 3, "=1+1", nullptr, 2);
  worksheet_write_formula_str(sheet, 1, 4, "=\"a\"&\"b\"", nullptr, "ab");
  worksheet_write_boolean(sheet, 1, 5, 1, nullptr);
  // 32767 characters is the most one XLSX cell may hold.
  const std::string longText(32767, 'x');
  worksheet_write_string(sheet, 1, 6, longText.c_str(), nullptr);
  worksheet_write_number(sheet, 2, 27, 3.5, nullptr); // AB3
  // libxlsxwriter writes the file only on close, and frees the book as well, so neither the file
  // nor the handles may be used the wrong way round from here.
  ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);

  XlsxReader reader(path(QStringLiteral("book.xlsx")));
  EXPECT_EQ(reader.sheetNames(), (QStringList{QStringLiteral("专家"), QStringLiteral("第二页")}));
  const SheetContent content = reader.read(0);
  ASSERT_EQ(content.rows.size(), 3u);
  const plat::SheetRow& row = content.rows[1];
  EXPECT_EQ(row.number, 2);
  // Fifteen digits still fit a double exactly, so comparing for equality is sound here.
  EXPECT_EQ(row.value(0).toDouble(), 110105750312003.0);
  EXPECT_EQ(row.value(1), QVariant(QDate(1975, 3, 12)));
  EXPECT_EQ(row.value(2).toString(), QStringLiteral("两行\n文字"));
  EXPECT_EQ(row.value(3).toDouble(), 2.0); // the cached value, not evaluated
  EXPECT_EQ(row.value(4).toString(), QStringLiteral("ab"));
  EXPECT_EQ(row.value(5), QVariant(true));
  EXPECT_EQ(row.value(6).toString().size(), 32767);
  // AB3 is the only cell of its row, so its column must come from the cell reference and not from
  // its place among the cells; the gap before it reads as null.
  EXPECT_EQ(content.rows[2].value(27).toDouble(), 3.5);
  EXPECT_TRUE(content.rows[2].value(26).isNull());
  EXPECT_TRUE(reader.read(1).rows.empty());
}

TEST_F(SheetFiles, xlsx_inline_strings_skip_phonetic_guides_and_long_numbers_keep_their_digits)
{
  // One shared string in two runs, which must be joined to 张三. The rPh element holds a reading aid
  // with a text element of its own, and that text must not end up in the value.
  const QByteArray strings =
      "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<si><r><t>张</t></r><r><t>三</t></r><rPh sb=\"0\" eb=\"1\"><t>zhang</t></rPh></si></sst>";
  // The sheet starts at row 4 and column B, so row numbers and columns have to be taken from the
  // references.
  const QByteArray rows =
      "<row r=\"4\"><c r=\"B4\" t=\"s\"><v>0</v></c><c r=\"C4\" t=\"inlineStr\"><is><t>内联</t></is></c>"
      "<c r=\"D4\"><v>110105197503120034</v></c><c r=\"E4\"><f>SUM(A1)</f></c></row>";
  writeZip(path(QStringLiteral("hand.xlsx")), package(sheetXml(rows), strings));
  XlsxReader reader(path(QStringLiteral("hand.xlsx")));
  const SheetContent content = reader.read(0);
  ASSERT_EQ(content.rows.size(), 1u);
  EXPECT_EQ(content.rows[0].number, 4);
  EXPECT_EQ(content.rows[0].value(1).toString(), QStringLiteral("张三"));
  EXPECT_EQ(content.rows[0].value(2).toString(), QStringLiteral("内联"));
  // Comparing variants checks the type as well: the digits must come back as text, since a double
  // would round them.
  EXPECT_EQ(content.rows[0].value(3), QVariant(QStringLiteral("110105197503120034")));
  EXPECT_TRUE(content.rows[0].value(4).isNull()); // a formula without a cached value
}

TEST_F(SheetFiles, xlsx_of_a_million_empty_rows_reads_as_empty)
{
  QByteArray rows;
  // The longest row element takes 18 bytes, so 24 a row avoids reallocation. The count, 1048576,
  // is the XLSX limit on rows.
  rows.reserve(1048576 * 24);
  for (int r = 1; r <= 1048576; ++r)
    rows += "<row r=\"" + QByteArray::number(r) + "\"/>";
  writeZip(path(QStringLiteral("empty.xlsx")), package(sheetXml(rows)));
  int calls = 0;
  const SheetContent content = XlsxReader(path(QStringLiteral("empty.xlsx"))).read(0, [&](qint64, qint64) {
    ++calls;
    return true;
  });
  EXPECT_TRUE(content.rows.empty());
  EXPECT_GT(calls, 10); // the reader reports as it goes, so a bar can move and a user cancel
}

TEST_F(SheetFiles, xlsx_that_is_no_workbook_or_a_bomb_is_refused)
{
  QFile csv(path(QStringLiteral("named.xlsx")));
  ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
  csv.write("姓名,身份证号\n");
  csv.close();
  // The name ends in .xlsx but the content is CSV: what counts is the content, and the constructor
  // already refuses it.
  EXPECT_EQ(errorOf([&] { XlsxReader(path(QStringLiteral("named.xlsx"))); }),
            QStringLiteral("文件不是 XLSX 工作簿（不是有效的 ZIP 压缩包）"));

  writeZip(path(QStringLiteral("other.zip")), {{QStringLiteral("readme.txt"), "text"}});
  EXPECT_EQ(errorOf([&] { XlsxReader(path(QStringLiteral("other.zip"))); }),
            QStringLiteral("文件不是 XLSX 工作簿（缺少内容类型）"));

  const QString bomb = QStringLiteral("工作簿解压后超过 200 MB，不能导入（可能是压缩炸弹）");
  // A part that declares more than the limit is refused before a byte is inflated.
  writeZip(path(QStringLiteral("declared.xlsx")), package(sheetXml("")),
           QStringLiteral("xl/worksheets/sheet1.xml"), 300ull * 1024 * 1024);
  QElapsedTimer timer;
  // Started after the package is written, so that only the refusal is timed.
  timer.start();
  EXPECT_EQ(errorOf([&] { XlsxReader(path(QStringLiteral("declared.xlsx"))).read(0); }), bomb);
  EXPECT_LT(timer.elapsed(), 2000);

  // Parts each under the limit that inflate past it together.
  const QByteArray padding(600 * 1024, ' ');
  const QByteArray strings = "<?xml version=\"1.0\"?><sst>" + padding + "</sst>";
  // Sheet and strings each carry 614400 bytes of padding. Each stays below the 1048576 passed as
  // the limit, but together they come to at least 1228800.
  writeZip(path(QStringLiteral("parts.xlsx")), package(sheetXml(padding), strings));
  EXPECT_EQ(errorOf([&] { XlsxReader(path(QStringLiteral("parts.xlsx")), 1024 * 1024).read(0); }), bomb);
  // The same file passes at 2097152 bytes, which shows that the sum caused the refusal above and
  // not the content.
  EXPECT_TRUE(
      errorOf([&] { XlsxReader(path(QStringLiteral("parts.xlsx")), 2 * 1024 * 1024).read(0); }).isEmpty());

  // A sound package whose sheet XML breaks off inside a row, so the error surfaces while reading
  // the sheet. Its wording is left open.
  writeZip(path(QStringLiteral("broken.xlsx")), package("<worksheet><sheetData><row>"));
  EXPECT_FALSE(errorOf([&] { XlsxReader(path(QStringLiteral("broken.xlsx"))).read(0); }).isEmpty());
}

TEST_F(SheetFiles, export_read_back_gives_every_number_whole_and_every_date_as_given)
{
  plat::SheetTable table;
  table.sheetName = QStringLiteral("专家");
  table.headLines << QStringLiteral("专家名单") << QStringLiteral("专业: 全部专业");
  table.columns = {{QStringLiteral("身份证号"), plat::SheetColumn::Kind::Text, 0},
                   {QStringLiteral("出生日期"), plat::SheetColumn::Kind::Date, 0},
                   {QStringLiteral("人数"), plat::SheetColumn::Kind::Number, 0},
                   {QStringLiteral("备注"), plat::SheetColumn::Kind::Text, 0}};
  // Identifiers of 18 digits, of 17 digits with an X, and of 15 digits that would pass for a
  // number. 1 March 1900 is the first day after the 29 February 1900 that Excel's calendar counts
  // but that never existed.
  const std::vector<std::pair<QString, QDate>> people{
      {QStringLiteral("110105197503120034"), QDate(1975, 3, 12)},
      {QStringLiteral("11010519800101001X"), QDate(1900, 3, 1)},
      {QStringLiteral("110105750312003"), QDate(2024, 2, 29)}};
  // The remark holds a comma, a quote and a line break, so the CSV writer has to quote the field
  // and double the inner quote.
  for (const auto& [ident, born] : people)
    table.rows.push_back({ident, born, 3, QStringLiteral("逗号,引号\"与\n换行")});
  table.rows.push_back({QVariant(), QVariant(), QVariant(), QVariant()});

  plat::SheetWriter::write(table, path(QStringLiteral("out.xlsx")));
  plat::SheetWriter::write(table, path(QStringLiteral("out.csv")));
  QFile csv(path(QStringLiteral("out.csv")));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  EXPECT_TRUE(csv.readAll().startsWith("\xEF\xBB\xBF"));

  const SheetContent xlsx = XlsxReader(path(QStringLiteral("out.xlsx"))).read(0);
  const SheetContent text = CsvReader::readFile(path(QStringLiteral("out.csv")));
  for (const SheetContent* content : {&xlsx, &text}) {
    // Two head lines, one line of column titles and three people make six; the row of nulls comes
    // back from neither format. People therefore start at index 3.
    ASSERT_EQ(content->rows.size(), 6u);
    EXPECT_EQ(content->rows[1].value(0).toString(), QStringLiteral("专业: 全部专业"));
    EXPECT_EQ(content->rows[2].value(0).toString(), QStringLiteral("身份证号"));
    for (size_t i = 0; i < people.size(); ++i) {
      const plat::SheetRow& row = content->rows[3 + i];
      EXPECT_EQ(row.value(0), QVariant(people[i].first));
      const QVariant born = row.value(1);
      // XLSX returns a real date, CSV only its text in ISO form, so both are brought to a QDate
      // before comparing.
      EXPECT_EQ(born.typeId() == QMetaType::QDate
                    ? born.toDate()
                    : QDate::fromString(born.toString(), QStringLiteral("yyyy-MM-dd")),
                people[i].second);
      EXPECT_EQ(row.value(2).toDouble(), 3.0);
      EXPECT_EQ(row.value(3).toString(), QStringLiteral("逗号,引号\"与\n换行"));
    }
  }
  // The loop would also accept a date stored as text, so the workbook's cell type is checked
  // separately.
  EXPECT_EQ(xlsx.rows[3].value(1).typeId(), QMetaType::QDate);
}

// Files past a size fail to grow, for this process, as on a full disk; the size and the signal
// the kernel sends are as before afterwards.
class FileSizeLimit final {
public:
  explicit FileSizeLimit(rlim_t bytes)
  {
    getrlimit(RLIMIT_FSIZE, &old_);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error instead,
    // so this must come before the limit is lowered.
    signal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    // Only the soft limit is lowered. An unprivileged process could not raise the hard limit
    // again, and the destructor would fail to restore it.
    limit.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit()
  {
    // The limit goes back first, so that the default signal action is never in force while the low
    // limit still applies.
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, signal_);
  }
  bool ok() const { return ok_; }

private:
  rlimit old_{};
  void (*signal_)(int) = nullptr;
  bool ok_ = false;
};

TEST_F(SheetFiles, xlsx_export_replaces_a_file_only_once_the_new_book_is_whole)
{
  auto tableOf = [](const QString& text, int rows) {
    plat::SheetTable table;
    table.columns = {{QStringLiteral("内容"), plat::SheetColumn::Kind::Text, 0}};
    for (int r = 0; r < rows; ++r)
      table.rows.push_back({QStringLiteral("%1-%2").arg(text).arg(r)});
    return table;
  };
  // Gives the permission bits, or 0 when the file cannot be examined.
  auto modeOf = [](const QString& file) {
    struct stat info {};
    return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_mode & 0777 : 0u;
  };
  auto bytesOf = [](const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
  };
  const QString target = path(QStringLiteral("名单.xlsx"));
  plat::SheetWriter::writeXlsx(tableOf(QStringLiteral("旧"), 3), target);
  // A mode other than the usual 0644, so that the check at the end can tell a kept mode from a
  // fresh one.
  ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
  const QByteArray old = bytesOf(target);
  ASSERT_FALSE(old.isEmpty());

  // Texts that do not pack: a book far above the size the disk takes.
  plat::SheetTable noise = tableOf(QString(), 0);
  // The fixed seed makes the run repeatable. Each row carries 16 random bytes, about 80000 in
  // total, so even well compressed the book cannot fit into 16384 bytes.
  QRandomGenerator random(7);
  for (int r = 0; r < 5000; ++r)
    noise.rows.push_back(
        {QString::number(random.generate64(), 36) + QString::number(random.generate64(), 36)});
  const struct {
    const char* why;
    plat::SheetTable table;
    rlim_t fileSize; // 0: no limit
  } failures[] = {
      {"a cell longer than a workbook holds", tableOf(QString(40000, QLatin1Char('x')), 1), 0},
      {"the disk refusing the book", noise, 16 * 1024},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.why);
    QString message;
    {
      // The limit holds for the whole process, so it is confined to this block: it is lifted again
      // before the checks below read files or report.
      std::optional<FileSizeLimit> limit;
      if (failure.fileSize > 0) {
        limit.emplace(failure.fileSize);
        ASSERT_TRUE(limit->ok());
      }
      message = errorOf([&] { plat::SheetWriter::writeXlsx(failure.table, target); });
    }
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(bytesOf(target), old);
    // Hidden entries are listed too, so that a leftover temporary file with a dot name would show
    // up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("名单.xlsx")})
        << "no part of the new book is left";
  }

  plat::SheetWriter::writeXlsx(tableOf(QStringLiteral("新"), 2), target);
  const SheetContent back = XlsxReader(target).read(0);
  // One line of titles and two rows, so index 2 is the second row, numbered 1 by tableOf.
  ASSERT_EQ(back.rows.size(), 3u);
  EXPECT_EQ(back.rows[2].value(0).toString(), QStringLiteral("新-1"));
  EXPECT_EQ(modeOf(target), 0640u) << "the file keeps its mode";
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);

  // A new export gets a document's usual mode, not a temporary file's.
  const mode_t mask = ::umask(022);
  const QString fresh = path(QStringLiteral("新建.xlsx"));
  plat::SheetWriter::writeXlsx(tableOf(QStringLiteral("新"), 1), fresh);
  ::umask(mask);
  EXPECT_EQ(modeOf(fresh), 0644u);
}

} // namespace
