/*
 * Writes a table as an XLSX workbook or a CSV file and turns failures into a SheetError with a
 * reason for the user. A workbook is built in memory and closed into a staged file beside the
 * target, which is then read back, synced and renamed over the target, in that order. CSV is put
 * together as one string and goes through QSaveFile. Both use the same text form of a value: CSV
 * as the field itself, XLSX to estimate column widths.
 */
#include "platform/sheets/SheetWriter.h"

#include "platform/sheets/SheetError.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <unzip.h>
#include <xlsxwriter.h>

namespace plat {

namespace {

// The width a text takes in a spreadsheet's columns: wide characters count twice.
double widthOf(const QString& text)
{
  double width = 0;
  for (const QChar c : text)
    width += c.unicode() >= 0x1100 ? 2.0 : 1.0;
  return width;
}

QString shown(const QVariant& value, SheetColumn::Kind kind)
{
  if (value.isNull())
    return {};
  switch (kind) {
  case SheetColumn::Kind::Date:
    return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
  case SheetColumn::Kind::DateTime:
    return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
  case SheetColumn::Kind::Number:
    // Fifteen significant digits keep binary rounding out of sight, so 0.1 + 0.2 shows as 0.3; a
    // value that is not a double keeps its own text.
    if (value.typeId() == QMetaType::Double)
      return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
  case SheetColumn::Kind::Text:
    break;
  }
  return value.toString();
}

// A width set on the column wins. Otherwise the widest of the title and the first 2000 rows
// counts, plus 2 and held between 6 and 60: a widest text of four Chinese characters measures 8
// and gives 10.
double columnWidth(const SheetTable& table, size_t column)
{
  const SheetColumn& info = table.columns[column];
  if (info.width > 0)
    return info.width;
  double width = widthOf(info.title);
  const size_t sample = std::min<size_t>(table.rows.size(), 2000);
  for (size_t row = 0; row < sample; ++row)
    if (column < table.rows[row].size())
      width = std::max(width, widthOf(shown(table.rows[row][column], info.kind)));
  return std::clamp(width + 2, 6.0, 60.0);
}

// A book given up on is dropped, not written.
struct Book {
  lxw_workbook* book;
  ~Book()
  {
    if (book)
      lxw_workbook_free(book);
  }
};

// Rows count from 0 here and from 1 in the message, as the spreadsheet shows them.
void check(lxw_error error, int row)
{
  if (error == LXW_NO_ERROR)
    return;
  throw SheetError(
      QStringLiteral("第 %1 行无法写入：%2").arg(row + 1).arg(QString::fromUtf8(lxw_strerror(error))));
}

// The writing libraries say only that a file failed; the user needs to know what to change.
QString whyNotWritten(const QString& path)
{
  // Judged from the file system after the failure. The first case that fits is reported, and the
  // last branch is what remains when none of the tests explains it.
  const QFileInfo file(path);
  const QFileInfo folder(file.absolutePath());
  QString reason;
  if (file.isDir())
    reason = QStringLiteral("已有同名的文件夹");
  else if (!folder.isDir())
    reason = QStringLiteral("文件夹 %1 不存在").arg(QDir::toNativeSeparators(folder.filePath()));
  else if (file.exists() && !file.isWritable())
    reason = QStringLiteral("文件是只读的");
  else if (!folder.isWritable()) // both writers make the new file beside the old one
    reason = QStringLiteral("没有在该文件夹中写入的权限");
  else
    reason = QStringLiteral("磁盘已满，或文件正被其他程序打开");
  return QStringLiteral("无法写入文件 %1：%2。").arg(QDir::toNativeSeparators(path), reason);
}

// The file a book is written to before it takes the target's place: beside the target, so that
// the move replaces it at once, and removed unless the book was written whole. The library
// writes the file by name, so it is made here, with the mode a new document of the user gets.
class StagedFile final {
public:
  explicit StagedFile(const QString& target) : target_(target)
  {
    const QFileInfo info(target);
    // The link's target is used instead, since a rename onto the link would replace the link
    // itself.
    if (info.isSymLink())
      target_ = info.symLinkTarget();
    const QFileInfo real(target_);
    // A name already taken leads to another random one, up to 32 times; any other error ends the
    // attempts with path_ empty, which isMade reports.
    for (int attempt = 0; attempt < 32; ++attempt) {
      const QString name =
          real.dir().filePath(QStringLiteral(".%1.%2.part")
                                  .arg(real.fileName())
                                  .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
      // O_EXCL fails on an existing name instead of opening that file, and the process's umask
      // narrows the mode 0666.
      const int fd =
          ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        ::close(fd);
        path_ = name;
        return;
      }
      if (errno != EEXIST)
        return;
    }
  }
  ~StagedFile()
  {
    // path_ is empty when no file was made or when it has already taken the target's place.
    if (!path_.isEmpty())
      QFile::remove(path_);
  }
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  bool isMade() const { return !path_.isEmpty(); }
  const QString& path() const { return path_; }

