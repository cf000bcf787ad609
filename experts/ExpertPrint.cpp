#include "experts/ExpertPrint.h"

#include "platform/printing/PrintFields.h"
#include "platform/printing/PrintTable.h"

namespace expertprint {

namespace {

// A passport photo's proportions, the size it has on the paper form.
constexpr double kPhotoWidth = 30;
constexpr double kPhotoHeight = 40;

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

} // namespace

plat::PrintDocument document(const Sheet& sheet)
{
  plat::PrintDocument result(sheet.title, sheet.subtitle);
  // Long specialty names wrap; the sheet stays upright like the paper form.
  result.keepOrientation(QPageLayout::Portrait);
  auto& fields = result.add(std::make_unique<plat::PrintFields>());
  for (const Field& field : sheet.fields) {
    if (field.wide)
      fields.addWide(field.caption, field.value);
    else
      fields.add(field.caption, field.value);
  }
  fields.setPicture(sheet.photo, QSizeF(kPhotoWidth, kPhotoHeight), sheet.noPhoto);
  if (!sheet.memos.empty()) {
    auto& memos = result.add(std::make_unique<plat::PrintFields>());
    for (const Field& memo : sheet.memos)
      memos.addWide(memo.caption, memo.value);
  }
  addSpecialties(result, sheet.audited);
  addSpecialties(result, sheet.applied);
  return result;
}

} // namespace expertprint
