/*
 * Registers the statistics window as an extension and runs it. FormCreate lists the figures;
 * choosing one computes a StatTable into FCurrent, and ShowTable puts that into the table, the
 * chart and the notes. Printing, the PNG and the workbook read FCurrent and the chart on screen
 * instead of counting again, so they give what was last shown. The host must have filled its
 * services before FormCreate runs, because it adds its buttons and counts the first figure through
 * them.
 */
#include "extensions/statistics/Statistics.h"

#include "extensions/ExtensionSwitch.h"
#include "extensions/Extensions.h"
#include "extensions/statistics/PicturePrint.h"
#include "extensions/statistics/RegisterStatistics.h"
#include "extensions/statistics/StatChart.h"
#include "module/FormVariables.h"
#include "platform/data/DataSet.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/printing/PrintTable.h"
#include "platform/sheets/SheetWriter.h"

#include <QChart>
#include <QChartView>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The most drawn experts are grouped by identity number: read in that order, the database
// groups and counts them as it goes instead of sorting every pick first.
bool keepIndexes(TUserForm& form)
{
  // With no picks table there is nothing to index, and that counts as success, not as a failed
  // step.
  if (!form.OnTableExists(QStringLiteral("TEN_DRAW_PICK")))
    return true;
  auto statement = std::make_unique<plat::Query>(&form);
  statement->setConnectionString(form.OnGetConnectionString());
  statement->setParamCheck(false);
  // IF NOT EXISTS lets maintenance run this again and again. Inc leads the index, so the rows of
  // one Inc lie together, ordered by Ident.
  statement->setSql({QStringLiteral(
      "CREATE INDEX IF NOT EXISTS IX_TEN_DRAW_PICK_IDENT ON TEN_DRAW_PICK (Inc, Ident, Role, Name)")});
  return form.OnOpenDataSet(statement.get());
}

// The item gives the key, the default caption and the export that opens the window. The host finds
// exports by name, so the last must match the function below.
const ext::Extension statisticsExtension{
    {{"Statistics", "专家统计", "StatisticsForm"}},
    {},
    keepIndexes,
};

// Has to stand below the extension: objects of one file are initialised in the order written, so
// the extension is complete when it is registered.
const ext::ExtensionRegistration registration(statisticsExtension);

} // namespace

extern "C" EXPERT_EXPORT TUserForm* StatisticsForm(QObject* owner)
{
  // Until UseExtensions has been called this answers null, and no window is made.
  if (!ext::extensionsOn())
    return nullptr;
  auto* form = plat::create<TStatistics>(owner);
  form->showForm();
  return form;
}

