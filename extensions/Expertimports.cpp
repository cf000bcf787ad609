/*
 * Shows a form that brings experts from an Excel workbook or a CSV text into the register, with a
 * preview before anything is written. OpenFile, with ReadSheet for workbooks, fills FContent and
 * derives FMapping from its headers. Preview checks these two against the register into FPreview,
 * Import writes from FPreview alone, and the outcome stays in FResult for SaveReport. A new choice
 * of column goes through Preview again, so the rows follow the mapping shown. Reading and writing
 * run under Progress, which keeps the window answering and passes the cancel flag back to the
 * running work.
 */
#include "extensions/Expertimports.h"

#include "extensions/ExtensionSwitch.h"
#include "extensions/Extensions.h"
#include "platform/data/DatabaseError.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/sheets/CsvReader.h"
#include "platform/sheets/SheetError.h"
#include "platform/sheets/SheetWriter.h"
#include "platform/sheets/XlsxReader.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The third string equals the name of the extern "C" function at the end of the file; rename one
// and the other must follow.
const ext::Extension importExtension{
    {{"ExpertImport", "专家导入", "ExpertImportForm"}},
    {},
};

// Runs during static initialization. It has to stand below importExtension, because objects of one
// source file are initialized in the order they are defined.
const ext::ExtensionRegistration registration(importExtension);

QString statusText(const ext::PreviewRow& row)
{
  // There is no default branch, so a compiler that checks enum switches can point here when a
  // status is added. The empty text after the switch serves only a value outside the enum.
  switch (row.status) {
  case ext::RowStatus::New:
    return QStringLiteral("新增");
  case ext::RowStatus::Same:
    return QStringLiteral("与库中相同");
  case ext::RowStatus::Changes:
    return QStringLiteral("修改已登记专家");
  case ext::RowStatus::Refused:
    return QStringLiteral("拒绝");
  }
  return {};
}

// Only a null variant gets the marker for an empty field; an empty but non-null text stays blank.
// Dates are put in a fixed form, so 5 March 2024 reads 2024-03-05 whatever the locale.
QString shownValue(const QVariant& value)
{
  if (value.isNull())
    return QStringLiteral("（空）");
  if (value.typeId() == QMetaType::QDate)
    return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
  return value.toString();
}

// What the preview says of a row beside its status: reasons, warnings, changes field by field.
QString detailOf(const ext::PreviewRow& row)
{
  // Starts from the refusal reasons, which stay unprefixed, while warnings, changes and categories
  // each get a label. A row with one warning and one changed field whose stored value is null
  // gives two parts joined by "；", the second reading title, "：", "（空） → " and the given value.
  QStringList parts = row.reasons;
  for (const QString& warning : row.warnings)
    parts << QStringLiteral("提示：") + warning;
  for (const ext::FieldChange& change : row.changes)
    parts << QString::fromUtf8(ext::importField(change.field).title) + QStringLiteral("：") +
                 shownValue(change.stored) + QStringLiteral(" → ") + shownValue(change.given);
  if (!row.newCategories.isEmpty())
    parts << QStringLiteral("增加专业：") + row.newCategories.join(QStringLiteral("、"));
  if (!row.raisedCategories.isEmpty())
    parts << QStringLiteral("审定专业：") + row.raisedCategories.join(QStringLiteral("、"));
  return parts.join(QStringLiteral("；"));
}

} // namespace

