#include "experts/Expertedits.h"

#include "ui_Tenexperts.h"

#include "categories/Selectcategorys.h"
#include "experts/Expertopens.h"
#include "module/FormVariables.h"
#include "platform/controls/DataControls.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/views/ListView.h"

#include <QDate>
#include <QSet>

#include <memory>

namespace {

// The fields a new expert starts with; anything else in them was put there by the user.
bool isStartValue(const plat::Field& field)
{
  const QString name = field.fieldName().toLower();
  if (name == QLatin1String("inc") || name == QLatin1String("sex"))
    return true;
  if (name == QLatin1String("opinion"))
    return field.asInteger() == 0;
  if (name == QLatin1String("askdate"))
    return field.asDateTime().date() == QDate::currentDate();
  return field.isNull() || (field.dataType() != plat::FieldType::Blob && field.asString().isEmpty());
}

} // namespace

TExpertEdit::TExpertEdit(QObject* AOwner) : TTenExpert(AOwner)
{
  setCaption(QStringLiteral("ExpertEdit"));
  setFixedSize(790, 521);
  setFormStyle(plat::FormStyle::MdiChild);
  connect(ui->AddCategory, &QPushButton::clicked, this, plat::boundary([this] { AddCategoryClick(); }));
  OnCreate = [this] { FormCreate(); };
  OnDestroy = [this] { FormDestroy(); };
}

TExpertEdit::~TExpertEdit()
{
  runDestroy();
}

TExpertOpen* TExpertEdit::OpenDialog() const
{
  return FExpertOpen;
}

void TExpertEdit::FormCreate()
{
  TTenExpert::FormCreate();

  // The rights, asked once: they hold for the editor's whole life
  FEditRight = OnCheckRight(this, QStringLiteral("Edit"), QStringLiteral("编辑"));
  FUpdateRight = OnCheckRight(this, QStringLiteral("Update"), QStringLiteral("修改"));
  FDeleteRight = OnCheckRight(this, QStringLiteral("Delete"), QStringLiteral("删除"));
  const bool auditing = OnCheckRight(this, QStringLiteral("Auditing"), QStringLiteral("审核"));

  // An auditor moves specialties between the lists; "添加专业" is for auditors and editors
  ui->AuditingList->setDragEnabled(auditing);
  ui->CategoryList->setDragEnabled(auditing);
  const bool canAdd = auditing || FEditRight;
  ui->AddCategory->setVisible(canAdd);
  ui->BtnExit->setVisible(!canAdd);

  FExpertOpen = plat::create<TExpertOpen>(this);
  ExpertOpen = FExpertOpen;
  FExpertOpen->setCaption(caption() + QStringLiteral(" - ") + OnGetToolCaption(tbOpen));
  // Only a user who may start experts is offered a new one
  FExpertOpen->BtnNew()->setEnabled(FEditRight);

  OnSetToolState(this, tbOpen, true);
  ExtrasShown(); // they follow the rights just asked
  if (FEditRight)
    LoadExpert(QString());
}

void TExpertEdit::FormDestroy()
{
  TExpertOpen* dialog = FExpertOpen;
  if (ExpertOpen == dialog)
    ExpertOpen = nullptr;
  delete dialog;
}

void TExpertEdit::OpenClick()
{
  if (FExpertOpen->showModal() != plat::mrOk)
    return;
  // No selection means "新建"
  const QString ident = FExpertOpen->SelectedIdent();
  if (!confirmLeave())
    return;
  LoadExpert(ident);
  ui->AddCategory->setEnabled(ExpertData->active());
}

void TExpertEdit::AddCategoryClick()
{
  if (!ExpertData->active()) {
    ui->AddCategory->setEnabled(false);
    return;
  }
  // Auditors confirm what they add at once; editors add applications
  plat::ListView* target = ui->AuditingList->dragEnabled() ? ui->AuditingList : ui->CategoryList;
  const std::unique_ptr<TSelectCategory> picker(plat::create<TSelectCategory>(this, ui->CategoryList));
  picker->setCaption(caption() + QStringLiteral(" - 选择参评专业"));
  if (picker->showModal() == plat::mrOk) {
    QSet<QString> held;
    for (int i = 0; i < target->count(); ++i)
      held.insert(target->subItem(i, 0));
    // A category the list holds already is not added twice: one copy dragged back would
    // otherwise leave the other behind
    for (const plat::ListItem& item : picker->SelectedItems()) {
      const QString id = item.subItems.value(0);
      if (held.contains(id))
        continue;
      held.insert(id);
      target->add(item);
      FCategoriesChanged = true;
    }
  }
  if (FCategoriesChanged)
    UpdateSaveState();
}

bool TExpertEdit::hasPendingChanges() const
{
  if (!ExpertData->active())
    return false;
  if (FCategoriesChanged || ExpertData->state() == plat::DataSetState::Edit)
    return true;
  if (ExpertData->state() != plat::DataSetState::Insert)
    return false;
  // A new expert counts once the user has put something into it
  for (QWidget* widget : findChildren<QWidget*>()) {
    const auto* control = dynamic_cast<const plat::DataControl*>(widget);
    if (control && control->modified())
      return true;
  }
  for (int i = 0; i < ExpertData->fieldCount(); ++i)
    if (!isStartValue(ExpertData->field(i)))
      return true;
  return false;
}

bool TExpertEdit::savePendingChanges()
{
  try {
    SaveClick();
  } catch (...) {
    plat::reportError(std::current_exception());
    return false;
  }
  if (!hasPendingChanges())
    return true;
  // A write the database refused has told its reason already
  if (ExpertData->state() != plat::DataSetState::Insert || SaveAllowed())
    return false;
  plat::messageBox({this,
                    QStringLiteral("登记表没有保存：请填写姓名和 15 位或 18 位的身份证号。"),
                    caption(),
                    plat::mbOk,
                    plat::MessageIcon::Warning,
                    {}});
  return false;
}

void TExpertEdit::discardPendingChanges()
{
  CancelClick();
  FCategoriesChanged = false;
}
