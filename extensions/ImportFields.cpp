/*
 * Turns the cells of an imported sheet into typed values for an expert. The table in
 * importFields() drives it: mapHeaders() compares header cells with its titles and aliases to
 * decide which field each column fills, and importTemplate() writes a sheet from the same titles.
 * The cell readers then convert a value according to its variant type first and its text second.
 * They keep no state, and most answer nullopt for a blank cell as well as for an unreadable one,
 * so a caller has to tell the two apart itself.
 */
#include "extensions/ImportFields.h"

#include <QRegularExpression>

#include <cmath>

namespace ext {

namespace {

// Applied to both sides of each comparison, so a sheet's "姓 名*" and the title "姓名" both become
// "姓名".
QString normalised(const QString& header)
{
  QString out;
  for (const QChar c : header)
    if (!c.isSpace() && c != QLatin1Char('*') && c != QChar(0x3000))
      out += c;
  return out;
}

} // namespace

// The order matters beyond lookup: importTemplate() makes its columns in this order and lists its
// example values by position. A field added or moved here needs its example value added or moved
// there too.
const std::vector<ImportFieldInfo>& importFields()
{
  static const std::vector<ImportFieldInfo> fields{
      {ImportField::Name, "Name", "姓名", ImportKind::Text, 16, {"姓 名"}},
      {ImportField::Ident,
       "Ident",
       "身份证号",
       ImportKind::Text,
       18,
       {"身份证", "身份证号码", "公民身份号码"}},
      {ImportField::Sex, "Sex", "性别", ImportKind::Sex, 0, {}},
      {ImportField::Birthday, "Birthday", "出生日期", ImportKind::Date, 0, {}},
      {ImportField::Organise, "Organise", "工作单位", ImportKind::Text, 64, {"工作单位名称", "单位名称"}},
      {ImportField::Property, "Property", "单位性质", ImportKind::Text, 16, {"工作单位性质"}},
      {ImportField::School, "School", "毕业院校", ImportKind::Text, 64, {}},
      {ImportField::JobTitle, "JobTitle", "职称", ImportKind::Text, 16, {"职 称"}},
      {ImportField::JobList, "JobList", "从事专业", ImportKind::Text, 64, {"工作单位从事专业"}},
      {ImportField::Address, "Address", "通讯地址", ImportKind::Text, 64, {"地址"}},
      {ImportField::CallOn, "CallOn", "联系电话", ImportKind::Text, 64, {"联系方式", "电话"}},
      {ImportField::EnterFor, "EnterFor", "报名方式", ImportKind::Text, 32, {"报名事项报名方式"}},
      {ImportField::Opinion, "Opinion", "单位推荐", ImportKind::Flag, 0, {"工作单位推荐", "推荐"}},
      {ImportField::AskDate, "AskDate", "报名日期", ImportKind::Date, 0, {"报名事项日期"}},
      {ImportField::Resume, "Resume", "主要工作简历", ImportKind::Memo, 0, {"工作简历", "简历"}},
      {ImportField::Achievement,
       "Achievement",
       "主要科研成果或工作业绩",
       ImportKind::Memo,
       0,
       {"科研成果", "工作业绩"}},
      {ImportField::Applied, "", "申报专业", ImportKind::Categories, 0, {"报名专业"}},
      {ImportField::Audited, "", "审定专业", ImportKind::Categories, 0, {}},
  };
  return fields;
}

// None has no entry and gets the first one, Name, so check for None before asking.
const ImportFieldInfo& importField(ImportField field)
{
  for (const auto& info : importFields())
    if (info.field == field)
      return info;
  return importFields().front();
}

int ImportMapping::columnOf(ImportField field) const
{
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i] == field)
      return static_cast<int>(i);
  return -1;
}