TExpertImport::TExpertImport(QObject* AOwner) : TUserForm(AOwner)
{
  setFormStyle(plat::FormStyle::MdiChild);
  setCaption(QStringLiteral("专家导入"));
  resize(900, 600);

  FileEdit = new QLineEdit(this);
  FileEdit->setReadOnly(true);
  auto* choose = new QPushButton(QStringLiteral("选择文件…"), this);
  SheetBox = new QComboBox(this);
  SheetBox->setObjectName(QStringLiteral("SheetBox"));
  auto* saveTemplate = new QPushButton(QStringLiteral("保存模板…"), this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("文件："), this));
  top->addWidget(FileEdit, 1);
  top->addWidget(choose);
  top->addWidget(new QLabel(QStringLiteral("工作表："), this));
  top->addWidget(SheetBox);
  top->addWidget(saveTemplate);

  MappingGrid = new QTableWidget(0, 2, this);
  MappingGrid->setObjectName(QStringLiteral("MappingGrid"));
  MappingGrid->setHorizontalHeaderLabels({QStringLiteral("文件中的列"), QStringLiteral("导入为")});
  MappingGrid->horizontalHeader()->setStretchLastSection(true);
  MappingGrid->verticalHeader()->hide();
  PreviewGrid = new QTableWidget(0, 5, this);
  PreviewGrid->setObjectName(QStringLiteral("PreviewGrid"));
  PreviewGrid->setHorizontalHeaderLabels({QStringLiteral("行号"), QStringLiteral("状态"),
                                          QStringLiteral("身份证号"), QStringLiteral("姓名"),
                                          QStringLiteral("说明")});
  PreviewGrid->horizontalHeader()->setStretchLastSection(true);
  PreviewGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  PreviewGrid->verticalHeader()->hide();
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->addWidget(MappingGrid);
  splitter->addWidget(PreviewGrid);
  splitter->setStretchFactor(1, 1);

  SkipStored = new QRadioButton(QStringLiteral("跳过已登记的专家"), this);
  UpdateStored = new QRadioButton(QStringLiteral("更新已登记专家的所给字段"), this);
  // Skipping is the default, so stored experts are changed only after the user picks the other
  // button. Radio buttons with the same parent exclude each other, so no button group is needed.
  SkipStored->setChecked(true);
  AcceptWarnings = new QCheckBox(QStringLiteral("导入带提示的行"), this);
  AcceptWarnings->setChecked(true);
  auto* previewButton = new QPushButton(QStringLiteral("预览"), this);
  ImportButton = new QPushButton(QStringLiteral("导入"), this);
  ImportButton->setEnabled(false);
  CancelButton = new QPushButton(QStringLiteral("取消"), this);
  CancelButton->setEnabled(false);
  ReportButton = new QPushButton(QStringLiteral("保存结果…"), this);
  ReportButton->setEnabled(false);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setFormat(QStringLiteral("%v / %m"));
  MessageLabel = new QLabel(this);
  MessageLabel->setWordWrap(true);
  auto* options = new QHBoxLayout;
  options->addWidget(SkipStored);
  options->addWidget(UpdateStored);
  options->addWidget(AcceptWarnings);
  options->addStretch(1);
  options->addWidget(previewButton);
  options->addWidget(ImportButton);
  options->addWidget(CancelButton);
  options->addWidget(ReportButton);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(splitter, 1);
  layout->addLayout(options);
  layout->addWidget(ProgressBar);
  layout->addWidget(MessageLabel);

  connect(choose, &QPushButton::clicked, this, plat::boundary([this] {
            const QString path =
                QFileDialog::getOpenFileName(this, QStringLiteral("选择要导入的文件"), QString(),
                                             QStringLiteral("电子表格 (*.xlsx *.csv);;所有文件 (*)"));
            // A dismissed dialog gives an empty path and leaves the form as it was. The preview
            // runs only when OpenFile has succeeded, so its error message is not overwritten by
            // the row counts.
            if (!path.isEmpty() && OpenFile(path))
              Preview();
          }));
  connect(saveTemplate, &QPushButton::clicked, this, plat::boundary([this] {
            const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("保存导入模板"),
                                                              QStringLiteral("专家导入模板.xlsx"),
                                                              QStringLiteral("Excel 工作簿 (*.xlsx)"));
            if (!path.isEmpty() && !SaveTemplate(path))
              ShowMessage(QStringLiteral("模板无法保存"));
          }));
  // The activated signal comes only from a choice by the user. Filling or clearing the box in
  // OpenFile therefore does not start a second read.
  connect(SheetBox, &QComboBox::activated, this, plat::boundary([this](int index) {
            if (ReadSheet(index))
              Preview();
          }));
  connect(previewButton, &QPushButton::clicked, this, plat::boundary([this] { Preview(); }));
  connect(ImportButton, &QPushButton::clicked, this, plat::boundary([this] { Import(); }));
  // Only sets a flag, and the running work learns of it when its next Progress call returns false.
  // The click can arrive at all because Progress processes events.
  connect(CancelButton, &QPushButton::clicked, this, [this] { FCancel = true; });
  connect(ReportButton, &QPushButton::clicked, this, plat::boundary([this] {
            const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("保存导入结果"),
                                                              QStringLiteral("导入结果.xlsx"),
                                                              QStringLiteral("Excel 工作簿 (*.xlsx)"));
            if (!path.isEmpty())
              SaveReport(path);
          }));
  // The rights are asked for in FormCreate, through this hook, and not in the constructor.
  OnCreate = [this] { FormCreate(); };
}

