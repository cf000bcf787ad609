#include "experts/Expertopens.h"

#include "ui_Expertopens.h"

#include "host/Userforms.h"
#include "module/FormVariables.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/views/ListView.h"

#include <QScopeGuard>
#include <QSignalBlocker>
#include <QStyle>
#include <QWindow>

#include <stdexcept>
#include <vector>

namespace {

// The smallest the window may get, its frame included.
constexpr QSize MinimumWindowSize(360, 240);

} // namespace

TExpertOpen::TExpertOpen(QObject* AOwner) : plat::Form(AOwner), ui(std::make_unique<Ui::TExpertOpen>())
{
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  ui->BtnOk->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  ui->BtnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));

  ui->ExpertList->setViewStyle(plat::ViewStyle::SmallIcon);
  ui->ExpertList->setReadOnly(true);
  // A tenant may hold many thousands of experts: one icon size for all of them
  ui->ExpertList->setUniformItemSizes(true);

  ADOQuery = new plat::Query(this);
  ADOQuery->setObjectName(QStringLiteral("ADOQuery"));

  OnCreate = [this] { FormCreate(); };
  connect(ui->CategoryList, &QComboBox::currentIndexChanged, this,
          plat::boundary([this](int) { CategoryListChange(); }));
  ui->ExpertList->OnChange = [this] { ExpertListChange(); };
  ui->ExpertList->OnDblClick = [this] { ExpertListDblClick(); };
  ui->ExpertList->OnResize = [this] { ExpertListResize(); };
  connect(ui->BtnNew, &QPushButton::clicked, this, plat::boundary([this] { BtnNewClick(); }));
  connect(ui->BtnOk, &QPushButton::clicked, this, plat::boundary([this] { setModalResult(plat::mrOk); }));
  connect(ui->BtnCancel, &QPushButton::clicked, this,
          plat::boundary([this] { setModalResult(plat::mrCancel); }));
}

TExpertOpen::~TExpertOpen()
{
  // However the dialog goes, the module's form variable must not name it afterwards.
  if (ExpertOpen == this)
    ExpertOpen = nullptr;
}

plat::ListView* TExpertOpen::ExpertList() const
{
  return ui->ExpertList;
}

QPushButton* TExpertOpen::BtnNew() const
{
  return ui->BtnNew;
}

QString TExpertOpen::SelectedIdent() const
{
  const int selected = ui->ExpertList->selectedIndex();
  return selected < 0 ? QString() : ui->ExpertList->subItem(selected, 0);
}

void TExpertOpen::showEvent(QShowEvent* event)
{
  plat::Form::showEvent(event);
  KeepMinimumWindowSize();
}

void TExpertOpen::moveEvent(QMoveEvent* event)
{
  plat::Form::moveEvent(event);
  // A window manager may put its frame around the window only after it has been shown.
  KeepMinimumWindowSize();
}

void TExpertOpen::KeepMinimumWindowSize()
{
  if (const QWindow* window = windowHandle())
    setMinimumSize(MinimumWindowSize.shrunkBy(window->frameMargins()));
}

void TExpertOpen::FormCreate()
{
  auto* owner = qobject_cast<TUserForm*>(this->owner());
  if (!owner)
    throw std::invalid_argument("The open dialog needs a module form as its owner.");

  FIncText = QString::number(owner->OnGetInc());
  owner->OnUpdateColors(this);
  ui->ExpertList->setSmallImages(owner->OnGetImageList());
  FLogonImage = owner->OnGetImageIndex(QStringLiteral("Logon"));
  FOnOpenDataSet = owner->OnOpenDataSet;
  ADOQuery->setConnectionString(owner->OnGetConnectionString());

  {
    // The experts are listed once below, not on every entry added.
    const QSignalBlocker blocker(ui->CategoryList);
    ui->CategoryList->addItem(QStringLiteral("全部"));
    ADOQuery->clearSql();
    ADOQuery->addSql(QStringLiteral("SELECT Id, Name FROM TEN_CATEGORY"));
    ADOQuery->addSql(QStringLiteral("WHERE Inc = ") + FIncText);
    ADOQuery->addSql(QStringLiteral("ORDER BY Id"));
    const auto closeQuery = qScopeGuard([this] { ADOQuery->close(); });
    if (FOnOpenDataSet(ADOQuery)) {
      const plat::Field& id = ADOQuery->fieldByName(QStringLiteral("Id"));
      const plat::Field& name = ADOQuery->fieldByName(QStringLiteral("Name"));
      // The entry keeps its Id: a code may hold blanks, so the shown text cannot give it back.
      for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next())
        ui->CategoryList->addItem(id.asString() + QLatin1Char(' ') + name.asString(), id.asString());
    }
    ui->CategoryList->setCurrentIndex(0);
  }
  CategoryListChange();
}

void TExpertOpen::CategoryListChange()
{
  ui->ExpertList->clear();

  // Applied and audited specialties alike; a category counts with everything below it
  ADOQuery->clearSql();
  ADOQuery->addSql(QStringLiteral("SELECT Ident, Name FROM TEN_EXPERT"));
  ADOQuery->addSql(QStringLiteral("WHERE Inc = ") + FIncText);
  if (ui->CategoryList->currentIndex() > 0) {
    const QString code = ui->CategoryList->currentData().toString();
    ADOQuery->addSql(QStringLiteral("AND EXISTS (SELECT * FROM TEN_ATTEND"));
    ADOQuery->addSql(QStringLiteral("WHERE TEN_ATTEND.Inc = ") + FIncText +
                     QStringLiteral(" AND TEN_ATTEND.Expert = TEN_EXPERT.Ident"));
    ADOQuery->addSql(
        QStringLiteral("AND ") +
        plat::beginsWith(QStringLiteral("TEN_ATTEND.Category"), QStringLiteral("Category"), code) +
        QLatin1Char(')'));
    ADOQuery->setParam(QStringLiteral("Category"), code);
  }

  const auto closeQuery = qScopeGuard([this] { ADOQuery->close(); });
  if (!FOnOpenDataSet(ADOQuery))
    return;
  const plat::Field& ident = ADOQuery->fieldByName(QStringLiteral("Ident"));
  const plat::Field& name = ADOQuery->fieldByName(QStringLiteral("Name"));
  std::vector<plat::ListItem> items;
  items.reserve(static_cast<size_t>(ADOQuery->recordCount()));
  for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next())
    items.push_back({name.asString(), {ident.asString()}, FLogonImage});
  ui->ExpertList->addItems(items);
}

void TExpertOpen::ExpertListChange()
{
  ui->BtnOk->setEnabled(ui->ExpertList->selectedIndex() >= 0);
}

void TExpertOpen::ExpertListDblClick()
{
  if (ui->ExpertList->selectedIndex() >= 0)
    setModalResult(plat::mrOk);
}

void TExpertOpen::ExpertListResize()
{
  const int columns = (ui->ExpertList->width() - 4) / plat::ListView::SmallIconColumnWidth;
  if (columns == ui->ExpertList->tag())
    return;
  ui->ExpertList->setTag(columns);
  // Switching the style away and back lays the icons out again for the new width.
  ui->ExpertList->setViewStyle(plat::ViewStyle::List);
  ui->ExpertList->setViewStyle(plat::ViewStyle::SmallIcon);
}

void TExpertOpen::BtnNewClick()
{
  // No selection is what the editor reads as the request for a new expert
  ui->ExpertList->selectOnly(-1);
  setModalResult(plat::mrOk);
}
