#include "experts/Tenexperts.h"

#include "ui_Tenexperts.h"

#include "experts/AttendStore.h"
#include "experts/ExpertIdent.h"
#include "experts/ExpertPhoto.h"
#include "experts/ExpertPrint.h"
#include "experts/ExpertValues.h"
#include "experts/SheetControls.h"
#include "extensions/ExtensionSwitch.h"
#include "platform/controls/DataControls.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/data/Transaction.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/forms/ImageList.h"
#include "platform/forms/Keys.h"
#include "platform/pictures/ImageControl.h"
#include "platform/views/ListView.h"

#include <QDate>
#include <QDateTime>
#include <QPalette>
#include <QScopeGuard>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

// Thrown through the post when the lists cannot go in with the record, so the transaction
// takes both back; what to ask the user comes with it.
struct ListsRefused {
  AttendStore::Result result;
};

} // namespace

TTenExpert::TTenExpert(QObject* AOwner)
    : TUserForm(AOwner), ui(std::make_unique<Ui::TTenExpert>()), ExpertData(new plat::Table(this)),
      DataSource(new plat::DataSource(this)), ADOQuery(new plat::Query(this)),
      OpenPictureDialog(new plat::OpenPictureDialog(this))
{
  // The tab order is the order in which the layout creates the controls: Qt 6.4's setTabOrder
  // misplaces the editable combos, whose line edits are focus children.
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(792, 523);

  // The components without a place on the sheet
  ExpertData->setObjectName(QStringLiteral("ExpertData"));
  ExpertData->setTableName(QStringLiteral("TEN_EXPERT"));
  ExpertData->setFiltered(true);
  DataSource->setObjectName(QStringLiteral("DataSource"));
  DataSource->setDataSet(ExpertData);
  ADOQuery->setObjectName(QStringLiteral("ADOQuery"));
  OpenPictureDialog->setObjectName(QStringLiteral("OpenPictureDialog"));
  OpenPictureDialog->setFilter(
      QStringLiteral("All (*.jpg;*.jpeg;*.bmp)|*.jpg;*.jpeg;*.bmp|JPEG Image File (*.jpg)|*.jpg|"
                     "JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp"));

  sheetcontrols::setUp(*ui, DataSource);
  ui->V_Name->OnUpdateData = [this] { V_NameUpdateData(); };
  ui->V_Ident->OnUpdateData = [this] { V_IdentUpdateData(); };

  for (plat::ListView* list : {ui->AuditingList, ui->CategoryList}) {
    list->OnDragOver = [this, list](plat::ListView* source) { return ListViewDragOver(list, source); };
    list->OnDragDrop = [this, list](plat::ListView* source) { ListViewDragDrop(list, source); };
  }
  ui->CategoryList->OnChange = [this] { CategoryListChange(); };

  // The photo
  ui->V_Photo->hide();
  ui->PanelPhoto->OnDblClick = [this] { V_PhotoDblClick(); };
  ui->V_Photo->OnDblClick = [this] { V_PhotoDblClick(); };

  // Only one of the two buttons of the strip shows; the plain sheet is a viewer
  ui->AddCategory->hide();
  connect(ui->BtnExit, &QPushButton::clicked, this, plat::boundary([this] { BtnExitClick(); }));

  for (plat::DataSet::Event* event : {&ExpertData->AfterOpen, &ExpertData->AfterClose, &ExpertData->AfterEdit,
                                      &ExpertData->AfterCancel, &ExpertData->AfterDelete})
    *event = [this](plat::DataSet&) { ExpertDataAfterCancel(); };
  ExpertData->AfterInsert = [this](plat::DataSet&) { ExpertDataAfterInsert(); };
  ExpertData->BeforePost = [this](plat::DataSet&) { ExpertDataBeforePost(); };
  ExpertData->AfterPost = [this](plat::DataSet&) { ExpertDataAfterPost(); };

  plat::installEnterAsTab(this);
  OnCreate = [this] { FormCreate(); };
}

TTenExpert::~TTenExpert() = default;

