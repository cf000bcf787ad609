#pragma once

#include "host/Userforms.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class DrawHooks;

namespace Ui {
class TSelectAttend;
}

namespace plat {
class ListView;
class Query;
} // namespace plat

// The evaluation panel draw: the level chain of one specialty, the eligible experts of the chosen
// level, and the panel drawn from them at random or by hand. The panel is shown, never stored.
class TSelectAttend final : public TUserForm {
  Q_OBJECT
public:
  explicit TSelectAttend(QObject* AOwner);
  ~TSelectAttend() override;

  // Fills the level chain of this category Id and loads the candidates of its deepest level.
  void LoadCategory(const QString& id);
  // Moves the candidate at this index into the panel; an index outside the list is ignored.
  void MoveToAttend(int index);
  void UpdateButtons();

  // Where the random draw takes each index from: a uniform index in [0, count) for count > 0.
  // Tests hand in a scripted sequence; an empty source restores the operating system's entropy.
  using IndexSource = std::function<int(int count)>;
  static void setIndexSource(IndexSource source);
  static int nextIndex(int count); // from the installed source, else the operating system's

  // Hooks that extend the draw; without them the dialog is the plain draw.
  void setHooks(std::unique_ptr<DrawHooks> hooks);
  DrawHooks* hooks() const { return FHooks.get(); }
  // Lists the candidates of the chosen level again, as picking the level does.
  void ReloadCandidates() { ActiveCategoryChange(); }
  QString CurrentCategoryId() const; // of the chosen level; empty when there is none
  // Appends "AND Ident IN (…)": the experts audited for the chosen level, as the candidates are
  // chosen, and binds its values; no expert when there is no level.
  void AddLevelCondition(plat::Query& query) const;

private:
  void FormCreate();
  void ActiveCategoryChange();
  void ExpertListChange();
  void AttendListChange();
  void ExpertCountChange();
  void BtnRandomClick();
  void BtnDirectClick();
  void BtnNoAttendClick();
  void BtnResetClick();
  void ExpertListDblClick(plat::ListView* list);

  std::unique_ptr<Ui::TSelectAttend> ui;
  plat::Query* ADOQuery;

  int FLogonImage = -1;
  QStringList FAbsentIdents; // dropped with "无法出席"; looked up ignoring letter case
  QStringList FCategoryIds;  // the Id of each level, in the order of ActiveCategory
  // The panel members who are eligible at the chosen level: only they return on a reset.
  QSet<QString> FEligibleMembers;
  std::unique_ptr<DrawHooks> FHooks;
};
