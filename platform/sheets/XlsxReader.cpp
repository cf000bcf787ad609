/*
 * Reads sheets from an XLSX package, a ZIP of XML parts, and passes their cells to a SheetBuilder.
 * Construction reads the workbook part for sheet names and paths, then the styles; the shared
 * strings wait for the first read() and are kept for later ones. Parts are inflated and parsed in
 * chunks, and their bytes add up in one counter against one limit, so reading a sheet twice counts
 * it twice. The package has one current entry, so each part must be finished before the next is
 * opened. Failures and cancelling end in a SheetError.
 */
#include "platform/sheets/XlsxReader.h"

#include "platform/sheets/SheetBuilder.h"
#include "platform/sheets/SheetError.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <unzip.h>

namespace plat {

namespace {

const QString kMain =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument");

SheetError tooLarge()
{
  return SheetError(QStringLiteral("工作簿解压后超过 200 MB，不能导入（可能是压缩炸弹）"));
}

// The package, closed however the read ends.
class Package final {
public:
  explicit Package(const QString& path) : zip_(unzOpen64(QFile::encodeName(path).constData())) {}
  ~Package()
  {
    if (zip_)
      unzClose(zip_);
  }
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  bool isOpen() const { return zip_ != nullptr; }
  // Makes the entry current; names are compared ignoring letter case, as Excel does.
  bool find(const QString& name) const { return unzLocateFile(zip_, name.toUtf8().constData(), 2) == UNZ_OK; }
  unzFile handle() const { return zip_; }

private:
  unzFile zip_;
};

// A part of the package parsed as it inflates, a chunk at a time, so a large sheet is never
// held whole and every inflated byte is counted.
class Part final {
public:
  Part(const Package& zip, const QString& name, qint64& inflated, qint64 limit, const SheetProgress& progress)
      : zip_(zip.handle()), inflated_(inflated), limit_(limit), progress_(progress)
  {
    if (!zip.find(name))
      throw SheetError(QStringLiteral("工作簿缺少部件 ") + name + QStringLiteral("，不是有效的 XLSX 文件"));
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
      throw SheetError(QStringLiteral("工作簿已损坏，无法读取部件 ") + name);
    // A size above the limit becomes limit + 1 before the cast, since an unsigned 64-bit size may
    // not fit a qint64.
    declared_ = info.uncompressed_size > static_cast<ZPOS64_T>(limit)
                    ? limit + 1
                    : static_cast<qint64>(info.uncompressed_size);
    // Stops an oversized part before anything is inflated. A file may declare less than it holds,
    // so feed checks the real count as well.
    if (declared_ > limit || inflated_ + declared_ > limit)
      throw tooLarge();
    if (unzOpenCurrentFile(zip_) != UNZ_OK)
      throw SheetError(QStringLiteral("无法解压部件 ") + name + QStringLiteral("，文件已损坏"));
    open_ = true;
  }
  ~Part()
  {
    // False once feed has closed the entry at its end, so it is not closed twice.
    if (open_)
      unzCloseCurrentFile(zip_);
  }
  Part(const Part&) = delete;
  Part& operator=(const Part&) = delete;

  QXmlStreamReader::TokenType next()
  {
    // The parser reports a lack of data as a premature end, which is answered with another chunk
    // and another try. Once the entry has ended, the same error means a document cut short and is
    // thrown, so callers do not have to handle Invalid.
    for (;;) {
      const auto token = xml_.readNext();
      if (token != QXmlStreamReader::Invalid)
        return token;
      if (xml_.error() != QXmlStreamReader::PrematureEndOfDocumentError || ended_)
        throw SheetError(QStringLiteral("工作簿内容有误：") + xml_.errorString());
      feed();
    }
  }

  QXmlStreamReader& xml() { return xml_; }

  // The text of the current element up to its end, whatever it holds inside.
  QString text()
  {
    QString result;
    // The element's start has already been read, so the count begins at 1 and reaches 0 at its own
    // end.
    int depth = 1;
    while (depth > 0) {
      switch (next()) {
      case QXmlStreamReader::StartElement:
        ++depth;
        break;
      case QXmlStreamReader::EndElement:
        --depth;
        break;
      case QXmlStreamReader::Characters:
        result += xml_.text();
        break;
      case QXmlStreamReader::EndDocument:
        return result;
      default:
        break;
      }
    }
    return result;
  }

