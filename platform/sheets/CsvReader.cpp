/*
 * Turns the bytes of a delimited text file into rows of text cells. The bytes are first decoded as
 * a whole, the separator is chosen from the first line, and one pass over the characters then
 * gathers fields and hands them to a SheetBuilder, which owns the result. Row numbers are lines of
 * the file, so messages and rows can be found again in an editor. Failures and cancelling leave
 * through SheetError, without a partial result.
 */
#include "platform/sheets/CsvReader.h"

#include "platform/sheets/SheetBuilder.h"
#include "platform/sheets/SheetError.h"

#include <QFile>
#include <QStringDecoder>

namespace plat {

namespace {

QString decoded(QStringDecoder decoder, QByteArrayView bytes, bool* failed)
{
  QString text = decoder.decode(bytes);
  *failed = decoder.hasError();
  return text;
}

// Tabs or commas: whichever the first line holds more of outside quotes.
QChar separatorOf(const QString& text)
{
  // Each quote flips the state, so a doubled quote flips it twice and changes nothing. A break
  // inside quotes does not end the first line.
  int commas = 0;
  int tabs = 0;
  bool quoted = false;
  for (const QChar c : text) {
    if (c == QLatin1Char('"'))
      quoted = !quoted;
    else if (!quoted && (c == QLatin1Char('\n') || c == QLatin1Char('\r')))
      break;
    else if (!quoted && c == QLatin1Char(','))
      ++commas;
    else if (!quoted && c == QLatin1Char('\t'))
      ++tabs;
  }
  // A tie goes to the comma, which also covers a file of a single column.
  return tabs > commas ? QLatin1Char('\t') : QLatin1Char(',');
}

// A field of the row being read; an empty one is only counted.
void addField(SheetBuilder& sheet, int& column, QString& field)
{
  sheet.addText(column, field);
  field.resize(0); // its room serves the next field
  ++column;
}

} // namespace

// A byte-order mark decides at once. Without one, UTF-8 is tried before GB18030, because its
// strict byte patterns rarely fit other text, while GB18030 accepts many UTF-8 bytes as wrong
// characters.
QString CsvReader::decode(const QByteArray& bytes)
{
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    bool failed = false;
    QString text = decoded(QStringDecoder(QStringDecoder::Utf8), QByteArrayView(bytes).sliced(3), &failed);
    if (failed)
      throw SheetError(QStringLiteral("文件标明为 UTF-8 编码，但其中有不是 UTF-8 的字节"));
    return text;
  }
  // Must precede the NUL check below, since UTF-16 text is full of NUL bytes.
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
    bool failed = false;
    QString text = decoded(
        QStringDecoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE),
        QByteArrayView(bytes).sliced(2), &failed);
    if (failed)
      throw SheetError(QStringLiteral("文件标明为 UTF-16 编码，但内容不完整"));
    return text;
  }
  // A NUL byte never occurs in text of these encodings: the file is something else.
  if (bytes.contains('\0'))
    throw SheetError(QStringLiteral("文件不是文本格式的 CSV 文件"));
  bool failed = false;
  QString text = decoded(QStringDecoder(QStringDecoder::Utf8), bytes, &failed);
  if (!failed)
    return text;
  QStringDecoder gb18030("GB18030");
  if (!gb18030.isValid())
    throw SheetError(QStringLiteral("本机无法读取 GB18030 编码的文件"));
  text = decoded(std::move(gb18030), bytes, &failed);
  if (failed)
    throw SheetError(QStringLiteral("文件的编码既不是 UTF-8 也不是 GB18030"));
  return text;
}

SheetContent CsvReader::readFile(const QString& path, const SheetProgress& progress)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw SheetError(QStringLiteral("无法打开文件：") + file.errorString());
  // Checked before reading, so that an oversized file is not loaded into memory.
  if (file.size() > kSheetByteLimit)
    throw SheetError(QStringLiteral("文件超过 200 MB，不能导入"));
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw SheetError(QStringLiteral("无法读取文件：") + file.errorString());
  return read(bytes, progress);
}

SheetContent CsvReader::read(const QByteArray& bytes, const SheetProgress& progress)
{
  const QString text = decode(bytes);
  const QChar separator = separatorOf(text);
  const QChar quote = QLatin1Char('"');
  const qsizetype size = text.size();

  SheetBuilder sheet;
  int rowNumber = 1;
  int line = 1;
  QString field;
  int column = 0;
  qsizetype i = 0;
  int records = 0;
  auto endRecord = [&] {
    addField(sheet, column, field);
    sheet.endRow(rowNumber);
    column = 0;
    rowNumber = line;
    if (++records % 4096 == 0 && progress && !progress(i, size))
      throw SheetError(QStringLiteral("已取消读取"), SheetError::Kind::Cancelled);
  };
  // A line break is CR LF, LF or CR alone; i stands on its first character.
  auto skipBreak = [&] {
    if (text[i] == QLatin1Char('\r') && i + 1 < size && text[i + 1] == QLatin1Char('\n'))
      ++i;
    ++i;
    ++line;
  };
  while (i < size) {
    const QChar c = text[i];
    // A quote opens a quoted field only as its first character; later in a field, as in 5", it is
    // ordinary text.
    if (c == quote && field.isEmpty()) {
      const int started = line;
      ++i;
      for (;;) {
        if (i >= size)
          throw SheetError(QStringLiteral("第 %1 行：引号开始的字段直到文件末尾都没有结束").arg(started));
        if (text[i] == quote) {
          // Two quotes inside a quoted field stand for one: "a""b" gives a"b.
          if (i + 1 < size && text[i + 1] == quote) {
            field += quote;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        if (text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\n')) {
          const bool crlf = text[i] == QLatin1Char('\r') && i + 1 < size && text[i + 1] == QLatin1Char('\n');
          // Breaks inside a field are kept as a single LF, whatever the file uses.
          field += QLatin1Char('\n');
          i += crlf ? 2 : 1;
          ++line;
          continue;
        }
        field += text[i++];
      }
      if (i < size && text[i] != separator && text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n'))
        throw SheetError(QStringLiteral("第 %1 行：引号结束后紧跟着其他字符，引号不配对").arg(line));
      if (i >= size)
        break;
      continue;
    }
    if (c == separator) {
      addField(sheet, column, field);
      ++i;
    } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      // The break is skipped first, because endRecord takes line as the start of the next record.
      skipBreak();
      endRecord();
    } else {
      field += c;
      ++i;
    }
  }
  // Ends the last record when no break follows it. After a final break this adds only an empty
  // field, and the builder drops the empty row.
  addField(sheet, column, field);
  sheet.endRow(rowNumber);
  return sheet.finish();
}

} // namespace plat