void TTenExpert::FormCreate()
{
  FCategoriesChanged = false;
  FEditRight = false;
  FUpdateRight = false;
  FDeleteRight = false;
  plat::ImageList* images = OnGetImageList();
  ui->AuditingList->setSmallImages(images);
  ui->CategoryList->setSmallImages(images);
  FillComboItems(ui->V_Property);
  FillComboItems(ui->V_JobTitle);
  FillComboItems(ui->V_EnterFor);
  if (ext::extensionsOn())
    FHooks = RegisterHooks::installed();
  if (FHooks)
    FExtras = FHooks->sheetOpened(*this);
}

AttendStore TTenExpert::attendStore()
{
  return AttendStore(*ADOQuery, OnGetInc(), OnOpenDataSet, OnFieldAsBoolean);
}

int TTenExpert::Ask(const QString& text, plat::MessageIcon icon, int buttons)
{
  return plat::messageBox({this, text, caption(), buttons, icon, {}});
}

std::runtime_error TTenExpert::expertGone(const QString& ident)
{
  return std::runtime_error(QStringLiteral("专家 %1 已被其他用户删除，未保存。").arg(ident).toStdString());
}

void TTenExpert::FillComboItems(plat::DBComboBox* combo)
{
  for (const QString& value : expertvalues::inUse(*ADOQuery, OnOpenDataSet, OnGetInc(), combo->dataField()))
    combo->addDropDownItem(value);
}

bool TTenExpert::LoadExpert(const QString& ident)
{
  return ShowExpert(ident, true);
}

bool TTenExpert::ShowExpert(const QString& ident, bool reread)
{
  ui->V_Photo->hide();
  ui->IdentHint->clear();
  ui->AuditingList->clear();
  ui->CategoryList->clear();
  FFolderImage = OnGetImageIndex(QStringLiteral("Folder"));
  FItemImage = OnGetImageIndex(QStringLiteral("Item"));

  // The controls show the expert once, when he is loaded, instead of also the closed sheet between.
  ExpertData->disableControls();
  auto resume = qScopeGuard([this] { ExpertData->enableControls(); });

  // Only this tenant's row with this Ident, both bound as values
  if (reread)
    ExpertData->close();
  ExpertData->setFilter({{QStringLiteral("Inc"), OnGetInc()}, {QStringLiteral("Ident"), ident}});
  ExpertData->setFiltered(true);

  FLoadedAttends.clear();
  FCategoriesChanged = false;
  const auto showState = [this] {
    OnUpdateColors(ui->PanelData);
    UpdateCaption();
    // A closed sheet has nothing to erase
    OnSetToolState(this, tbErase,
                   FDeleteRight && ui->AuditingList->count() == 0 && ExpertData->active() &&
                       ExpertData->state() != plat::DataSetState::Insert);
  };
  // Lists that could not be read are not shown as empty: a Save from there would store them so.
  const auto showClosed = [this, &showState] {
    ui->AuditingList->clear();
    ui->CategoryList->clear();
    FLoadedAttends.clear();
    ExpertData->close();
    showState();
  };
  if (!ident.isEmpty() && !LoadCategories(ident)) {
    showClosed();
    return false;
  }

  // An audited expert needs the stronger right
  const bool audited = ui->AuditingList->count() > 0;
  ExpertData->setReadOnly(!(audited ? FUpdateRight : FEditRight));

  try {
    if (reread)
      ExpertData->open();
  } catch (...) {
    showClosed();
    throw;
  }
  const auto showKeyEdits = [this](bool show) {
    ui->V_Name->setVisible(show);
    ui->V_Ident->setVisible(show);
    ui->DB_Name->setVisible(!show);
    ui->DB_Ident->setVisible(!show);
  };
  showKeyEdits(false);
  if (ident.isEmpty()) {
    try {
      ExpertData->append();
    } catch (...) {
      // A refused new expert leaves a closed sheet that says so, not the former one's caption
      // and commands
      ExpertData->close();
      showState();
      throw;
    }
    showKeyEdits(true);
    ui->V_Name->setFocus();
  } else if (ExpertData->isEmpty()) {
    ExpertData->close();
  } else {
    ShowStoredPhoto();
  }
  if (!reread)
    ExpertDataAfterCancel(); // opening runs it
  resume.dismiss();
  ExpertData->enableControls();

  showState();
  ExtrasShown();
  return ExpertData->active();
}

void TTenExpert::BtnExitClick()
{
  close();
}

void TTenExpert::V_NameUpdateData()
{
  UpdateSaveState();
}