  // To be called right after a start element; it stops on the matching end, so the caller's own
  // depth count must not include that element.
  void skip()
  {
    int depth = 1;
    while (depth > 0) {
      const auto token = next();
      if (token == QXmlStreamReader::StartElement)
        ++depth;
      else if (token == QXmlStreamReader::EndElement)
        --depth;
      else if (token == QXmlStreamReader::EndDocument)
        return;
    }
  }

private:
  void feed()
  {
    char buffer[64 * 1024];
    const int got = unzReadCurrentFile(zip_, buffer, sizeof buffer);
    if (got < 0)
      throw SheetError(QStringLiteral("工作簿已损坏，无法解压"));
    if (got == 0) {
      // The checksum is compared on closing, so damage that still inflates shows up only here.
      // open_ is cleared first, which keeps the destructor from closing again when this throws.
      ended_ = true;
      open_ = false;
      if (unzCloseCurrentFile(zip_) != UNZ_OK)
        throw SheetError(QStringLiteral("工作簿已损坏，校验失败"));
      return;
    }
    inflated_ += got;
    done_ += got;
    // Checked after each chunk, so the count passes the limit by no more than 64 KiB.
    if (inflated_ > limit_)
      throw tooLarge();
    xml_.addData(QByteArray(buffer, static_cast<qsizetype>(got)));
    // Asked once per chunk with this part's own bytes, not the reader's total, so a cancel takes
    // effect before the next chunk is inflated.
    if (progress_ && !progress_(done_, declared_))
      throw SheetError(QStringLiteral("已取消读取"), SheetError::Kind::Cancelled);
  }

