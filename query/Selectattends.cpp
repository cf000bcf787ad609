#include "query/Selectattends.h"

#include "ui_Selectattends.h"

#include "categories/CategoryRules.h"
#include "experts/Tenexperts.h"
#include "platform/controls/NumberBox.h"
#include "platform/data/DataSet.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/views/ListView.h"
#include "query/DrawHooks.h"

#include <QDate>
#include <QDateTime>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QStyle>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <sys/random.h>
#include <utility>
#include <vector>

namespace {

// Random bits straight from the operating system's entropy source: a panel must not be
// foreseeable from the moment of the click, nor one pick from another.
struct EntropySource {
  using result_type = std::uint32_t;
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }

  result_type operator()()
  {
    result_type value = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    size_t got = 0;
    while (got < sizeof value) {
      const ssize_t n = getrandom(bytes + got, sizeof value - got, 0);
      if (n < 0) {
        if (errno == EINTR)
          continue;
        throw std::runtime_error("无法从操作系统取得随机数，本次未抽取专家。");
      }
      got += static_cast<size_t>(n);
    }
    return value;
  }
};

// The distribution rejects the draws that would favour low indexes, as a plain modulo would.
int entropyIndex(int count)
{
  EntropySource source;
  return std::uniform_int_distribution<int>(0, count - 1)(source);
}

TSelectAttend::IndexSource& installedSource()
{
  static TSelectAttend::IndexSource source;
  return source;
}

} // namespace

void TSelectAttend::setIndexSource(IndexSource source)
{
  installedSource() = std::move(source);
}

int TSelectAttend::nextIndex(int count)
{
  const IndexSource& source = installedSource();
  return source ? source(count) : entropyIndex(count);
}

void TSelectAttend::setHooks(std::unique_ptr<DrawHooks> hooks)
{
  FHooks = std::move(hooks);
  if (FHooks)
    FHooks->attached(*this);
}

TSelectAttend::TSelectAttend(QObject* AOwner)
    : TUserForm(AOwner), ui(std::make_unique<Ui::TSelectAttend>()), ADOQuery(new plat::Query(this))
{
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(600, 420);
  ADOQuery->setObjectName(QStringLiteral("ADOQuery"));

  const std::pair<QPushButton*, QStyle::StandardPixmap> glyphs[] = {
      {ui->BtnRandom, QStyle::SP_BrowserReload},
      {ui->BtnDirect, QStyle::SP_ArrowRight},
      {ui->BtnNoAttend, QStyle::SP_DialogDiscardButton},
      {ui->BtnReset, QStyle::SP_DialogResetButton},
      {ui->BtnOk, QStyle::SP_DialogOkButton},
      {ui->BtnCancel, QStyle::SP_DialogCancelButton},
  };
  for (const auto& [button, glyph] : glyphs)
    button->setIcon(style()->standardIcon(glyph));

  // The candidates in one column; the panel with its contact details. The Ident rides along
  // as the second sub-item and is never shown.
  ui->ExpertList->addColumn(QStringLiteral("专家列表"));
  ui->AttendList->addColumn(QStringLiteral("姓名"), 100);
  ui->AttendList->addColumn(QStringLiteral("联系方式"));
  for (plat::ListView* list : {ui->ExpertList, ui->AttendList}) {
    list->setViewStyle(plat::ViewStyle::Report);
    list->setReadOnly(true);
    list->setMultiSelect(false);
    list->setHideSelection(false);
    list->OnDblClick = [this, list] { ExpertListDblClick(list); };
  }
  ui->ExpertList->OnChange = [this] { ExpertListChange(); };
  ui->AttendList->OnChange = [this] { AttendListChange(); };

  // The panel size: 1 to 15 in steps of 2, 5 at every opening
  ui->ExpertCount->setRange(1, 15);
  ui->ExpertCount->setSingleStep(2);
  ui->ExpertCount->setNumber(5);
  QFont countFont = ui->ExpertCount->font();
  countFont.setBold(true);
  ui->ExpertCount->setFont(countFont);
  QPalette countPalette = ui->ExpertCount->palette();
  countPalette.setColor(QPalette::Text, Qt::blue);
  ui->ExpertCount->setPalette(countPalette);

  connect(ui->ActiveCategory, &QComboBox::currentIndexChanged, this,
          plat::boundary([this] { ActiveCategoryChange(); }));
  connect(ui->ExpertCount, &QSpinBox::valueChanged, this, plat::boundary([this] { ExpertCountChange(); }));
  connect(ui->BtnRandom, &QPushButton::clicked, this, plat::boundary([this] { BtnRandomClick(); }));
  connect(ui->BtnDirect, &QPushButton::clicked, this, plat::boundary([this] { BtnDirectClick(); }));
  connect(ui->BtnNoAttend, &QPushButton::clicked, this, plat::boundary([this] { BtnNoAttendClick(); }));
  connect(ui->BtnReset, &QPushButton::clicked, this, plat::boundary([this] { BtnResetClick(); }));
  connect(ui->BtnOk, &QPushButton::clicked, this, plat::boundary([this] {
            if (!FHooks || FHooks->accept())
              setModalResult(plat::mrOk);
          }));
  connect(ui->BtnCancel, &QPushButton::clicked, this,
          plat::boundary([this] { setModalResult(plat::mrCancel); }));

  OnCreate = [this] { FormCreate(); };
}