ImportMapping mapHeaders(const plat::SheetContent& content)
{
  auto fieldOf = [](const QVariant& cell) {
    const QString header = normalised(cell.toString());
    if (header.isEmpty())
      return ImportField::None;
    for (const auto& info : importFields()) {
      if (header == normalised(QString::fromUtf8(info.title)))
        return info.field;
      // Alias slots not filled in the table are null, hence the test before each comparison.
      for (const char* alias : info.aliases)
        if (alias && header == normalised(QString::fromUtf8(alias)))
          return info.field;
    }
    return ImportField::None;
  };
  ImportMapping mapping;
  // Only the first ten rows are searched, so a long sheet without headers is not scanned to its
  // end.
  const size_t looked = std::min<size_t>(content.rows.size(), 10);
  for (size_t r = 0; r < looked; ++r) {
    const plat::SheetRow& row = content.rows[r];
    // One slot for each column of the row, so that the index in the vector is the sheet's column
    // number. Columns with an unknown header stay None.
    std::vector<ImportField> columns(static_cast<size_t>(row.width()), ImportField::None);
    for (const auto& cell : row.cells) {
      const ImportField field = fieldOf(row.valueOf(cell));
      // A field named twice is filled from its first column.
      if (field != ImportField::None && std::find(columns.begin(), columns.end(), field) == columns.end())
        columns[static_cast<size_t>(cell.column)] = field;
    }
    const bool named = std::find(columns.begin(), columns.end(), ImportField::Name) != columns.end();
    const bool identified = std::find(columns.begin(), columns.end(), ImportField::Ident) != columns.end();
    // Both fields are required because a title row, or a row of data, could match one header by
    // chance.
    if (named && identified) {
      mapping.headerRow = static_cast<int>(r);
      mapping.columns = std::move(columns);
      return mapping;
    }
  }
  // No header row was recognised: the first row is taken as the headers and each column is left
  // unmapped, for the mapping to be chosen by hand. With no rows at all, headerRow stays -1 and
  // columns stays empty.
  if (!content.rows.empty()) {
    mapping.headerRow = 0;
    mapping.columns.assign(static_cast<size_t>(content.rows.front().width()), ImportField::None);
  }
  return mapping;
}

// Gives one text per mapped column, in the same order as mapping.columns; a headerRow outside the
// rows gives an empty list.
QStringList headersOf(const plat::SheetContent& content, const ImportMapping& mapping)
{
  QStringList headers;
  if (mapping.headerRow < 0 || mapping.headerRow >= static_cast<int>(content.rows.size()))
    return headers;
  const plat::SheetRow& row = content.rows[static_cast<size_t>(mapping.headerRow)];
  for (int c = 0; c < static_cast<int>(mapping.columns.size()); ++c)
    headers << row.value(c).toString();
  return headers;
}

// An empty cell reads as empty text, not as nullopt, and each branch returns a string.
std::optional<QString> textOf(const QVariant& cell)
{
  switch (cell.typeId()) {
  case QMetaType::UnknownType:
    return QString();
  case QMetaType::Double: {
    // A whole number shows without a decimal point or exponent, as the spreadsheet showed it.
    const double number = cell.toDouble();
    // Below 1e15 a double holds whole numbers exactly, so 13800000000 becomes "13800000000". An
    // 18-digit identity number stored as a number is above the limit and comes out rounded, with
    // an exponent.
    if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15)
      return QString::number(static_cast<qint64>(number));
    return QString::number(number, 'g', 15);
  }
  case QMetaType::QDate:
    return cell.toDate().toString(QStringLiteral("yyyy-MM-dd"));
  case QMetaType::QDateTime:
    return cell.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
  case QMetaType::Bool:
    return cell.toBool() ? QStringLiteral("是") : QStringLiteral("否");
  default:
    return cell.toString().trimmed();
  }
}

std::optional<QDate> dateOf(const QVariant& cell)
{
  switch (cell.typeId()) {
  case QMetaType::QDate:
    return cell.toDate();
  case QMetaType::QDateTime:
    return cell.toDateTime().date();
  case QMetaType::Double: {
    // A serial number in a cell without a date format.
    const double serial = cell.toDouble();
    // The upper limit is the serial of 9999-12-31, the last day with a four-digit year.
    if (!std::isfinite(serial) || serial < 1 || serial > 2958465)
      return std::nullopt;
    // Counting from 1899-12-30 gives the spreadsheet's own date from March 1900 on: 45000 becomes
    // 2023-03-15. The fraction is the time of day and is dropped.
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(serial)));
  }
  default:
    break;
  }
  const QString text = cell.toString().trimmed();
  // Two forms are accepted: with separators, as "1975-3-12" or "1975年3月12日", which fills groups 2
  // and 3, and as eight digits, "19750312", which fills groups 4 and 5. A time after either is
  // allowed and ignored.
  static const QRegularExpression pattern(
      QStringLiteral("^(\\d{4})\\s*(?:[-/.年]\\s*(\\d{1,2})\\s*[-/.月]\\s*(\\d{1,2})\\s*日?|(\\d{2})(\\d{2}))"
                     "(?:[ T]\\d{1,2}:\\d{2}(?::\\d{2})?)?$"));
  const auto match = pattern.match(text);
  if (!match.hasMatch())
    return std::nullopt;
  const int year = match.captured(1).toInt();
  const int month = (match.captured(2).isEmpty() ? match.captured(4) : match.captured(2)).toInt();
  const int day = (match.captured(3).isEmpty() ? match.captured(5) : match.captured(3)).toInt();
  const QDate date(year, month, day);
  // The pattern checks digits only, so "2023-02-30" gets this far and is refused here.
  if (!date.isValid())
    return std::nullopt;
  return date;
}

