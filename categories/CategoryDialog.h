#pragma once

#include "platform/data/Dialect.h"
#include "platform/forms/Form.h"

#include <QString>

#include <functional>

namespace plat {
class DataSet;
class ListView;
class Query;
} // namespace plat

class QComboBox;
class QPushButton;
class TUserForm;

// A plain dialog of the module that offers the tenant's categories in a box. It is no module
// form itself: it takes the services it needs from its owner, which is one.
class TCategoryDialog : public plat::Form {
  Q_OBJECT
public:
  ~TCategoryDialog() override;

protected:
  explicit TCategoryDialog(QObject* AOwner);

  // A dialog's frame, and the standard icons on its two buttons.
  void SetUpDialog(QPushButton* BtnOk, QPushButton* BtnCancel);
  // Throws Refusal when the owner is no module form.
  TUserForm& TakeOwnerServices(const char* Refusal);
  // "全部" first, then the tenant's categories (or only its classes) as "Id Name"; each entry
  // keeps its Id, since a code may hold blanks and the shown text cannot give it back. The box
  // says nothing of the change: the caller lists once, when it is filled.
  void FillCategoryBox(QComboBox* Box, bool ClassesOnly);
  // A new number of icon columns takes a fresh layout, or the icons keep the old width.
  static void ArrangeIconColumns(plat::ListView* List);

  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

  plat::Query* ADOQuery;
  QString FIncText;
  plat::Dialect FDialect{plat::Dialect::Kind::SQLite}; // the owner's, from TakeOwnerServices
  std::function<bool(plat::DataSet* dataSet)> FOnOpenDataSet;

private:
  void KeepMinimumWindowSize();
};
