#pragma once

#include "experts/Tenexperts.h"
#include "platform/controls/DataControls.h"
#include "platform/data/DataSet.h"
#include "platform/forms/ImageList.h"
#include "platform/pictures/ImageControl.h"
#include "platform/views/ListView.h"
#include "tests/support/Databases.h"
#include "tests/support/TestHost.h"

#include <QPushButton>
#include <QStringList>

#include <memory>

// The sheet with the rights the editor would grant, and a view of the state it keeps.
class Sheet final : public TTenExpert {
public:
  explicit Sheet(QObject* owner) : TTenExpert(owner) {}

  void grant(bool edit, bool update, bool erase)
  {
    FEditRight = edit;
    FUpdateRight = update;
    FDeleteRight = erase;
  }
  const QString& savingIdent() const { return FSavingIdent; }
  bool categoriesChanged() const { return FCategoriesChanged; }

  // What the editor's "添加专业" does with a picked category.
  void addSpecialty(bool audited, const plat::ListItem& item);

  template <class T> T* part(const char* name) const
  {
    T* found = findChild<T*>(QString::fromLatin1(name));
    if (!found)
      ADD_FAILURE() << "no component " << name;
    return found;
  }
  plat::Table* data() const { return part<plat::Table>("ExpertData"); }
  plat::DBEdit* edit(const char* name) const { return part<plat::DBEdit>(name); }
  plat::DBComboBox* combo(const char* name) const { return part<plat::DBComboBox>(name); }
  plat::ListView* audited() const { return part<plat::ListView>("AuditingList"); }
  plat::ListView* applied() const { return part<plat::ListView>("CategoryList"); }
  QString value(const char* field) const;
};

struct Rights {
  bool edit = false;
  bool update = false;
  bool erase = false;
};
inline constexpr Rights kViewer{};
inline constexpr Rights kEditor{true, true, true};

// Each test gets a fresh database with the schema, four categories and a test host.
class ExpertSheetTest : public DatabaseTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // A shown and active sheet, created as the host creates module forms.
  Sheet* openSheet(Rights rights, const QString& ident);

  void addExpert(const QString& ident, const QString& name, const QString& columns = {},
                 const QString& values = {});
  void addAttend(const QString& ident, const QString& category, bool audited);
  // (Category, Auditing) rows of an expert, in code order.
  std::vector<std::pair<QString, int>> attends(const QString& ident);

  int folderImage() const;
  int itemImage() const;

  std::unique_ptr<TestHost> host;
  QStringList errors; // what the default error report would have shown
};

// Typing as a user does: keys for plain text, an input-method commit for Chinese.
void typeInto(QWidget* widget, const QString& text);
// Moves the focus on with Enter, as the sheet's users do.
void pressEnter(QWidget* widget);
// Drags the selected entry of source onto target as Qt delivers a drop.
void dropOnto(plat::ListView* target, plat::ListView* source);