TExpertImport::~TExpertImport() = default;

// Fits the form to the user's rights. Without "Edit" the preview still works but the import button
// is gone; without "Update" stored experts can only be skipped; FMayAudit is kept and handed to
// each preview.
void TExpertImport::FormCreate()
{
  const bool mayEdit = OnCheckRight(this, QStringLiteral("Edit"), QStringLiteral("编辑"));
  FMayUpdate = OnCheckRight(this, QStringLiteral("Update"), QStringLiteral("修改"));
  FMayAudit = OnCheckRight(this, QStringLiteral("Auditing"), QStringLiteral("审核"));
  UpdateStored->setEnabled(FMayUpdate);
  if (!mayEdit) {
    ShowMessage(QStringLiteral("没有登记专家的权限，只能预览"));
    // Hidden, not disabled: Preview enables this button whenever it has rows, which would undo a
    // disabling but does not make a hidden button visible.
    ImportButton->setVisible(false);
  }
}

QString TExpertImport::lastMessage() const
{
  return MessageLabel->text();
}

void TExpertImport::ShowMessage(const QString& text)
{
  MessageLabel->setText(text);
}

// The callback given to the readers and to the import; false asks them to stop. Event processing
// here lets other handlers of the form run in the middle of the work, which is why FBusy exists.
bool TExpertImport::Progress(qint64 done, qint64 total)
{
  // QProgressBar takes int, so both numbers are capped at 1 << 30: a total of 3,000,000,000
  // becomes 1,073,741,824. The maximum is set first because setValue ignores a value outside the
  // current range.
  ProgressBar->setMaximum(static_cast<int>(std::min<qint64>(total, 1 << 30)));
  ProgressBar->setValue(static_cast<int>(std::min<qint64>(done, 1 << 30)));
  // The bar moves and the cancel button answers while the work goes on.
  QApplication::processEvents();
  return !FCancel;
}

// Loads a file and returns whether its content can be previewed; on failure the message is already
// shown. Files ending in .csv or .txt, in any case of letters, are read as text, and everything
// else is tried as a workbook.
bool TExpertImport::OpenFile(const QString& path)
{
  FPath = path;
  FileEdit->setText(path);
  // A null FBook also marks a text file for ReadSheet, so the former workbook must go before the
  // kind of the new file is known.
  FBook.reset();
  SheetBox->clear();
  FContent = {};
  // Import refuses an empty preview, so rows checked from the former file cannot be written once
  // another has been chosen, even if opening the new one fails.
  FPreview = {};
  ImportButton->setEnabled(false);
  if (path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) ||
      path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)) {
    FBusy = true;
    FCancel = false;
    CancelButton->setEnabled(true);
    try {
      FContent = plat::CsvReader::readFile(
          path, [this](qint64 done, qint64 total) { return Progress(done, total); });
    } catch (const plat::SheetError& error) {
      CancelButton->setEnabled(false);
      FBusy = false;
      ShowMessage(error.message());
      return false;
    }
    CancelButton->setEnabled(false);
    FBusy = false;
    SheetBox->addItem(QStringLiteral("（CSV）"));
    FMapping = ext::mapHeaders(FContent);
    ShowMapping();
    return true;
  }
  try {
    FBook = std::make_unique<plat::XlsxReader>(path);
  } catch (const plat::SheetError& error) {
    ShowMessage(error.message());
    return false;
  }
  // Filling the empty box makes its first entry current, which matches the sheet read next.
  SheetBox->addItems(FBook->sheetNames());
  return ReadSheet(0);
}

