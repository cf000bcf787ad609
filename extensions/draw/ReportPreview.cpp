/*
 * Shows the key facts of one draw and offers its report for preview, printing or saving as PDF.
 * show() wraps the record in a DrawReport and runs the form until the user closes it. Preview and
 * print go through the host's OnPrintDocument callback, while the PDF is written by the report
 * itself to a file picked by the installed chooser or the standard file dialog. That chooser is
 * shared by all previews in the process.
 */
#include "extensions/draw/ReportPreview.h"

#include "host/Userforms.h"
#include "platform/forms/Dialogs.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace draw {

namespace {

// A static inside a function is built at first use, so setFileChooser() may be called at any time,
// even during static initialisation. It starts empty, which means the standard dialog.
ReportPreview::FileChooser& chooser()
{
  static ReportPreview::FileChooser installed;
  return installed;
}

} // namespace

// Replaces the chooser for later saves too; passing an empty one brings the standard dialog back.
void ReportPreview::setFileChooser(FileChooser c)
{
  chooser() = std::move(c);
}

ReportPreview::ReportPreview(TUserForm* owner, DrawReport report)
    : plat::Form(owner), host_(owner), report_(std::move(report))
{
  // Taken from the member, as the parameter has been moved from.
  const DrawRecord& r = report_.record();
  setCaption(QStringLiteral("抽取报告 第 %1 号").arg(r.seq));
  // Enough to know which draw this is; the report itself is what the preview shows.
  auto* text = new QLabel(this);
  text->setObjectName(QStringLiteral("ReportText"));
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text->setText(
      QStringLiteral("招标项目：%1\n抽取时间：%2\n专家组：%3 人，备选 %4 人\n记录序号：%5\n记录校验值：%6")
          .arg(r.project.name, r.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
          .arg(r.panelSize)
          .arg(r.alternates)
          .arg(r.seq)
          .arg(r.hash));

  auto* preview = new QPushButton(QStringLiteral("预览"), this);
  preview->setObjectName(QStringLiteral("BtnPreview"));
  auto* print = new QPushButton(QStringLiteral("打印"), this);
  print->setObjectName(QStringLiteral("BtnPrint"));
  auto* pdf = new QPushButton(QStringLiteral("保存为 PDF"), this);
  pdf->setObjectName(QStringLiteral("BtnPdf"));
  auto* close = new QPushButton(QStringLiteral("关闭"), this);
  close->setObjectName(QStringLiteral("BtnClose"));
  // A host without a print service still lets the report be saved.
  const bool printable = host_ && host_->OnPrintDocument;
  // The click handlers call host_ and its callback without testing them. They rely on these
  // buttons being disabled when either is absent, so a new way to trigger them needs the same
  // test.
  preview->setEnabled(printable);
  print->setEnabled(printable);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(preview);
  buttons->addWidget(print);
  buttons->addWidget(pdf);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addLayout(buttons);

  connect(preview, &QPushButton::clicked, this, [this] { BtnPreviewClick(); });
  connect(print, &QPushButton::clicked, this, [this] { BtnPrintClick(); });
  connect(pdf, &QPushButton::clicked, this, [this] { BtnPdfClick(); });
  connect(close, &QPushButton::clicked, this, [this] { setModalResult(plat::mrOk); });
}

// Blocks until the form is closed; the form is destroyed on return.
void ReportPreview::show(TUserForm* owner, const DrawRecord& record)
{
  const std::unique_ptr<ReportPreview> preview(plat::create<ReportPreview>(owner, DrawReport(record)));
  preview->showModal();
}

void ReportPreview::BtnPreviewClick()
{
  // The flag is all that separates the two handlers: true from the preview button, false from the
  // print button.
  host_->OnPrintDocument(report_.document(), true);
}

void ReportPreview::BtnPrintClick()
{
  host_->OnPrintDocument(report_.document(), false);
}

void ReportPreview::BtnPdfClick()
{
  // The suggested name carries the record's number: record 12 gives 抽取报告-12.pdf.
  const QString suggested = QStringLiteral("抽取报告-%1.pdf").arg(report_.record().seq);
  const QString file = chooser() ? chooser()(this, suggested)
                                 : QFileDialog::getSaveFileName(this, QStringLiteral("保存为 PDF"), suggested,
                                                                QStringLiteral("PDF (*.pdf)"));
  // An empty name means the user cancelled, so nothing is written and no message appears.
  if (file.isEmpty())
    return;
  // writePdf() answers with an empty text on success; any other text is shown to the user as it
  // is, and the preview stays open for another try.
  if (const QString refusal = report_.writePdf(file); !refusal.isEmpty())
    plat::messageBox(
        {this, refusal, QStringLiteral("保存为 PDF"), plat::mbOk, plat::MessageIcon::Warning, {}});
}

} // namespace draw
