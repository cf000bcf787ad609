/*
 * Prints an expert's registration sheet in two stages. sheetOf reads the form's captions, the
 * record's values, the photo and both specialty lists into a plain Sheet; document then lays that
 * Sheet out and touches no widget or data set. The tables kFields and kMemos drive the first
 * stage, so their order is the order on paper.
 */
#include "experts/ExpertPrint.h"

#include "platform/data/DataSet.h"
#include "platform/printing/PrintFields.h"
#include "platform/printing/PrintTable.h"
#include "platform/views/ListView.h"

#include <QDateTime>
#include <QWidget>

namespace expertprint {

namespace {

// A passport photo's proportions, the size it has on the paper form.
constexpr double kPhotoWidth = 30;
constexpr double kPhotoHeight = 40;

// An empty list still gets its table, with a caption ending in "（0 项）". Rows are numbered from 1
// in list order, so two items give 1 and 2 under "（2 项）".
void addSpecialties(plat::PrintDocument& document, const Specialties& specialties)
{
  auto& table = document.add(std::make_unique<plat::PrintTable>(
      std::vector<plat::PrintColumn>{{QStringLiteral("序号"), {}, Qt::AlignRight},
                                     {QStringLiteral("专业编码")},
                                     {QStringLiteral("专业名称")}}));
  table.setCaption(QStringLiteral("%1（%2 项）").arg(specialties.caption).arg(specialties.items.size()));
  int number = 0;
  for (const auto& [code, name] : specialties.items)
    table.addRow({QString::number(++number), code, name});
}

// How a field reads on paper.
enum class Shown { Text, Sex, Date, SpacedDate, YesNo };

// Ties a caption's widget to a column of the record. Both names are looked up at run time, so
// renaming either one elsewhere compiles but breaks the link here.
struct SheetField {
  const char* label; // the object name of the caption's widget on the sheet
  const char* field;
  Shown shown = Shown::Text;
  bool wide = false;
};

// In the sheet's order.
constexpr SheetField kFields[] = {
    {"LabelName", "Name"},
    {"LabelSex", "Sex", Shown::Sex},
    {"LabelBirthday", "Birthday", Shown::Date},
    {"LabelIdent", "Ident"},
    {"LabelOrganise", "Organise", Shown::Text, true},
    {"LabelProperty", "Property"},
    {"LabelSchool", "School"},
    {"LabelJobTitle", "JobTitle"},
    {"LabelJobList", "JobList"},
    {"V_Opinion", "Opinion", Shown::YesNo},
    {"LabelEnterFor", "EnterFor"},
    {"LabelAddress", "Address", Shown::Text, true},
    {"LabelCallOn", "CallOn"},
    {"LabelAskDate", "AskDate", Shown::SpacedDate},
};
constexpr SheetField kMemos[] = {{"LabelResume", "Resume", Shown::Text, true},
                                 {"LabelAchievement", "Achievement", Shown::Text, true}};

// Reads the text through Qt's property system, so one lookup serves every widget class that has a
// "text" property. A missing widget or property gives an empty caption, not an error.
QString captionOf(const QWidget& form, const char* name)
{
  const QWidget* widget = form.findChild<QWidget*>(QString::fromLatin1(name));
  return widget ? widget->property("text").toString() : QString();
}

QString valueOf(const plat::DataSet& expert, const SheetField& field)
{
  const plat::Field& value = expert.fieldByName(QString::fromLatin1(field.field));
  switch (field.shown) {
  case Shown::Text:
    return value.asString();
  case Shown::Sex:
    // Null is tested before the number is read, so an unset sex prints blank. 0 and 1 give a word;
    // another code, say 2, prints blank too.
    return value.isNull()           ? QString()
           : value.asInteger() == 0 ? QStringLiteral("男")
           : value.asInteger() == 1 ? QStringLiteral("女")
                                    : QString();
  case Shown::Date:
  case Shown::SpacedDate:
    // 5 March 2020 prints as 2020年03月05日 for Date and as 2020 年 03 月 05 日 for SpacedDate.
    return value.isNull() ? QString()
                          : value.asDateTime().date().toString(field.shown == Shown::Date
                                                                   ? QStringLiteral("yyyy年MM月dd日")
                                                                   : QStringLiteral("yyyy 年 MM 月 dd 日"));
  case Shown::YesNo:
    return value.asBoolean() ? QStringLiteral("是") : QStringLiteral("否");
  }
  return {};
}

// The list view keeps the name as the item's caption and the code in its first subitem; the pair
// turns them round to code, name. An item without subitems gets an empty code.
Specialties specialtiesOf(const plat::ListView& list, const QString& caption)
{
  Specialties result{caption, {}};
  for (int i = 0; i < list.count(); ++i)
    result.items.emplace_back(list.item(i).subItems.value(0), list.item(i).caption);
  return result;
}

} // namespace

plat::PrintDocument document(const Sheet& sheet)
{
  plat::PrintDocument result(sheet.title, sheet.subtitle);
  // Long specialty names wrap; the sheet stays upright like the paper form.
  result.keepOrientation(QPageLayout::Portrait);
  // The document takes ownership and hands back a reference, through which the block is filled
  // after it was added.
  auto& fields = result.add(std::make_unique<plat::PrintFields>());
  for (const Field& field : sheet.fields) {
    if (field.wide)
      fields.addWide(field.caption, field.value);
    else
      fields.add(field.caption, field.value);
  }
  fields.setPicture(sheet.photo, QSizeF(kPhotoWidth, kPhotoHeight), sheet.noPhoto);
  // A Sheet without memos gets no second block. Memos run across the page whatever their wide flag
  // says.
  if (!sheet.memos.empty()) {
    auto& memos = result.add(std::make_unique<plat::PrintFields>());
    for (const Field& memo : sheet.memos)
      memos.addWide(memo.caption, memo.value);
  }
  addSpecialties(result, sheet.audited);
  addSpecialties(result, sheet.applied);
  return result;
}

Sheet sheetOf(const QWidget& form, const plat::DataSet& expert, const plat::ListView& audited,
              const plat::ListView& applied, const QImage& photo)
{
  Sheet sheet;
  sheet.title = captionOf(form, "LabelTitle");
  // Both values go in with one arg call, so a "%2" inside a name is printed as it stands and not
  // replaced.
  sheet.subtitle = QStringLiteral("%1  %2").arg(expert.fieldByName(QStringLiteral("Name")).asString(),
                                                expert.fieldByName(QStringLiteral("Ident")).asString());
  for (const SheetField& field : kFields)
    sheet.fields.push_back({captionOf(form, field.label), valueOf(expert, field), field.wide});
  for (const SheetField& memo : kMemos)
    sheet.memos.push_back({captionOf(form, memo.label), valueOf(expert, memo), memo.wide});
  sheet.photo = photo;
  sheet.noPhoto = QStringLiteral("没有照片");
  sheet.audited = specialtiesOf(audited, QStringLiteral("审定专业"));
  sheet.applied = specialtiesOf(applied, QStringLiteral("报名专业"));
  return sheet;
}

} // namespace expertprint
