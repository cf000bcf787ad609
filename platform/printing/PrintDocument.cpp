/*
 * Lays a document's blocks out as pages and draws them on a QPrinter. paginate() collects the
 * bands of all blocks and places them from the top down as pieces, cutting a band that runs over
 * the page; print() then walks the pieces and adds title, subtitle and footer to each page.
 * Everything is measured on the target printer in its current orientation, so setUp() has to run
 * before pageCount() or print() if the paper is to turn. preview() and printWithDialog() do that
 * themselves.
 */
#include "platform/printing/PrintDocument.h"

#include "platform/printing/PrintStyle.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace plat {

namespace {

// Points at a band without owning it, so pieces must not outlive the bands in Pages. A band cut
// over three pages has three pieces whose from and to join end to end.
struct Piece {
  const PrintBand* band;
  double y;    // top of the piece within the body
  double from; // the part of the band this page holds
  double to;
};

QRectF paintRect(const QPrinter& printer, QPageLayout::Orientation orientation)
{
  // Works on a copy of the layout, so asking about an orientation does not turn the printer. The
  // origin moves to 0,0 because painting starts at the corner of the printable area.
  QPageLayout layout = printer.pageLayout();
  layout.setOrientation(orientation);
  QRectF rect = layout.paintRectPixels(printer.resolution()).toRectF();
  rect.moveTo(0, 0);
  return rect;
}

// How high the first piece of a band is at least: a whole band, or its first lines.
double firstPiece(const PrintBand& band)
{
  const std::vector<double> breaks = band.breaks();
  return breaks.empty() ? band.height() : breaks.front();
}

// Takes no room and draws nothing; paginate() acts on startsPage() alone.
class PageBreakBand final : public PrintBand {
public:
  double height() const override { return 0; }
  bool startsPage() const override { return true; }
  void draw(QPainter&, const QRectF&, double, double) const override {}
};

class PageBreak final : public PrintBlock {
public:
  std::vector<std::unique_ptr<PrintBand>> bands(const PrintStyle&, double) const override
  {
    std::vector<std::unique_ptr<PrintBand>> result;
    result.push_back(std::make_unique<PageBreakBand>());
    return result;
  }
};

} // namespace

struct PrintDocument::Pages {
  // Held by pointer because bands may keep a reference to the style: its address stays the same
  // when Pages is moved. Declared before the bands, it is also destroyed after them.
  std::unique_ptr<PrintStyle> style;
  QRectF page;
  double titleHeight = 0;
  double subtitleHeight = 0;
  double footerHeight = 0;
  std::vector<std::unique_ptr<PrintBand>> bands;
  std::vector<std::vector<Piece>> pieces;

  double bodyTop() const { return page.top() + titleHeight + subtitleHeight; }
  double bodyHeight() const { return page.height() - titleHeight - subtitleHeight - footerHeight; }
};

PrintDocument::PrintDocument(QString title, QString subtitle)
    : title_(std::move(title)), subtitle_(std::move(subtitle)), printDate_(QDate::currentDate())
{
}

PrintDocument::~PrintDocument() = default;
PrintDocument::PrintDocument(PrintDocument&&) noexcept = default;
PrintDocument& PrintDocument::operator=(PrintDocument&&) noexcept = default;

void PrintDocument::addPageBreak()
{
  blocks_.push_back(std::make_unique<PageBreak>());
}

QPageLayout::Orientation PrintDocument::orientation(QPrinter& printer) const
{
  if (kept_)
    return *kept_;
  const PrintStyle style(&printer);
  const double portrait = paintRect(printer, QPageLayout::Portrait).width();
  // One block that is too wide turns the whole document; a block exactly as wide as the portrait
  // page does not.
  for (const auto& block : blocks_)
    if (block->naturalWidth(style) > portrait)
      return QPageLayout::Landscape;
  return QPageLayout::Portrait;
}

void PrintDocument::setUp(QPrinter& printer) const
{
  printer.setPageOrientation(orientation(printer));
  // A document name the caller has already set is kept.
  if (printer.docName().isEmpty())
    printer.setDocName(title_);
}

