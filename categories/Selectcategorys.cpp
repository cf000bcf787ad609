/*
 * Lets the user pick one or more categories that an assigned list does not already hold. Creation
 * takes images and a boolean converter from the owner form, fills the class box and then the list.
 * Each change of class clears the list and queries it again, so a selection does not carry over
 * between classes. After the dialog closes with OK, the caller reads the choice through
 * SelectedItems.
 */
#include "categories/Selectcategorys.h"

#include "ui_Selectcategorys.h"

#include "categories/CategoryRules.h"
#include "host/Userforms.h"
#include "platform/data/DataSet.h"
#include "platform/data/QueryCloser.h"
#include "platform/forms/ErrorBoundary.h"

#include <QSet>

TSelectCategory::TSelectCategory(QObject* AOwner, plat::ListView* AAssignedList)
    : TCategoryDialog(AOwner), ui(std::make_unique<Ui::TSelectCategory>()), FAssignedList(AAssignedList)
{
  ui->setupUi(this);
  SetUpDialog(ui->BtnOk, ui->BtnCancel);

  ui->CategoryList->setViewStyle(plat::ViewStyle::SmallIcon);
  ui->CategoryList->setMultiSelect(true);
  ui->CategoryList->setReadOnly(true);
  ui->CategoryList->setHideSelection(false);

  OnCreate = [this] { FormCreate(); };
  connect(ui->ClassList, &QComboBox::currentIndexChanged, this,
          plat::boundary([this](int) { ClassListChange(); }));
  ui->CategoryList->OnChange = [this] { CategoryListChange(); };
  ui->CategoryList->OnResize = [this] { CategoryListResize(); };
  connect(ui->BtnOk, &QPushButton::clicked, this, plat::boundary([this] { setModalResult(plat::mrOk); }));
  connect(ui->BtnCancel, &QPushButton::clicked, this,
          plat::boundary([this] { setModalResult(plat::mrCancel); }));
}

TSelectCategory::~TSelectCategory() = default;

// Returns copies, so the result stays usable after the list is refilled; with nothing selected it
// is empty.
std::vector<plat::ListItem> TSelectCategory::SelectedItems() const
{
  std::vector<plat::ListItem> items;
  for (const int index : ui->CategoryList->selectedIndexes())
    items.push_back(ui->CategoryList->item(index));
  return items;
}

void TSelectCategory::FormCreate()
{
  TUserForm& owner = TakeOwnerServices("The category picker needs a module form as its owner.");
  ui->CategoryList->setSmallImages(owner.OnGetImageList());
  FFolderImage = owner.OnGetImageIndex(QStringLiteral("Folder"));
  FItemImage = owner.OnGetImageIndex(QStringLiteral("Item"));
  FOnFieldAsBoolean = owner.OnFieldAsBoolean;
  FillCategoryBox(ui->ClassList, true);
  // Must come last, because filling the list uses both image indexes and the boolean converter
  // stored above.
  ClassListChange();
}

void TSelectCategory::ClassListChange()
{
  ui->CategoryList->clear();

  ADOQuery->clearSql();
  ADOQuery->addSql(QStringLiteral("SELECT * FROM TEN_CATEGORY"));
  ADOQuery->addSql(QStringLiteral("WHERE Inc = ") + FIncText);
  // Index 0, or -1 for no choice, adds no condition, so every category of this Inc is read; from
  // index 1 on, the entry's data is the code whose subtree limits the rows.
  if (ui->ClassList->currentIndex() > 0) {
    const QString code = ui->ClassList->currentData().toString();
    const auto subtree = categoryrules::subtree(QStringLiteral("Id"), QStringLiteral("Code"), code, FDialect);
    ADOQuery->addSql(QStringLiteral("AND ") + subtree.text);
    subtree.bindTo(*ADOQuery);
  }
  ADOQuery->addSql(QStringLiteral("ORDER BY Id"));

  // Ids already assigned, taken from the first subitem. With 3 and 5 held, rows 3, 4 and 5 add
  // only 4. A null list excludes nothing.
  QSet<QString> held;
  if (FAssignedList)
    for (int i = 0; i < FAssignedList->count(); ++i)
      held.insert(FAssignedList->subItem(i, 0));

  // Declared before the open so that its scope also covers the early return, which leaves the list
  // empty.
  const plat::QueryCloser closer(*ADOQuery);
  if (!FOnOpenDataSet(ADOQuery))
    return;
  const plat::Field& id = ADOQuery->fieldByName(QStringLiteral("Id"));
  const plat::Field& name = ADOQuery->fieldByName(QStringLiteral("Name"));
  const plat::Field& isClass = ADOQuery->fieldByName(QStringLiteral("IsClass"));
  for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next()) {
    if (held.contains(id.asString()))
      continue;
    // The Id goes in as first subitem, the same place the held Ids are read from.
    ui->CategoryList->add(
        {name.asString(), {id.asString()}, FOnFieldAsBoolean(isClass) ? FFolderImage : FItemImage});
  }
}

void TSelectCategory::CategoryListChange()
{
  // Index 0 is a valid selection, hence the test against zero inclusive.
  ui->BtnOk->setEnabled(ui->CategoryList->selectedIndex() >= 0);
}

void TSelectCategory::CategoryListResize()
{
  ArrangeIconColumns(ui->CategoryList);
}