void TTenExpert::V_IdentUpdateData()
{
  // Sex and birth date come from the number: 15 characters (century 19) or 18 characters.
  // What the number no longer yields is cleared: a value left from an earlier number would be
  // stored with this one.
  const expertident::Facts facts = expertident::read(ui->V_Ident->text());
  ExpertData->fieldByName(QStringLiteral("Sex")).setValue(facts.sex ? QVariant(*facts.sex) : QVariant());
  ExpertData->fieldByName(QStringLiteral("Birthday"))
      .setValue(facts.birthday ? QVariant(facts.birthday->startOfDay()) : QVariant());
  // A doubt is only said: the number may be right and the rule above wrong about it.
  ui->IdentHint->setText(expertident::doubt(ui->V_Ident->text(), QDate::currentDate()));
  const bool derived = facts.birthday.has_value() && expertident::wellFormed(ui->V_Ident->text());
  QPalette palette = ui->V_Ident->palette();
  palette.setColor(QPalette::Base, OnGetUserColor(derived ? ucEnableBack : ucErrorBack));
  ui->V_Ident->setPalette(palette);
  UpdateSaveState();
}

bool TTenExpert::SaveAllowed() const
{
  const qsizetype identLength = expertident::length(ui->V_Ident->text());
  return !ui->V_Name->text().isEmpty() && (identLength == 15 || identLength == 18);
}

void TTenExpert::UpdateSaveState()
{
  OnSetToolState(this, tbSave, SaveAllowed());
}

void TTenExpert::UpdateCaption()
{
  QString text = caption();
  const qsizetype blank = text.indexOf(QLatin1Char(' '));
  if (blank >= 0)
    text.truncate(blank);
  if (!ExpertData->active())
    text += QStringLiteral("  -  [未打开]");
  else if (!ExpertData->isEmpty() && ExpertData->state() != plat::DataSetState::Insert)
    text += QStringLiteral("  -  ") + ExpertData->fieldByName(QStringLiteral("Name")).asString();
  else
    text += QStringLiteral("  -  [新建]");
  setCaption(text);
}

void TTenExpert::ExpertDataAfterCancel()
{
  const bool active = ExpertData->active();
  ui->AddCategory->setEnabled(active);
  if (active && (ExpertData->editing() || FCategoriesChanged))
    UpdateSaveState();
  else
    OnSetToolState(this, tbSave, false);
  OnSetToolState(this, tbCancel, active && ExpertData->editing());
  const bool hasRecord = active && !ExpertData->isEmpty();
  OnSetToolState(this, tbPrinter, hasRecord);
  OnSetToolState(this, tbPreview, hasRecord);
  if (!active)
    ui->V_Photo->hide();
}

void TTenExpert::ExpertDataAfterInsert()
{
  ExpertData->fieldByName(QStringLiteral("Inc")).setValue(OnGetInc());
  ExpertData->fieldByName(QStringLiteral("Sex")).setValue(0);
  ExpertData->fieldByName(QStringLiteral("Opinion")).setValue(0);
  ExpertData->fieldByName(QStringLiteral("AskDate")).setValue(QDate::currentDate().startOfDay());
  ExpertDataAfterCancel();
}

void TTenExpert::ExpertDataBeforePost()
{
  // Values typed since the lists were read are offered again
  for (plat::DBComboBox* combo : {ui->V_Property, ui->V_JobTitle, ui->V_EnterFor}) {
    const QString text = combo->currentText();
    if (!combo->items().contains(text, Qt::CaseInsensitive))
      combo->addDropDownItem(text);
  }
}

void TTenExpert::SaveClick()
{
  if (!ExpertData->active())
    return;
  // Text still in a control (focus not yet left it) belongs to what the user saves.
  if (ExpertData->editing())
    ExpertData->updateRecord();
  // Writing that text may have made the name or the number unfit to save a new expert.
  if (ExpertData->state() == plat::DataSetState::Insert && !SaveAllowed())
    return;
  FSavingIdent = ExpertData->fieldByName(QStringLiteral("Ident")).asString();
  const auto clearSaving = qScopeGuard([this] { FSavingIdent.clear(); });
  // The user is asked only once the save has let go of everything: other users do not wait
  // for the answer. Saving over another user's lists is a save of its own.
  while (const std::optional<AttendStore::Result> refused = SaveOnce())
    if (!SaveAgain(*refused))
      break;
}

