#pragma once

#include "experts/RegisterHooks.h"
#include "host/Userforms.h"
#include "platform/views/ColumnFit.h"

#include <QString>

#include <memory>

namespace plat {
class DataSource;
class Query;
class TreeNode;
} // namespace plat

class QCheckBox;
class QLineEdit;
class QPoint;

namespace Ui {
class TExpertQuery;
}

// The expert query browser: the specialty tree with its two filters on the left, the experts of
// the selected specialty on the right, printed through the host, opened one at a time in their
// sheet, and the panel draw for the selected specialty.
class TExpertQuery : public TUserForm {
  Q_OBJECT
public:
  explicit TExpertQuery(QObject* AOwner);
  ~TExpertQuery() override;

  void PrinterClick() override;
  void PreviewClick() override;
  void PrintData(bool Preview);
  // The list as shown, to a workbook or CSV file by the name's suffix; with the extensions on.
  bool ExportList(const QString& path);

private:
  void FormCreate();
  void ItemTreeChange(plat::TreeNode* Node);
  void OptionsClick();
  void DataGridTitleBtnClick(int Column);
  void ItemTreeCollapsed(plat::TreeNode* Node);
  void ItemTreeExpanded(plat::TreeNode* Node);
  void BtnReadinClick();
  void BtnExpertClick();

  // The panel draw for the category with this Id, modal over the window.
  virtual void OpenPanelDraw(const QString& id);

  // With the extensions: the search box, suspended experts hidden, the status commands
  void CreateExtensionControls();
  void FindBoxReturn();
  void GridContextMenu(const QPoint& position);
  void StatusClick(RegisterHooks::Status status);

  QString Subtitle() const;
  void ApplySort();
  void FitColumns();
  void SetToolStates(bool HasRows, bool IsCategory);

  std::unique_ptr<Ui::TExpertQuery> ui;
  plat::DataSource* DataSource;
  plat::Query* DataQuery;
  class QToolButton* BtnExport = nullptr; // only with the extensions on
  plat::TreeNode* FCurrentNode = nullptr;
  QString FSortText;
  int FFolderImage = -1;
  int FItemImage = -1;
  int FStateImage = -1;
  RegisterHooks* FHooks = nullptr;
  bool FUpdateRight = false;
  QLineEdit* FFindBox = nullptr;
  QCheckBox* FHideSuspended = nullptr;
  // The widths of the texts shown so far, so the next selection measures only new ones.
  plat::ColumnFit FColumnFit;
};
