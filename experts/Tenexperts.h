#pragma once

#include "experts/AttendStore.h"
#include "experts/RegisterHooks.h"
#include "experts/RegisterSheet.h"
#include "host/Userforms.h"

#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Ui {
class TTenExpert;
}

namespace plat {
enum class MessageIcon;
class DataSource;
class ListView;
class OpenPictureDialog;
class Query;
class Table;
class DBComboBox;
} // namespace plat

// The registration sheet of one expert, with the applied and audited specialty lists and the
// photo. A plain sheet holds no rights and is a read-only viewer; the editor grants rights.
class TTenExpert : public TUserForm, private RegisterSheet {
  Q_OBJECT
public:
  explicit TTenExpert(QObject* AOwner);
  ~TTenExpert() override;

  // Shows the expert of the current tenant with this Ident, or starts a new one for an empty
  // Ident; true when the record is open afterwards.
  bool LoadExpert(const QString& ident);

  void SaveClick() override;
  void EraseClick() override;
  void CancelClick() override;
  void DeleteClick() override;
  // The sheet on paper or in a preview, for the viewer as for the editor.
  void PrinterClick() override;
  void PreviewClick() override;

protected:
  void FormCreate();
  void UpdateSaveState();
  bool SaveAllowed() const; // a name, and a number of 15 or 18 characters
  void UpdateCaption();

  std::unique_ptr<Ui::TTenExpert> ui;
  plat::Table* ExpertData;
  plat::DataSource* DataSource;
  plat::Query* ADOQuery;
  plat::OpenPictureDialog* OpenPictureDialog;

  bool FEditRight = false;
  bool FUpdateRight = false;
  bool FDeleteRight = false;
  bool FCategoriesChanged = false;
  QString FSavingIdent;

  // What the extensions add; both are null without them, and the sheet is as it always was.
  RegisterHooks* FHooks = nullptr;
  std::unique_ptr<RegisterSheet::Extras> FExtras;
  void ExtrasShown()
  {
    if (FExtras)
      FExtras->shown();
  }

private:
  // LoadExpert, or without reading the record again when a post has just read it back.
  bool ShowExpert(const QString& ident, bool reread);
  void FillComboItems(plat::DBComboBox* combo);
  void BtnExitClick();
  void V_NameUpdateData();
  void V_IdentUpdateData();
  void ExpertDataAfterCancel();
  void ExpertDataAfterInsert();
  void ExpertDataBeforePost();
  void ExpertDataAfterPost();

  // Specialty lists
  using Attends = AttendStore::Attends;
  bool LoadCategories(const QString& ident); // false when the query failed (the host told why)
  AttendStore attendStore();
  static std::runtime_error expertGone(const QString& ident);
  int Ask(const QString& text, plat::MessageIcon icon, int buttons);
  // One transaction for the record and the lists; the lists' refusal when they were not
  // written, with everything taken back and the sheet as the user left it.
  std::optional<AttendStore::Result> SaveOnce();
  bool SaveAgain(const AttendStore::Result& refused); // asks; true: the user wants it saved now
  Attends ShownAttends() const;
  void CategoriesWritten(const Attends& stored);
  bool WriteCategories();
  bool AttendsChangedElsewhere(const Attends& stored); // true: save over them now
  void CategoriesGone(const QStringList& missing);
  void ReloadCategories();
  bool ListViewDragOver(plat::ListView* target, plat::ListView* source);
  void ListViewDragDrop(plat::ListView* target, plat::ListView* source);
  void CategoryListChange();

  // Photo
  void V_PhotoDblClick();
  void ShowStoredPhoto();

  void PrintData(bool Preview);

  // What the extensions reach of the sheet
  TUserForm& form() override { return *this; }
  plat::DataSet& expert() override;
  Places places() override;
  bool isEditor() const override { return false; }
  bool mayUpdate() const override { return FUpdateRight; }
  bool listsChanged() const override { return FCategoriesChanged; }
  bool load(const QString& ident) override { return LoadExpert(ident); }

  Attends FLoadedAttends; // as the lists were loaded: another user's change shows against it
  int FFolderImage = -1;
  int FItemImage = -1;
};
