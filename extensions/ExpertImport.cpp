/*
 * Imports experts from a spreadsheet in two steps, first judging the rows and then writing the
 * accepted ones. The preview reads the register, checks and converts the cells, and gives each row
 * a status with its reasons, warnings and differences. The write step takes that preview, leaves
 * out refused, unchanged and unwanted rows, and stores the rest in one transaction. It relies on
 * the differences worked out earlier and does not compare with the register again. The counts and
 * refused rows it returns feed the final report.
 */
#include "extensions/ExpertImport.h"

#include "experts/ExpertIdent.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/data/Transaction.h"
#include "platform/sheets/SheetError.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>

namespace ext {

namespace {

// One expert as the register holds him, with field values already in the form comparable gives, so
// they can be set directly against the file's.
struct Stored {
  std::map<ImportField, QVariant> values;
  std::map<QString, bool> holds; // category Id -> audited
};

// Drives the SELECT, the INSERT and its parameters alike, so a field added here reaches all of
// them. Ident is absent because it is the key and is added separately; the specialties live in
// TEN_ATTEND.
const ImportField kExpertFields[] = {ImportField::Name,     ImportField::Sex,      ImportField::Birthday,
                                     ImportField::Organise, ImportField::Property, ImportField::School,
                                     ImportField::JobTitle, ImportField::JobList,  ImportField::Address,
                                     ImportField::CallOn,   ImportField::EnterFor, ImportField::Opinion,
                                     ImportField::AskDate,  ImportField::Resume,   ImportField::Achievement};

// The result is used both as a column in the SQL text and as the parameter's name.
QString columnName(ImportField field)
{
  return QString::fromLatin1(importField(field).column);
}

// Values compared and written in one form: text trimmed, dates without time, flags and sex as int.
QVariant comparable(ImportField field, const QVariant& value)
{
  if (value.isNull())
    return {};
  // Without this step equal values would count as changes: a stored date and time of 1 May 00:00
  // must match a plain 1 May from the file, and a flag stored as any nonzero number must match 1.
  switch (importField(field).kind) {
  case ImportKind::Date:
    return value.toDateTime().isValid() ? value.toDateTime().date() : value.toDate();
  case ImportKind::Sex:
  case ImportKind::Flag:
    return value.toInt() != 0 ? 1 : 0;
  default: {
    // Empty text becomes null, so a column holding "" and one holding NULL compare as equal.
    const QString text = value.toString();
    return text.isEmpty() ? QVariant() : QVariant(text);
  }
  }
}

// The way back from the compared form to a parameter: dates become a date and time at midnight,
// other values pass unchanged, and null stays null so the column is cleared or left empty.
QVariant bound(ImportField field, const QVariant& value)
{
  if (value.isNull())
    return {};
  if (importField(field).kind == ImportKind::Date)
    return QDateTime(value.toDate(), QTime(0, 0));
  return value;
}

// Checks length and characters only; whether the birth date exists is tested later in preview.
// Expects the closing letter already in upper case, as identIn returns it.
bool identShaped(const QString& ident)
{
  if (ident.size() != 15 && ident.size() != 18)
    return false;
  for (qsizetype i = 0; i < ident.size(); ++i) {
    const QChar c = ident[i];
    // Index 17 exists only in an 18-character number, so an X is refused anywhere in a
    // 15-character one and anywhere but at the end of the longer one.
    const bool last = i == 17;
    if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && !(last && c == QLatin1Char('X')))
      return false;
  }
  return true;
}

// The number as the sheet keeps it: a closing "x" written as "X".
QString identIn(const plat::SheetRow& row, const ImportMapping& mapping)
{
  // An unmapped column and a cell without text both give an empty string, which preview reports as
  // a missing number.
  const int column = mapping.columnOf(ImportField::Ident);
  QString ident = column < 0 ? QString() : textOf(row.value(column)).value_or(QString());
  if (ident.size() == 18 && ident.endsWith(QLatin1Char('x')))
    ident[17] = QLatin1Char('X');
  return ident;
}

// A text read for a field: the sheet's own where it is the cell's text unchanged, so that the
// preview holds no copy of it.
FieldValue textValue(ImportPreview& preview, const plat::SheetRow& row, int column, ImportField field,
                     const QString& text)
{
  // The value holds an index rather than the text itself, and its kind tells which store the index
  // belongs to: the sheet's own texts or preview.texts. The sheet's index is usable only if the
  // row shares the store that the preview keeps, hence the comparison with preview.sheet.
  FieldValue value{field, FieldValue::Kind::Text, {}};
  const plat::SheetCell* cell = row.cell(column);
  if (cell && cell->type == plat::SheetCell::Type::Text && row.values == preview.sheet &&
      qsizetype(row.values->textSize(cell->index)) == text.size()) { // trimmed of nothing
    value.kind = FieldValue::Kind::SheetText;
    value.text = cell->index;
    return value;
  }
  // The size before the push is the index the new text will have: with 3 texts held, the next one
  // gets 3.
  value.text = static_cast<quint32>(preview.texts.size());
  preview.texts.push_back(text);
  return value;
}

// Bound values per statement: far below every database's limit, few enough round trips.
constexpr qsizetype kIdentsPerRead = 500;

} // namespace

