/*
 * Shows draw exclusions as rows of name, employer and reason, with a tick box on those that are
 * open questions. The constructor fills the tree from findings_, one row per finding in the same
 * order. findings() later walks the rows by that same index and turns each tick into a rule on a
 * copy. Sorting, adding or removing rows in between would put a choice on the wrong expert.
 */
#include "extensions/draw/ExclusionDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace draw {

using Rule = DrawRecord::Exclusion::Rule;

ExclusionDialog::ExclusionDialog(QObject* owner, std::vector<ConflictCheck::Finding> findings, bool choose)
    : plat::Form(owner), findings_(std::move(findings)), ExclusionList(new QTreeWidget(this))
{
  setCaption(choose ? QStringLiteral("确认回避") : QStringLiteral("回避名单"));
  ExclusionList->setObjectName(QStringLiteral("ExclusionList"));
  ExclusionList->setRootIsDecorated(false);
  ExclusionList->setHeaderLabels(
      {QStringLiteral("姓名"), QStringLiteral("工作单位"), QStringLiteral("回避原因")});
  // The loop reads the member, since the parameter was moved from in the initialiser list.
  for (const ConflictCheck::Finding& f : findings_) {
    // Someone not in the register has no name here: the number the user typed stands for him.
    const QString who = f.exclusion.name.isEmpty() ? f.exclusion.ident : f.exclusion.name;
    auto* item = new QTreeWidgetItem(ExclusionList, {who, f.exclusion.organise, f.exclusion.reason});
    // A row gets a box only because setCheckState stores a state for it, so findings that are no
    // question show none. With choose false the box stays visible but the user cannot change it.
    if (f.question) {
      item->setFlags(choose ? (item->flags() | Qt::ItemIsUserCheckable)
                            : (item->flags() & ~Qt::ItemIsUserCheckable));
      item->setCheckState(0, f.exclusion.leftOut() ? Qt::Checked : Qt::Unchecked);
    }
  }
  ExclusionList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

  auto* layout = new QVBoxLayout(this);
  if (choose)
    layout->addWidget(
        new QLabel(QStringLiteral("以下专家的工作单位与招标人或投标单位名称相近。勾选的专家回避，"
                                  "取消勾选的专家仍可抽取："),
                   this));
  layout->addWidget(ExclusionList);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* ok = new QPushButton(QStringLiteral("确定"), this);
  ok->setObjectName(QStringLiteral("BtnOk"));
  buttons->addWidget(ok);
  connect(ok, &QPushButton::clicked, this, [this] { setModalResult(plat::mrOk); });
  if (choose) {
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addWidget(cancel);
    connect(cancel, &QPushButton::clicked, this, [this] { setModalResult(plat::mrCancel); });
  }
  layout->addLayout(buttons);
  resize(560, 360);
}

std::vector<ConflictCheck::Finding> ExclusionDialog::findings() const
{
  std::vector<ConflictCheck::Finding> result = findings_;
  // findings_ itself stays as it was given, so this can be called again and reflects the ticks of
  // that moment.
  for (int i = 0; i < ExclusionList->topLevelItemCount(); ++i) {
    // A finding that was no question keeps the rule it came with; its row has no box, and reading
    // it as unticked would turn it into Cleared.
    if (!result[static_cast<size_t>(i)].question)
      continue;
    const bool out = ExclusionList->topLevelItem(i)->checkState(0) == Qt::Checked;
    result[static_cast<size_t>(i)].exclusion.rule = out ? Rule::Confirmed : Rule::Cleared;
  }
  return result;
}

} // namespace draw
