#include "extensions/draw/DrawRecords.h"

#include "extensions/draw/DrawStore.h"
#include "extensions/draw/ReportPreview.h"
#include "platform/data/DatabaseError.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace draw {

namespace {

const QString title = QStringLiteral("抽取记录");

} // namespace

DrawRecords::DrawRecords(QObject* owner)
    : TUserForm(owner), ProjectFilter(new QLineEdit(this)),
      ByDate(new QCheckBox(QStringLiteral("按日期"), this)),
      DateFrom(new QDateEdit(QDate::currentDate().addMonths(-1), this)),
      DateTo(new QDateEdit(QDate::currentDate(), this)), RecordList(new QTreeWidget(this)),
      KnownSeq(new QLineEdit(this)), KnownHash(new QLineEdit(this))
{
  setFormStyle(plat::FormStyle::MdiChild);
  setCaption(title);
  const std::pair<QWidget*, const char*> named[] = {
      {ProjectFilter, "ProjectFilter"}, {ByDate, "ByDate"},     {DateFrom, "DateFrom"},  {DateTo, "DateTo"},
      {RecordList, "RecordList"},       {KnownSeq, "KnownSeq"}, {KnownHash, "KnownHash"}};
  for (const auto& [widget, name] : named)
    widget->setObjectName(QLatin1String(name));
  ProjectFilter->setPlaceholderText(QStringLiteral("项目名称或编号"));
  for (QDateEdit* date : {DateFrom, DateTo}) {
    date->setCalendarPopup(true);
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  }
  KnownSeq->setPlaceholderText(QStringLiteral("报告上的序号"));
  KnownSeq->setMaximumWidth(110);
  KnownHash->setPlaceholderText(QStringLiteral("报告上的校验值（可不填）"));
  RecordList->setRootIsDecorated(false);
  RecordList->setHeaderLabels({QStringLiteral("序号"), QStringLiteral("抽取时间"), QStringLiteral("招标项目"),
                               QStringLiteral("操作人"), QStringLiteral("专业"), QStringLiteral("人数")});
  RecordList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

  auto* find = new QPushButton(QStringLiteral("查询"), this);
  find->setObjectName(QStringLiteral("BtnFind"));
  auto* report = new QPushButton(QStringLiteral("报告"), this);
  report->setObjectName(QStringLiteral("BtnReport"));
  auto* check = new QPushButton(QStringLiteral("校验记录"), this);
  check->setObjectName(QStringLiteral("BtnCheck"));

  auto* filters = new QHBoxLayout;
  filters->addWidget(new QLabel(QStringLiteral("项目:"), this));
  filters->addWidget(ProjectFilter, 1);
  filters->addWidget(ByDate);
  filters->addWidget(DateFrom);
  filters->addWidget(new QLabel(QStringLiteral("至"), this));
  filters->addWidget(DateTo);
  filters->addWidget(find);
  auto* checks = new QHBoxLayout;
  checks->addWidget(report);
  checks->addStretch();
  checks->addWidget(KnownSeq);
  checks->addWidget(KnownHash, 1);
  checks->addWidget(check);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(filters);
  layout->addWidget(RecordList, 1);
  layout->addLayout(checks);
  resize(760, 460);

  connect(find, &QPushButton::clicked, this, plat::boundary([this] { LoadRecords(); }));
  connect(ProjectFilter, &QLineEdit::returnPressed, this, plat::boundary([this] { LoadRecords(); }));
  connect(report, &QPushButton::clicked, this, plat::boundary([this] { BtnReportClick(); }));
  connect(RecordList, &QTreeWidget::itemDoubleClicked, this, plat::boundary([this] { BtnReportClick(); }));
  connect(check, &QPushButton::clicked, this, plat::boundary([this] { BtnCheckClick(); }));
  OnCreate = [this] { FormCreate(); };
}

void DrawRecords::FormCreate()
{
  LoadRecords();
}

bool DrawRecords::tablesPresent()
{
  if (OnTableExists(QStringLiteral("TEN_DRAW")))
    return true;
  plat::messageBox({this,
                    QStringLiteral("数据库中没有抽取记录表：请先维护数据库。"),
                    title,
                    plat::mbOk,
                    plat::MessageIcon::Warning,
                    {}});
  return false;
}

void DrawRecords::LoadRecords()
{
  RecordList->clear();
  if (!tablesPresent())
    return;
  const DrawStore store(OnGetConnectionString(), OnGetInc());
  std::optional<QDate> from, to;
  if (ByDate->isChecked()) {
    from = DateFrom->date();
    to = DateTo->date();
  }
  for (const auto& s : store.list(ProjectFilter->text().trimmed(), from, to)) {
    auto* item = new QTreeWidgetItem(
        RecordList, {QString::number(s.seq), s.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                     s.project, s.dbUser.isEmpty() ? s.osUser : s.osUser + QLatin1Char('/') + s.dbUser,
                     s.categoryName, QString::number(s.panelSize)});
    item->setData(0, Qt::UserRole, s.seq);
  }
  if (RecordList->topLevelItemCount() > 0)
    RecordList->setCurrentItem(RecordList->topLevelItem(0));
}

void DrawRecords::BtnReportClick()
{
  const QTreeWidgetItem* item = RecordList->currentItem();
  if (!item)
    return;
  const auto record =
      DrawStore(OnGetConnectionString(), OnGetInc()).read(item->data(0, Qt::UserRole).toInt());
  if (record)
    ReportPreview::show(this, *record);
}

void DrawRecords::BtnCheckClick()
{
  if (!tablesPresent())
    return;
  std::optional<DrawStore::Known> known;
  if (!KnownSeq->text().trimmed().isEmpty()) {
    bool number = false;
    const int seq = KnownSeq->text().trimmed().toInt(&number);
    if (!number || seq < 1 || KnownHash->text().trimmed().isEmpty()) {
      plat::messageBox({this,
                        QStringLiteral("请填写报告上的记录序号（正整数）和校验值，或两项都不填。"),
                        title,
                        plat::mbOk,
                        plat::MessageIcon::Warning,
                        {}});
      return;
    }
    known = DrawStore::Known{seq, KnownHash->text().trimmed()};
  }
  const auto result = DrawStore(OnGetConnectionString(), OnGetInc()).check(known);
  plat::messageBox({this,
                    result.text,
                    title,
                    plat::mbOk,
                    result.ok ? plat::MessageIcon::Information : plat::MessageIcon::Error,
                    {}});
}

} // namespace draw
