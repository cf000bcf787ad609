#pragma once

#include "platform/forms/Form.h"
#include "platform/views/ListView.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace plat {
class DataSet;
class Field;
class Query;
} // namespace plat

namespace Ui {
class TSelectCategory;
}

// The category picker: offers the tenant's categories, all or one class with everything below
// it, leaving out those the caller already holds.
class TSelectCategory final : public plat::Form {
  Q_OBJECT
public:
  TSelectCategory(QObject* AOwner, plat::ListView* AAssignedList);
  ~TSelectCategory() override;

  // The chosen categories in list order: caption Name, first sub-item Id, the host image.
  std::vector<plat::ListItem> SelectedItems() const;

protected:
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

private:
  void FormCreate();
  void ClassListChange();
  void CategoryListChange();
  void CategoryListResize();
  void KeepMinimumWindowSize();

  std::unique_ptr<Ui::TSelectCategory> ui;
  plat::Query* ADOQuery;
  QPointer<plat::ListView> FAssignedList;
  QString FIncText;
  int FFolderImage = -1;
  int FItemImage = -1;
  std::function<bool(plat::DataSet* dataSet)> FOnOpenDataSet;
  std::function<bool(const plat::Field& field)> FOnFieldAsBoolean;
};
