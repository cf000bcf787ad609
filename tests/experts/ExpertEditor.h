#pragma once

#include "experts/Expertedits.h"
#include "experts/Expertopens.h"
#include "platform/forms/Dialogs.h"
#include "tests/experts/ExpertSheet.h"

#include <QComboBox>
#include <QPushButton>

#include <functional>

// The editor as the host opens it: through its export, captioned by the host's hook with the
// caption of its menu item, under rights the test chooses.
class ExpertEditorTest : public ExpertSheetTest {
protected:
  void SetUp() override;
  void TearDown() override;

  struct Grant {
    bool edit = false;
    bool update = false;
    bool erase = false;
    bool auditing = false;
  };
  TExpertEdit* openEditor(Grant grant);

  // Every modal dialog goes to this handler, which acts on it as a user would and returns
  // the dialog's modal result.
  void onModal(std::function<int(QDialog& dialog)> handler);

  template <class T> static T* part(const QObject* form, const char* name)
  {
    T* found = form->findChild<T*>(QString::fromLatin1(name));
    if (!found)
      ADD_FAILURE() << "no component " << name;
    return found;
  }
  static plat::ListView* audited(const TExpertEdit* editor)
  {
    return part<plat::ListView>(editor, "AuditingList");
  }
  static plat::ListView* applied(const TExpertEdit* editor)
  {
    return part<plat::ListView>(editor, "CategoryList");
  }
  static plat::Table* data(const TExpertEdit* editor) { return part<plat::Table>(editor, "ExpertData"); }
  static QPushButton* button(const QObject* form, const char* name) { return part<QPushButton>(form, name); }

  void addCategory(const QString& id, const QString& name, bool isClass = false, int inc = 1);
  void addExpertOf(int inc, const QString& ident, const QString& name);
  void addAttendOf(const QString& ident, const QString& category, bool audited);

  QStringList messages; // texts of the message boxes shown, answered with `answer`
  int answer = plat::mbCancel;
  int modalRuns = 0;
};

// Ids (first sub-items) of a list's entries, in list order.
QStringList idsOf(const plat::ListView* list);
int indexOfId(const plat::ListView* list, const QString& id);
// A click on an entry as a user does it, with Ctrl to add it to the selection.
void clickEntry(plat::ListView* list, int index, Qt::KeyboardModifiers modifiers = {});
void doubleClickEntry(plat::ListView* list, int index);
// Picks the category entries with these Ids in the picker and presses OK.
int pickCategories(QDialog& picker, const QStringList& ids);
// Chooses the entry of the open dialog's category list whose text is this.
void chooseCategory(QDialog& dialog, const QString& text);
// Selects the expert with this Ident in the open dialog and presses OK.
int openExpert(QDialog& dialog, const QString& ident);
