/*
 * Checks the expert editor's rules case by case: which rights allow what, how categories move
 * between its two lists, and what happens to unsaved work. A case stores its rows, opens an editor
 * with four rights in the order edit, update, delete, auditing, and then works it by commands,
 * clicks and drags. The applied and the audited list together mirror the expert's rows, whose flag
 * is 0 or 1, and Save writes them back. The cases therefore compare the lists on screen first and
 * the stored rows after Save.
 */
#include "module/FormVariables.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "tests/experts/ExpertEditor.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>

namespace {

const QString kIdent = QStringLiteral("110105197503120041");
const QString kEditorCaption = QStringLiteral("评标专家登记表");

// Goes through plat::guarded like a user's command, so cases look into `errors` afterwards. The
// one case that must see an exception itself calls the editor directly.
void command(TUserForm* form, TUserToolBar which)
{
  plat::guarded([&] { form->runCommand(which); });
}

// A picker run that checks its caption and what it offers, then picks.
struct PickerRun {
  QString caption;
  // Ids in list order, read before anything is picked. It stays empty if the picker does not run
  // or has no such list.
  QStringList offered;
};

class ExpertEditor : public ExpertEditorTest {
protected:
  // The stored expert of most cases: one audited and one applied specialty.
  void addAuditedExpert()
  {
    addExpert(kIdent, QStringLiteral("张三"));
    // The last argument decides the list the category is loaded into: true for the audited one,
    // false for the applied one.
    addAttend(kIdent, QStringLiteral("01.01."), true);
    addAttend(kIdent, QStringLiteral("01.02."), false);
  }

  // Runs Open on the editor and picks the expert with this Ident.
  void openThrough(TExpertEdit* editor, const QString& ident)
  {
    // The handler must be in place before the command, which returns only after the dialog. It
    // stays installed afterwards although what it captured by reference has gone, so every later
    // dialog needs its own onModal first.
    onModal([&](QDialog& dialog) {
      EXPECT_EQ(&dialog, editor->OpenDialog()) << "an editor opens with its own dialog";
      return openExpert(dialog, ident);
    });
    command(editor, tbOpen);
  }

  // Presses "添加专业", picks these categories and records what the picker showed.
  PickerRun addThroughPicker(TExpertEdit* editor, const QStringList& ids)
  {
    PickerRun run;
    onModal([&](QDialog& picker) {
      run.caption = picker.windowTitle();
      if (auto* list = picker.findChild<plat::ListView*>(QStringLiteral("CategoryList")))
        run.offered = idsOf(list);
      return pickCategories(picker, ids);
    });
    // The click runs the picker to its end, so `run` is filled by the time it returns.
    QTest::mouseClick(button(editor, "AddCategory"), Qt::LeftButton);
    return run;
  }

