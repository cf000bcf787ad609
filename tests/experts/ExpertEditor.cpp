/*
 * Gives the expert cases their window, their answers to dialogs, their stored rows and the
 * gestures of a user. SetUp shows the host and installs the handlers, openEditor creates an editor
 * with chosen rights, and onModal decides what happens in the next dialogs. The free functions
 * work on whatever list or dialog they are handed: they find an entry by its id, click it and
 * press the button. Those that run a dialog return its modal result, which is what an onModal
 * handler has to give back.
 */
#include "tests/experts/ExpertEditor.h"

#include "module/ModuleExports.h"
#include "platform/forms/Application.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>

void ExpertEditorTest::SetUp()
{
  ExpertSheetTest::SetUp();
  // Without this the host would be used after a skip in the base SetUp, which returns only from
  // itself.
  if (IsSkipped())
    return;
  host->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
  // The reference host names the editor after its menu item in its creation hook
  plat::Application::instance().setMainCreationHandler([this](QObject* sender) {
    auto* form = qobject_cast<TUserForm*>(sender);
    // The hook runs for each form that reports its creation, so the services are filled in for any
    // TUserForm, but only the editor gets the caption.
    host->fillServices(form);
    if (qobject_cast<TExpertEdit*>(form))
      form->setCaption(QStringLiteral("评标专家登记表"));
  });
  plat::setMessageHandler([this](const plat::MessageRequest& request) {
    messages << request.text;
    return answer;
  });
}

void ExpertEditorTest::TearDown()
{
  // The handlers hold this fixture and the locals of the case, so they are cleared before the base
  // class takes down its part.
  plat::setModalRunner({});
  plat::setMessageHandler({});
  ExpertSheetTest::TearDown();
}

TExpertEdit* ExpertEditorTest::openEditor(Grant grant)
{
  // The rights must be in the host before the editor is created, because it asks for them only
  // then. They replace those of an earlier openEditor call.
  host->rights[QStringLiteral("Edit")] = grant.edit;
  host->rights[QStringLiteral("Update")] = grant.update;
  host->rights[QStringLiteral("Delete")] = grant.erase;
  host->rights[QStringLiteral("Auditing")] = grant.auditing;
  auto* editor = qobject_cast<TExpertEdit*>(EvaluateExpertForm(host.get()));
  EXPECT_NE(editor, nullptr);
  // Typed keys need a focused widget, and focus needs an active window, so the editor is handed
  // out only after the host is active.
  QApplication::setActiveWindow(host.get());
  EXPECT_TRUE(QTest::qWaitForWindowActive(host.get()));
  return editor;
}

void ExpertEditorTest::onModal(std::function<int(QDialog& dialog)> handler)
{
  plat::setModalRunner([this, handler = std::move(handler)](QDialog& dialog) {
    // Counted before the handler runs, so a case can also show that no dialog appeared.
    ++modalRuns;
    return handler(dialog);
  });
}

void ExpertEditorTest::addCategory(const QString& id, const QString& name, bool isClass, int inc)
{
  // quoted() supplies the quotes of the SQL literals, so %2 and %3 stand bare in the pattern. The
  // arg() with two texts fills both in one pass, so a per cent sign in the id is not taken for the
  // place of the name.
  db().exec(QStringLiteral("INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts) "
                           "VALUES (%1, %2, 'x', %3, '.', %4, 5)")
                .arg(inc)
                .arg(quoted(id), quoted(name))
                .arg(isClass ? 1 : 0));
}

void ExpertEditorTest::addExpertOf(int inc, const QString& ident, const QString& name)
{
  db().exec(QStringLiteral("INSERT INTO TEN_EXPERT (Inc, Ident, Name, Sex) VALUES (%1, %2, %3, 0)")
                .arg(inc)
                .arg(quoted(ident), quoted(name)));
}

void ExpertEditorTest::addAttendOf(const QString& ident, const QString& category, bool audited)
{
  db().exec(QStringLiteral("INSERT INTO TEN_ATTEND (Inc, Expert, Category, Auditing) VALUES (1, %1, %2, %3)")
                .arg(quoted(ident), quoted(category))
                .arg(audited ? 1 : 0));
}

// Column 0 holds the category's id or the expert's Ident, depending on the list, so one lookup
// serves both. The ids come in the order shown, which the cases compare as well.
QStringList idsOf(const plat::ListView* list)
{
  QStringList ids;
  for (int i = 0; i < list->count(); ++i)
    ids << list->subItem(i, 0);
  return ids;
}

// Gives -1 for an id that is not in the list; the callers check for it or let clickEntry report
// it.
int indexOfId(const plat::ListView* list, const QString& id)
{
  return static_cast<int>(idsOf(list).indexOf(id));
}

void clickEntry(plat::ListView* list, int index, Qt::KeyboardModifiers modifiers)
{
  QAbstractItemView* view = list->view();
  const QRect rect = view->visualRect(view->model()->index(index, 0));
  // The ASSERT leaves only this function, so the caller goes on after the failure is recorded.
  ASSERT_TRUE(rect.isValid()) << "entry " << index << " is not shown";
  QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, rect.center());
}

void doubleClickEntry(plat::ListView* list, int index)
{
  QAbstractItemView* view = list->view();
  const QRect rect = view->visualRect(view->model()->index(index, 0));
  ASSERT_TRUE(rect.isValid()) << "entry " << index << " is not shown";
  // A double-click is a click followed by the second press
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

int pickCategories(QDialog& picker, const QStringList& ids)
{
  auto* list = picker.findChild<plat::ListView*>(QStringLiteral("CategoryList"));
  auto* ok = picker.findChild<QPushButton*>(QStringLiteral("BtnOk"));
  EXPECT_TRUE(list && ok);
  if (!list || !ok)
    return plat::mrCancel;
  // With Ctrl held each click adds to the selection, where a plain click would replace it. A
  // missing id is reported and the others are still picked.
  for (const QString& id : ids) {
    const int index = indexOfId(list, id);
    EXPECT_GE(index, 0) << "the picker does not offer " << id.toStdString();
    if (index >= 0)
      clickEntry(list, index, Qt::ControlModifier);
  }
  QTest::mouseClick(ok, Qt::LeftButton);
  // The cast is unchecked: the dialog handed in has to be a plat::Form.
  return static_cast<plat::Form&>(picker).modalResult();
}

void chooseCategory(QDialog& dialog, const QString& text)
{
  // The picker has a list view of the same name; here it is a combo box, and the type given to
  // findChild tells them apart.
  auto* categories = dialog.findChild<QComboBox*>(QStringLiteral("CategoryList"));
  ASSERT_NE(categories, nullptr);
  const int index = categories->findText(text);
  ASSERT_GE(index, 0) << "no category entry " << text.toStdString();
  // Qt signals a change only if the index differs, so choosing the entry that is already current
  // triggers nothing.
  categories->setCurrentIndex(index);
}

int openExpert(QDialog& dialog, const QString& ident)
{
  auto* list = dialog.findChild<plat::ListView*>(QStringLiteral("ExpertList"));
  auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("BtnOk"));
  EXPECT_TRUE(list && ok);
  if (!list || !ok)
    return plat::mrCancel;
  const int index = indexOfId(list, ident);
  EXPECT_GE(index, 0) << "the dialog does not list " << ident.toStdString();
  // Cancels without pressing BtnOk, so a missing expert does not lead to opening whichever one
  // happens to be selected.
  if (index < 0)
    return plat::mrCancel;
  clickEntry(list, index);
  QTest::mouseClick(ok, Qt::LeftButton);
  return static_cast<plat::Form&>(dialog).modalResult();
}