QVariant ImportPreview::value(const PreviewRow& row, ImportField field) const
{
  // The binary search needs row.values sorted by field, which preview does before it stores the
  // row. A field the file left out gives a null value.
  const auto found = std::lower_bound(row.values.begin(), row.values.end(), field,
                                      [](const FieldValue& value, ImportField f) { return value.field < f; });
  return found != row.values.end() && found->field == field ? valueOf(*found) : QVariant();
}

// Resolves a value against this preview's own stores, so a FieldValue must not be read through
// another preview. The kind decides which member was set and may be read.
QVariant ImportPreview::valueOf(const FieldValue& value) const
{
  switch (value.kind) {
  case FieldValue::Kind::SheetText:
    return sheet->text(value.text);
  case FieldValue::Kind::Text:
    return texts[value.text];
  case FieldValue::Kind::Number:
    return value.number;
  case FieldValue::Kind::Date:
    return QDate::fromJulianDay(value.day);
  }
  return {};
}

int ImportPreview::count(RowStatus status) const
{
  return static_cast<int>(
      std::count_if(rows.begin(), rows.end(), [&](const PreviewRow& row) { return row.status == status; }));
}

int ImportPreview::warned() const
{
  // Rows found to be the same as the register count too if they carry a warning; refused rows do
  // not, since they cannot be imported whatever the user accepts.
  return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const PreviewRow& row) {
    return row.status != RowStatus::Refused && !row.warnings.isEmpty();
  }));
}

ExpertImport::ExpertImport(QString connectionString, int inc)
    : connectionString_(std::move(connectionString)), inc_(inc)
{
}

