#pragma once

#include "host/Userforms.h"

#include <map>
#include <memory>

namespace plat {
class DataSet;
class DataSource;
class DatabaseError;
class Query;
class TreeNode;
enum class PostErrorAction;
} // namespace plat

namespace Ui {
class TCategoryCode;
}

// The category code tree: the tree of a tenant's categories on the left, loaded a level at a
// time, and the children of the selected node in the grid on the right.
class TCategoryCode final : public TUserForm {
  Q_OBJECT
public:
  explicit TCategoryCode(QObject* AOwner);
  ~TCategoryCode() override;

  void SaveClick() override;
  void AppendClick() override;
  void InsertClick() override;
  void CancelClick() override;
  void DeleteClick() override;

  bool hasPendingChanges() const override;
  bool savePendingChanges() override;
  void discardPendingChanges() override;

private:
  void FormShow();
  bool CodeTreeChanging(plat::TreeNode* Node);
  void CodeTreeChange(plat::TreeNode* Node);
  bool CodeTreeExpanding(plat::TreeNode* Node);
  void CodeTreeExpanded(plat::TreeNode* Node);
  void CodeTreeCollapsed(plat::TreeNode* Node);
  void ADOTable1AfterInsert(plat::DataSet& DataSet);
  void ADOTable1AfterEdit(plat::DataSet& DataSet);
  void ADOTable1BeforePost(plat::DataSet& DataSet);
  void ADOTable1AfterPost(plat::DataSet& DataSet);
  void ADOTable1AfterCancel(plat::DataSet& DataSet);
  plat::PostErrorAction ADOQuery1PostError(plat::DataSet& DataSet, const plat::DatabaseError& E);
  void FormDestroy();

  struct CategoryRow;
  bool PostPending();
  QString MessageText(const QString& Key, const QString& Default);
  // Tells the user why the row cannot be stored and ends the post; the row stays as typed.
  [[noreturn]] void Refuse(const QString& Text, const QString& Detail = {});
  void LoadChildren(plat::TreeNode* Node);
  std::unique_ptr<plat::TreeNode> NewCategoryNode(const CategoryRow& Row, QString Id, const QString& Parent);
  plat::TreeNode* FindChildById(plat::TreeNode* Parent, const QString& Id) const;
  // Rows whose parent is no longer stored show under their nearest stored ancestor.
  void FindStranded();
  QString LevelCondition(plat::Query& Query, const QString& Alias, const QString& Parent) const;
  void DeleteCurrent();
  void LockParent(plat::DataSet& DataSet);
  void SetItemReadOnly(bool ReadOnly);
  void SetToolState(TUserToolBar Command, bool Enabled);
  void SetGridEditable();
  [[nodiscard]] bool Allowed(bool Right, const QString& Text);

  std::unique_ptr<Ui::TCategoryCode> ui;
  plat::DataSource* DataSource1;
  plat::Query* ADOQuery1;
  plat::Query* ADOQuery2;
  plat::TreeNode* FCurrentNode = nullptr;
  int FFolderImage = -1;
  int FItemImage = -1;
  int FStateImage = -1;
  // The host's rights: a new row is Edit's, a change Update's, a delete Delete's.
  bool FEditRight = false;
  bool FUpdateRight = false;
  bool FDeleteRight = false;
  // The stranded rows found when the form was shown, by the code of the node they show under
  // (the root marker for the root).
  std::map<QString, QStringList> FAdopted;
};