PrintDocument::Pages PrintDocument::paginate(QPrinter& printer) const
{
  Pages pages;
  pages.style = std::make_unique<PrintStyle>(&printer);
  const PrintStyle& style = *pages.style;
  pages.page = paintRect(printer, printer.pageLayout().orientation());
  pages.titleHeight = style.lineHeight(style.titleFont()) * 1.7;
  pages.subtitleHeight = subtitle_.isEmpty() ? 0 : style.lineHeight(style.subtitleFont()) * 1.5;
  pages.footerHeight = style.lineHeight(style.bodyFont()) * 1.8;
  // A title or subtitle longer than the line wraps; the body makes room for it.
  const double width = pages.page.width();
  // The first line is already counted in the 1.7, so only further lines are added: a title of
  // three lines takes 1.7 + 2 = 3.7 line heights.
  pages.titleHeight +=
      style.lineHeight(style.titleFont()) * (style.lineCount(style.titleFont(), title_, width) - 1);
  if (!subtitle_.isEmpty())
    pages.subtitleHeight += style.lineHeight(style.subtitleFont()) *
                            (style.lineCount(style.subtitleFont(), subtitle_, width) - 1);

  for (const auto& block : blocks_)
    for (auto& band : block->bands(style, width))
      pages.bands.push_back(std::move(band));

  // At least four lines of body text, so the space stays positive even when a long title leaves
  // none on the page.
  const double body = std::max(pages.bodyHeight(), style.lineHeight(style.bodyFont()) * 4);
  // The first page exists before any band is placed, so a document without blocks still prints its
  // title and footer.
  pages.pieces.emplace_back();
  double y = 0;
  // Starts a page and puts the header of the band that continues there at its top, with y just
  // below it. A forced break passes null and gets no header.
  auto newPage = [&](const PrintBand* next) {
    pages.pieces.emplace_back();
    y = 0;
    if (const PrintBand* header = next ? next->repeatedHeader() : nullptr) {
      pages.pieces.back().push_back({header, 0, 0, header->height()});
      y = header->height();
    }
  };

  for (size_t i = 0; i < pages.bands.size(); ++i) {
    const PrintBand& band = *pages.bands[i];
    const double height = band.height();
    const bool empty = pages.pieces.back().empty();
    if (band.startsPage()) {
      if (!empty)
        newPage(nullptr);
    } else if (band.keepWithNext() && !empty) {
      // Sums the run of bands that want company plus the least the band after them can show. With
      // a body of 100, y at 70, a caption of 10, a header of 20 and a first row of 15, the group
      // is 45 and ends at 115, so the caption already moves to the next page. A group taller than
      // a page stays, since moving it would not keep it whole.
      double group = height;
      size_t next = i + 1;
      while (next < pages.bands.size() && pages.bands[next]->keepWithNext())
        group += pages.bands[next++]->height();
      if (next < pages.bands.size())
        group += firstPiece(*pages.bands[next]);
      if (y + group > body && group <= body)
        newPage(&band);
    } else if (y + height > body && !empty) {
      // A band kept together moves only if it fits whole under its repeated header; any band moves
      // if not even its first piece fits here. With a body of 100, a header of 10 and y at 60, a
      // kept band of 90 moves, while one of 95 with its first break at 12 starts here and is cut.
      const double header = band.repeatedHeader() ? band.repeatedHeader()->height() : 0;
      if ((band.keepTogether() && height <= body - header) || y + firstPiece(band) > body)
        newPage(&band);
    }
    if (y + height <= body) {
      pages.pieces.back().push_back({&band, y, 0, height});
      y += height;
      continue;
    }
    // Taller than what is left of a page: cut between lines, carry the rest over.
    const std::vector<double> breaks = band.breaks();
    double from = 0;
    while (from < height) {
      double to = height;
      if (y + (height - from) > body) {
        // Breaks count from the band's top, so the furthest offset this page can reach is from
        // plus the room left. With breaks at 20, 40 and 60, a body of 100 and y at 50, the reach
        // is 50 and the cut falls at 40. upper_bound needs the breaks in ascending order.
        const auto fits = std::upper_bound(breaks.begin(), breaks.end(), from + body - y);
        to = fits != breaks.begin() && *(fits - 1) > from ? *(fits - 1) : from + (body - y);
        // Moves on by at least one unit, so the loop ends even when a repeated header fills the
        // body, and never goes past the band's foot. When no break lies between from and the
        // reach, the cut is made at the foot of the page.
        to = std::min(height, std::max(to, from + 1.0));
      }
      pages.pieces.back().push_back({&band, y, from, to});
      y += to - from;
      from = to;
      if (from < height)
        newPage(&band);
    }
  }
  return pages;
}

int PrintDocument::pageCount(QPrinter& printer) const
{
  // Lays out the whole document just to count its pages, so it costs as much as the layout step of
  // print().
  return static_cast<int>(paginate(printer).pieces.size());
}