// Works in three stages: load the categories, load the stored experts the file names, then judge
// the file row by row. It only reads from the database, and problems in a row are recorded on that
// row rather than thrown, so one bad row does not stop the others.
ImportPreview ExpertImport::preview(const plat::SheetContent& content, const ImportMapping& mapping,
                                    bool mayAudit) const
{
  // The register as it stands: categories by code and by name, experts with what they hold.
  QHash<QString, QString> categoryIds; // Id -> Id, also without its closing "."
  QHash<QString, QStringList> categoryNames;
  {
    plat::Query query;
    query.setConnectionString(connectionString_);
    query.setSql({QStringLiteral("SELECT Id, Name FROM TEN_CATEGORY WHERE Inc = :Inc")});
    query.setParam(QStringLiteral("Inc"), inc_);
    query.open();
    const plat::Field& id = query.fieldByName(QStringLiteral("Id"));
    const plat::Field& name = query.fieldByName(QStringLiteral("Name"));
    for (query.first(); !query.eof(); query.next()) {
      const QString code = id.asString();
      // Both spellings lead to the full code: for a stored "A1." the file may say "A1." or "A1",
      // and either yields "A1.".
      categoryIds.insert(code, code);
      if (code.endsWith(QLatin1Char('.')))
        categoryIds.insert(code.chopped(1), code);
      // A list, because several categories may share a name; such a name is refused later instead
      // of picking one.
      categoryNames[name.asString().trimmed()] << code;
    }
  }
  // Of the stored experts only those the file names: the register may hold many times the file.
  const size_t first = static_cast<size_t>(std::max(mapping.headerRow + 1, 0));
  QStringList wanted;
  {
    // A repeated number is asked for once. Badly formed numbers are left out, as their rows will
    // be refused without a look at the register.
    QSet<QString> unique;
    for (size_t r = first; r < content.rows.size(); ++r) {
      const QString ident = identIn(content.rows[r], mapping);
      if (identShaped(ident) && !unique.contains(ident)) {
        unique.insert(ident);
        wanted << ident;
      }
    }
  }
  QHash<QString, Stored> stored;
  stored.reserve(wanted.size());
  QStringList columns{QStringLiteral("Ident")};
  for (const ImportField field : kExpertFields)
    columns << columnName(field);
  // Reads in portions: 1200 numbers take three passes of 500, 500 and 200. With no usable number
  // the loop does not run, so an empty IN list is never sent.
  for (qsizetype from = 0; from < wanted.size(); from += kIdentsPerRead) {
    const QStringList part = wanted.mid(from, kIdentsPerRead);
    QStringList names;
    for (qsizetype i = 0; i < part.size(); ++i)
      names << QStringLiteral(":I%1").arg(i);
    // Both queries of a pass have the same placeholders and share this binding. The names hold the
    // colon for the SQL text, while mid(1) drops it for the parameter: ":I0" is bound as "I0".
    auto bind = [&](plat::Query& query) {
      query.setParam(QStringLiteral("Inc"), inc_);
      for (qsizetype i = 0; i < part.size(); ++i)
        query.setParam(names[i].mid(1), part[i]);
    };
    {
      plat::Query query;
      query.setConnectionString(connectionString_);
      query.setSql({QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
                        QStringLiteral(" FROM TEN_EXPERT"),
                    QStringLiteral("WHERE Inc = :Inc AND Ident IN (") + names.join(QStringLiteral(", ")) +
                        QLatin1Char(')')});
      bind(query);
      query.open();
      const plat::Field& ident = query.fieldByName(QStringLiteral("Ident"));
      // The fields are looked up once per query and paired with their import field, which spares a
      // lookup by name for every row and column.
      std::vector<std::pair<ImportField, const plat::Field*>> fields;
      for (const ImportField field : kExpertFields)
        fields.emplace_back(field, &query.fieldByName(columnName(field)));
      for (query.first(); !query.eof(); query.next()) {
        // Creates the entry, so being in this map is what later marks an expert as stored.
        Stored& expert = stored[ident.asString()];
        for (const auto& [field, column] : fields)
          expert.values[field] = comparable(field, column->value());
      }
    }
    {
      plat::Query query;
      query.setConnectionString(connectionString_);
      query.setSql({QStringLiteral("SELECT Expert, Category, Auditing FROM TEN_ATTEND"),
                    QStringLiteral("WHERE Inc = :Inc AND Expert IN (") + names.join(QStringLiteral(", ")) +
                        QLatin1Char(')')});
      bind(query);
      query.open();
      const plat::Field& expert = query.fieldByName(QStringLiteral("Expert"));
      const plat::Field& category = query.fieldByName(QStringLiteral("Category"));
      const plat::Field& auditing = query.fieldByName(QStringLiteral("Auditing"));
      for (query.first(); !query.eof(); query.next()) {
        // Uses find rather than the index operator: a specialty row without an expert row must not
        // create an entry, or the expert would pass for stored. For the same reason the experts
        // are read before their specialties.
        const auto found = stored.find(expert.asString());
        if (found != stored.end())
          found->holds[category.asString()] = auditing.asBoolean();
      }
    }
  }

  wanted = QStringList(); // a file's worth of numbers, not needed past the reads

  ImportPreview preview;
  QHash<QString, int> seen; // ident -> row number of its first row
  const QDate today = QDate::currentDate();
  // Sizes are unsigned, so the subtraction is made only when rows remain: one row with first at 2
  // would otherwise wrap to a huge number.
  preview.rows.reserve(content.rows.size() > first ? content.rows.size() - first : 0);
  // Must be set before the rows are checked, because textValue compares against it and valueOf
  // reads texts from it.
  if (!content.rows.empty())
    preview.sheet = content.rows.front().values;
  std::vector<FieldValue> values; // of the row being checked, its room kept from row to row
  // A linear search, as the values are not sorted until the row is finished. The pointer it
  // returns is good only until the next push_back into values.
  auto valueOf = [&](ImportField field) -> const FieldValue* {
    const auto found = std::find_if(values.begin(), values.end(),
                                    [&](const FieldValue& value) { return value.field == field; });
    return found != values.end() ? &*found : nullptr;
  };
  auto number = [](ImportField field, int n) {
    FieldValue value{field, FieldValue::Kind::Number, {}};
    value.number = n;
    return value;
  };
  auto date = [](ImportField field, const QDate& d) {
    FieldValue value{field, FieldValue::Kind::Date, {}};
    value.day = d.toJulianDay();
    return value;
  };
  for (size_t r = first; r < content.rows.size(); ++r) {
    const plat::SheetRow& sheetRow = content.rows[r];
    PreviewRow row;
    row.number = sheetRow.number;
    values.clear();
    auto cellOf = [&](ImportField field) {
      const int column = mapping.columnOf(field);
      return column < 0 ? QVariant() : sheetRow.value(column);
    };

    // A null cell or an unmapped field adds no value and no reason. For a stored expert this means
    // the field keeps what the register has, so an import cannot blank a field.
    for (const auto& info : importFields()) {
      const QVariant cell = cellOf(info.field);
      if (cell.isNull())
        continue;
      const QString title = QString::fromUtf8(info.title);
      switch (info.kind) {
      case ImportKind::Text:
      case ImportKind::Memo: {
        const QString text = textOf(cell).value_or(QString());
        if (text.isEmpty())
          break;
        // Text over the limit refuses the row instead of being cut: with a limit of 16, 17
        // characters give a reason. Memo fields have no such check.
        if (info.kind == ImportKind::Text && text.size() > info.length)
          row.reasons
              << QStringLiteral("%1超过 %2 个字符（有 %3 个）").arg(title).arg(info.length).arg(text.size());
        else if (info.field != ImportField::Ident) // kept as the row's own
          values.push_back(textValue(preview, sheetRow, mapping.columnOf(info.field), info.field, text));
        break;
      }
      case ImportKind::Date:
        // A cell that cannot be read as a date is a reason only if it holds text; blank text
        // counts as not given. Sex and flag cells below follow the same rule.
        if (const auto given = dateOf(cell))
          values.push_back(date(info.field, *given));
        else if (!textOf(cell).value_or(QString()).isEmpty())
          row.reasons
              << QStringLiteral("%1无法识别：%2").arg(title, textOf(cell).value_or(QString()).left(40));
        break;
      case ImportKind::Sex:
        if (const auto sex = sexOf(cell))
          values.push_back(number(info.field, *sex));
        else if (!textOf(cell).value_or(QString()).isEmpty())
          row.reasons
              << QStringLiteral("性别应为“男”或“女”：%1").arg(textOf(cell).value_or(QString()).left(40));
        break;
      case ImportKind::Flag:
        if (const auto flag = flagOf(cell))
          values.push_back(number(info.field, *flag ? 1 : 0));
        else if (!textOf(cell).value_or(QString()).isEmpty())
          row.reasons
              << QStringLiteral("%1应为“是”或“否”：%2").arg(title, textOf(cell).value_or(QString()).left(40));
        break;
      case ImportKind::Categories: {
        QStringList& into = info.field == ImportField::Audited ? row.audited : row.applied;
        const QStringList names = categoryNamesOf(textOf(cell).value_or(QString()));
        into.reserve(into.size() + names.size()); // held for every row: no spare room
        for (const QString& given : names) {
          // The code is tried before the name, so a text that is both is taken as a code.
          QString id = categoryIds.value(given);
          if (id.isEmpty()) {
            const QStringList named = categoryNames.value(given);
            if (named.size() > 1) {
              row.reasons << QStringLiteral("专业名称“%1”对应多个专业，请填写专业代码").arg(given.left(40));
              // Goes on to the next entry at once, so an ambiguous name is not also reported as
              // unknown.
              continue;
            }
            if (!named.isEmpty())
              id = named.front();
          }
          // The list takes an id once, even if the cell gives the same category by code and again
          // by name.
          if (id.isEmpty())
            row.reasons << QStringLiteral("未知的专业代码或名称：%1").arg(given.left(40));
          else if (!into.contains(id))
            into << id;
        }
        break;
      }
      }
    }

    // The identity number, by the sheet's rule.
    const QString ident = identIn(sheetRow, mapping);
    row.ident = ident;
    if (const FieldValue* name = valueOf(ImportField::Name))
      row.name = preview.valueOf(*name).toString();
    // Looks at the cell and not at the collected values: a name that was too long is missing from
    // those, and would be reported as absent on top of its length.
    if (textOf(cellOf(ImportField::Name)).value_or(QString()).isEmpty())
      row.reasons << QStringLiteral("缺少姓名");
    if (ident.isEmpty()) {
      row.reasons << QStringLiteral("缺少身份证号");
    } else if (!identShaped(ident)) {
      row.reasons
          << QStringLiteral("身份证号应为 15 或 18 位数字（18 位的末位可为 X）：%1").arg(ident.left(40));
    } else {
      const expertident::Facts facts = expertident::read(ident);
      if (!facts.birthday) {
        row.reasons << QStringLiteral("身份证号中的出生日期不存在：%1").arg(ident);
      } else {
        // A wrong check character only warns, so the user can still accept the row. A 15-character
        // number has none to check.
        if (ident.size() == 18 && identCheckCharacter(ident) != ident[17])
          row.warnings << QStringLiteral("身份证号的校验位应为 %1").arg(identCheckCharacter(ident));
        // For a stored expert nothing is derived from the number, since a derived value would show
        // up as a change the file never asked for.
        const bool stored_ = stored.contains(ident);
        // As the sheet does: sex and birth date from the number when the file leaves them out.
        if (!stored_ && !valueOf(ImportField::Sex))
          values.push_back(number(ImportField::Sex, *facts.sex));
        if (!stored_ && !valueOf(ImportField::Birthday))
          values.push_back(date(ImportField::Birthday, *facts.birthday));
      }
      // The first row with a number keeps it and later ones are refused: with the same number in
      // rows 5 and 9, row 9 is refused and names row 5. A first row that is itself refused still
      // counts.
      if (const auto earlier = seen.constFind(ident); earlier != seen.constEnd())
        row.reasons << QStringLiteral("与第 %1 行的身份证号重复").arg(*earlier);
      else
        seen.insert(ident, row.number);
    }
    // Comes after the derivation above, so a birth date taken from the number is checked as well.
    if (const FieldValue* birthday = valueOf(ImportField::Birthday);
        birthday && QDate::fromJulianDay(birthday->day) > today)
      row.warnings << QStringLiteral("出生日期晚于今天");
    // Sorts for the binary search in ImportPreview::value, and has to follow the last push into
    // values.
    std::sort(values.begin(), values.end(),
              [](const FieldValue& a, const FieldValue& b) { return a.field < b.field; });
    row.values.assign(values.begin(), values.end());

    // Audited wins over applied; without the right it is applied only.
    if (!mayAudit && !row.audited.isEmpty()) {
      row.warnings << QStringLiteral("无审定权限，审定专业按申报专业导入");
      for (const QString& id : row.audited)
        if (!row.applied.contains(id))
          row.applied << id;
      row.audited.clear();
    }
    // Keeps an id out of both lists, because write inserts one TEN_ATTEND row per entry and would
    // store the category twice for a new expert.
    row.applied.removeIf([&](const QString& id) { return row.audited.contains(id); });

    // Any reason refuses the row, whether or not the expert is stored; only rows without one are
    // compared.
    if (!row.reasons.isEmpty()) {
      row.status = RowStatus::Refused;
    } else if (const auto found = stored.constFind(ident); found == stored.constEnd()) {
      row.status = RowStatus::New;
    } else {
      // Only fields the file gave are compared. If the file says 1 for Opinion and the register
      // holds 0, the row gets the change from 0 to 1.
      for (const FieldValue& value : row.values) {
        const ImportField field = value.field;
        const QVariant given = preview.valueOf(value);
        const QVariant old = found->values.count(field) ? found->values.at(field) : QVariant();
        const QVariant now = comparable(field, given);
        if (old != now)
          row.changes.push_back({field, old, now});
      }
      // An audited category the expert lacks is new and audited, one he holds as applied only is
      // raised, and one already audited needs nothing.
      for (const QString& id : row.audited) {
        const auto held = found->holds.find(id);
        if (held == found->holds.end()) {
          row.newCategories << id;
          row.newAudited << id;
        } else if (!held->second) {
          row.raisedCategories << id;
        }
      }
      // A category he holds already is left as it is, even if it is audited there and only applied
      // for in the file. Categories missing from the file are not removed either.
      for (const QString& id : row.applied)
        if (!found->holds.count(id))
          row.newCategories << id;
      const bool same = row.changes.empty() && row.newCategories.isEmpty() && row.raisedCategories.isEmpty();
      row.status = same ? RowStatus::Same : RowStatus::Changes;
    }
    preview.rows.push_back(std::move(row));
  }
  return preview;
}