std::optional<AttendStore::Result> TTenExpert::SaveOnce()
{
  const bool inserting = ExpertData->state() == plat::DataSetState::Insert;
  const bool editing = ExpertData->editing();
  if (!editing && !FCategoriesChanged) {
    ExpertDataAfterPost(); // nothing to write
    return std::nullopt;
  }
  // What a rollback takes back of the sheet's own: the dataset takes back its record itself.
  const Attends loaded = FLoadedAttends;
  const bool changed = FCategoriesChanged;
  const auto takeBack = [&] {
    FLoadedAttends = loaded;
    FCategoriesChanged = changed;
    // Erase follows the specialties as stored, audited ones included, not the unsaved lists.
    const bool audited =
        std::any_of(loaded.begin(), loaded.end(), [](const auto& attend) { return attend.second; });
    OnSetToolState(this, tbErase, FDeleteRight && !inserting && !audited);
    ExpertDataAfterCancel();
  };
  // The stored expert shows with fixed name and number, without flicker
  if (inserting)
    ExpertData->disableControls();
  const auto resume = qScopeGuard([this, inserting] {
    if (inserting)
      ExpertData->enableControls();
  });
  try {
    if (inserting && FHooks) {
      // The readings of the name join the hooks' transaction, and the lists with them.
      FHooks->postNamed(*this, *ExpertData, [this] { ExpertData->post(); });
    } else {
      plat::Transaction transaction(plat::Connection::forString(ExpertData->connectionString()));
      if (editing)
        ExpertData->post(); // its AfterPost writes the lists
      else
        ExpertDataAfterPost();
      transaction.commit();
    }
  } catch (const ListsRefused& refused) {
    takeBack();
    return refused.result;
  } catch (...) {
    takeBack();
    throw;
  }
  // The post read the stored row back already: only his lists are read again.
  if (inserting)
    ShowExpert(FSavingIdent, false);
  return std::nullopt;
}

bool TTenExpert::SaveAgain(const AttendStore::Result& refused)
{
  switch (refused.outcome) {
  case AttendStore::Outcome::ExpertGone:
    throw expertGone(FSavingIdent);
  case AttendStore::Outcome::CategoriesGone:
    CategoriesGone(refused.missing);
    return false;
  case AttendStore::Outcome::ChangedElsewhere:
    return AttendsChangedElsewhere(refused.stored);
  case AttendStore::Outcome::Written:
  case AttendStore::Outcome::Failed:
    break;
  }
  return false;
}

void TTenExpert::EraseClick()
{
  if (!ExpertData->active())
    return;
  if (ExpertData->state() == plat::DataSetState::Insert) {
    ExpertData->cancel();
  } else {
    // Erasing is the Delete right's, for experts without audited specialties only
    if (!FDeleteRight || ui->AuditingList->count() > 0 || ExpertData->isEmpty())
      return;
    if (ExpertData->state() == plat::DataSetState::Edit)
      ExpertData->cancel();
    const QString ident = ExpertData->fieldByName(QStringLiteral("Ident")).asString();
    // His specialty rows and the expert go together or not at all.
    AttendStore::Result erased{AttendStore::Outcome::Failed, {}};
    try {
      erased = attendStore().erase(ident, FLoadedAttends, [this] {
        // A user may hold Delete without Edit: the right checked above is the one that counts.
        const bool readOnly = ExpertData->readOnly();
        ExpertData->setReadOnly(false);
        const auto restore = qScopeGuard([this, readOnly] { ExpertData->setReadOnly(readOnly); });
        ExpertData->deleteRecord();
      });
    } catch (...) {
      // Nothing was erased: the sheet shows the expert as stored again.
      if (ExpertData->active() && ExpertData->recNo() < 0)
        LoadExpert(ident);
      throw;
    }
    if (erased.outcome == AttendStore::Outcome::ExpertGone)
      throw expertGone(ident);
    if (erased.outcome == AttendStore::Outcome::Failed)
      return;
    if (erased.outcome == AttendStore::Outcome::ChangedElsewhere) {
      // He may have been audited meanwhile: the user sees his specialties as stored first.
      Ask(QStringLiteral("其他用户已修改了该专家的专业，未删除。已重新读取他的专业，请查看后再删除。"),
          plat::MessageIcon::Warning, plat::mbOk);
      ReloadCategories();
      return;
    }
  }
  if (ExpertData->active() && ExpertData->recNo() < 0)
    ExpertData->close();
  UpdateCaption();
}