  unzFile zip_;
  QXmlStreamReader xml_;
  // This and progress_ are references and must outlive the part; that is why callers without a
  // progress keep an empty SheetProgress in a local variable.
  qint64& inflated_;
  qint64 limit_;
  const SheetProgress& progress_;
  qint64 declared_ = 0;
  qint64 done_ = 0;
  bool ended_ = false;
  bool open_ = false;
};

// name() leaves out the namespace prefix, so a file that writes its elements with a prefix matches
// too.
bool named(const QXmlStreamReader& xml, QLatin1StringView name)
{
  return xml.name() == name;
}

// "A1" -> 0, "AB12" -> 27; -1 when it names no column.
int columnOf(QStringView ref)
{
  // The letters are digits in base 26 with A as 1: AB gives 1 * 26 + 2 = 28, less one is 27.
  int column = 0;
  int letters = 0;
  for (const QChar c : ref) {
    const char16_t u = c.unicode();
    if (u >= u'A' && u <= u'Z') {
      column = column * 26 + (u - u'A' + 1);
      // The last column, XFD, has three letters; stopping at a fourth also keeps a long run of
      // letters from overflowing column.
      if (++letters > 3)
        return -1;
    } else {
      break;
    }
  }
  // The scan ends at the first character outside A to Z, so the row digits are ignored and a
  // reference in small letters gives -1.
  return letters == 0 ? -1 : column - 1;
}

// Whether a number format shows a date: the built-in date formats, or a code with a day, month
// or year outside quotes, brackets and escapes.
bool isDateFormat(int id, const QString& code)
{
  // A file need not list the codes of built-in formats, so these are recognised by their number
  // alone.
  if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
    return true;
  if (code.isEmpty())
    return false;
  bool quoted = false;
  int bracket = 0;
  // Only letters in the plain part of the code count: [Red]0.00 is no date although it holds a d,
  // while yyyy-mm-dd returns at its first y. A backslash, _ or * takes the next character with it.
  // An m may also mean minutes, so [h]:mm counts as a date format.
  for (qsizetype i = 0; i < code.size(); ++i) {
    const QChar c = code[i];
    if (c == QLatin1Char('"'))
      quoted = !quoted;
    else if (quoted)
      continue;
    else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*'))
      ++i;
    else if (c == QLatin1Char('['))
      ++bracket;
    else if (c == QLatin1Char(']'))
      bracket = std::max(0, bracket - 1);
    else if (bracket == 0 && QStringLiteral("dDyYmMeE").contains(c))
      return true;
  }
  return false;
}

// A path in the package, relative to the part that names it unless it starts with "/".
QString resolved(const QString& base, const QString& target)
{
  if (target.startsWith(QLatin1Char('/')))
    return target.mid(1);
  QStringList parts = base.split(QLatin1Char('/'));
  // Drops the file name of the base: xl/workbook.xml with worksheets/sheet1.xml gives
  // xl/worksheets/sheet1.xml. An empty base splits into one empty piece, so there is always
  // something to remove.
  parts.removeLast();
  for (const QString& piece : target.split(QLatin1Char('/'))) {
    if (piece == QLatin1String(".."))
      parts.isEmpty() ? void() : parts.removeLast();
    else if (piece != QLatin1String("."))
      parts << piece;
  }
  return parts.join(QLatin1Char('/'));
}

QString relsOf(const QString& part)
{
  // xl/workbook.xml gives xl/_rels/workbook.xml.rels. Without a slash the index is -1 and the
  // folder is empty, so an empty part gives _rels/.rels, the relations of the package itself.
  const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
  return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

QVariant dateOfSerial(double serial, bool base1904, bool withTime)
{
  // Excel counts 1900 as a leap year: serials from 61 on are one day ahead of the calendar.
  const QDate base = base1904 ? QDate(1904, 1, 1) : (serial < 61 ? QDate(1899, 12, 31) : QDate(1899, 12, 30));
  // Serial 59 counts from 31 December 1899 to 28 February 1900, and 61 from a day earlier to 1
  // March. With the 1904 base, serial 0 is 1 January 1904.
  const double days = std::floor(serial);
  // Serial 2958465 is 31 December 9999 in the 1900 system; a value outside the range stays a plain
  // number.
  if (!std::isfinite(serial) || days < 0 || days > 2958465)
    return serial;
  const QDate date = base.addDays(static_cast<qint64>(days));
  const double fraction = serial - days;
  // The tolerance keeps rounding noise in a whole serial from making a date-time of it.
  if (!withTime || fraction < 1e-9)
    return date;
  // The fraction is a share of the day's 86400000 ms: 0.75 gives 64800000, which is 18:00.
  const int ms = static_cast<int>(std::llround(fraction * 86400000.0));
  return QDateTime(date, QTime(0, 0).addMSecs(ms));
}

} // namespace

struct XlsxReader::Private {
  Package zip;
  qint64 limit;
  qint64 inflated = 0;
  QStringList names;
  // Runs parallel to names: the sheet number given to read() indexes both.
  QStringList paths;
  QString workbook;
  bool base1904 = false;
  bool stringsRead = false;
  std::vector<QString> strings;
  // One entry for each xf in cellXfs, in file order, because a cell's s attribute is an index into
  // that list; timeStyles has the same length.
  std::vector<bool> dateStyles;
  std::vector<bool> timeStyles;

  explicit Private(const QString& path, qint64 limit) : zip(path), limit(limit) {}

  std::map<QString, QString> relations(const QString& part, std::optional<QString>* mainTarget = nullptr)
  {
    // Maps relationship ids to paths in the package. A part need not have relations, so a missing
    // .rels part gives an empty map and no error.
    std::map<QString, QString> found;
    const QString rels = relsOf(part);
    if (!zip.find(rels))
      return found;
    const SheetProgress none;
    Part xml(zip, rels, inflated, limit, none);
    for (auto token = xml.next(); token != QXmlStreamReader::EndDocument; token = xml.next()) {
      if (token == QXmlStreamReader::StartElement && named(xml.xml(), QLatin1StringView("Relationship"))) {
        const auto attributes = xml.xml().attributes();
        const QString target = attributes.value(QLatin1String("Target")).toString();
        found[attributes.value(QLatin1String("Id")).toString()] = resolved(part, target);
        if (mainTarget && attributes.value(QLatin1String("Type")) == kMain)
          *mainTarget = resolved(part, target);
      }
    }
    return found;
  }