// The 0 picks the base constructor that sets no caption or size. The widgets get the form as
// parent, so Qt deletes them with it.
TStatistics::TStatistics(QObject* AOwner)
    : TUserForm(AOwner, 0), FKinds(new QListWidget(this)), FTitle(new QLabel(this)),
      FTable(new QTableWidget(this)), FChartView(new QChartView(this)), FNotes(new QLabel(this)),
      FBtnPng(new QToolButton(this)), FBtnXlsx(new QToolButton(this))
{
  setObjectName(QStringLiteral("TStatistics"));
  setCaption(QStringLiteral("专家统计"));
  setFormStyle(plat::FormStyle::MdiChild);
  resize(860, 560);

  FKinds->setObjectName(QStringLiteral("Kinds"));
  FTitle->setObjectName(QStringLiteral("Title"));
  FTable->setObjectName(QStringLiteral("Table"));
  FChartView->setObjectName(QStringLiteral("Chart"));
  FNotes->setObjectName(QStringLiteral("Notes"));
  FBtnPng->setObjectName(QStringLiteral("BtnPng"));
  FBtnPng->setText(QStringLiteral("保存图片"));
  FBtnPng->setToolTip(QStringLiteral("把统计图保存为 PNG 图片"));
  FBtnPng->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  FBtnXlsx->setObjectName(QStringLiteral("BtnXlsx"));
  FBtnXlsx->setText(QStringLiteral("导出表格"));
  FBtnXlsx->setToolTip(QStringLiteral("把统计表导出为 Excel 工作簿（.xlsx）"));
  FBtnXlsx->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));

  QFont heading = FTitle->font();
  heading.setBold(true);
  FTitle->setFont(heading);
  FNotes->setWordWrap(true);
  FTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  FTable->verticalHeader()->setVisible(false);
  FTable->horizontalHeader()->setStretchLastSection(true);
  FChartView->setRenderHint(QPainter::Antialiasing);
  // The view owns its chart but leaves the one it replaces to us.
  const std::unique_ptr<QChart> placeholder(FChartView->chart());
  // A chart of an empty table, so ShowTable has one to refill from the start; release() hands it
  // to the view.
  FChartView->setChart(ext::makeStatChart({}).release());

  auto* right = new QWidget(this);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(4, 4, 4, 4);
  // Side by side, the chart gets the window's height: below the table, twenty bars had a few
  // pixels each and every group's name was cut down to an ellipsis.
  auto* parts = new QSplitter(Qt::Horizontal, right);
  parts->setObjectName(QStringLiteral("Parts"));
  parts->addWidget(FTable);
  parts->addWidget(FChartView);
  // Width gained by enlarging the window goes to the chart, not to the table.
  parts->setStretchFactor(0, 0);
  parts->setStretchFactor(1, 1);
  parts->setSizes({300, 390});
  rightLayout->addWidget(FTitle);
  rightLayout->addWidget(parts, 1);
  rightLayout->addWidget(FNotes);

  auto* split = new QSplitter(Qt::Horizontal, this);
  split->setObjectName(QStringLiteral("Splitter"));
  split->addWidget(FKinds);
  split->addWidget(right);
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  // width() is the 860 set above, which leaves 690 for the right side: the 300 and 390 its own
  // splitter starts with.
  split->setSizes({170, width() - 170});
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(split);

  connect(FKinds, &QListWidget::currentRowChanged, this,
          plat::boundary([this](int row) { ShowStatistic(row); }));
  connect(FBtnPng, &QToolButton::clicked, this, plat::boundary([this] { BtnPngClick(); }));
  connect(FBtnXlsx, &QToolButton::clicked, this, plat::boundary([this] { BtnXlsxClick(); }));
  // Not called from here directly: the services are still empty in the constructor, and doCreate
  // runs this handler after the host's hook.
  OnCreate = [this] { FormCreate(); };
}

TStatistics::~TStatistics() = default;

void TStatistics::FormCreate()
{
  OnAddUserButton(FBtnPng);
  OnAddUserButton(FBtnXlsx);
  // Each figure is counted when it is chosen, so opening the window costs one statement.
  FStatistics = {
      {QStringLiteral("专业大类"), [this] { return ext::RegisterStatistics(*this).byTopClass(); }},
      {QStringLiteral("专业"), [this] { return ext::RegisterStatistics(*this).bySpecialty(); }},
      {QStringLiteral("职称"), [this] { return ext::RegisterStatistics(*this).byTitle(); }},
      {QStringLiteral("年龄段"), [this] { return ext::RegisterStatistics(*this).byAgeBand(Today()); }},
      {QStringLiteral("工作单位"), [this] { return ext::RegisterStatistics(*this).byOrganisation(); }},
      {QStringLiteral("暂停与暂不能出席"),
       [this] { return ext::RegisterStatistics(*this).byAvailability(Today()); }},
      {QStringLiteral("每月抽取"), [this] { return ext::RegisterStatistics(*this).drawsByMonth(); }},
      {QStringLiteral("抽中次数"), [this] { return ext::RegisterStatistics(*this).mostDrawn(); }},
  };
  // List rows and FStatistics share one order, since ShowStatistic takes the row as its index.
  for (const Statistic& statistic : FStatistics)
    FKinds->addItem(statistic.name);
  // Selecting the row fires currentRowChanged, which counts and shows the first figure.
  plat::guarded([this] { FKinds->setCurrentRow(0); });
}

