#include "extensions/draw/ReportPreview.h"

#include "platform/forms/Dialogs.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <memory>

namespace draw {

namespace {

ReportPreview::FileChooser& chooser()
{
  static ReportPreview::FileChooser installed;
  return installed;
}

} // namespace

void ReportPreview::setFileChooser(FileChooser c)
{
  chooser() = std::move(c);
}

ReportPreview::ReportPreview(QObject* owner, DrawReport report)
    : plat::Form(owner), report_(std::move(report))
{
  setCaption(QStringLiteral("抽取报告 第 %1 号").arg(report_.record().seq));
  auto* text = new QTextBrowser(this);
  text->setObjectName(QStringLiteral("ReportText"));
  QString html;
  for (const auto& page : report_.pages())
    html += report_.html(page) + QStringLiteral("<hr/>");
  text->setHtml(html);

  auto* print = new QPushButton(QStringLiteral("打印"), this);
  print->setObjectName(QStringLiteral("BtnPrint"));
  auto* pdf = new QPushButton(QStringLiteral("保存为 PDF"), this);
  pdf->setObjectName(QStringLiteral("BtnPdf"));
  auto* close = new QPushButton(QStringLiteral("关闭"), this);
  close->setObjectName(QStringLiteral("BtnClose"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(print);
  buttons->addWidget(pdf);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addLayout(buttons);
  resize(720, 800);

  connect(print, &QPushButton::clicked, this, [this] { BtnPrintClick(); });
  connect(pdf, &QPushButton::clicked, this, [this] { BtnPdfClick(); });
  connect(close, &QPushButton::clicked, this, [this] { setModalResult(plat::mrOk); });
}

void ReportPreview::show(QObject* owner, const DrawRecord& record)
{
  const std::unique_ptr<ReportPreview> preview(plat::create<ReportPreview>(owner, DrawReport(record)));
  preview->showModal();
}

void ReportPreview::BtnPrintClick()
{
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() == QDialog::Accepted)
    report_.print(printer);
}

void ReportPreview::BtnPdfClick()
{
  const QString suggested = QStringLiteral("抽取报告-%1.pdf").arg(report_.record().seq);
  const QString file = chooser() ? chooser()(this, suggested)
                                 : QFileDialog::getSaveFileName(this, QStringLiteral("保存为 PDF"), suggested,
                                                                QStringLiteral("PDF (*.pdf)"));
  if (file.isEmpty())
    return;
  report_.writePdf(file);
}

} // namespace draw