void TTenExpert::CancelClick()
{
  if (ExpertData->state() == plat::DataSetState::Edit) {
    ExpertData->cancel();
    // A removal of the photo is undone with the rest
    if (FExtras && !ExpertData->fieldByName(QStringLiteral("Photo")).isNull() && !ui->V_Photo->isVisible())
      ShowStoredPhoto();
  } else if (ExpertData->state() == plat::DataSetState::Insert) {
    ExpertData->close();
  }
  UpdateCaption();
  if (FExtras)
    FExtras->photoChanged();
}

// Specialty lists

bool TTenExpert::LoadCategories(const QString& ident)
{
  // Filling the list must not touch tbDelete
  auto change = std::move(ui->CategoryList->OnChange);
  ui->CategoryList->OnChange = nullptr;
  const auto reattach = qScopeGuard([this, &change] { ui->CategoryList->OnChange = std::move(change); });
  const std::optional<std::vector<AttendStore::Shown>> shown = attendStore().show(ident);
  if (!shown)
    return false;
  // Each list takes its rows in one insertion: one layout and one change instead of one a row.
  std::vector<plat::ListItem> auditing, applied;
  for (const AttendStore::Shown& entry : *shown)
    (entry.auditing ? auditing : applied)
        .push_back({entry.name, {entry.category}, entry.isClass ? FFolderImage : FItemImage});
  ui->AuditingList->addItems(auditing);
  ui->CategoryList->addItems(applied);
  FLoadedAttends = AttendStore::attendsOf(*shown);
  return true;
}

TTenExpert::Attends TTenExpert::ShownAttends() const
{
  const auto idsOf = [](const plat::ListView& list) {
    QStringList ids;
    for (int i = 0; i < list.count(); ++i)
      ids << list.subItem(i, 0);
    return ids;
  };
  return AttendStore::rowsOf(idsOf(*ui->AuditingList), idsOf(*ui->CategoryList));
}

void TTenExpert::CategoriesWritten(const Attends& stored)
{
  FLoadedAttends = stored;
  FCategoriesChanged = false;
  OnSetToolState(this, tbErase, FDeleteRight && ui->AuditingList->count() == 0);
}

bool TTenExpert::WriteCategories()
{
  const AttendStore::Result result = attendStore().write(FSavingIdent, FLoadedAttends, ShownAttends());
  if (result.outcome == AttendStore::Outcome::Written) {
    CategoriesWritten(result.stored);
    return true;
  }
  if (result.outcome != AttendStore::Outcome::Failed)
    SaveAgain(result); // its own transaction is over by now
  return false;
}

void TTenExpert::CategoriesGone(const QStringList& missing)
{
  // Named as the sheet shows them, so the user knows which entries go.
  QStringList names;
  for (const plat::ListView* list : {ui->AuditingList, ui->CategoryList})
    for (int i = 0; i < list->count(); ++i)
      if (missing.contains(list->subItem(i, 0)) && !names.contains(list->caption(i)))
        names << list->caption(i);
  if (Ask(QStringLiteral("专业“%1”的分类已被其他用户删除，专业没有保存。\n"
                         "是否把它从列表中去掉？去掉后请再保存一次。")
              .arg(names.join(QStringLiteral("”、“"))),
          plat::MessageIcon::Question, plat::mbYes | plat::mbNo) != plat::mbYes)
    return;
  for (plat::ListView* list : {ui->AuditingList, ui->CategoryList})
    for (int i = list->count() - 1; i >= 0; --i)
      if (missing.contains(list->subItem(i, 0)))
        list->remove(i);
  FCategoriesChanged = true;
  UpdateSaveState();
}

bool TTenExpert::AttendsChangedElsewhere(const Attends& stored)
{
  const int answer =
      Ask(QStringLiteral("其他用户已修改了该专家的专业，本次保存未写入任何内容。\n"
                         "选“是”重新读取该专家的专业；选“否”保留您的列表，再次保存时以您的列表为准；"
                         "选“保存”立即以您的登记表和列表保存。"),
          plat::MessageIcon::Question, plat::mbYes | plat::mbNo | plat::mbSave);
  if (answer == plat::mbYes) {
    ReloadCategories();
    return false;
  }
  // The user's lists stand and replace what the other user stored, knowingly.
  FLoadedAttends = stored;
  return answer == plat::mbSave;
}

