/*
 * Steers the selection dialog through a draw and keeps the log that becomes the stored record.
 * attached() must come first, as it finds the dialog's lists that the other methods work on. The
 * project's findings and the employers already seated decide which candidates are admitted; each
 * pick and absence is appended to the log as it happens, and a full panel sets off the draw of the
 * alternates. accept() assembles all of it with record() and stores it.
 */
#include "extensions/draw/DrawController.h"

#include "extensions/draw/DrawStore.h"
#include "extensions/draw/EmployerName.h"
#include "extensions/draw/ExclusionDialog.h"
#include "extensions/draw/ReasonDialog.h"
#include "extensions/register/ExpertStatus.h"
#include "platform/controls/NumberBox.h"
#include "platform/data/DataSet.h"
#include "platform/data/DatabaseError.h"
#include "platform/forms/Dialogs.h"
#include "platform/views/ListView.h"
#include "query/Selectattends.h"

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace draw {

namespace {

// The candidate, panel and alternate rows share one layout: the caption is the name, sub-item 0
// the contact and sub-item 1 the identity number.
QString identOf(const plat::ListItem& item)
{
  return item.subItems.value(1);
}

QString exclusionSummary(const std::vector<ConflictCheck::Finding>& findings)
{
  using Rule = DrawRecord::Exclusion::Rule;
  int employer = 0, named = 0, confirmed = 0, unregistered = 0, suspended = 0, unavailable = 0;
  for (const auto& f : findings) {
    switch (f.exclusion.rule) {
    case Rule::Employer:
      ++employer;
      break;
    case Rule::Named:
      ++named;
      break;
    case Rule::Confirmed:
      ++confirmed;
      break;
    case Rule::Unregistered:
      ++unregistered;
      break;
    case Rule::Suspended:
      ++suspended;
      break;
    case Rule::Unavailable:
      ++unavailable;
      break;
    case Rule::Cleared:
      break;
    }
  }
  // With two for the same employer, one named and one confirmed, the text reports four left out.
  // Cleared findings are counted nowhere, since those experts stay in the draw.
  const int all = employer + named + confirmed;
  QString text = all == 0 ? QStringLiteral("回避：无")
                          : QStringLiteral("回避 %1 人：单位相同 %2，指定回避 %3，名称相近经确认 %4")
                                .arg(all)
                                .arg(employer)
                                .arg(named)
                                .arg(confirmed);
  // Not candidates anyway, so not counted among those left out; still on the list.
  if (unregistered > 0)
    text += QStringLiteral("；另有 %1 个指定回避的身份证号码不在专家库中").arg(unregistered);
  if (suspended + unavailable > 0)
    text += QStringLiteral("；本专业暂停抽取 %1 人，暂不能出席 %2 人").arg(suspended).arg(unavailable);
  return text;
}

} // namespace

DrawController::DrawController(Setup setup) : setup_(std::move(setup))
{
  // Kept in upper case, the form in which admits() and loadStatus() look numbers up.
  for (const auto& f : setup_.findings) {
    if (f.exclusion.leftOut())
      excluded_.insert(f.exclusion.ident.toUpper());
  }
}

void DrawController::attached(TSelectAttend& dialog)
{
  dialog_ = &dialog;
  candidates_ = dialog.findChild<plat::ListView*>(QStringLiteral("ExpertList"));
  panel_ = dialog.findChild<plat::ListView*>(QStringLiteral("AttendList"));
  size_ = dialog.findChild<plat::NumberBox*>(QStringLiteral("ExpertCount"));
  if (auto* tender = dialog.findChild<QLabel*>(QStringLiteral("TenderName")))
    tender->setText(setup_.project.name);

  // Below the panel: who was left out, and the alternates in the order drawn.
  auto* extra = new QWidget(&dialog);
  extra->setObjectName(QStringLiteral("DrawExtras"));
  info_ = new QLabel(exclusionSummary(setup_.findings), extra);
  info_->setObjectName(QStringLiteral("ExclusionInfo"));
  showList_ = new QPushButton(QStringLiteral("回避名单"), extra);
  showList_->setObjectName(QStringLiteral("BtnExclusions"));
  showList_->setEnabled(!setup_.findings.empty());
  // The list is put together at each click, so it includes what loadStatus() has found by then.
  // The lambda holds this controller, which must therefore live as long as the button can be
  // clicked.
  QObject::connect(showList_, &QPushButton::clicked, &dialog, [this] {
    const std::unique_ptr<ExclusionDialog> list(plat::create<ExclusionDialog>(dialog_, findings(), false));
    list->showModal();
  });
  alternateList_ = new plat::ListView(extra);
  alternateList_->setObjectName(QStringLiteral("AlternateList"));
  alternateList_->addColumn(QStringLiteral("备选专家"), 100);
  alternateList_->addColumn(QStringLiteral("联系方式"));
  alternateList_->setViewStyle(plat::ViewStyle::Report);
  alternateList_->setFixedHeight(110);
  auto* row = new QHBoxLayout;
  row->addWidget(info_, 1);
  row->addWidget(showList_);
  auto* column = new QVBoxLayout(extra);
  column->setContentsMargins(0, 0, 0, 0);
  column->addLayout(row);
  column->addWidget(alternateList_);
  alternateList_->setVisible(setup_.alternates > 0);
  // Inserted before the layout's last entry, so that entry stays at the bottom.
  if (auto* client = qobject_cast<QVBoxLayout*>(dialog.layout()))
    client->insertWidget(client->count() - 1, extra);
  dialog.setFixedSize(600, setup_.alternates > 0 ? 580 : 450);
}

bool DrawController::admits(const QString& ident)
{
  if (excluded_.contains(ident.toUpper()))
    return false;
  // An expert without a known employer is not held back by this rule, because empty names are
  // never put into seatedEmployers_.
  return !setup_.onePerEmployer || !seatedEmployers_.contains(employerOf(ident));
}

void DrawController::candidatesLoaded()
{
  // The list the panel is drawn from is the one shown before its first member; a reload with
  // members seated (a colleague freed, another level) does not replace it.
  if (panel_->count() > 0)
    return;
  // This copy is what record() stores as the candidates, and it has to be taken now because later
  // picks remove rows from the list.
  listed_.clear();
  listed_.reserve(static_cast<size_t>(candidates_->count()));
  for (int i = 0; i < candidates_->count(); ++i) {
    const plat::ListItem item = candidates_->item(i);
    listed_.push_back(
        {identOf(item), item.caption, setup_.employers.value(identOf(item)), item.subItems.value(0)});
  }
  // Has to run before findings(), which appends the status_ filled here.
  loadStatus();
  const std::vector<ConflictCheck::Finding> all = findings();
  info_->setText(exclusionSummary(all));
  showList_->setEnabled(!all.empty());
}

void DrawController::loadStatus()
{
  using Rule = DrawRecord::Exclusion::Rule;
  status_.clear();
  // Those of the level the candidates' statement skips for Disabled or CanAttend, read the same way.
  std::vector<DrawRecord::Exclusion> found;
  {
    plat::Query query(dialog_);
    query.setConnectionString(dialog_->OnGetConnectionString());
    const auto closeQuery = qScopeGuard([&query] { query.close(); });
    query.setSql({QStringLiteral("SELECT Ident, Name, Organise, Disabled, CanAttend FROM TEN_EXPERT"),
                  QStringLiteral("WHERE Inc = ") + QString::number(dialog_->OnGetInc())});
    // Limits the query to the level being drawn, so experts of other levels do not show up as
    // suspended or unavailable.
    dialog_->AddLevelCondition(query);
    query.addSql(QStringLiteral("AND (Disabled <> 0 OR CanAttend IS NOT NULL)"));
    query.addSql(QStringLiteral("ORDER BY Ident"));
    // If the query cannot be opened, status_ stays empty and only the findings from the setup are
    // shown and recorded.
    if (!dialog_->OnOpenDataSet(&query))
      return;
    const QDateTime today = QDate::currentDate().startOfDay();
    const plat::Field& ident = query.fieldByName(QStringLiteral("Ident"));
    const plat::Field& name = query.fieldByName(QStringLiteral("Name"));
    const plat::Field& organise = query.fieldByName(QStringLiteral("Organise"));
    const plat::Field& disabled = query.fieldByName(QStringLiteral("Disabled"));
    const plat::Field& canAttend = query.fieldByName(QStringLiteral("CanAttend"));
    for (query.first(); !query.eof(); query.next()) {
      // Left out for a conflict already: one reason per expert is enough.
      if (excluded_.contains(ident.asString().toUpper()))
        continue;
      const bool off = !disabled.isNull() && disabled.asInteger() != 0;
      // CanAttend counts through its own day: a date of today still makes the expert unavailable,
      // yesterday's no longer does. Disabled wins when both apply.
      if (!off && (canAttend.isNull() || canAttend.asDateTime() < today))
        continue;
      found.push_back({off ? Rule::Suspended : Rule::Unavailable,
                       ident.asString(),
                       name.asString(),
                       organise.asString(),
                       {}});
    }
  }
  // The reasons are fetched after the block above, once its query has been closed.
  for (DrawRecord::Exclusion& e : found) {
    e.reason = expertstatus::reasonOf(*dialog_, e.ident);
    // Changed between the two reads: it still was why he was not listed.
    if (e.reason.isEmpty())
      e.reason = e.rule == Rule::Suspended ? QStringLiteral("暂停抽取") : QStringLiteral("暂不能出席");
    status_.push_back({std::move(e), false});
  }
}

// The setup's findings come first, then those of the level; both the summary and the record use
// this combined list.
std::vector<ConflictCheck::Finding> DrawController::findings() const
{
  std::vector<ConflictCheck::Finding> all = setup_.findings;
  all.insert(all.end(), status_.begin(), status_.end());
  return all;
}

std::optional<QString> DrawController::directReason(const plat::ListItem& candidate)
{
  return ReasonDialog::ask(dialog_, QStringLiteral("直接选定"),
                           QStringLiteral("直接选定 %1 的理由：").arg(candidate.caption));
}

std::optional<QString> DrawController::absenceReason(const plat::ListItem& member)
{
  return ReasonDialog::ask(dialog_, QStringLiteral("无法出席"),
                           QStringLiteral("%1 无法出席的原因：").arg(member.caption));
}

// Logs the pick together with the position and number of candidates it was made from, then
// withdraws the member's colleagues from the list.
void DrawController::moved(const plat::ListItem& member, std::optional<int> index, int count,
                           const QString& reason)
{
  picks_.push_back(pickOf(member, DrawRecord::Pick::Role::Member, index, count, reason));
  holdBack(identOf(member));
}

// The member must already be off panel_, because the employers still seated are counted from the
// rows left there.
void DrawController::absent(int seat, const plat::ListItem& member, const QString& reason)
{
  DrawRecord::Absence absence{identOf(member), reason, {}};
  // Once the panel was complete, the first alternate left takes the seat.
  if (alternatesDrawn_ && alternateList_->count() > 0) {
    const plat::ListItem next = alternateList_->item(0);
    alternateList_->remove(0);
    absence.replacement = identOf(next);
    std::vector<plat::ListItem> members;
    for (int i = 0; i < panel_->count(); ++i)
      members.push_back(panel_->item(i));
    // The alternate takes the seat that became free, so the others keep theirs: with index 2 of
    // five vacated, four rows remain and he goes in at index 2. The minimum keeps a seat beyond
    // the end from overrunning the vector.
    members.insert(members.begin() + std::min<size_t>(static_cast<size_t>(seat), members.size()), next);
    panel_->clear();
    panel_->addItems(members);
  }
  absences_.push_back(absence);
  // Whoever left frees his employer for the draws still to come.
  const QSet<QString> before = seatedEmployers_;
  seatedEmployers_.clear();
  // Alternates count as seated too, since one of them may still join the panel. The one who has
  // just moved up is found in panel_.
  for (plat::ListView* list : {panel_, alternateList_}) {
    for (int i = 0; i < list->count(); ++i) {
      const QString employer = employerOf(list->subItem(i, 1));
      if (!employer.isEmpty())
        seatedEmployers_.insert(employer);
    }
  }
  // Only a changed set can free anyone: if the absent member had no known employer, or the
  // replacement shares it, the list is left as it is.
  if (setup_.onePerEmployer && seatedEmployers_ != before)
    dialog_->ReloadCandidates();
}

// picks_ and absences_ are kept on purpose of the record: what was drawn before the reset still
// appears in it.
void DrawController::reset()
{
  alternateList_->clear();
  alternatesDrawn_ = false;
  seatedEmployers_.clear();
}

// The alternates wait until the panel has exactly the wanted size, and are drawn once until
// reset(); with no size entered nothing happens.
void DrawController::panelChanged()
{
  const std::optional<int> size = size_->number();
  if (alternatesDrawn_ || !size || panel_->count() != *size)
    return;
  drawAlternates();
}

void DrawController::drawAlternates()
{
  // Set before drawing, so that a further panelChanged() does not start a second draw.
  alternatesDrawn_ = true;
  // The candidates may run out first, leaving fewer alternates than asked for. The count is read
  // anew each round because holdBack() can remove more rows than the one drawn.
  while (alternateList_->count() < setup_.alternates && candidates_->count() > 0) {
    const int count = candidates_->count();
    const int index = TSelectAttend::nextIndex(count);
    const plat::ListItem chosen = candidates_->item(index);
    candidates_->remove(index);
    alternateList_->add(chosen);
    // The index and count are those from before the removal, so the record shows the list size the
    // draw was really made from.
    picks_.push_back(pickOf(chosen, DrawRecord::Pick::Role::Alternate, index, count, {}));
    holdBack(identOf(chosen));
  }
}

void DrawController::holdBack(const QString& ident)
{
  const QString employer = employerOf(ident);
  if (!setup_.onePerEmployer || employer.isEmpty())
    return;
  seatedEmployers_.insert(employer);
  // Runs from the end, as removing a row moves up those after it and a forward loop would skip
  // one.
  for (int i = candidates_->count() - 1; i >= 0; --i) {
    if (employerOf(candidates_->subItem(i, 1)) == employer)
      candidates_->remove(i);
  }
}

QString DrawController::employerOf(const QString& ident) const
{
  return EmployerName::normalised(setup_.employers.value(ident));
}

// The employer comes from the setup, because the list rows do not carry it. The seat is left for
// record() to fill in.
DrawRecord::Pick DrawController::pickOf(const plat::ListItem& item, DrawRecord::Pick::Role role,
                                        std::optional<int> index, int count, const QString& reason) const
{
  DrawRecord::Pick p;
  p.role = role;
  p.ident = identOf(item);
  p.name = item.caption;
  p.organise = setup_.employers.value(p.ident);
  p.callOn = item.subItems.value(0);
  p.index = index;
  p.candidates = count;
  p.reason = reason;
  return p;
}

// Builds a new record from the current state without changing it. An empty size field is recorded
// as 0.
DrawRecord DrawController::record() const
{
  DrawRecord r;
  r.project = setup_.project;
  r.category = dialog_->CurrentCategoryId();
  if (auto* level = dialog_->findChild<QComboBox*>(QStringLiteral("ActiveCategory")))
    r.categoryName = level->currentText();
  r.panelSize = size_->number().value_or(0);
  r.alternates = setup_.alternates;
  r.onePerEmployer = setup_.onePerEmployer;
  r.candidates = listed_;
  r.picks = picks_;
  r.absences = absences_;
  for (const auto& f : findings())
    r.exclusions.push_back(f.exclusion);
  // Each seat goes to the latest pick of the one sitting there.
  for (int seat = 0; seat < panel_->count(); ++seat) {
    const QString ident = panel_->subItem(seat, 1);
    // Searched from the newest pick back: someone drawn, absent and later drawn again has two
    // picks, and only the second gets the seat. An alternate who moved up gets his seat on his
    // Alternate pick. Seats count from 1.
    for (auto p = r.picks.rbegin(); p != r.picks.rend(); ++p) {
      if (p->ident == ident) {
        p->seat = seat + 1;
        break;
      }
    }
  }
  return r;
}

bool DrawController::accept()
{
  DrawRecord r = record();
  try {
    DrawStore(dialog_->OnGetConnectionString(), dialog_->OnGetInc()).write(r);
  } catch (const plat::DatabaseError& error) {
    plat::messageBox({dialog_, QStringLiteral("抽取记录未能保存，专家组仍保留在窗口中，可稍后再按“确定”。"),
                      QStringLiteral("评标专家抽取"), plat::mbOk, plat::MessageIcon::Warning, error.text()});
    // False tells the caller that nothing was accepted; the picks are still held here, so
    // accepting can be tried again.
    return false;
  }
  // Reached only after a successful write, so OnWritten is not called for a record that failed to
  // be stored.
  written_ = r;
  if (OnWritten)
    OnWritten(written_);
  return true;
}

} // namespace draw