// Reads one sheet of the open workbook and derives a fresh mapping from it, so column choices made
// for another sheet are not carried over.
bool TExpertImport::ReadSheet(int sheet)
{
  // A text file has no workbook and was read whole by OpenFile, so its single entry only reports
  // whether there are rows to preview.
  if (!FBook)
    return !FContent.rows.empty();
  FBusy = true;
  // Cleared before each run, or a cancel from an earlier one would stop this one at its first
  // progress call.
  FCancel = false;
  CancelButton->setEnabled(true);
  bool ok = true;
  try {
    FContent = FBook->read(sheet, [this](qint64 done, qint64 total) { return Progress(done, total); });
  } catch (const plat::SheetError& error) {
    // After an error or a cancel the content is emptied, and the mapping and its grid are then
    // rebuilt from that empty content, so the three still agree.
    FContent = {};
    ShowMessage(error.message());
    ok = false;
  }
  CancelButton->setEnabled(false);
  FBusy = false;
  FMapping = ext::mapHeaders(FContent);
  ShowMapping();
  return ok;
}

// Builds one line per header with a box for the target field. The grid row is the index into
// FMapping.columns, so that list must have at least as many entries as there are headers;
// MappingChanged relies on the same order.
void TExpertImport::ShowMapping()
{
  const QStringList headers = ext::headersOf(FContent, FMapping);
  MappingGrid->setRowCount(static_cast<int>(headers.size()));
  for (int c = 0; c < headers.size(); ++c) {
    MappingGrid->setItem(c, 0, new QTableWidgetItem(headers[c]));
    auto* box = new QComboBox(MappingGrid);
    box->addItem(QStringLiteral("（不导入）"), static_cast<int>(ext::ImportField::None));
    for (const auto& info : ext::importFields())
      box->addItem(QString::fromUtf8(info.title), static_cast<int>(info.field));
    // The field is found by the number stored with each entry, not by position, so the order of
    // importFields may change freely. Setting the index does not emit activated, so building the
    // grid starts no preview.
    box->setCurrentIndex(box->findData(static_cast<int>(FMapping.columns[static_cast<size_t>(c)])));
    connect(box, &QComboBox::activated, this, plat::boundary([this] { MappingChanged(); }));
    MappingGrid->setCellWidget(c, 1, box);
  }
}

// Copies every box back into FMapping, not just the one changed, and then checks the rows again,
// since the former preview was made under the old mapping.
void TExpertImport::MappingChanged()
{
  for (int c = 0; c < MappingGrid->rowCount() && c < static_cast<int>(FMapping.columns.size()); ++c)
    if (auto* box = qobject_cast<QComboBox*>(MappingGrid->cellWidget(c, 1)))
      FMapping.columns[static_cast<size_t>(c)] = static_cast<ext::ImportField>(box->currentData().toInt());
  Preview();
}