TSelectAttend::~TSelectAttend() = default;

void TSelectAttend::FormCreate()
{
  plat::ImageList* images = OnGetImageList();
  ui->ExpertList->setSmallImages(images);
  ui->AttendList->setSmallImages(images);
  FLogonImage = OnGetImageIndex(QStringLiteral("Logon"));
  FAbsentIdents.clear();
  FCategoryIds.clear();
}

void TSelectAttend::LoadCategory(const QString& id)
{
  // The top, the category's ancestors and the category itself: the levels a panel may be drawn for.
  const QStringList ids = categoryrules::chainOf(id);

  {
    // The box reports one change, once the chain is complete
    const QSignalBlocker blocker(ui->ActiveCategory);
    ui->ActiveCategory->clear();
    FCategoryIds.clear();

    const auto closeQuery = qScopeGuard([this] { ADOQuery->close(); });
    ADOQuery->clearSql();
    ADOQuery->addSql(QStringLiteral("SELECT Id, Name FROM TEN_CATEGORY"));
    QStringList params;
    for (qsizetype i = 0; i < ids.size(); ++i)
      params << QStringLiteral(":Id%1").arg(i);
    ADOQuery->addSql(QStringLiteral("WHERE Inc = ") + QString::number(OnGetInc()) +
                     QStringLiteral(" AND Id IN (") + params.join(QStringLiteral(", ")) + QLatin1Char(')'));
    ADOQuery->addSql(QStringLiteral("ORDER BY Id"));
    for (qsizetype i = 0; i < ids.size(); ++i)
      ADOQuery->setParam(QStringLiteral("Id%1").arg(i), ids.at(i));
    if (OnOpenDataSet(ADOQuery)) {
      const plat::Field& idField = ADOQuery->fieldByName(QStringLiteral("Id"));
      const plat::Field& nameField = ADOQuery->fieldByName(QStringLiteral("Name"));
      for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next()) {
        FCategoryIds << idField.asString();
        ui->ActiveCategory->addItem(nameField.asString());
      }
    }
    ui->ActiveCategory->setCurrentIndex(ui->ActiveCategory->count() - 1);
  }
  ActiveCategoryChange();
}

QString TSelectAttend::CurrentCategoryId() const
{
  return FCategoryIds.value(ui->ActiveCategory->currentIndex());
}