void TTenExpert::ReloadCategories()
{
  const QString ident = ExpertData->fieldByName(QStringLiteral("Ident")).asString();
  ui->AuditingList->clear();
  ui->CategoryList->clear();
  FLoadedAttends.clear();
  if (!LoadCategories(ident)) {
    // Lists that could not be read are no lists to edit or save
    LoadExpert(ident);
    return;
  }
  FCategoriesChanged = false;
  const bool audited = ui->AuditingList->count() > 0;
  if (!ExpertData->editing())
    ExpertData->setReadOnly(!(audited ? FUpdateRight : FEditRight));
  // Reloaded only for a stored expert on the sheet
  OnSetToolState(this, tbErase, FDeleteRight && !audited);
  ExpertDataAfterCancel();
}

bool TTenExpert::ListViewDragOver(plat::ListView*, plat::ListView*)
{
  return true;
}

void TTenExpert::ListViewDragDrop(plat::ListView* target, plat::ListView* source)
{
  // Only between the two lists of this sheet, and only where the editor made them draggable
  const bool ours = source == ui->AuditingList || source == ui->CategoryList;
  if (!ours || source == target || !source->dragEnabled() || !target->dragEnabled())
    return;
  const int selected = source->selectedIndex();
  if (selected < 0)
    return;
  target->add(source->item(selected));
  source->remove(selected);
  FCategoriesChanged = true;
  UpdateSaveState();
}

void TTenExpert::CategoryListChange()
{
  OnSetToolState(this, tbDelete, FEditRight && ui->CategoryList->selectedIndex() >= 0);
}

void TTenExpert::DeleteClick()
{
  const int selected = ui->CategoryList->selectedIndex();
  if (!FEditRight || selected < 0)
    return;
  ui->CategoryList->remove(selected);
  FCategoriesChanged = true;
  UpdateSaveState();
}

void TTenExpert::ExpertDataAfterPost()
{
  if (FCategoriesChanged) {
    plat::Transaction* save =
        plat::Transaction::current(plat::Connection::forString(ADOQuery->connectionString()));
    if (save) {
      // The lists go in with the record or not at all: a refusal takes the record back too.
      const AttendStore::Result result =
          attendStore().write(*save, FSavingIdent, FLoadedAttends, ShownAttends());
      if (result.outcome != AttendStore::Outcome::Written)
        throw ListsRefused{result};
      CategoriesWritten(result.stored);
    } else {
      // A list that is not written stays changed, so Save can be tried again; the reason has
      // been told.
      try {
        WriteCategories();
      } catch (...) {
        plat::reportError(std::current_exception());
      }
    }
  }
  ExpertDataAfterCancel();
}

// Photo

void TTenExpert::V_PhotoDblClick()
{
  const bool onRecord = ExpertData->state() == plat::DataSetState::Insert || ExpertData->recNo() >= 0;
  if (!ExpertData->active() || ExpertData->readOnly() || !onRecord)
    return;
  if (expertphoto::choose(*ExpertData, *ui->V_Photo, *OpenPictureDialog, OnLoadBlobFromFile) && FExtras)
    FExtras->photoChanged();
}

void TTenExpert::ShowStoredPhoto()
{
  expertphoto::showStored(*ExpertData, *ui->V_Photo, OnSaveBlobToFile);
}

void TTenExpert::PrinterClick()
{
  PrintData(false);
}

void TTenExpert::PreviewClick()
{
  PrintData(true);
}

void TTenExpert::PrintData(bool Preview)
{
  if (!ExpertData->active() || ExpertData->isEmpty() || !OnPrintDocument)
    return;
  const QImage photo = ui->V_Photo->isHidden() ? QImage() : ui->V_Photo->picture();
  OnPrintDocument(expertprint::document(
                      expertprint::sheetOf(*this, *ExpertData, *ui->AuditingList, *ui->CategoryList, photo)),
                  Preview);
}

// What the extensions reach of the sheet

plat::DataSet& TTenExpert::expert()
{
  return *ExpertData;
}

RegisterSheet::Places TTenExpert::places()
{
  return {ui->CatesLayout, ui->PanelPhoto, ui->V_Photo};
}