int TStatistics::StatisticCount() const
{
  return static_cast<int>(FStatistics.size());
}

QDate TStatistics::Today() const
{
  // FToday is invalid until SetToday gives a day. The current date is asked anew for each count,
  // so a window left open past midnight follows it.
  return FToday.isValid() ? FToday : QDate::currentDate();
}

QChart* TStatistics::Chart() const
{
  return FChartView->chart();
}

void TStatistics::ShowStatistic(int Index)
{
  // Also catches the -1 that currentRow() gives when no row is chosen.
  if (Index < 0 || Index >= StatisticCount())
    return;
  // Keeps the list in step with a call from code. With row 0 chosen, ShowStatistic(3) selects row
  // 3, the signal calls it again, and that second call counts; without the return the figure would
  // be counted twice.
  if (FKinds->currentRow() != Index) {
    FKinds->setCurrentRow(Index); // comes back here
    return;
  }
  // FCurrent changes only once compute has returned, so an exception leaves it matching the table
  // still on screen.
  FCurrent = FStatistics[static_cast<std::size_t>(Index)].compute();
  ShowTable();
}

void TStatistics::ShowTable()
{
  FTitle->setText(FCurrent.title);
  // One repaint for the whole table instead of a region worked out for each cell set.
  FTable->setUpdatesEnabled(false);
  // This drops the headings too. They are set again after the column count, because labels beyond
  // the existing columns are ignored.
  FTable->clear();
  FTable->setColumnCount(static_cast<int>(FCurrent.columns.size()) + 1);
  FTable->setRowCount(static_cast<int>(FCurrent.rows.size()));
  FTable->setHorizontalHeaderLabels(QStringList{FCurrent.labelTitle} + FCurrent.columns);
  for (int r = 0; r < FTable->rowCount(); ++r) {
    const auto& row = FCurrent.rows[static_cast<std::size_t>(r)];
    FTable->setItem(r, 0, new QTableWidgetItem(row.label));
    // Column 0 holds the group's name, so counts of 12 and 5 go into columns 1 and 2.
    for (std::size_t c = 0; c < row.counts.size(); ++c) {
      auto* item = new QTableWidgetItem(QString::number(row.counts[c]));
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      FTable->setItem(r, static_cast<int>(c) + 1, item);
    }
  }
  // Qt's fit lays out every cell again; the counts repeat few texts, and figures are chosen again.
  for (int c = 0; c < FTable->columnCount(); ++c)
    FTable->setColumnWidth(c, FColumnFit.widthWithHeader(*FTable, c));
  FTable->setUpdatesEnabled(true);
  FNotes->setText(FCurrent.notes.join(QLatin1Char('\n')));

  ext::fillStatChart(*FChartView->chart(), FCurrent);

  // A figure without rows offers nothing to print or save. The standard commands are switched for
  // the form, the two own buttons each for itself.
  const bool rows = !FCurrent.rows.empty();
  OnSetToolState(this, tbPrinter, rows);
  OnSetToolState(this, tbPreview, rows);
  OnSetToolState(FBtnPng, tbUserButton, rows);
  OnSetToolState(FBtnXlsx, tbUserButton, rows);
}

void TStatistics::RefreshClick()
{
  // The row is already the chosen one, so this goes straight to counting again.
  ShowStatistic(FKinds->currentRow());
}

QImage TStatistics::ChartImage(QSize Size) const
{
  QImage picture(Size, QImage::Format_ARGB32);
  // A new QImage has undefined pixels, and the scene need not cover all of it.
  picture.fill(Qt::white);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  // Drawn from the scene instead of copied from the screen, so it is sharp at any size. The
  // proportions are kept: a view of 390 by 560 goes into 900 by 560 at scale 1 and leaves 510
  // pixels of the width white.
  FChartView->chart()->scene()->render(&painter, QRectF(picture.rect()), FChartView->sceneRect());
  painter.end();
  return picture;
}