void TSelectAttend::AddLevelCondition(plat::Query& query) const
{
  const int k = ui->ActiveCategory->currentIndex();
  if (k < 0 || k >= FCategoryIds.size()) {
    query.addSql(QStringLiteral("AND 1 = 0"));
    return;
  }
  // Audited for the top, for an upper level, or for the chosen level or anything below it
  QStringList upper{QStringLiteral(":Up0")};
  for (int i = 0; i < k; ++i)
    upper << QStringLiteral(":Up%1").arg(i + 1);
  const QString inc = QString::number(OnGetInc());
  query.addSql(QStringLiteral("AND Ident IN (SELECT Expert FROM TEN_ATTEND"));
  query.addSql(QStringLiteral("  WHERE Inc = ") + inc + QStringLiteral(" AND Auditing <> 0"));
  // Each candidate row is read for its audit flag, so a range sought in the index would only add
  // a lookup per row.
  const auto subtree =
      categoryrules::leadingPart(QStringLiteral("Category"), QStringLiteral("Chosen"), FCategoryIds.at(k));
  query.addSql(QStringLiteral("  AND (Category IN (") + upper.join(QStringLiteral(", ")) +
               QStringLiteral(") OR ") + subtree.text + QStringLiteral("))"));
  query.setParam(QStringLiteral("Up0"), categoryrules::rootMarker());
  for (int i = 0; i < k; ++i)
    query.setParam(QStringLiteral("Up%1").arg(i + 1), FCategoryIds.at(i));
  subtree.bindTo(query);
}

void TSelectAttend::ActiveCategoryChange()
{
  ui->ExpertList->clear();
  FEligibleMembers.clear();
  const int k = ui->ActiveCategory->currentIndex();
  if (k < 0 || k >= FCategoryIds.size()) {
    UpdateButtons();
    return;
  }

  const auto closeQuery = qScopeGuard([this] { ADOQuery->close(); });
  ADOQuery->clearSql();
  ADOQuery->addSql(QStringLiteral("SELECT Name, Ident, CallOn, CanAttend FROM TEN_EXPERT"));
  ADOQuery->addSql(QStringLiteral("WHERE Inc = ") + QString::number(OnGetInc()));
  AddLevelCondition(*ADOQuery);
  ADOQuery->addSql(QStringLiteral("AND (Disabled = 0 OR Disabled IS NULL)"));
  if (OnOpenDataSet(ADOQuery)) {
    QSet<QString> members;
    for (int i = 0; i < ui->AttendList->count(); ++i)
      members.insert(ui->AttendList->subItem(i, 1));
    const QDateTime today = QDate::currentDate().startOfDay();

    // The list takes the candidates at once: a class may hold a hundred thousand
    std::vector<plat::ListItem> candidates;
    candidates.reserve(static_cast<size_t>(ADOQuery->recordCount()));
    const plat::Field& name = ADOQuery->fieldByName(QStringLiteral("Name"));
    const plat::Field& ident = ADOQuery->fieldByName(QStringLiteral("Ident"));
    const plat::Field& callOn = ADOQuery->fieldByName(QStringLiteral("CallOn"));
    const plat::Field& canAttend = ADOQuery->fieldByName(QStringLiteral("CanAttend"));
    for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next()) {
      const QString expert = ident.asString();
      if (FAbsentIdents.contains(expert, Qt::CaseInsensitive))
        continue;
      // Free only once his date lies before today; without a date he is free
      if (!canAttend.isNull() && !(canAttend.asDateTime() < today))
        continue;
      if (members.contains(expert)) {
        FEligibleMembers.insert(expert);
        continue;
      }
      if (FHooks && !FHooks->admits(expert))
        continue;
      candidates.push_back({name.asString(), {callOn.asString(), expert}, FLogonImage});
    }
    ui->ExpertList->addItems(candidates);
    if (FHooks)
      FHooks->candidatesLoaded();
  }
  UpdateButtons();
}

void TSelectAttend::ExpertListChange()
{
  UpdateButtons();
}

void TSelectAttend::AttendListChange()
{
  UpdateButtons();
}

void TSelectAttend::ExpertCountChange()
{
  if (FHooks)
    FHooks->panelChanged();
  UpdateButtons();
}