QString PrintDocument::print(QPrinter& printer) const
{
  const Pages pages = paginate(printer);
  QPainter painter;
  if (!painter.begin(&printer)) {
    if (printer.outputFormat() == QPrinter::PdfFormat)
      return QStringLiteral("无法写入文件“%1”：请确认文件夹存在且可以写入，文件未被其他程序打开。")
          .arg(QDir::toNativeSeparators(printer.outputFileName()));
    return QStringLiteral("无法打开打印机“%1”：请检查打印机是否可用。").arg(printer.printerName());
  }
  const PrintStyle& style = *pages.style;
  const QRectF& page = pages.page;
  const int count = static_cast<int>(pages.pieces.size());
  const QString date =
      QStringLiteral("打印日期：%1").arg(printDate_.toString(QStringLiteral("yyyy年M月d日")));
  const QPen pen(Qt::black, style.mm(0.2));

  for (int number = 0; number < count; ++number) {
    // Beginning the painter has already opened the first page; a call for page 0 would leave a
    // blank sheet.
    if (number > 0)
      printer.newPage();
    painter.setPen(pen);
    style.drawText(painter, style.titleFont(),
                   QRectF(page.left(), page.top() + style.lineHeight(style.titleFont()) * 0.2, page.width(),
                          pages.titleHeight),
                   title_, Qt::AlignHCenter);
    if (!subtitle_.isEmpty())
      style.drawText(painter, style.subtitleFont(),
                     QRectF(page.left(), page.top() + pages.titleHeight, page.width(), pages.subtitleHeight),
                     subtitle_);

    const double top = pages.bodyTop();
    for (const Piece& piece : pages.pieces[static_cast<size_t>(number)]) {
      const QRectF shown(page.left(), top + piece.y, page.width(), piece.to - piece.from);
      painter.save();
      // Wider than the piece by one pen width on each side, so frame lines that lie on its edge
      // are not cut in half.
      painter.setClipRect(shown.adjusted(-pen.widthF(), -pen.widthF(), pen.widthF(), pen.widthF()));
      // The band gets its full rectangle, moved up by from so that the wanted part lands in the
      // clip. A piece with y 0 and from 40 has its band's top 40 above the body.
      piece.band->draw(painter,
                       QRectF(page.left(), top + piece.y - piece.from, page.width(), piece.band->height()),
                       piece.from, piece.to);
      painter.restore();
      // A band cut by the page is closed where it was cut.
      if (piece.from > 0)
        painter.drawLine(shown.topLeft(), shown.topRight());
      if (piece.to < piece.band->height())
        painter.drawLine(shown.bottomLeft(), shown.bottomRight());
    }

    // The upper 30 % of the reserved height stays empty as a gap below the body. Date and page
    // number share the rectangle, one at each side.
    const QRectF footer(page.left(), page.bottom() - pages.footerHeight * 0.7, page.width(),
                        pages.footerHeight * 0.7);
    style.drawText(painter, style.bodyFont(), footer, date);
    style.drawText(painter, style.bodyFont(), footer,
                   QStringLiteral("第 %1 页，共 %2 页").arg(number + 1).arg(count), Qt::AlignRight);
  }
  painter.end();
  return {};
}

void PrintDocument::preview(QWidget* parent) const
{
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageSize(QPageSize(QPageSize::A4));
  setUp(printer);
  QPrintPreviewDialog dialog(&printer, parent);
  dialog.setWindowTitle(QStringLiteral("打印预览 - %1").arg(title_));
  // Each repaint request paginates afresh for the printer it is given, so changed page settings
  // take effect. Capturing this holds because exec() returns before preview() does.
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                   [this](QPrinter* target) { (void)print(*target); });
  // Qt's own size folds half the toolbar into a "»" menu: as wide as the toolbar asks and high
  // enough to read a page, within the screen.
  const QSize screen = dialog.screen()->availableGeometry().size();
  dialog.resize(QSize(std::max(dialog.width(), dialog.sizeHint().width()),
                      std::max(dialog.height(), screen.height() * 3 / 4))
                    .boundedTo(screen));
  dialog.exec();
}

QString PrintDocument::printWithDialog(QWidget* parent) const
{
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageSize(QPageSize(QPageSize::A4));
  setUp(printer);
  QPrintDialog dialog(&printer, parent);
  dialog.setWindowTitle(QStringLiteral("打印 - %1").arg(title_));
  // Cancelling also gives an empty string: there is no error to show.
  if (dialog.exec() != QDialog::Accepted)
    return {};
  // Pagination reads the orientation back from the printer, so a change made in the dialog is
  // followed.
  return print(printer);
}

} // namespace plat