  // Takes the target's place, keeping the mode a file already there had.
  bool replaceTarget()
  {
    // The mode is set before the move, so the new file appears under the target's name with the
    // old permissions. If either step fails, path_ stays set and the destructor removes the staged
    // file.
    const QFileInfo old(target_);
    if (old.exists() && !QFile::setPermissions(path_, old.permissions()))
      return false;
    if (std::rename(QFile::encodeName(path_).constData(), QFile::encodeName(target_).constData()) != 0)
      return false;
    path_.clear();
    return true;
  }

private:
  QString target_;
  QString path_;
};

// The library does not report every write that failed (a disk that is full or refuses the size),
// neither of the package nor of the parts it stages in temporary files: the book is read back,
// every part to its checksum and to the end of its XML, before it stands for the user's file.
bool isWhole(const QString& path)
{
  unzFile zip = unzOpen64(QFile::encodeName(path).constData());
  if (!zip)
    return false;
  bool whole = unzGoToFirstFile(zip) == UNZ_OK;
  for (int at = UNZ_OK; whole && at == UNZ_OK; at = unzGoToNextFile(zip)) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
      whole = false;
      break;
    }
    // Each entry is parsed as XML, so a book with a picture in it would not pass.
    QXmlStreamReader xml;
    // Parses what has been added so far. Running out of input is no error at this point, as the
    // next chunk may go on from there.
    auto parsed = [&xml] {
      while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::Invalid) {
      }
      return !xml.hasError() || xml.error() == QXmlStreamReader::PrematureEndOfDocumentError;
    };
    char buffer[64 * 1024];
    int got = 0;
    while (whole && (got = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) {
      xml.addData(QByteArray(buffer, got));
      whole = parsed();
    }
    // The checksum is compared when an entry read to its end is closed, so the close comes first
    // and runs even if whole is already false. A negative got is a read error, and a document cut
    // short still has its premature end as an error here.
    whole = unzCloseCurrentFile(zip) == UNZ_OK && whole && got == 0 && parsed() && !xml.hasError();
  }
  unzClose(zip);
  return whole;
}

// What was written is on the disk before the file takes the target's place.
bool synced(const QString& path)
{
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool done = ::fsync(fd) == 0;
  // The descriptor is closed even when fsync failed, and an error from either counts.
  return ::close(fd) == 0 && done;
}

lxw_datetime lxwDate(const QDateTime& at)
{
  // Milliseconds become a fraction of the seconds: 5 s and 250 ms give 5.25.
  return {at.date().year(), at.date().month(),  at.date().day(),
          at.time().hour(), at.time().minute(), at.time().second() + at.time().msec() / 1000.0};
}

} // namespace

