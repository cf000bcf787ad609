/*
 * Shows the kept draws of the tenant in a window, with the experts of the selected one, and offers
 * the report, the export and the check of the sealed records. LoadRecords fills the upper list
 * from the store and selects its first row; that selection runs ShowMembers, which reads the full
 * record into FRecord. The exports work from what these two left behind, FShown with its filter
 * text and FRecord, so a file matches the lists as last loaded, even if the filter fields were
 * edited since.
 */
#include "extensions/draw/DrawRecords.h"

#include "extensions/draw/DrawStore.h"
#include "extensions/draw/ReportPreview.h"
#include "platform/data/DatabaseError.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/forms/Form.h"
#include "platform/sheets/SheetError.h"
#include "platform/sheets/SheetWriter.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace draw {

namespace {

const QString title = QStringLiteral("抽取记录");

using Kind = plat::SheetColumn::Kind;

// The members list's columns; its export has the same.
const std::vector<plat::SheetColumn>& memberColumns()
{
  // The order is shared: memberRows pushes its eight values in this sequence, and the list's
  // header and the export both take their columns from here. A column added here needs a value
  // there.
  static const std::vector<plat::SheetColumn> columns{
      {QStringLiteral("类别"), Kind::Text, 12},    {QStringLiteral("序号"), Kind::Number, 6},
      {QStringLiteral("姓名"), Kind::Text, 0},     {QStringLiteral("身份证号"), Kind::Text, 22},
      {QStringLiteral("工作单位"), Kind::Text, 0}, {QStringLiteral("联系方式"), Kind::Text, 0},
      {QStringLiteral("抽取方式"), Kind::Text, 0}, {QStringLiteral("备注"), Kind::Text, 0}};
  return columns;
}

// As the report puts it.
QString howDrawn(const DrawRecord::Pick& pick)
{
  // The stored index counts from 0, the text from 1: index 0 among 12 candidates reads 第 1 / 12 位.
  return pick.index ? QStringLiteral("随机（第 %1 / %2 位）").arg(*pick.index + 1).arg(pick.candidates)
                    : QStringLiteral("直接选定：") + pick.reason;
}

const DrawRecord::Pick* pickOf(const DrawRecord& record, const QString& ident)
{
  // The first pick with this number wins. The pointer leads into the record passed in, which must
  // outlive it; null means the person was not picked.
  for (const auto& pick : record.picks)
    if (pick.ident == ident)
      return &pick;
  return nullptr;
}

// The panel by seat, the alternates in the order drawn, then those who could not attend.
std::vector<std::vector<QVariant>> memberRows(const DrawRecord& record)
{
  std::vector<std::vector<QVariant>> rows;
  auto row = [&](const QString& kind, const QVariant& number, const DrawRecord::Pick& pick,
                 const QString& note) {
    rows.push_back({kind, number, pick.name, pick.ident, pick.organise, pick.callOn, howDrawn(pick), note});
  };
  // The note marks a seated alternate, since panel() selects by seat and not by role. Such a
  // person gets a second row among the alternates below: the first alternate in seat 3 appears
  // here as number 3 and there as number 1, each row pointing to the other role.
  for (const auto* member : record.panel())
    row(QStringLiteral("专家组成员"), member->seat, *member,
        member->role == DrawRecord::Pick::Role::Alternate ? QStringLiteral("备选递补") : QString());
  int order = 0;
  for (const auto& pick : record.picks) {
    if (pick.role != DrawRecord::Pick::Role::Alternate)
      continue;
    // Counts alternates only, seated or not, so the numbers keep the order of drawing and have no
    // gaps.
    ++order;
    row(QStringLiteral("备选专家"), order, pick,
        pick.seat > 0 ? QStringLiteral("递补第 %1 席").arg(pick.seat) : QStringLiteral("未递补"));
  }
  for (const auto& absence : record.absences) {
    // An absence holds only the identity number; name, employer and contact come from the pick,
    // and without one there is nothing to fill the row with.
    const DrawRecord::Pick* pick = pickOf(record, absence.ident);
    if (!pick)
      continue;
    // Null when nobody came instead, and then the note is the reason alone.
    const DrawRecord::Pick* instead = pickOf(record, absence.replacement);
    row(QStringLiteral("无法出席"), QVariant(), *pick,
        instead ? absence.reason + QStringLiteral("；由 ") + instead->name + QStringLiteral(" 递补")
                : absence.reason);
  }
  return rows;
}

// A name without the chosen filter's suffix gets it, so the file is what its name says.
QString askExportFile(QWidget* owner, const QString& caption, const QString& suggested)
{
  const QString xlsx = QStringLiteral("Excel 工作簿 (*.xlsx)");
  const QString csv = QStringLiteral("CSV 文件 (*.csv)");
  QFileDialog dialog(owner, caption, QString(), xlsx + QStringLiteral(";;") + csv);
  dialog.setObjectName(QStringLiteral("ExportFileDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.selectFile(suggested);
  // An empty path tells the caller that the user cancelled.
  if (plat::runModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return {};
  QString path = dialog.selectedFiles().constFirst();
  // The chosen filter decides, not the name typed: "list" under the CSV filter becomes "list.csv",
  // while "list.csv" under the Excel filter becomes "list.csv.xlsx". A suffix that already fits is
  // kept whatever its case.
  const QString suffix =
      dialog.selectedNameFilter() == csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
  if (!path.endsWith(suffix, Qt::CaseInsensitive))
    path += suffix;
  return path;
}

} // namespace

DrawRecords::DrawRecords(QObject* owner)
    : TUserForm(owner), ProjectFilter(new QLineEdit(this)),
      ByDate(new QCheckBox(QStringLiteral("按日期"), this)),
      DateFrom(new QDateEdit(QDate::currentDate().addMonths(-1), this)),
      DateTo(new QDateEdit(QDate::currentDate(), this)), RecordList(new QTreeWidget(this)),
      KnownSeq(new QLineEdit(this)), KnownHash(new QLineEdit(this)), MemberList(new QTreeWidget(this))
{
  setFormStyle(plat::FormStyle::MdiChild);
  setCaption(title);
  const std::pair<QWidget*, const char*> named[] = {
      {ProjectFilter, "ProjectFilter"}, {ByDate, "ByDate"},
      {DateFrom, "DateFrom"},           {DateTo, "DateTo"},
      {RecordList, "RecordList"},       {KnownSeq, "KnownSeq"},
      {KnownHash, "KnownHash"},         {MemberList, "MemberList"}};
  // Object names equal the member names, so each widget can be found by name from outside the
  // class.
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
  MemberList->setRootIsDecorated(false);
  QStringList memberTitles;
  // Titles come from memberColumns, which gives the list as many columns as a row of memberRows
  // has values; membersTable relies on the equal count.
  for (const auto& column : memberColumns())
    memberTitles << column.title;
  MemberList->setHeaderLabels(memberTitles);
  MemberList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

  auto* find = new QPushButton(QStringLiteral("查询"), this);
  find->setObjectName(QStringLiteral("BtnFind"));
  auto* report = new QPushButton(QStringLiteral("报告"), this);
  report->setObjectName(QStringLiteral("BtnReport"));
  auto* check = new QPushButton(QStringLiteral("校验记录"), this);
  check->setObjectName(QStringLiteral("BtnCheck"));
  auto* exporting = new QPushButton(QStringLiteral("导出…"), this);
  exporting->setObjectName(QStringLiteral("BtnExport"));
  exporting->setToolTip(QStringLiteral("把记录列表或所选记录的专家导出为 Excel 工作簿或 CSV 文件"));
  // Owned by the button, which setMenu alone would not arrange.
  auto* exports = new QMenu(exporting);
  QAction* exportList = exports->addAction(QStringLiteral("记录列表…"));
  exportList->setObjectName(QStringLiteral("ActExportList"));
  QAction* exportMembers = exports->addAction(QStringLiteral("所选记录的专家名单…"));
  exportMembers->setObjectName(QStringLiteral("ActExportMembers"));
  exporting->setMenu(exports);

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
  checks->addWidget(exporting);
  checks->addStretch();
  checks->addWidget(KnownSeq);
  checks->addWidget(KnownHash, 1);
  checks->addWidget(check);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(filters);
  auto* lists = new QSplitter(Qt::Vertical, this);
  lists->addWidget(RecordList);
  lists->addWidget(MemberList);
  lists->setStretchFactor(0, 3);
  lists->setStretchFactor(1, 2);
  layout->addWidget(lists, 1);
  layout->addLayout(checks);
  resize(800, 560);

  connect(find, &QPushButton::clicked, this, plat::boundary([this] { LoadRecords(); }));
  connect(ProjectFilter, &QLineEdit::returnPressed, this, plat::boundary([this] { LoadRecords(); }));
  connect(report, &QPushButton::clicked, this, plat::boundary([this] { BtnReportClick(); }));
  connect(RecordList, &QTreeWidget::itemDoubleClicked, this, plat::boundary([this] { BtnReportClick(); }));
  connect(check, &QPushButton::clicked, this, plat::boundary([this] { BtnCheckClick(); }));
  // Members follow the current row, whether the user moves it or LoadRecords sets it.
  connect(RecordList, &QTreeWidget::currentItemChanged, this, plat::boundary([this] { ShowMembers(); }));
  connect(exportList, &QAction::triggered, this, plat::boundary([this] { ExportClick(false); }));
  connect(exportMembers, &QAction::triggered, this, plat::boundary([this] { ExportClick(true); }));
  // The first load waits for OnCreate; by then the connections above exist, so selecting the first
  // row already fills the members.
  OnCreate = [this] { FormCreate(); };
}

void DrawRecords::FormCreate()
{
  LoadRecords();
}

bool DrawRecords::tablesPresent()
{
  // Tells the user about the missing table itself, so callers just return on false.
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
  // Cleared before the table check, so that a failed load leaves no old rows or filter text for an
  // export to pick up.
  RecordList->clear();
  FShown.clear();
  FShownFilter.clear();
  if (!tablesPresent())
    return;
  const DrawStore store(OnGetConnectionString(), OnGetInc());
  // Left empty unless the date box is ticked, which means no limit on that side; the date fields
  // always hold some value and cannot show this themselves.
  std::optional<QDate> from, to;
  const QString project = ProjectFilter->text().trimmed();
  if (!project.isEmpty())
    FShownFilter = QStringLiteral("项目: ") + project;
  if (ByDate->isChecked()) {
    from = DateFrom->date();
    to = DateTo->date();
    // The gap is put in front only when a project text is already there, so a filter by date alone
    // starts without blanks.
    FShownFilter +=
        QStringLiteral("%1日期: %2 至 %3")
            .arg(FShownFilter.isEmpty() ? QString() : QStringLiteral("   "),
                 from->toString(QStringLiteral("yyyy-MM-dd")), to->toString(QStringLiteral("yyyy-MM-dd")));
  }
  FShown = store.list(project, from, to);
  for (const auto& s : FShown) {
    auto* item = new QTreeWidgetItem(
        RecordList, {QString::number(s.seq), s.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                     s.project, s.dbUser.isEmpty() ? s.osUser : s.osUser + QLatin1Char('/') + s.dbUser,
                     s.categoryName, QString::number(s.panelSize)});
    // Kept as a number beside the displayed text; the report and the member list read the record
    // by this value, not by the row's position or its text.
    item->setData(0, Qt::UserRole, s.seq);
  }
  // Making the row current runs ShowMembers through the connected signal, so the members of the
  // first record need no call of their own here.
  if (RecordList->topLevelItemCount() > 0)
    RecordList->setCurrentItem(RecordList->topLevelItem(0));
}

void DrawRecords::BtnReportClick()
{
  const QTreeWidgetItem* item = RecordList->currentItem();
  if (!item)
    return;
  // Read afresh from the store, because the list holds only a summary. If the store returns no
  // record, nothing opens.
  const auto record =
      DrawStore(OnGetConnectionString(), OnGetInc()).read(item->data(0, Qt::UserRole).toInt());
  if (record)
    ReportPreview::show(this, *record);
}

void DrawRecords::ShowMembers()
{
  MemberList->clear();
  // Reset before the early returns, so FRecord is either the record of the current row or empty.
  // The member export depends on this to never write the experts of a row selected earlier.
  FRecord.reset();
  const QTreeWidgetItem* item = RecordList->currentItem();
  if (!item)
    return;
  FRecord = DrawStore(OnGetConnectionString(), OnGetInc()).read(item->data(0, Qt::UserRole).toInt());
  if (!FRecord)
    return;
  for (const auto& values : memberRows(*FRecord)) {
    QStringList texts;
    // The empty number of an absent expert becomes an empty cell, as a null QVariant gives an
    // empty string.
    for (const QVariant& value : values)
      texts << value.toString();
    new QTreeWidgetItem(MemberList, texts);
  }
}

plat::SheetTable DrawRecords::recordsTable() const
{
  plat::SheetTable table;
  table.sheetName = title;
  table.headLines << title << (FShownFilter.isEmpty() ? QStringLiteral("全部记录") : FShownFilter);
  // One kind for each column of RecordList, in header order; the loop below indexes it by column,
  // so a new header column needs an entry here as well as a value in the rows.
  const Kind kinds[] = {Kind::Number, Kind::DateTime, Kind::Text, Kind::Text, Kind::Text, Kind::Number};
  for (int c = 0; c < RecordList->columnCount(); ++c)
    table.columns.push_back({RecordList->headerItem()->text(c), kinds[c], 0});
  // Built from FShown and not from the list's texts, so that seq, time and panel size reach the
  // sheet as number and date values. The user column joins the two names just as LoadRecords does.
  for (const auto& s : FShown)
    table.rows.push_back({s.seq, s.time, s.project,
                          s.dbUser.isEmpty() ? s.osUser : s.osUser + QLatin1Char('/') + s.dbUser,
                          s.categoryName, s.panelSize});
  return table;
}

plat::SheetTable DrawRecords::membersTable() const
{
  plat::SheetTable table;
  // FRecord must be set; ExportMembers checks it before calling.
  const DrawRecord& r = *FRecord;
  table.sheetName = QStringLiteral("第 %1 号记录的专家").arg(r.seq);
  QString project = QStringLiteral("招标项目: ") + r.project.name;
  if (!r.project.number.isEmpty())
    project += QStringLiteral("   编号: ") + r.project.number;
  table.headLines << QStringLiteral("评标专家抽取记录 第 %1 号").arg(r.seq) << project;
  table.columns = memberColumns();
  // Takes the titles as the list shows them, over the copied columns. The index stays in range
  // because the header was made from the same memberColumns.
  for (int c = 0; c < MemberList->columnCount(); ++c)
    table.columns[static_cast<size_t>(c)].title = MemberList->headerItem()->text(c);
  table.rows = memberRows(r);
  return table;
}

bool DrawRecords::writeSheet(const plat::SheetTable& table, const QString& path)
{
  try {
    // Only a SheetError is turned into a message and false here; other exceptions pass on to the
    // caller.
    plat::SheetWriter::write(table, path);
  } catch (const plat::SheetError& error) {
    plat::messageBox(
        {this, error.message(), QStringLiteral("导出"), plat::mbOk, plat::MessageIcon::Warning, {}});
    return false;
  }
  return true;
}

bool DrawRecords::ExportRecords(const QString& path)
{
  // Writes the rows as last loaded, without a new query. If the filter matched nothing, the table
  // still has its head lines and columns.
  if (!tablesPresent())
    return false;
  return writeSheet(recordsTable(), path);
}

bool DrawRecords::ExportMembers(const QString& path)
{
  if (!FRecord) {
    plat::messageBox({this,
                      QStringLiteral("请先在列表中选择一条抽取记录，再导出它的专家名单。"),
                      QStringLiteral("导出"),
                      plat::mbOk,
                      plat::MessageIcon::Warning,
                      {}});
    return false;
  }
  return writeSheet(membersTable(), path);
}

void DrawRecords::ExportClick(bool members)
{
  // With no record selected, ExportMembers is called just for its message: it returns before it
  // uses the path, so the empty one does no harm. Checking first also spares the user a file
  // dialog that leads nowhere, and the suggested name below needs the record's seq.
  if (members && !FRecord) {
    ExportMembers({});
    return;
  }
  const QString path =
      members ? askExportFile(this, QStringLiteral("导出专家名单"),
                              QStringLiteral("抽取记录第%1号专家名单.xlsx").arg(FRecord->seq))
              : askExportFile(this, QStringLiteral("导出抽取记录"), QStringLiteral("抽取记录.xlsx"));
  if (path.isEmpty())
    return;
  if (members)
    ExportMembers(path);
  else
    ExportRecords(path);
}

void DrawRecords::BtnCheckClick()
{
  if (!tablesPresent())
    return;
  // Stays empty when no number is given, and the store then checks its records without a value
  // from a report to compare with.
  std::optional<DrawStore::Known> known;
  if (!KnownSeq->text().trimmed().isEmpty()) {
    bool number = false;
    // Text such as "12a", or a number too large for int, leaves the flag false; "0" and "-3"
    // convert but fail the lower limit, as records count from 1. A number also needs its hash,
    // because Known carries both.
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
  // The store supplies the text for either outcome; ok only chooses the icon.
  const auto result = DrawStore(OnGetConnectionString(), OnGetInc()).check(known);
  plat::messageBox({this,
                    result.text,
                    title,
                    plat::mbOk,
                    result.ok ? plat::MessageIcon::Information : plat::MessageIcon::Error,
                    {}});
}

} // namespace draw