bool TStatistics::SavePng(const QString& FileName) const
{
  return ChartImage(QSize(900, 560)).save(FileName, "PNG");
}

plat::PrintDocument TStatistics::MakeDocument() const
{
  // The notes stand under the title on every page: a reader of any page sees what is left out.
  plat::PrintDocument document(FCurrent.title, FCurrent.notes.join(QStringLiteral("  ")));
  // Larger than the saved PNG, for paper. The table after it has all rows, also those past the
  // chart's limit.
  document.add(std::make_unique<PicturePrint>(ChartImage(QSize(1600, 1000))));
  std::vector<plat::PrintColumn> columns{plat::PrintColumn(FCurrent.labelTitle)};
  for (const QString& column : FCurrent.columns)
    columns.emplace_back(column, QString(), Qt::AlignRight);
  auto table = std::make_unique<plat::PrintTable>(std::move(columns));
  for (const auto& row : FCurrent.rows) {
    QStringList cells{row.label};
    for (const qint64 count : row.counts)
      cells << QString::number(count);
    table->addRow(cells);
  }
  document.add(std::move(table));
  return document;
}

void TStatistics::SaveXlsx(const QString& FileName) const
{
  plat::SheetTable sheet;
  // The short name from the list serves as sheet name; the fixed word stands in when no row is
  // chosen.
  sheet.sheetName = FKinds->currentItem() ? FKinds->currentItem()->text() : QStringLiteral("统计");
  sheet.headLines = QStringList{FCurrent.title} + FCurrent.notes;
  sheet.columns.push_back({FCurrent.labelTitle, plat::SheetColumn::Kind::Text, 0});
  for (const QString& column : FCurrent.columns)
    sheet.columns.push_back({column, plat::SheetColumn::Kind::Number, 0});
  for (const auto& row : FCurrent.rows) {
    std::vector<QVariant> cells{row.label};
    // A double holds whole numbers exactly up to 2^53, so the counts arrive unrounded.
    for (const qint64 count : row.counts)
      cells.emplace_back(static_cast<double>(count));
    sheet.rows.push_back(std::move(cells));
  }
  plat::SheetWriter::writeXlsx(sheet, FileName);
}

void TStatistics::BtnXlsxClick()
{
  QString fileName = QFileDialog::getSaveFileName(this, QStringLiteral("导出统计表"),
                                                  FCurrent.title + QStringLiteral(".xlsx"),
                                                  QStringLiteral("Excel 工作簿 (*.xlsx)"));
  // An empty name means the dialog was cancelled.
  if (fileName.isEmpty())
    return;
  // A typed "report" becomes "report.xlsx", while "report.XLSX" stays as it is.
  if (!fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
    fileName += QStringLiteral(".xlsx");
  // No result to check here: a failure comes as a SheetError and goes to the boundary around the
  // click.
  SaveXlsx(fileName);
}

void TStatistics::BtnPngClick()
{
  QString fileName = QFileDialog::getSaveFileName(this, QStringLiteral("保存统计图"),
                                                  FCurrent.title + QStringLiteral(".png"),
                                                  QStringLiteral("PNG 图片 (*.png)"));
  if (fileName.isEmpty())
    return;
  if (!fileName.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
    fileName += QStringLiteral(".png");
  // QImage reports a failed save by returning false, so the message has to be given here.
  if (!SavePng(fileName))
    QMessageBox::warning(this, caption(), QStringLiteral("图片未能保存到 %1。").arg(fileName));
}

void TStatistics::PrinterClick()
{
  // The flag is the preview: false prints, true in PreviewClick shows the same document first.
  OnPrintDocument(MakeDocument(), false);
}

void TStatistics::PreviewClick()
{
  OnPrintDocument(MakeDocument(), true);
}