// Writes all chosen rows or none: a failing statement or a cancelled progress leaves by an
// exception before the commit.
ImportResult ExpertImport::write(const ImportPreview& preview, const ImportOptions& options,
                                 const ImportProgress& progress) const
{
  ImportResult result;
  // Points into preview.rows, so the preview has to outlive this call and stay unchanged during
  // it.
  std::vector<const PreviewRow*> work;
  for (const PreviewRow& row : preview.rows) {
    if (row.status == RowStatus::Refused) {
      ++result.refused;
      // Copied into the result, so report can list these rows without the preview.
      result.refusedRows.push_back(row);
    } else if (row.status == RowStatus::Same) {
      ++result.same;
    } else if ((row.status == RowStatus::Changes && !options.updateStored) ||
               (!row.warnings.isEmpty() && !options.acceptWarnings)) {
      // Takes in changes to stored experts when updateStored is off, and new or changed rows with
      // warnings when acceptWarnings is off.
      ++result.skipped;
    } else {
      work.push_back(&row);
    }
  }
  // With nothing to write, no transaction is begun and progress is not called.
  if (work.empty())
    return result;

  plat::Connection& connection = plat::Connection::forString(connectionString_);
  // The queries below use the same connection string, which puts their statements under this
  // transaction.
  plat::Transaction transaction(connection);

  // Columns and parameters are built side by side, so that each value stands at its column's
  // position.
  QStringList columns{QStringLiteral("Inc"), QStringLiteral("Ident")};
  QStringList params{QStringLiteral(":Inc"), QStringLiteral(":Ident")};
  for (const ImportField field : kExpertFields) {
    columns << columnName(field);
    params << QLatin1Char(':') + columnName(field);
  }
  plat::Query insertExpert;
  insertExpert.setConnectionString(connectionString_);
  insertExpert.setSql(
      {QStringLiteral("INSERT INTO TEN_EXPERT (") + columns.join(QStringLiteral(", ")) + QLatin1Char(')'),
       QStringLiteral("VALUES (") + params.join(QStringLiteral(", ")) + QLatin1Char(')')});
  plat::Query insertAttend;
  insertAttend.setConnectionString(connectionString_);
  insertAttend.setSql({QStringLiteral("INSERT INTO TEN_ATTEND (Inc, Expert, Category, Auditing)"),
                       QStringLiteral("VALUES (:Inc, :Expert, :Category, :Auditing)")});
  plat::Query raiseAttend;
  raiseAttend.setConnectionString(connectionString_);
  raiseAttend.setSql({QStringLiteral("UPDATE TEN_ATTEND SET Auditing = 1"),
                      QStringLiteral("WHERE Inc = :Inc AND Expert = :Expert AND Category = :Category")});
  // Has no SQL yet: the set of changed columns differs from row to row, so the text is composed
  // for each.
  plat::Query updateExpert;
  updateExpert.setConnectionString(connectionString_);

  auto attend = [&](const QString& ident, const QString& category, bool audited) {
    insertAttend.setParam(QStringLiteral("Inc"), inc_);
    insertAttend.setParam(QStringLiteral("Expert"), ident);
    insertAttend.setParam(QStringLiteral("Category"), category);
    insertAttend.setParam(QStringLiteral("Auditing"), audited ? 1 : 0);
    insertAttend.execSql();
  };

  const QDate today = QDate::currentDate();
  const int total = static_cast<int>(work.size());
  for (int done = 0; done < total; ++done) {
    // Reports before every 64th row: with 130 rows at 0, 64 and 128, then once more at the end. A
    // false answer cancels the import, and an empty progress is skipped.
    if (progress && done % 64 == 0 && !progress(done, total))
      throw plat::SheetError(QStringLiteral("导入已取消，没有写入任何数据"),
                             plat::SheetError::Kind::Cancelled);
    const PreviewRow& row = *work[static_cast<size_t>(done)];
    if (row.status == RowStatus::New) {
      insertExpert.setParam(QStringLiteral("Inc"), inc_);
      insertExpert.setParam(QStringLiteral("Ident"), row.ident);
      for (const ImportField field : kExpertFields) {
        // Null when the file gave nothing and nothing was derived; apart from the defaults below,
        // such a column is written as null.
        QVariant value = preview.value(row, field);
        // A new expert's defaults, as the sheet sets them.
        if (value.isNull() && (field == ImportField::Sex || field == ImportField::Opinion))
          value = 0;
        if (value.isNull() && field == ImportField::AskDate)
          value = today;
        insertExpert.setParam(columnName(field), bound(field, value));
      }
      insertExpert.execSql();
      for (const QString& id : row.audited)
        attend(row.ident, id, true);
      for (const QString& id : row.applied)
        attend(row.ident, id, false);
      ++result.inserted;
      continue;
    }
    if (!row.changes.empty()) {
      QStringList sets;
      // Only the changed columns are set, so other fields of the expert keep their stored values.
      for (const FieldChange& change : row.changes)
        sets << columnName(change.field) + QStringLiteral(" = :") + columnName(change.field);
      updateExpert.setSql({QStringLiteral("UPDATE TEN_EXPERT SET ") + sets.join(QStringLiteral(", ")),
                           QStringLiteral("WHERE Inc = :Inc AND Ident = :Ident")});
      for (const FieldChange& change : row.changes)
        updateExpert.setParam(columnName(change.field), bound(change.field, change.given));
      updateExpert.setParam(QStringLiteral("Inc"), inc_);
      updateExpert.setParam(QStringLiteral("Ident"), row.ident);
      updateExpert.execSql();
    }
    // newAudited is a subset of newCategories, so one pass inserts both kinds with the right flag.
    for (const QString& id : row.newCategories)
      attend(row.ident, id, row.newAudited.contains(id));
    for (const QString& id : row.raisedCategories) {
      raiseAttend.setParam(QStringLiteral("Inc"), inc_);
      raiseAttend.setParam(QStringLiteral("Expert"), row.ident);
      raiseAttend.setParam(QStringLiteral("Category"), id);
      raiseAttend.execSql();
    }
    // Counts the expert once, also when only his specialties changed.
    ++result.updated;
  }
  // The last chance to cancel: the statements have run, but a false answer here still prevents the
  // commit.
  if (progress && !progress(total, total))
    throw plat::SheetError(QStringLiteral("导入已取消，没有写入任何数据"), plat::SheetError::Kind::Cancelled);
  transaction.commit();
  return result;
}

// Sums up the outcome in the head lines and lists the refused rows below them; skipped rows appear
// only as a number.
plat::SheetTable ImportResult::report() const
{
  plat::SheetTable table;
  table.sheetName = QStringLiteral("导入结果");
  table.headLines << QStringLiteral("专家导入结果")
                  << QStringLiteral("新增 %1 人，更新 %2 人，与库中相同 %3 人，跳过 %4 行，拒绝 %5 行")
                         .arg(inserted)
                         .arg(updated)
                         .arg(same)
                         .arg(skipped)
                         .arg(refused);
  // The cells of each row below follow this column order, and the two must be changed together.
  table.columns = {{QStringLiteral("行号"), plat::SheetColumn::Kind::Number, 8},
                   {QStringLiteral("身份证号"), plat::SheetColumn::Kind::Text, 22},
                   {QStringLiteral("姓名"), plat::SheetColumn::Kind::Text, 12},
                   {QStringLiteral("拒绝原因"), plat::SheetColumn::Kind::Text, 60}};
  for (const PreviewRow& row : refusedRows)
    table.rows.push_back({row.number, row.ident, row.name, row.reasons.join(QStringLiteral("；"))});
  return table;
}

} // namespace ext
