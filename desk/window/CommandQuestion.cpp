/*
 * Decides whether a command goes on to its window, asking the user first when something would be
 * lost. confirmCommand picks the question from the command and from the named controls it finds in
 * the form; the helpers read the form's datasets and lists but change nothing. Where they find
 * nothing to lose they return true without asking, and the window deals with the command itself.
 */
#include "desk/window/CommandQuestion.h"

#include "platform/data/DataSet.h"
#include "platform/forms/Dialogs.h"
#include "platform/grid/DBGrid.h"
#include "platform/views/ListView.h"
#include "platform/views/TreeView.h"

namespace desk {

namespace {

bool ask(TUserForm& form, const QString& text)
{
  plat::MessageRequest request;
  request.owner = &form;
  request.title = QStringLiteral("确认");
  request.text = text;
  request.buttons = plat::mbYes | plat::mbNo;
  // A stray Enter lands on No, and any answer but Yes stops the command.
  request.defaultButton = plat::mbNo;
  request.icon = plat::MessageIcon::Question;
  return plat::messageBox(request) == plat::mbYes;
}

void tell(TUserForm& form, const QString& text)
{
  plat::MessageRequest request;
  request.owner = &form;
  request.title = QStringLiteral("信息");
  request.text = text;
  request.icon = plat::MessageIcon::Information;
  plat::messageBox(request);
}

bool confirmErase(TUserForm& form)
{
  auto* expert = form.findChild<plat::DataSet*>(QStringLiteral("ExpertData"));
  if (!expert || !expert->active())
    return true;
  // Insert is tested before isEmpty, so an unsaved new expert gets its own question however the
  // dataset counts rows.
  if (expert->state() == plat::DataSetState::Insert)
    return ask(form, QStringLiteral("放弃正在登记的新专家？已填写的内容将丢失。"));
  if (expert->isEmpty())
    return true;
  return ask(form, QStringLiteral("删除专家“%1”及其全部专业和照片？此操作不能撤销。")
                       .arg(expert->fieldByName(QStringLiteral("Name")).asString().trimmed()));
}

bool confirmCategoryDelete(TUserForm& form, plat::DBGrid& grid)
{
  plat::DataSet* rows = grid.dataSet();
  if (!rows || !rows->active())
    return true;
  if (rows->state() == plat::DataSetState::Insert)
    return ask(form, QStringLiteral("放弃新追加的分类？已填写的内容将丢失。"));
  if (rows->recNo() < 0)
    return true;
  // The caption must equal a tree node's text to be found: Item A01 and Name "Bridges " give
  // "A01.Bridges". Without a match the sub-category check finds nothing and the plain question
  // follows.
  const QString caption = rows->fieldByName(QStringLiteral("Item")).asString() + QLatin1Char('.') +
                          rows->fieldByName(QStringLiteral("Name")).asString().trimmed();
  // The window keeps a category with sub-categories without a word: the host says why.
  if (auto* tree = form.findChild<plat::TreeView*>(QStringLiteral("CodeTree")))
    if (plat::TreeNode* level = tree->selected())
      for (int i = 0; i < level->count(); ++i)
        if (level->child(i)->text() == caption && level->child(i)->hasChildren()) {
          tell(form, QStringLiteral("分类“%1”下还有子分类，不能删除。请先删除它的子分类。").arg(caption));
          return false;
        }
  return ask(form, QStringLiteral("删除分类“%1”？此操作不能撤销。").arg(caption));
}

bool confirmSpecialtyRemoval(TUserForm& form, plat::ListView& applied)
{
  const int selected = applied.selectedIndex();
  if (selected < 0)
    return true;
  return ask(form,
             QStringLiteral("从申报专业中移除“%1”？保存后生效。").arg(applied.caption(selected).trimmed()));
}

} // namespace

bool confirmCommand(TUserForm& form, TUserToolBar command)
{
  if (command == tbErase)
    return confirmErase(form);
  if (command != tbDelete)
    return true;
  // The object names tell the windows apart, and CodeGrid is tried first. A form with neither name
  // gets no question, so renaming one of these controls would silently drop its confirmation.
  if (auto* grid = form.findChild<plat::DBGrid*>(QStringLiteral("CodeGrid")))
    return confirmCategoryDelete(form, *grid);
  if (auto* applied = form.findChild<plat::ListView*>(QStringLiteral("CategoryList")))
    return confirmSpecialtyRemoval(form, *applied);
  return true;
}

} // namespace desk
