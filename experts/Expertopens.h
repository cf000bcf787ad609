#pragma once

#include "categories/CategoryDialog.h"

#include <QString>

#include <memory>

namespace plat {
class ListView;
}

namespace Ui {
class TExpertOpen;
}

class QLineEdit;
class QPushButton;
class RegisterHooks;

// The editor's open dialog: the tenant's experts of one category (or all), by name and Ident.
class TExpertOpen final : public TCategoryDialog {
  Q_OBJECT
public:
  explicit TExpertOpen(QObject* AOwner);
  ~TExpertOpen() override;

  plat::ListView* ExpertList() const;
  QPushButton* BtnNew() const;
  // The Ident of the selected expert; empty when none is selected ("新建").
  QString SelectedIdent() const;

private:
  void FormCreate();
  void CategoryListChange();
  void ExpertListChange();
  void ExpertListDblClick();
  void ExpertListResize();
  void BtnNewClick();
  void FindBoxReturn();

  std::unique_ptr<Ui::TExpertOpen> ui;
  int FLogonImage = -1;
  // With the extensions: the search box and the form whose hooks it asks
  RegisterHooks* FHooks = nullptr;
  TUserForm* FOwnerForm = nullptr;
  QLineEdit* FFindBox = nullptr;
};
