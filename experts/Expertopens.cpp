#include "experts/Expertopens.h"

#include "ui_Expertopens.h"

#include "categories/CategoryRules.h"
#include "experts/RegisterHooks.h"
#include "extensions/ExtensionSwitch.h"
#include "host/Userforms.h"
#include "module/FormVariables.h"
#include "platform/data/DataSet.h"
#include "platform/data/LocalSort.h"
#include "platform/data/QueryCloser.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/views/ListView.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>
#include <QLineEdit>
#include <QLocale>

#include <algorithm>
#include <vector>

TExpertOpen::TExpertOpen(QObject* AOwner) : TCategoryDialog(AOwner), ui(std::make_unique<Ui::TExpertOpen>())
{
  ui->setupUi(this);
  SetUpDialog(ui->BtnOk, ui->BtnCancel);

  ui->ExpertList->setViewStyle(plat::ViewStyle::SmallIcon);
  ui->ExpertList->setReadOnly(true);
  // Each item measured on its own: at the first item's size, longer names were cut to "…"

  OnCreate = [this] { FormCreate(); };
  // Experts saved since the last Open are listed: the list is read again at every showing
  OnShow = [this] { CategoryListChange(); };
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

void TExpertOpen::FormCreate()
{
  TUserForm& owner = TakeOwnerServices("The open dialog needs a module form as its owner.");
  ui->ExpertList->setSmallImages(owner.OnGetImageList());
  FLogonImage = owner.OnGetImageIndex(QStringLiteral("Logon"));
  if (ext::extensionsOn())
    FHooks = RegisterHooks::installed();
  if (FHooks) {
    FOwnerForm = &owner;
    FFindBox = new QLineEdit(ui->PanelTop);
    FFindBox->setObjectName(QStringLiteral("FindBox"));
    FFindBox->setPlaceholderText(QStringLiteral("查找：姓名、拼音、身份证号、单位、电话"));
    FFindBox->setClearButtonEnabled(true);
    ui->PanelTopLayout->addWidget(FFindBox, 1);
    connect(FFindBox, &QLineEdit::textChanged, this,
            plat::boundary([this](const QString&) { CategoryListChange(); }));
    connect(FFindBox, &QLineEdit::returnPressed, this, plat::boundary([this] { FindBoxReturn(); }));
  }
  FillCategoryBox(ui->CategoryList, false);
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
    const auto subtree = categoryrules::subtree(QStringLiteral("TEN_ATTEND.Category"),
                                                QStringLiteral("Category"), code, FDialect);
    ADOQuery->addSql(QStringLiteral("AND ") + subtree.text + QLatin1Char(')'));
    subtree.bindTo(*ADOQuery);
  }
  if (FFindBox) {
    const RegisterHooks::Clause found = FHooks->searchClause(*FOwnerForm, FFindBox->text());
    if (!found.text.isEmpty()) {
      ADOQuery->addSql(QStringLiteral("AND ") + found.text);
      for (const auto& [name, value] : found.params)
        ADOQuery->setParam(name, value);
    }
  }

  const plat::QueryCloser closer(*ADOQuery);
  if (!FOnOpenDataSet(ADOQuery))
    return;
  const plat::Field& ident = ADOQuery->fieldByName(QStringLiteral("Ident"));
  const plat::Field& name = ADOQuery->fieldByName(QStringLiteral("Name"));
  // Users look a name up by its pinyin. Names repeat in a register this size: one key per
  // distinct name, and the rows ordered by that name's rank.
  static const QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
  const auto rows = static_cast<size_t>(std::max(0, ADOQuery->recordCount()));
  std::vector<plat::ListItem> listed;
  listed.reserve(rows);
  std::vector<int> nameOf;
  nameOf.reserve(rows);
  QHash<QString, int> slotOf;
  std::vector<QCollatorSortKey> keys;
  for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next()) {
    QString caption = name.asString();
    auto slot = slotOf.constFind(caption);
    if (slot == slotOf.constEnd()) {
      slot = slotOf.insert(caption, static_cast<int>(keys.size()));
      keys.push_back(collator.sortKey(caption));
    }
    nameOf.push_back(*slot);
    listed.push_back({std::move(caption), {ident.asString()}, FLogonImage});
  }
  // Names the collator holds equal share a rank, so they keep the order they were read in.
  const std::vector<int> rank = plat::collationRanks(keys);
  const int ranks = rank.empty() ? 0 : *std::max_element(rank.begin(), rank.end());
  // A counting sort on the ranks: stable, and no comparison per row.
  std::vector<size_t> start(static_cast<size_t>(ranks) + 2, 0);
  for (const int slot : nameOf)
    ++start[static_cast<size_t>(rank[static_cast<size_t>(slot)]) + 1];
  for (size_t i = 1; i < start.size(); ++i)
    start[i] += start[i - 1];
  std::vector<plat::ListItem> items(listed.size());
  for (size_t row = 0; row < listed.size(); ++row)
    items[start[static_cast<size_t>(rank[static_cast<size_t>(nameOf[row])])]++] = std::move(listed[row]);
  ui->ExpertList->addItems(items);
}

void TExpertOpen::FindBoxReturn()
{
  // Enter opens the first hit
  if (ui->ExpertList->count() == 0)
    return;
  ui->ExpertList->selectOnly(0);
  setModalResult(plat::mrOk);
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
  ArrangeIconColumns(ui->ExpertList);
}

void TExpertOpen::BtnNewClick()
{
  // No selection is what the editor reads as the request for a new expert
  ui->ExpertList->selectOnly(-1);
  setModalResult(plat::mrOk);
}