  void readWorkbook()
  {
    std::optional<QString> main;
    // The empty name stands for the package, whose relations point to the workbook part; without
    // such a relation the usual path is tried.
    relations(QString(), &main);
    workbook = main.value_or(QStringLiteral("xl/workbook.xml"));
    const auto targets = relations(workbook);
    const SheetProgress none;
    Part xml(zip, workbook, inflated, limit, none);
    for (auto token = xml.next(); token != QXmlStreamReader::EndDocument; token = xml.next()) {
      if (token != QXmlStreamReader::StartElement)
        continue;
      const auto attributes = xml.xml().attributes();
      if (named(xml.xml(), QLatin1StringView("workbookPr"))) {
        const auto value = attributes.value(QLatin1String("date1904"));
        base1904 = value == QLatin1String("1") || value == QLatin1String("true");
      } else if (named(xml.xml(), QLatin1StringView("sheet"))) {
        QString id;
        // The id is matched by local name because the prefix of its namespace is the file's
        // choice; sheetId is a different name and does not match.
        for (const auto& attribute : attributes)
          if (attribute.name() == QLatin1String("id"))
            id = attribute.value().toString();
        const auto target = targets.find(id);
        names << attributes.value(QLatin1String("name")).toString();
        // Without a known relation the path is guessed from the sheet's position; the name was
        // added just before, so the first sheet gives sheet1.xml.
        paths << (target != targets.end() ? target->second
                                          : QStringLiteral("xl/worksheets/sheet%1.xml").arg(names.size()));
      }
    }
    if (names.isEmpty())
      throw SheetError(QStringLiteral("工作簿中没有工作表"));
  }

  void readStrings()
  {
    stringsRead = true;
    const QString path = resolved(workbook, QStringLiteral("sharedStrings.xml"));
    // A workbook without shared strings may lack this part. strings then stays empty, and a cell
    // that refers to one makes read() throw.
    if (!zip.find(path))
      return;
    const SheetProgress none;
    Part xml(zip, path, inflated, limit, none);
    for (auto token = xml.next(); token != QXmlStreamReader::EndDocument; token = xml.next()) {
      if (token != QXmlStreamReader::StartElement || !named(xml.xml(), QLatin1StringView("si")))
        continue;
      QString text;
      // The string's runs, without its phonetic guides.
      for (int depth = 1; depth > 0;) {
        const auto inner = xml.next();
        if (inner == QXmlStreamReader::EndElement) {
          --depth;
        } else if (inner == QXmlStreamReader::StartElement) {
          // text() and skip() read through the matching end, so depth grows only for other
          // elements, such as a run whose own t comes next.
          if (named(xml.xml(), QLatin1StringView("t")))
            text += xml.text();
          else if (named(xml.xml(), QLatin1StringView("rPh")))
            xml.skip();
          else
            ++depth;
        } else if (inner == QXmlStreamReader::EndDocument) {
          break;
        }
      }
      // An empty string is added too, since cells refer to strings by position and a gap would
      // shift the later ones.
      strings.push_back(std::move(text));
    }
  }

