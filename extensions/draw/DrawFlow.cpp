/*
 * Carries one draw from the opening form to a written record. The project step is asked first, its
 * answers and the tenant's experts are turned into findings, and findings that are open questions
 * go back to the user. The finished setup is then moved into a DrawController, which works inside
 * the draw dialog through its hooks. A step that is called off returns a default record, so
 * callers recognise a kept draw by a seq above 0.
 */
#include "extensions/draw/DrawFlow.h"

#include "extensions/draw/ConflictCheck.h"
#include "extensions/draw/DrawController.h"
#include "extensions/draw/ExclusionDialog.h"
#include "extensions/draw/ProjectDialog.h"
#include "host/Userforms.h"
#include "platform/data/DataSet.h"
#include "platform/forms/Dialogs.h"
#include "query/Selectattends.h"

#include <QScopeGuard>

#include <memory>

namespace draw {

DrawRecord DrawFlow::run(TUserForm* opener, const QString& categoryId)
{
  const std::unique_ptr<ProjectDialog> step(plat::create<ProjectDialog>(opener));
  if (step->showModal() != plat::mrOk)
    return {};

  DrawController::Setup setup;
  setup.project = step->project();
  setup.alternates = step->alternates();
  setup.onePerEmployer = step->onePerEmployer();

  // Every expert of the tenant: a level's candidates are a part of them.
  std::vector<ConflictCheck::Expert> experts;
  {
    plat::Query query(opener);
    query.setConnectionString(opener->OnGetConnectionString());
    // Closes the query on each way out of this block, the early return included, so it is no
    // longer open when the modal steps below run.
    const auto closeQuery = qScopeGuard([&query] { query.close(); });
    query.setSql({QStringLiteral("SELECT Ident, Name, Organise FROM TEN_EXPERT WHERE Inc = :Inc")});
    query.setParam(QStringLiteral("Inc"), opener->OnGetInc());
    if (!opener->OnOpenDataSet(&query))
      return {};
    const plat::Field& ident = query.fieldByName(QStringLiteral("Ident"));
    const plat::Field& name = query.fieldByName(QStringLiteral("Name"));
    const plat::Field& organise = query.fieldByName(QStringLiteral("Organise"));
    for (query.first(); !query.eof(); query.next()) {
      experts.push_back({ident.asString(), name.asString(), organise.asString()});
      // An Ident that came twice would keep the employer of the last row here, while experts holds
      // both rows.
      setup.employers.insert(ident.asString(), organise.asString());
    }
  }
  setup.findings = ConflictCheck(setup.project).findings(experts);
  QStringList unknown;
  for (const auto& f : setup.findings)
    if (f.exclusion.rule == DrawRecord::Exclusion::Rule::Unregistered)
      unknown << f.exclusion.ident;
  if (!unknown.isEmpty())
    plat::messageBox({opener,
                      QStringLiteral("以下指定回避人员的身份证号码不在专家库中，已记入回避名单，请核对：\n") +
                          unknown.join(QLatin1Char('\n')),
                      QStringLiteral("指定回避"),
                      plat::mbOk,
                      plat::MessageIcon::Information,
                      {}});
  // Only findings marked as questions bring up the dialog; its answers then replace the whole
  // list, not just the rows asked about.
  const bool questions =
      std::any_of(setup.findings.begin(), setup.findings.end(), [](const auto& f) { return f.question; });
  if (questions) {
    const std::unique_ptr<ExclusionDialog> confirm(
        plat::create<ExclusionDialog>(opener, setup.findings, true));
    if (confirm->showModal() != plat::mrOk)
      return {};
    setup.findings = confirm->findings();
  }

  const std::unique_ptr<TSelectAttend> dialog(plat::create<TSelectAttend>(opener));
  dialog->setCaption(QStringLiteral("评标专家抽取"));
  auto controller = std::make_unique<DrawController>(std::move(setup));
  // Taken before ownership passes to the dialog. It is read after showModal while the dialog still
  // exists, and the record is copied out before the locals are destroyed.
  DrawController* kept = controller.get();
  dialog->setHooks(std::move(controller));
  // The hooks are set before this call so that the controller is in place when the level's
  // candidates are loaded.
  dialog->LoadCategory(categoryId);
  dialog->showModal();
  return kept->written();
}

} // namespace draw
