/*
 * Prepares the freshly created controls of the registration sheet in one pass, before any expert
 * is loaded. It ties each editing control to the data source and its column, then fixes choices,
 * display formats and text limits, and finally lays out the two specialty lists and the splitter.
 * The layout must already have created the widgets, because their pointers are used at once.
 */
#include "experts/SheetControls.h"

#include "ui_Tenexperts.h"

#include "platform/controls/DataControls.h"
#include "platform/views/ListView.h"

#include <utility>

namespace sheetcontrols {

void setUp(Ui::TTenExpert& ui, plat::DataSource* source)
{
  // Name and Ident appear twice because the sheet swaps two controls for each: the V_ pair shows
  // for a new expert, the DB_ pair for a stored one.
  const std::pair<plat::DataControl*, const char*> bindings[] = {
      {ui.V_Name, "Name"},         {ui.DB_Name, "Name"},        {ui.V_Sex, "Sex"},
      {ui.V_Birthday, "Birthday"}, {ui.V_Ident, "Ident"},       {ui.DB_Ident, "Ident"},
      {ui.V_Organise, "Organise"}, {ui.V_Property, "Property"}, {ui.V_School, "School"},
      {ui.V_JobTitle, "JobTitle"}, {ui.V_JobList, "JobList"},   {ui.V_Opinion, "Opinion"},
      {ui.V_Address, "Address"},   {ui.V_CallOn, "CallOn"},     {ui.V_EnterFor, "EnterFor"},
      {ui.V_AskDate, "AskDate"},   {ui.V_Resume, "Resume"},     {ui.V_Achievement, "Achievement"},
  };
  for (const auto& [control, field] : bindings) {
    control->setDataSource(source);
    control->setDataField(QString::fromLatin1(field));
  }

  // Captions and stored values pair up by position, so the 0 given to a new record shows as 男.
  ui.V_Sex->setItems({QStringLiteral("男"), QStringLiteral("女")},
                     {QStringLiteral("0"), QStringLiteral("1")});
  ui.V_Sex->setControlReadOnly(true);
  ui.V_Sex->setStyleSheet(QStringLiteral(
      "QComboBox::drop-down { width: 0px; border: 0px; } QComboBox::down-arrow { image: none; }"));
  ui.V_Birthday->setDisplayFormat(QStringLiteral("YYYY年MM月DD日"));
  // Read-only rather than disabled: the host draws disabled controls grey on grey.
  ui.V_Birthday->setControlReadOnly(true);
  ui.V_AskDate->setDisplayFormat(QStringLiteral("YYYY 年 MM 月 DD 日"));
  const std::pair<plat::DBComboBox*, int> lengths[] = {
      {ui.V_Property, 16}, {ui.V_JobTitle, 16}, {ui.V_EnterFor, 32}};
  // A combo box that is not editable has no line edit and is passed over.
  for (const auto& [combo, length] : lengths)
    if (QLineEdit* edit = combo->lineEdit())
      plat::limitCharacters(*edit, length);

  // The specialty lists: one column across the width, captions not editable
  ui.AuditingList->addColumn(QStringLiteral("审定专业"));
  ui.CategoryList->addColumn(QStringLiteral("报名专业"));
  for (plat::ListView* list : {ui.AuditingList, ui.CategoryList}) {
    list->setViewStyle(plat::ViewStyle::Report);
    list->setReadOnly(true);
  }
  ui.CategoryList->setHideSelection(false);
  // The applied list starts 225 high; the audited list takes what the splitter gains
  ui.Splitter->setStretchFactor(0, 1);
  ui.Splitter->setStretchFactor(1, 0);
  ui.Splitter->setSizes({220, 225});
}

} // namespace sheetcontrols