void SheetWriter::write(const SheetTable& table, const QString& path)
{
  if (path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
    writeCsv(table, path);
  else
    writeXlsx(table, path);
}

void SheetWriter::writeXlsx(const SheetTable& table, const QString& path)
{
  // A file that is there stays whole until the new one is: a failed write must not leave half a
  // book in its place.
  const QFileInfo target(path);
  // Tested first because a rename needs rights on the folder only and would replace a read-only
  // file.
  if (target.isDir() || (target.exists() && !target.isWritable()))
    throw SheetError(whyNotWritten(path));
  StagedFile staged(path);
  if (!staged.isMade())
    throw SheetError(whyNotWritten(path));
  const QByteArray file = QFile::encodeName(staged.path());
  lxw_workbook_options options{};
  // Cells stay in memory until the book is closed, instead of being flushed row by row.
  options.constant_memory = LXW_FALSE;
  Book book{workbook_new_opt(file.constData(), &options)};
  if (!book.book)
    throw SheetError(whyNotWritten(path));
  // Excel allows 31 characters in a sheet name. The cut is made before the conversion to UTF-8,
  // where it could split a character.
  const QByteArray name =
      (table.sheetName.isEmpty() ? QStringLiteral("Sheet1") : table.sheetName).left(31).toUtf8();
  lxw_worksheet* sheet = workbook_add_worksheet(book.book, name.constData());
  // The library returns no sheet for a name it rejects, such as one containing a slash or a square
  // bracket.
  if (!sheet)
    throw SheetError(QStringLiteral("工作表名称无效：") + table.sheetName);

  lxw_format* bold = workbook_add_format(book.book);
  format_set_bold(bold);
  lxw_format* text = workbook_add_format(book.book);
  format_set_num_format(text, "@");
  lxw_format* date = workbook_add_format(book.book);
  format_set_num_format(date, "yyyy-mm-dd");
  lxw_format* dateTime = workbook_add_format(book.book);
  format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");

  lxw_row_t row = 0;
  for (const QString& line : table.headLines) {
    check(worksheet_write_string(sheet, row, 0, line.toUtf8().constData(), row == 0 ? bold : nullptr),
          static_cast<int>(row));
    ++row;
  }
  // With two head lines the titles are in row 2, counted from 0, and the freeze at row 3 keeps
  // rows 0 to 2 in view.
  const lxw_row_t titleRow = row;
  for (size_t c = 0; c < table.columns.size(); ++c) {
    const auto column = static_cast<lxw_col_t>(c);
    const SheetColumn& info = table.columns[c];
    // The format applies to the whole column, so cells filled in below the table later follow it
    // too; the title keeps its own bold format.
    lxw_format* format = info.kind == SheetColumn::Kind::Text       ? text
                         : info.kind == SheetColumn::Kind::Date     ? date
                         : info.kind == SheetColumn::Kind::DateTime ? dateTime
                                                                    : nullptr;
    check(worksheet_set_column(sheet, column, column, columnWidth(table, c), format), static_cast<int>(row));
    check(worksheet_write_string(sheet, row, column, info.title.toUtf8().constData(), bold),
          static_cast<int>(row));
  }
  worksheet_freeze_panes(sheet, titleRow + 1, 0);
  ++row;

  for (const auto& values : table.rows) {
    // A row may be shorter than the list of columns, and values beyond the last column are
    // ignored.
    for (size_t c = 0; c < table.columns.size() && c < values.size(); ++c) {
      const QVariant& value = values[c];
      if (value.isNull())
        continue;
      const auto column = static_cast<lxw_col_t>(c);
      const int at = static_cast<int>(row);
      switch (table.columns[c].kind) {
      case SheetColumn::Kind::Text: {
        const QString string = value.toString();
        if (!string.isEmpty())
          check(worksheet_write_string(sheet, row, column, string.toUtf8().constData(), text), at);
        break;
      }
      case SheetColumn::Kind::Number: {
        bool ok = false;
        const double number = value.toDouble(&ok);
        // A value in a number column that is not a finite number, such as "n/a", is written as its
        // text rather than lost.
        if (ok && std::isfinite(number))
          check(worksheet_write_number(sheet, row, column, number, nullptr), at);
        else
          check(worksheet_write_string(sheet, row, column, value.toString().toUtf8().constData(), nullptr),
                at);
        break;
      }
      case SheetColumn::Kind::Date:
      case SheetColumn::Kind::DateTime: {
        // A plain date is taken at midnight, so dates and date-times share one conversion.
        const QDateTime when =
            value.typeId() == QMetaType::QDate ? QDateTime(value.toDate(), QTime(0, 0)) : value.toDateTime();
        // Such a value leaves its cell empty; Excel's default calendar begins with 1900.
        if (!when.isValid() || when.date().year() < 1900)
          break;
        lxw_datetime stamp = lxwDate(when);
        check(worksheet_write_datetime(sheet, row, column, &stamp,
                                       table.columns[c].kind == SheetColumn::Kind::Date ? date : dateTime),
              at);
        break;
      }
      }
    }
    ++row;
  }
  lxw_workbook* closing = book.book;
  // Cleared before the close, because workbook_close frees the book even when it fails and Book's
  // destructor would free it again.
  book.book = nullptr;
  const lxw_error closed = workbook_close(closing);
  // The tests stop at the first failure, so replaceTarget runs only for a book that passed the
  // others; after a throw, staged deletes its file and the old target remains.
  if (closed != LXW_NO_ERROR || !isWhole(staged.path()) || !synced(staged.path()) || !staged.replaceTarget())
    throw SheetError(whyNotWritten(path));
}

void SheetWriter::writeCsv(const SheetTable& table, const QString& path)
{
  // Quotes a field only when a comma, a quote or a line break would upset the columns, and doubles
  // the quotes inside it: 5" pipe becomes "5"" pipe".
  auto field = [](const QString& value) {
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) &&
        !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')))
      return value;
    QString quoted = value;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
  };
  QString out;
  for (const QString& line : table.headLines)
    out += field(line) + QStringLiteral("\r\n");
  QStringList titles;
  for (const SheetColumn& column : table.columns)
    titles << field(column.title);
  out += titles.join(QLatin1Char(',')) + QStringLiteral("\r\n");
  for (const auto& values : table.rows) {
    QStringList fields;
    // A missing value still gives an empty field, so every line of the table has as many fields as
    // there are columns.
    for (size_t c = 0; c < table.columns.size(); ++c)
      fields << field(c < values.size() ? shown(values[c], table.columns[c].kind) : QString());
    out += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
  }
  // The data goes to a temporary file that replaces the target on commit; a throw before that
  // discards it.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw SheetError(whyNotWritten(path));
  file.write("\xEF\xBB\xBF");
  file.write(out.toUtf8());
  // The results of the writes need no test of their own, since QSaveFile remembers a failed write
  // and commit then returns false.
  if (!file.commit())
    throw SheetError(whyNotWritten(path));
}

} // namespace plat