// Goes through textOf() so that a numeric cell holding 0 or 1 compares equal to the text "0" or
// "1".
std::optional<int> sexOf(const QVariant& cell)
{
  const QString text = textOf(cell).value_or(QString()).toUpper();
  if (text == QStringLiteral("男") || text == QLatin1String("0") || text == QLatin1String("M"))
    return 0;
  if (text == QStringLiteral("女") || text == QLatin1String("1") || text == QLatin1String("F"))
    return 1;
  return std::nullopt;
}

// Text outside both lists, blank included, gives nullopt instead of counting as no.
std::optional<bool> flagOf(const QVariant& cell)
{
  if (cell.typeId() == QMetaType::Bool)
    return cell.toBool();
  const QString text = textOf(cell).value_or(QString()).toLower();
  for (const char* yes : {"是", "1", "true", "y", "yes", "√", "推荐"})
    if (text == QString::fromUtf8(yes))
      return true;
  for (const char* no : {"否", "0", "false", "n", "no", "×", "不推荐"})
    if (text == QString::fromUtf8(no))
      return false;
  return std::nullopt;
}

// Also splits at the full-width semicolon and at line breaks. Dots are kept, so "01.01.、土建" gives
// "01.01." and "土建"; empty parts are dropped.
QStringList categoryNamesOf(const QVariant& cell)
{
  static const QRegularExpression separators(QStringLiteral("[、;；\\n]"));
  QStringList names;
  for (const QString& part : cell.toString().split(separators))
    if (!part.trimmed().isEmpty())
      names << part.trimmed();
  return names;
}

// Expects digits in the first 17 places. For 110105197503120034 the weighted sum is 162, 162 % 11
// is 8, and checks[8] is "4", the number's last character.
QChar identCheckCharacter(const QString& ident)
{
  static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  static const char checks[] = "10X98765432";
  int sum = 0;
  for (int i = 0; i < 17 && i < ident.size(); ++i)
    sum += (ident[i].unicode() - '0') * weights[i];
  return QLatin1Char(checks[sum % 11]);
}

plat::SheetTable importTemplate()
{
  plat::SheetTable table;
  table.sheetName = QStringLiteral("专家");
  for (const auto& info : importFields()) {
    plat::SheetColumn column;
    column.title = QString::fromUtf8(info.title);
    if (info.kind == ImportKind::Date)
      column.kind = plat::SheetColumn::Kind::Date;
    table.columns.push_back(column);
  }
  // One value per field in the order of importFields(). The sample number agrees with the birthday
  // and sex beside it and carries a correct check character.
  std::vector<QVariant> example{QStringLiteral("张三"),
                                QStringLiteral("110105197503120034"),
                                QStringLiteral("男"),
                                QDate(1975, 3, 12),
                                QStringLiteral("某某设计研究院"),
                                QStringLiteral("事业单位"),
                                QStringLiteral("某某大学"),
                                QStringLiteral("高级工程师"),
                                QStringLiteral("结构设计"),
                                QStringLiteral("北京市某某路1号"),
                                QStringLiteral("13800000000"),
                                QStringLiteral("单位推荐"),
                                QStringLiteral("是"),
                                QDate::currentDate(),
                                QStringLiteral("1998年起从事结构设计"),
                                QStringLiteral("主持多项工程设计"),
                                QStringLiteral("01.01.、土建"),
                                QString()};
  table.rows.push_back(std::move(example));
  return table;
}

} // namespace ext