  void readStyles()
  {
    const QString path = resolved(workbook, QStringLiteral("styles.xml"));
    if (!zip.find(path))
      return;
    const SheetProgress none;
    Part xml(zip, path, inflated, limit, none);
    // Filled from numFmt elements, which the format places ahead of cellXfs, so a code is known by
    // the time an xf refers to it.
    std::map<int, QString> codes;
    // xf elements also occur in cellStyleXfs; counting those would shift the indexes the cells
    // use.
    bool inCellXfs = false;
    for (auto token = xml.next(); token != QXmlStreamReader::EndDocument; token = xml.next()) {
      if (token == QXmlStreamReader::EndElement && named(xml.xml(), QLatin1StringView("cellXfs")))
        inCellXfs = false;
      if (token != QXmlStreamReader::StartElement)
        continue;
      const auto attributes = xml.xml().attributes();
      if (named(xml.xml(), QLatin1StringView("numFmt"))) {
        codes[attributes.value(QLatin1String("numFmtId")).toInt()] =
            attributes.value(QLatin1String("formatCode")).toString();
      } else if (named(xml.xml(), QLatin1StringView("cellXfs"))) {
        inCellXfs = true;
      } else if (inCellXfs && named(xml.xml(), QLatin1StringView("xf"))) {
        const int id = attributes.value(QLatin1String("numFmtId")).toInt();
        const auto code = codes.find(id);
        const QString text = code != codes.end() ? code->second : QString();
        dateStyles.push_back(isDateFormat(id, text));
        // Matters only for styles that show a date: with yyyy-mm-dd hh:mm the h keeps the time of
        // day, with yyyy-mm-dd it is dropped.
        timeStyles.push_back((id >= 18 && id <= 22) || (id >= 45 && id <= 47) ||
                             text.contains(QLatin1String("h"), Qt::CaseInsensitive));
        xml.skip();
      }
    }
  }
};

XlsxReader::XlsxReader(const QString& path, qint64 byteLimit) : d(std::make_unique<Private>(path, byteLimit))
{
  if (!d->zip.isOpen())
    throw SheetError(QStringLiteral("文件不是 XLSX 工作簿（不是有效的 ZIP 压缩包）"));
  if (!d->zip.find(QStringLiteral("[Content_Types].xml")))
    throw SheetError(QStringLiteral("文件不是 XLSX 工作簿（缺少内容类型）"));
  // The workbook comes first, as the path of the styles is resolved against the one found there.
  d->readWorkbook();
  d->readStyles();
}

// Defined here because destroying the unique_ptr needs the complete Private.
XlsxReader::~XlsxReader() = default;

const QStringList& XlsxReader::sheetNames() const
{
  return d->names;
}

qint64 XlsxReader::inflated() const
{
  return d->inflated;
}

SheetContent XlsxReader::read(int sheet, const SheetProgress& progress)
{
  if (sheet < 0 || sheet >= d->names.size())
    throw SheetError(QStringLiteral("工作簿中没有这个工作表"));
  // Has to come before the sheet's part is opened, as both use the package's single current entry.
  // A caller that wants only the sheet names does not pay for the strings.
  if (!d->stringsRead)
    d->readStrings();
  Part xml(d->zip, d->paths[sheet], d->inflated, d->limit, progress);

  SheetBuilder sheetRows(d->strings.size());
  // The builder's own row, so the sorting and removing below change what endRow takes.
  std::vector<SheetCell>& cells = sheetRows.row();
  int rowNumber = 0;
  int nextRow = 1;
  for (auto token = xml.next(); token != QXmlStreamReader::EndDocument; token = xml.next()) {
    if (token != QXmlStreamReader::StartElement || !named(xml.xml(), QLatin1StringView("row")))
      continue;
    const auto numbered = xml.xml().attributes().value(QLatin1String("r"));
    // A row without a number follows the one before it: after row 5 comes 6.
    rowNumber = numbered.isEmpty() ? nextRow : numbered.toInt();
    nextRow = rowNumber + 1;
    int nextColumn = 0;
    // Each child is read through its end, by skip() or by the cell loop, so the end element met
    // here is the row's own.
    for (int depth = 1; depth > 0;) {
      const auto inner = xml.next();
      if (inner == QXmlStreamReader::EndElement) {
        --depth;
        continue;
      }
      if (inner == QXmlStreamReader::EndDocument)
        break;
      if (inner != QXmlStreamReader::StartElement)
        continue;
      if (!named(xml.xml(), QLatin1StringView("c"))) {
        xml.skip();
        continue;
      }
      const auto attributes = xml.xml().attributes();
      const auto ref = attributes.value(QLatin1String("r"));
      // A cell without a reference lies right of the one before it.
      int column = ref.isEmpty() ? nextColumn : columnOf(ref);
      // A sheet has 16384 columns, A to XFD; the -1 of columnOf is caught here as well.
      if (column < 0 || column >= 16384)
        throw SheetError(QStringLiteral("第 %1 行有无效的单元格位置").arg(rowNumber));
      nextColumn = column + 1;
      const QString type = attributes.value(QLatin1String("t")).toString();
      // A cell without s gives 0, the first entry of cellXfs, which is the format's default.
      const int style = attributes.value(QLatin1String("s")).toInt();
      QString value;
      // Tells a cell that holds only a style or a formula, which is passed over, from one with a
      // value element.
      bool hasValue = false;
      for (int cellDepth = 1; cellDepth > 0;) {
        const auto part = xml.next();
        if (part == QXmlStreamReader::EndElement) {
          --cellDepth;
        } else if (part == QXmlStreamReader::StartElement) {
          if (named(xml.xml(), QLatin1StringView("v"))) {
            value = xml.text();
            hasValue = true;
          } else if (named(xml.xml(), QLatin1StringView("is"))) {
            // An inline string: its runs, without phonetic guides.
            for (int stringDepth = 1; stringDepth > 0;) {
              const auto t = xml.next();
              if (t == QXmlStreamReader::EndElement)
                --stringDepth;
              else if (t == QXmlStreamReader::StartElement && named(xml.xml(), QLatin1StringView("t")))
                value += xml.text();
              else if (t == QXmlStreamReader::StartElement && named(xml.xml(), QLatin1StringView("rPh")))
                xml.skip();
              else if (t == QXmlStreamReader::StartElement)
                ++stringDepth;
              else if (t == QXmlStreamReader::EndDocument)
                break;
            }
            hasValue = true;
          } else {
            xml.skip(); // a formula: its cached value is what counts
          }
        } else if (part == QXmlStreamReader::EndDocument) {
          break;
        }
      }
      if (!hasValue)
        continue;
      QVariant cell;
      if (type == QLatin1String("s")) {
        bool ok = false;
        // The value is a position in the shared strings and comes from the file, so it is checked
        // before use.
        const qsizetype index = value.toLongLong(&ok);
        if (!ok || index < 0 || index >= static_cast<qsizetype>(d->strings.size()))
          throw SheetError(QStringLiteral("第 %1 行引用了不存在的共享字符串").arg(rowNumber));
        sheetRows.addShared(column, static_cast<size_t>(index), d->strings[static_cast<size_t>(index)]);
        continue;
      }
      // An e cell holds an error such as #N/A, which is kept as its text.
      if (type == QLatin1String("inlineStr") || type == QLatin1String("str") || type == QLatin1String("e")) {
        cell = value;
      } else if (type == QLatin1String("b")) {
        cell = value.trimmed() == QLatin1String("1");
      } else if (type == QLatin1String("d")) {
        // An ISO date; midnight makes it a plain date, and what cannot be parsed stays text.
        const QDateTime at = QDateTime::fromString(value, Qt::ISODate);
        cell =
            at.isValid() ? (at.time() == QTime(0, 0) ? QVariant(at.date()) : QVariant(at)) : QVariant(value);
      } else {
        bool ok = false;
        const double number = value.toDouble(&ok);
        // A whole number longer than a double holds exactly (an identity number written by a
        // program) keeps its digits as text.
        static const QRegularExpression longDigits(QStringLiteral("^\\d{16,}$"));
        // As a double, 1234567890123456789 would come back as 1234567890123456768. This is tested
        // before the style, so such a value is not taken for a date either; one with a point or an
        // exponent is still a number.
        if (ok && longDigits.match(value).hasMatch()) {
          cell = value;
        } else if (!ok) {
          cell = value;
        } else if (style >= 0 && static_cast<size_t>(style) < d->dateStyles.size() &&
                   d->dateStyles[static_cast<size_t>(style)]) {
          // A date is stored as a plain serial number, and only the cell's style tells it apart. A
          // style index beyond the list counts as no date.
          cell = dateOfSerial(number, d->base1904, d->timeStyles[static_cast<size_t>(style)]);
        } else {
          cell = number;
        }
      }
      sheetRows.add(column, cell);
    }
    // Cells are written left to right; a file that does otherwise is put in order, the last
    // value of a cell named twice winning.
    const auto byColumn = [](const SheetCell& a, const SheetCell& b) { return a.column < b.column; };
    // SheetRow::cell finds values by binary search and needs this order. The sort is stable, so
    // values for the same column keep their order in the file.
    if (!std::is_sorted(cells.begin(), cells.end(), byColumn))
      std::stable_sort(cells.begin(), cells.end(), byColumn);
    // Removes the earlier of two equal neighbours and compares at the same place again, so of
    // three values for one column the third remains.
    for (size_t i = 1; i < cells.size();)
      if (cells[i - 1].column == cells[i].column)
        cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(i - 1));
      else
        ++i;
    sheetRows.endRow(rowNumber);
  }
  return sheetRows.finish();
}

} // namespace plat