void TExpertImport::Preview()
{
  // A new preview ends the life of the last result, and the report can no longer be saved from
  // here on.
  FResult.reset();
  ReportButton->setEnabled(false);
  try {
    FPreview = ext::ExpertImport(OnGetConnectionString(), OnGetInc()).preview(FContent, FMapping, FMayAudit);
  } catch (const plat::DatabaseError& error) {
    // With the register unreadable no row counts as checked, so none is kept for Import.
    FPreview = {};
    ShowMessage(QStringLiteral("无法读取专家库：") + QString::fromStdString(error.what()));
    return;
  }
  PreviewGrid->setRowCount(static_cast<int>(FPreview.rows.size()));
  int r = 0;
  for (const ext::PreviewRow& row : FPreview.rows) {
    // The order must match the five header labels set in the constructor.
    const QStringList cells{QString::number(row.number), statusText(row), row.ident, row.name, detailOf(row)};
    for (int c = 0; c < cells.size(); ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      if (row.status == ext::RowStatus::Refused)
        item->setForeground(QColor(0x80, 0, 0));
      PreviewGrid->setItem(r, c, item);
    }
    ++r;
  }
  ShowMessage(QStringLiteral("共 %1 行：新增 %2，修改 %3，相同 %4，拒绝 %5，带提示 %6")
                  .arg(FPreview.rows.size())
                  .arg(FPreview.count(ext::RowStatus::New))
                  .arg(FPreview.count(ext::RowStatus::Changes))
                  .arg(FPreview.count(ext::RowStatus::Same))
                  .arg(FPreview.count(ext::RowStatus::Refused))
                  .arg(FPreview.warned()));
  ImportButton->setEnabled(!FPreview.rows.empty());
}

// Writes the previewed rows and returns true only when the write has gone through. FBusy turns
// away a second call that arrives while Progress is processing events.
bool TExpertImport::Import()
{
  if (FBusy || FPreview.rows.empty())
    return false;
  ext::ImportOptions options;
  // The right is tested here as well as on the button, so the option stays false without it,
  // whatever the button's state.
  options.updateStored = FMayUpdate && UpdateStored->isChecked();
  options.acceptWarnings = AcceptWarnings->isChecked();
  FBusy = true;
  FCancel = false;
  CancelButton->setEnabled(true);
  ImportButton->setEnabled(false);
  bool committed = false;
  try {
    FResult = ext::ExpertImport(OnGetConnectionString(), OnGetInc())
                  .write(FPreview, options, [this](int done, int total) { return Progress(done, total); });
    // Reached only if write returned. When it throws, FResult is not assigned and the flag stays
    // false, which selects the branch that allows another try.
    committed = true;
  } catch (const plat::SheetError& error) {
    ShowMessage(error.message());
  } catch (const plat::DatabaseError& error) {
    ShowMessage(QStringLiteral("数据库拒绝了导入，没有写入任何数据：") +
                QString::fromStdString(error.what()));
  }
  CancelButton->setEnabled(false);
  FBusy = false;
  if (committed) {
    ShowMessage(QStringLiteral("导入完成：新增 %1 人，更新 %2 人，相同 %3 人，跳过 %4 行，拒绝 %5 行")
                    .arg(FResult->inserted)
                    .arg(FResult->updated)
                    .arg(FResult->same)
                    .arg(FResult->skipped)
                    .arg(FResult->refused));
    ReportButton->setEnabled(true);
    // Emptied so that the same rows cannot be written twice. The import button, disabled before
    // the write, stays so until a new preview finds rows.
    FPreview = {};
  } else {
    // The preview is kept after a cancel or a database error, so the user can start again without
    // reading the file anew.
    ImportButton->setEnabled(true);
  }
  return committed;
}

// Needs a result from Import that no later preview has dropped; without one it returns false and
// shows nothing. A failed write shows its own message.
bool TExpertImport::SaveReport(const QString& path)
{
  if (!FResult)
    return false;
  try {
    plat::SheetWriter::write(FResult->report(), path);
  } catch (const plat::SheetError& error) {
    ShowMessage(error.message());
    return false;
  }
  return true;
}

// Unlike SaveReport it shows no message itself; the button's handler does that when this returns
// false.
bool TExpertImport::SaveTemplate(const QString& path)
{
  try {
    plat::SheetWriter::write(ext::importTemplate(), path);
  } catch (const plat::SheetError&) {
    return false;
  }
  return true;
}

// Returns null without creating a form when extensions are switched off, so callers must be ready
// for that. C linkage keeps the name unmangled, equal to the text in importExtension.
extern "C" TUserForm* ExpertImportForm(QObject* owner)
{
  if (!ext::extensionsOn())
    return nullptr;
  auto* form = plat::create<TExpertImport>(owner);
  form->showForm();
  return form;
}