  void drag(plat::ListView* from, plat::ListView* to, const QString& id)
  {
    // The click selects the entry, since dropOnto is told only the two lists and not the id. An id
    // that is not in the list gives index -1, which clickEntry reports as not shown.
    clickEntry(from, indexOfId(from, id));
    dropOnto(to, from);
  }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Databases, ExpertEditor, allBackends(), backendName);

TEST_P(ExpertEditor, rights_are_asked_once_at_creation_in_order_with_their_captions)
{
  addAuditedExpert();
  TExpertEdit* editor = openEditor({true, true, true, true});
  const auto asked = host->callsOf(QStringLiteral("OnCheckRight"));
  // An ASSERT, because the loop below indexes four calls and would run past the end if there were
  // fewer.
  ASSERT_EQ(asked.size(), 4u);
  const std::pair<QString, QString> expected[] = {{QStringLiteral("Edit"), QStringLiteral("编辑")},
                                                  {QStringLiteral("Update"), QStringLiteral("修改")},
                                                  {QStringLiteral("Delete"), QStringLiteral("删除")},
                                                  {QStringLiteral("Auditing"), QStringLiteral("审核")}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(asked[i].sender, editor);
    EXPECT_EQ(asked[i].args.value(0).toString(), expected[i].first);
    EXPECT_EQ(asked[i].args.value(1).toString(), expected[i].second);
  }
  openThrough(editor, kIdent);
  // The count has to stay at four after an expert is loaded: the editor works with the answers it
  // got at its creation, so a right changed later in the host does not reach an open editor.
  EXPECT_EQ(host->callsOf(QStringLiteral("OnCheckRight")).size(), 4u) << "asked again on Open";
}

TEST_P(ExpertEditor, opens_as_a_window_of_the_main_window_with_open_enabled)
{
  TExpertEdit* editor = openEditor({true, false, false, false});
  EXPECT_TRUE(editor->isVisible());
  ASSERT_NE(editor->subWindow(), nullptr);
  EXPECT_TRUE(host->mdiArea()->subWindowList().contains(editor->subWindow()));
  EXPECT_EQ(editor->size(), QSize(790, 521));
  EXPECT_TRUE(host->toolState(editor, tbOpen));
  EXPECT_EQ(editor->OpenDialog()->windowTitle(), kEditorCaption + QStringLiteral(" - 打开"));
}

TEST_P(ExpertEditor, the_open_dialog_caption_takes_the_host_caption_of_open)
{
  // Set before the editor is created, as its dialog already carries the finished caption right
  // afterwards: the editor's caption, " - ", then the host's text for Open.
  host->toolCaptions[tbOpen] = QStringLiteral("打开专家");
  TExpertEdit* editor = openEditor({});
  EXPECT_EQ(editor->OpenDialog()->windowTitle(), QStringLiteral("评标专家登记表 - 打开专家"));
  EXPECT_EQ(editor->caption(), kEditorCaption) << "no expert, no suffix";
}

// Edit without Auditing: the editor starts on a new expert, picked categories go to the applied
// list, and they are stored with flag 0.
TEST_P(ExpertEditor, edit_alone_starts_a_new_expert_adds_applied_specialties_and_removes_them)
{
  TExpertEdit* editor = openEditor({true, false, false, false});
  EXPECT_TRUE(button(editor, "AddCategory")->isVisible());
  EXPECT_FALSE(button(editor, "BtnExit")->isVisible());
  EXPECT_EQ(editor->caption(), kEditorCaption + QStringLiteral("  -  [新建]"));
  // The Edit right alone puts the data set into Insert. The auditor's case below starts with a
  // closed data set instead.
  EXPECT_EQ(data(editor)->state(), plat::DataSetState::Insert);
  EXPECT_FALSE(audited(editor)->dragEnabled());
  EXPECT_FALSE(applied(editor)->dragEnabled());

  typeInto(editor->findChild<QWidget*>(QStringLiteral("V_Name")), QStringLiteral("王五"));
  pressEnter(editor->findChild<QWidget*>(QStringLiteral("V_Name")));
  typeInto(editor->findChild<QWidget*>(QStringLiteral("V_Ident")), kIdent);
  pressEnter(editor->findChild<QWidget*>(QStringLiteral("V_Ident")));

  const PickerRun run = addThroughPicker(editor, {QStringLiteral("01.01."), QStringLiteral("02.")});
  EXPECT_EQ(run.caption, kEditorCaption + QStringLiteral("  -  [新建] - 选择参评专业"));
  // The new entries stand in the order they were picked, and the audited list stays empty.
  EXPECT_EQ(idsOf(applied(editor)), (QStringList{QStringLiteral("01.01."), QStringLiteral("02.")}));
  EXPECT_EQ(audited(editor)->count(), 0);
  EXPECT_TRUE(host->toolState(editor, tbSave));

  // Delete removes the selected application
  clickEntry(applied(editor), 1);
  EXPECT_TRUE(host->toolState(editor, tbDelete));
  command(editor, tbDelete);
  EXPECT_EQ(idsOf(applied(editor)), QStringList{QStringLiteral("01.01.")});

  // Dragging between the lists is the auditor's
  drag(applied(editor), audited(editor), QStringLiteral("01.01."));
  EXPECT_EQ(audited(editor)->count(), 0);
  EXPECT_EQ(applied(editor)->count(), 1);

  command(editor, tbSave);
  // Saving turns the marker for a new expert in the caption into the name that was typed.
  EXPECT_EQ(editor->caption(), kEditorCaption + QStringLiteral("  -  王五"));
  EXPECT_EQ(attends(kIdent), (std::vector<std::pair<QString, int>>{{QStringLiteral("01.01."), 0}}));
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Auditing alone: the sheet itself is read-only, yet the lists can be changed and saved, and
// picked categories go straight to the audited list.
TEST_P(ExpertEditor, an_auditor_drags_both_ways_and_adds_straight_into_the_audited_list)
{
  addAuditedExpert();
  TExpertEdit* editor = openEditor({false, false, false, true});
  EXPECT_EQ(data(editor)->active(), false) << "no expert until the first Open";
  EXPECT_EQ(editor->caption(), kEditorCaption);
  EXPECT_TRUE(button(editor, "AddCategory")->isVisible());
  EXPECT_FALSE(button(editor, "BtnExit")->isVisible());

  openThrough(editor, kIdent);
  ASSERT_TRUE(data(editor)->active());
  // Two things meet here: the expert has an audited category and the Update right is missing. The
  // case with Update alone opens the same expert for editing.
  EXPECT_TRUE(data(editor)->readOnly()) << "the sheet needs Update for an audited expert";
  EXPECT_EQ(editor->caption(), kEditorCaption + QStringLiteral("  -  张三"));

  // Before the drag the audited list holds "01.01." and the applied one "01.02.". The first drag
  // puts both into the audited list, the second brings "01.02." back.
  drag(applied(editor), audited(editor), QStringLiteral("01.02."));
  EXPECT_EQ(idsOf(audited(editor)), (QStringList{QStringLiteral("01.01."), QStringLiteral("01.02.")}));
  drag(audited(editor), applied(editor), QStringLiteral("01.02."));
  EXPECT_EQ(idsOf(applied(editor)), QStringList{QStringLiteral("01.02.")});

  // An audited category is offered again; picking it again adds nothing
  const PickerRun run = addThroughPicker(editor, {QStringLiteral("01.01."), QStringLiteral("02.")});
  EXPECT_EQ(run.caption, kEditorCaption + QStringLiteral("  -  张三 - 选择参评专业"));
  EXPECT_TRUE(run.offered.contains(QStringLiteral("01.01.")));
  EXPECT_FALSE(run.offered.contains(QStringLiteral("01.02."))) << "applied categories are not offered";
  // "01.01." is there already and is not doubled, so of the two picked only "02." is new.
  EXPECT_EQ(idsOf(audited(editor)), (QStringList{QStringLiteral("01.01."), QStringLiteral("02.")}));

  command(editor, tbSave);
  // The flag follows the list an entry is in at Save: "02." was picked by an auditor and gets 1,
  // while "01.02." went there and back and keeps 0.
  EXPECT_EQ(attends(kIdent),
            (std::vector<std::pair<QString, int>>{
                {QStringLiteral("01.01."), 1}, {QStringLiteral("01.02."), 0}, {QStringLiteral("02."), 1}}));
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Picking "01.01." again must not leave a second, hidden trace of it as audited. After the drag it
// belongs to the applied list alone, and Save has to turn its stored flag from 1 to 0.
TEST_P(ExpertEditor, withdrawing_a_category_picked_again_is_kept_after_save)
{
  addAuditedExpert();
  TExpertEdit* editor = openEditor({false, false, false, true});
  openThrough(editor, kIdent);
  addThroughPicker(editor, {QStringLiteral("01.01.")});
  EXPECT_EQ(idsOf(audited(editor)), QStringList{QStringLiteral("01.01.")});
  drag(audited(editor), applied(editor), QStringLiteral("01.01."));
  EXPECT_EQ(audited(editor)->count(), 0);
  command(editor, tbSave);
  EXPECT_EQ(attends(kIdent), (std::vector<std::pair<QString, int>>{{QStringLiteral("01.01."), 0},
                                                                   {QStringLiteral("01.02."), 0}}));
}

// Without Auditing a picked category goes to the applied list even if it is audited already, so
// "01.01." then stands in both lists.
TEST_P(ExpertEditor, an_editor_picking_an_audited_category_stores_one_audited_row)
{
  addAuditedExpert();
  TExpertEdit* editor = openEditor({true, false, false, false});
  openThrough(editor, kIdent);
  addThroughPicker(editor, {QStringLiteral("01.01.")});
  // The loaded "01.02." comes first and the newly picked "01.01." after it.
  EXPECT_EQ(idsOf(applied(editor)), (QStringList{QStringLiteral("01.02."), QStringLiteral("01.01.")}));
  command(editor, tbSave);
  // Two entries become one row, and the audited one wins: an editor can neither double the
  // category nor take its flag away.
  EXPECT_EQ(attends(kIdent), (std::vector<std::pair<QString, int>>{{QStringLiteral("01.01."), 1},
                                                                   {QStringLiteral("01.02."), 0}}));
}

// A user with no rights can still open and read an expert, but cannot start a new one or delete
// one, and leaves through BtnExit.
TEST_P(ExpertEditor, neither_edit_nor_auditing_shows_exit_and_no_expert_until_the_first_open)
{
  addAuditedExpert();
  TExpertEdit* editor = openEditor({});
  EXPECT_FALSE(data(editor)->active());
  EXPECT_EQ(editor->caption(), kEditorCaption);
  EXPECT_FALSE(button(editor, "AddCategory")->isVisible());
  EXPECT_TRUE(button(editor, "BtnExit")->isVisible());
  EXPECT_TRUE(host->toolState(editor, tbOpen));
  // The dialog follows the same rights: a new expert needs Edit.
  EXPECT_FALSE(button(editor->OpenDialog(), "BtnNew")->isEnabled());

  openThrough(editor, kIdent);
  EXPECT_TRUE(data(editor)->readOnly());
  EXPECT_EQ(editor->caption(), kEditorCaption + QStringLiteral("  -  张三"));
  EXPECT_FALSE(host->toolState(editor, tbErase));

  QTest::mouseClick(button(editor, "BtnExit"), Qt::LeftButton);
  EXPECT_FALSE(editor->isVisible());
}

// Being read-only covers the sheet's fields and not the lists: Edit may still add and remove
// applied categories of an audited expert.
TEST_P(ExpertEditor, edit_without_update_reads_an_audited_expert_but_changes_and_saves_the_lists)
{
  addAuditedExpert();
  TExpertEdit* editor = openEditor({true, false, false, false});
  openThrough(editor, kIdent);
  EXPECT_TRUE(data(editor)->readOnly());
  auto* organise = editor->findChild<QWidget*>(QStringLiteral("V_Organise"));
  typeInto(organise, QStringLiteral("abc"));
  // An accepted key would have moved the data set from Browse to Edit.
  EXPECT_EQ(data(editor)->state(), plat::DataSetState::Browse) << "typing changed a read-only sheet";

  addThroughPicker(editor, {QStringLiteral("02.")});
  // Looked up by id, because the picker has just added an entry to the same list.
  clickEntry(applied(editor), indexOfId(applied(editor), QStringLiteral("01.02.")));
  command(editor, tbDelete);
  EXPECT_EQ(idsOf(applied(editor)), QStringList{QStringLiteral("02.")});
  // Only the lists have changed and the sheet is still in Browse, yet Save has to be on offer.
  EXPECT_TRUE(host->toolState(editor, tbSave));
  command(editor, tbSave);
  // "01.02." was removed and "02." added with flag 0, while the audited "01.01." keeps its 1.
  EXPECT_EQ(attends(kIdent), (std::vector<std::pair<QString, int>>{{QStringLiteral("01.01."), 1},
                                                                   {QStringLiteral("02."), 0}}));
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Update frees the sheet of an audited expert but gives no say over the lists; AddCategory is
// shown only with Edit or Auditing.
TEST_P(ExpertEditor, update_opens_an_audited_expert_for_editing)
{
  addAuditedExpert();
  TExpertEdit* editor = openEditor({false, true, false, false});
  openThrough(editor, kIdent);
  EXPECT_FALSE(data(editor)->readOnly());
  EXPECT_FALSE(button(editor, "AddCategory")->isVisible());
}

TEST_P(ExpertEditor, add_category_without_an_open_expert_only_disables_itself)
{
  TExpertEdit* editor = openEditor({false, false, false, true});
  QPushButton* add = button(editor, "AddCategory");
  // Enabled by hand, because a disabled button swallows the click and its handler would not be
  // tested.
  add->setEnabled(true);
  onModal([](QDialog&) {
    ADD_FAILURE() << "the picker was opened";
    return int(plat::mrCancel);
  });
  QTest::mouseClick(add, Qt::LeftButton);
  EXPECT_FALSE(add->isEnabled());
  // The handler above would report a picker that opens; the counter confirms that no dialog ran at
  // all.
  EXPECT_EQ(modalRuns, 0);
}

// The rights leave out Edit, so a new expert is refused at a moment when another expert is on the
// sheet. The editor must then show neither of them.
TEST_P(ExpertEditor, a_refused_new_expert_leaves_a_consistent_closed_sheet)
{
  addExpert(kIdent, QStringLiteral("张三"));
  addAttend(kIdent, QStringLiteral("01.02."), false);
  TExpertEdit* editor = openEditor({false, true, true, true});
  openThrough(editor, kIdent);
  ASSERT_EQ(editor->caption(), kEditorCaption + QStringLiteral("  -  张三"));
  // Erase has to be on offer first, or finding it off below would prove nothing.
  ASSERT_TRUE(host->toolState(editor, tbErase));
  // Called directly and not through command(), so that the exception reaches the test.
  EXPECT_THROW(editor->LoadExpert(QString()), std::exception);
  EXPECT_FALSE(data(editor)->active());
  // This marker differs from the plain caption an editor has before its first Open.
  EXPECT_EQ(editor->caption(), kEditorCaption + QStringLiteral("  -  [未打开]"));
  EXPECT_FALSE(host->toolState(editor, tbErase));
  EXPECT_FALSE(host->toolState(editor, tbSave));
  EXPECT_FALSE(host->toolState(editor, tbCancel));
  EXPECT_FALSE(button(editor, "AddCategory")->isEnabled());
  EXPECT_EQ(applied(editor)->count(), 0);
}

// Every editor owns a dialog, while the variable ExpertOpen can name only one: that of the editor
// created last. It must be cleared when that dialog dies and left alone when another one does.
TEST_P(ExpertEditor, the_form_variable_names_the_dialog_of_the_last_editor_and_never_a_destroyed_one)
{
  addAuditedExpert();
  QPointer<TExpertEdit> first = openEditor({true, true, true, true});
  QPointer<TExpertOpen> firstDialog = first->OpenDialog();
  EXPECT_EQ(ExpertOpen, firstDialog.data());
  QPointer<TExpertEdit> second = openEditor({true, true, true, true});
  QPointer<TExpertOpen> secondDialog = second->OpenDialog();
  EXPECT_NE(firstDialog.data(), secondDialog.data());
  EXPECT_EQ(ExpertOpen, secondDialog.data());

  // Each editor opens with its own dialog
  openThrough(first.data(), kIdent);
  // Loading through the first dialog, although the variable names the second, must change only the
  // first editor.
  EXPECT_EQ(first->caption(), kEditorCaption + QStringLiteral("  -  张三"));
  EXPECT_EQ(second->caption(), kEditorCaption + QStringLiteral("  -  [新建]"));
  openThrough(second.data(), kIdent);

  delete first.data();
  EXPECT_TRUE(firstDialog.isNull());
  // The destroyed dialog was not the one the variable named, so the variable keeps its value.
  EXPECT_EQ(ExpertOpen, secondDialog.data());
  delete second.data();
  EXPECT_TRUE(secondDialog.isNull());
  // With the second dialog gone the variable becomes null; it does not go back to an earlier
  // dialog.
  EXPECT_EQ(ExpertOpen, nullptr);

  // Closing the window as a user does destroys it with its dialog
  QPointer<TExpertEdit> third = openEditor({});
  QPointer<TExpertOpen> thirdDialog = third->OpenDialog();
  third->subWindow()->close();
  // Closing destroys the window through a deferred delete, which waits for the event loop. Sending
  // these events by hand carries it out now, before the pointers are checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(third.isNull());
  EXPECT_TRUE(thirdDialog.isNull());
  EXPECT_EQ(ExpertOpen, nullptr);
}

// Goes through the three answers in turn, cancel, save and discard, and ends with the case in
// which nothing is asked. The message count shows at each step whether a question came.
TEST_P(ExpertEditor, open_with_unsaved_changes_asks_before_loading_another_expert)
{
  addAuditedExpert();
  const QString other = QStringLiteral("110105198001010011");
  addExpert(other, QStringLiteral("赵六"));
  TExpertEdit* editor = openEditor({true, true, true, true});
  openThrough(editor, kIdent);
  auto* organise = editor->findChild<QWidget*>(QStringLiteral("V_Organise"));
  typeInto(organise, QStringLiteral("设计院"));
  pressEnter(organise);
  // Ensures that there is an unsaved change; without it the question below would rightly not
  // appear.
  ASSERT_EQ(data(editor)->state(), plat::DataSetState::Edit);

  answer = plat::mbCancel; // stay
  openThrough(editor, other);
  ASSERT_EQ(messages.size(), 1);
  // After cancel the old expert is still loaded and its change is still pending.
  EXPECT_EQ(editor->caption(), kEditorCaption + QStringLiteral("  -  张三"));
  EXPECT_EQ(data(editor)->state(), plat::DataSetState::Edit);

  answer = plat::mbSave;
  openThrough(editor, other);
  EXPECT_EQ(messages.size(), 2);
  EXPECT_EQ(editor->caption(), kEditorCaption + QStringLiteral("  -  赵六"));
  // Read from the table, because the editor already shows the other expert: the save must have
  // gone to the one that was left.
  EXPECT_EQ(db().select(QStringLiteral("SELECT Organise FROM TEN_EXPERT WHERE Ident = '%1'").arg(kIdent))
                .at(0)
                .at(0)
                .toString(),
            QStringLiteral("设计院"));

  // List changes alone count; discarding drops them
  addThroughPicker(editor, {QStringLiteral("02.")});
  answer = plat::mbDiscard;
  openThrough(editor, kIdent);
  EXPECT_EQ(messages.size(), 3);
  EXPECT_EQ(editor->caption(), kEditorCaption + QStringLiteral("  -  张三"));
  EXPECT_TRUE(attends(other).empty());

  // Nothing changed: no question
  openThrough(editor, other);
  EXPECT_EQ(messages.size(), 3);
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Save meets a category that no longer exists. Closing must then stop, with the entry still in its
// list, so that the user can decide what becomes of it.
TEST_P(ExpertEditor, lists_whose_category_is_gone_keep_the_window_and_the_lists_and_name_the_entry)
{
  addAuditedExpert();
  TExpertEdit* editor = openEditor({true, true, true, true});
  openThrough(editor, kIdent);
  addThroughPicker(editor, {QStringLiteral("02.")});
  // Another user removes the category meanwhile: its row is refused
  db().exec(QStringLiteral("DELETE FROM TEN_CATEGORY WHERE Id = '02.'"));
  // Taken after the category is deleted, so that the comparison below shows only what the save
  // did.
  const auto before = attends(kIdent);

  answer = plat::mbSave;
  editor->subWindow()->close();
  // The question before closing, then the entry named, kept as the answer is no yes.
  ASSERT_EQ(messages.size(), 2) << messages.join('\n').toStdString();
  // `answer` is still mbSave for this second question, which is not a yes, so the entry is kept.
  EXPECT_TRUE(messages[1].contains(QStringLiteral("已被其他用户删除"))) << messages[1].toStdString();
  EXPECT_TRUE(host->openErrors.isEmpty());
  EXPECT_TRUE(editor->isVisible());
  // Both lists are searched together, since the check is that the entry survives, whichever list
  // holds it.
  EXPECT_TRUE((idsOf(audited(editor)) + idsOf(applied(editor))).contains(QStringLiteral("02.")));
  // The refused save must leave the stored rows as they were, with no part of the change written.
  EXPECT_EQ(attends(kIdent), before);

  // Discard is the way out: the same window now closes and is destroyed.
  answer = plat::mbDiscard;
  QPointer<TExpertEdit> leaving = editor;
  editor->subWindow()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(leaving.isNull());
}

// The name is given but no identity number, so the save chosen while closing is refused. The
// window has to stay open with the typed name in place.
TEST_P(ExpertEditor, a_new_expert_that_cannot_be_saved_keeps_the_window_and_says_why)
{
  TExpertEdit* editor = openEditor({true, true, true, true});
  auto* name = editor->findChild<QWidget*>(QStringLiteral("V_Name"));
  // An untouched new expert closes without a question
  {
    // A second editor in the same host, gone before the first is touched. It asks nothing, so the
    // count of messages still starts from zero below.
    QPointer<TExpertEdit> fresh = openEditor({true, true, true, true});
    fresh->subWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(fresh.isNull());
    EXPECT_TRUE(messages.isEmpty());
  }
  typeInto(name, QStringLiteral("王五"));
  answer = plat::mbSave;
  editor->subWindow()->close();
  ASSERT_EQ(messages.size(), 2) << "the question, then why the save was refused";
  EXPECT_TRUE(messages.at(1).contains(QStringLiteral("身份证号")));
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->findChild<plat::DBEdit*>(QStringLiteral("V_Name"))->text(), QStringLiteral("王五"));

  answer = plat::mbDiscard;
  QPointer<TExpertEdit> leaving = editor;
  editor->subWindow()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(leaving.isNull());
}
