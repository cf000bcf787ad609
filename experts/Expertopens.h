#pragma once

#include "platform/forms/Form.h"

#include <QString>

#include <functional>
#include <memory>

namespace plat {
class DataSet;
class ListView;
class Query;
} // namespace plat

namespace Ui {
class TExpertOpen;
}

class QPushButton;

// The editor's open dialog: the tenant's experts of one category (or all), by name and Ident.
// A plain dialog that takes the services it needs from its owner, a module form.
class TExpertOpen final : public plat::Form {
  Q_OBJECT
public:
  explicit TExpertOpen(QObject* AOwner);
  ~TExpertOpen() override;

  plat::ListView* ExpertList() const;
  QPushButton* BtnNew() const;
  // The Ident of the selected expert; empty when none is selected ("新建").
  QString SelectedIdent() const;

protected:
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

private:
  void FormCreate();
  void CategoryListChange();
  void ExpertListChange();
  void ExpertListDblClick();
  void ExpertListResize();
  void BtnNewClick();
  void KeepMinimumWindowSize();

  std::unique_ptr<Ui::TExpertOpen> ui;
  plat::Query* ADOQuery;
  QString FIncText;
  int FLogonImage = -1;
  std::function<bool(plat::DataSet* dataSet)> FOnOpenDataSet;
};
