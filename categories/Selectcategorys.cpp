#include "categories/Selectcategorys.h"

#include "ui_Selectcategorys.h"

#include "host/Userforms.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/forms/ErrorBoundary.h"

#include <QSet>
#include <QSignalBlocker>
#include <QStyle>
#include <QWindow>

#include <stdexcept>

namespace {

// The smallest the window may get, its frame included.
constexpr QSize MinimumWindowSize(360, 240);

struct CloseOnExit {
  plat::DataSet& DataSet;
  ~CloseOnExit() { DataSet.close(); }
};

} // namespace

TSelectCategory::TSelectCategory(QObject* AOwner, plat::ListView* AAssignedList)
    : plat::Form(AOwner), ui(std::make_unique<Ui::TSelectCategory>()), FAssignedList(AAssignedList)
{
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  ui->BtnOk->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  ui->BtnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));

  ui->CategoryList->setViewStyle(plat::ViewStyle::SmallIcon);
  ui->CategoryList->setMultiSelect(true);
  ui->CategoryList->setReadOnly(true);
  ui->CategoryList->setHideSelection(false);

  ADOQuery = new plat::Query(this);
  ADOQuery->setObjectName(QStringLiteral("ADOQuery"));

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

std::vector<plat::ListItem> TSelectCategory::SelectedItems() const
{
  std::vector<plat::ListItem> items;
  for (const int index : ui->CategoryList->selectedIndexes())
    items.push_back(ui->CategoryList->item(index));
  return items;
}

void TSelectCategory::showEvent(QShowEvent* event)
{
  plat::Form::showEvent(event);
  KeepMinimumWindowSize();
}

void TSelectCategory::moveEvent(QMoveEvent* event)
{
  plat::Form::moveEvent(event);
  // A window manager may put its frame around the window only after it has been shown.
  KeepMinimumWindowSize();
}

void TSelectCategory::KeepMinimumWindowSize()
{
  if (const QWindow* window = windowHandle())
    setMinimumSize(MinimumWindowSize.shrunkBy(window->frameMargins()));
}

void TSelectCategory::FormCreate()
{
  auto* owner = qobject_cast<TUserForm*>(this->owner());
  if (!owner)
    throw std::invalid_argument("The category picker needs a module form as its owner.");

  FIncText = QString::number(owner->OnGetInc());
  owner->OnUpdateColors(this);
  ui->CategoryList->setSmallImages(owner->OnGetImageList());
  FFolderImage = owner->OnGetImageIndex(QStringLiteral("Folder"));
  FItemImage = owner->OnGetImageIndex(QStringLiteral("Item"));
  FOnOpenDataSet = owner->OnOpenDataSet;
  FOnFieldAsBoolean = owner->OnFieldAsBoolean;
  ADOQuery->setConnectionString(owner->OnGetConnectionString());

  {
    // The list is filled once below, not on every entry added.
    const QSignalBlocker blocker(ui->ClassList);
    ui->ClassList->addItem(QStringLiteral("全部"));
    ADOQuery->clearSql();
    ADOQuery->addSql(QStringLiteral("SELECT Id, Name FROM TEN_CATEGORY"));
    ADOQuery->addSql(QStringLiteral("WHERE Inc = ") + FIncText);
    ADOQuery->addSql(QStringLiteral("AND IsClass <> 0"));
    ADOQuery->addSql(QStringLiteral("ORDER BY Id"));
    const CloseOnExit closer{*ADOQuery};
    if (FOnOpenDataSet(ADOQuery)) {
      const plat::Field& id = ADOQuery->fieldByName(QStringLiteral("Id"));
      const plat::Field& name = ADOQuery->fieldByName(QStringLiteral("Name"));
      // The entry keeps its Id: a code may hold blanks, so the shown text cannot give it back.
      for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next())
        ui->ClassList->addItem(id.asString() + QLatin1Char(' ') + name.asString(), id.asString());
    }
    ui->ClassList->setCurrentIndex(0);
  }
  ClassListChange();
}

void TSelectCategory::ClassListChange()
{
  ui->CategoryList->clear();

  ADOQuery->clearSql();
  ADOQuery->addSql(QStringLiteral("SELECT * FROM TEN_CATEGORY"));
  ADOQuery->addSql(QStringLiteral("WHERE Inc = ") + FIncText);
  if (ui->ClassList->currentIndex() > 0) {
    const QString code = ui->ClassList->currentData().toString();
    ADOQuery->addSql(QStringLiteral("AND ") +
                     plat::beginsWith(QStringLiteral("Id"), QStringLiteral("Code"), code));
    ADOQuery->setParam(QStringLiteral("Code"), code);
  }
  ADOQuery->addSql(QStringLiteral("ORDER BY Id"));

  QSet<QString> held;
  if (FAssignedList)
    for (int i = 0; i < FAssignedList->count(); ++i)
      held.insert(FAssignedList->subItem(i, 0));

  const CloseOnExit closer{*ADOQuery};
  if (!FOnOpenDataSet(ADOQuery))
    return;
  const plat::Field& id = ADOQuery->fieldByName(QStringLiteral("Id"));
  const plat::Field& name = ADOQuery->fieldByName(QStringLiteral("Name"));
  const plat::Field& isClass = ADOQuery->fieldByName(QStringLiteral("IsClass"));
  for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next()) {
    if (held.contains(id.asString()))
      continue;
    ui->CategoryList->add(
        {name.asString(), {id.asString()}, FOnFieldAsBoolean(isClass) ? FFolderImage : FItemImage});
  }
}

void TSelectCategory::CategoryListChange()
{
  ui->BtnOk->setEnabled(ui->CategoryList->selectedIndex() >= 0);
}

void TSelectCategory::CategoryListResize()
{
  const int columns = (ui->CategoryList->width() - 4) / plat::ListView::SmallIconColumnWidth;
  if (columns == ui->CategoryList->tag())
    return;
  ui->CategoryList->setTag(columns);
  // Switching the style away and back lays the icons out again for the new width.
  ui->CategoryList->setViewStyle(plat::ViewStyle::List);
  ui->CategoryList->setViewStyle(plat::ViewStyle::SmallIcon);
}
