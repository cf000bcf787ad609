#pragma once

#include "platform/Export.h"
#include "platform/printing/PrintBlock.h"

#include <QDate>
#include <QPageLayout>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QPrinter;
class QWidget;

namespace plat {

// A printed report: every page has the title, the subtitle, its share of the body and a footer
// with the print date and "第 1 页，共 3 页". Prints on whatever printer the caller sets up:
// paper, a preview or a PDF file.
class PLAT_API PrintDocument final {
public:
  explicit PrintDocument(QString title, QString subtitle = {});
  ~PrintDocument();
  PrintDocument(PrintDocument&&) noexcept;
  PrintDocument& operator=(PrintDocument&&) noexcept;

  const QString& title() const { return title_; }
  const QString& subtitle() const { return subtitle_; }
  void setPrintDate(QDate date) { printDate_ = date; }

  template <class Block> Block& add(std::unique_ptr<Block> block)
  {
    Block& added = *block;
    blocks_.push_back(std::move(block));
    return added;
  }

  // What follows starts on a new page.
  void addPageBreak();

  // Landscape when a block is wider than a portrait page of this printer, unless the document
  // keeps one orientation whatever its content (a form printed as the paper form looks).
  QPageLayout::Orientation orientation(QPrinter& printer) const;
  void keepOrientation(QPageLayout::Orientation orientation) { kept_ = orientation; }
  // Turns the printer's paper as the body needs; call before a print dialog or a preview.
  void setUp(QPrinter& printer) const;
  int pageCount(QPrinter& printer) const;
  // Empty when printed, otherwise why not, for the user.
  [[nodiscard]] QString print(QPrinter& printer) const;

  // The user's ways in, on a printer of their own: a preview, or the print dialog.
  void preview(QWidget* parent) const;
  [[nodiscard]] QString printWithDialog(QWidget* parent) const;

private:
  struct Pages;
  Pages paginate(QPrinter& printer) const;

  QString title_;
  QString subtitle_;
  QDate printDate_;
  std::optional<QPageLayout::Orientation> kept_;
  std::vector<std::unique_ptr<PrintBlock>> blocks_;
};

} // namespace plat