void TSelectAttend::UpdateButtons()
{
  // An emptied size box is neither above the member count nor equal to it
  const int members = ui->AttendList->count();
  const std::optional<int> size = ui->ExpertCount->number();
  const bool roomLeft = size && members < *size;
  ui->BtnRandom->setEnabled(ui->ExpertList->count() > 0 && roomLeft);
  ui->BtnDirect->setEnabled(ui->ExpertList->selectedIndex() >= 0 && roomLeft);
  ui->BtnNoAttend->setEnabled(ui->AttendList->selectedIndex() >= 0);
  ui->BtnReset->setEnabled(members > 0);
  ui->BtnOk->setEnabled(size && members == *size);
}

void TSelectAttend::BtnRandomClick()
{
  const IndexSource& source = installedSource();
  int members = ui->AttendList->count();
  // Every pick counts towards the size, also one that finds nobody left to move
  for (std::optional<int> size = ui->ExpertCount->number(); size && members < *size;
       size = ui->ExpertCount->number()) {
    const int candidates = ui->ExpertList->count();
    if (candidates > 0) {
      const int index = source ? source(candidates) : entropyIndex(candidates);
      const plat::ListItem picked = ui->ExpertList->item(index);
      MoveToAttend(index);
      if (FHooks)
        FHooks->moved(picked, index, candidates, {});
    }
    ++members;
  }
  if (FHooks)
    FHooks->panelChanged();
  UpdateButtons();
}

void TSelectAttend::BtnDirectClick()
{
  const int selected = ui->ExpertList->selectedIndex();
  if (FHooks && selected >= 0) {
    const plat::ListItem chosen = ui->ExpertList->item(selected);
    const int candidates = ui->ExpertList->count();
    const std::optional<QString> reason = FHooks->directReason(chosen);
    if (!reason)
      return;
    MoveToAttend(selected);
    FHooks->moved(chosen, std::nullopt, candidates, *reason);
    FHooks->panelChanged();
    UpdateButtons();
    return;
  }
  MoveToAttend(selected);
  UpdateButtons();
}

void TSelectAttend::MoveToAttend(int index)
{
  if (index < 0 || index >= ui->ExpertList->count())
    return;
  const plat::ListItem item = ui->ExpertList->item(index);
  // He was a candidate of the chosen level, so he is eligible there
  FEligibleMembers.insert(item.subItems.value(1));
  ui->AttendList->add(item);
  ui->ExpertList->remove(index);
}

void TSelectAttend::BtnNoAttendClick()
{
  const int selected = ui->AttendList->selectedIndex();
  if (selected >= 0) {
    const plat::ListItem member = ui->AttendList->item(selected);
    std::optional<QString> reason;
    if (FHooks && !(reason = FHooks->absenceReason(member)))
      return;
    const QString ident = ui->AttendList->subItem(selected, 1);
    FAbsentIdents << ident;
    FEligibleMembers.remove(ident);
    ui->AttendList->remove(selected);
    if (FHooks)
      FHooks->absent(selected, member, *reason);
  }
  UpdateButtons();
}

void TSelectAttend::BtnResetClick()
{
  // Last member first; one drawn at a wider level who does not qualify here leaves the panel
  // without becoming a candidate.
  for (int i = ui->AttendList->count() - 1; i >= 0; --i) {
    const plat::ListItem member = ui->AttendList->item(i);
    if (FEligibleMembers.contains(member.subItems.value(1)))
      ui->ExpertList->add({member.caption, member.subItems, FLogonImage});
    ui->AttendList->remove(i);
  }
  FEligibleMembers.clear();
  if (FHooks) {
    // Candidates held back for an employer on the panel come back with the rest.
    FHooks->reset();
    ActiveCategoryChange();
    return;
  }
  UpdateButtons();
}

void TSelectAttend::ExpertListDblClick(plat::ListView* list)
{
  const int selected = list->selectedIndex();
  if (selected < 0)
    return;
  // A plain sheet holds no rights: the expert is shown, never changed
  const std::unique_ptr<TTenExpert> sheet(plat::create<TTenExpert>(this));
  sheet->setCaption(QStringLiteral("专家登记表"));
  sheet->LoadExpert(list->subItem(selected, 1));
  sheet->showModal();
}
