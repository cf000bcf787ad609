#pragma once

#include "categories/CategoryDialog.h"
#include "platform/views/ListView.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace plat {
class Field;
}

namespace Ui {
class TSelectCategory;
}

// The category picker: offers the tenant's categories, all or one class with everything below
// it, leaving out those the caller already holds.
class TSelectCategory final : public TCategoryDialog {
  Q_OBJECT
public:
  TSelectCategory(QObject* AOwner, plat::ListView* AAssignedList);
  ~TSelectCategory() override;

  // The chosen categories in list order: caption Name, first sub-item Id, the host image.
  std::vector<plat::ListItem> SelectedItems() const;

private:
  void FormCreate();
  void ClassListChange();
  void CategoryListChange();
  void CategoryListResize();

  std::unique_ptr<Ui::TSelectCategory> ui;
  QPointer<plat::ListView> FAssignedList;
  int FFolderImage = -1;
  int FItemImage = -1;
  std::function<bool(const plat::Field& field)> FOnFieldAsBoolean;
};
