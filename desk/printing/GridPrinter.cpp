#include "desk/printing/GridPrinter.h"

#include "platform/grid/DBGrid.h"

#include <QFontDatabase>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace desk {

namespace {

// Chinese titles need a CJK font; the one we ship with the desktop set-up when it is there.
QFont printFont()
{
  const QString cjk = QStringLiteral("WenQuanYi Micro Hei");
  QFont font = QFontDatabase::families().contains(cjk) ? QFont(cjk) : QFont();
  font.setPointSizeF(9);
  return font;
}

} // namespace

struct GridPrinter::Layout {
  QRectF page;
  QFont titleFont;
  QFont subtitleFont;
  QFont font;
  double titleHeight = 0;
  double subtitleHeight = 0;
  double lineHeight = 0;
  double footerHeight = 0;
  bool upperRow = false;
  std::vector<double> widths;
  int rowsPerPage = 1;
};

GridPrinter::GridPrinter(const plat::DBGrid& grid, QString title, QString subtitle)
    : title_(std::move(title)), subtitle_(std::move(subtitle))
{
  std::vector<int> shown;
  for (int c = 0; c < grid.columnCount(); ++c) {
    if (!grid.column(c).visible || grid.isColumnHidden(c))
      continue;
    shown.push_back(c);
    columns_.push_back({grid.column(c).title, grid.upperTitle(c), std::max(grid.column(c).width, 1)});
  }
  for (int r = 0; r < grid.rowCount(); ++r) {
    QStringList row;
    for (int c : shown)
      row.append(grid.displayText(r, c));
    rows_.push_back(row);
  }
}

GridPrinter::Layout GridPrinter::layout(QPrinter& printer, QPainter* painter) const
{
  Layout result;
  result.page = printer.pageLayout().paintRectPixels(printer.resolution()).toRectF();
  result.page.moveTo(0, 0);
  result.font = printFont();
  result.titleFont = result.font;
  result.titleFont.setPointSizeF(16);
  result.titleFont.setBold(true);
  result.subtitleFont = result.font;
  result.subtitleFont.setPointSizeF(11);

  auto height = [&](const QFont& font) {
    return QFontMetricsF(font, painter ? painter->device() : &printer).height();
  };
  result.titleHeight = height(result.titleFont) * 1.6;
  result.subtitleHeight = height(result.subtitleFont) * 1.6;
  result.lineHeight = height(result.font) * 1.5;
  result.footerHeight = result.lineHeight * 1.5;
  result.upperRow = std::any_of(columns_.begin(), columns_.end(),
                                [](const Column& column) { return !column.upperTitle.isEmpty(); });

  // The columns keep the grid's proportions across the page's width.
  double total = 0;
  for (const Column& column : columns_)
    total += column.width;
  for (const Column& column : columns_)
    result.widths.push_back(total > 0 ? result.page.width() * column.width / total : 0);

  const double headerRows = result.upperRow ? 2 : 1;
  const double body = result.page.height() - result.titleHeight - result.subtitleHeight -
                      headerRows * result.lineHeight - result.footerHeight;
  result.rowsPerPage = std::max(1, static_cast<int>(std::floor(body / result.lineHeight)));
  return result;
}

int GridPrinter::pages(const Layout& layout) const
{
  const int rows = static_cast<int>(rows_.size());
  return std::max(1, (rows + layout.rowsPerPage - 1) / layout.rowsPerPage);
}

int GridPrinter::pageCount(QPrinter& printer) const
{
  return pages(layout(printer, nullptr));
}

void GridPrinter::print(QPrinter& printer) const
{
  QPainter painter;
  if (!painter.begin(&printer))
    return;
  const Layout l = layout(printer, &painter);
  const int count = pages(l);
  for (int page = 0; page < count; ++page) {
    if (page > 0)
      printer.newPage();
    drawPage(painter, l, page, count);
  }
  painter.end();
}

void GridPrinter::drawPage(QPainter& painter, const Layout& l, int page, int pages) const
{
  const double left = l.page.left();
  const double width = l.page.width();
  double y = l.page.top();
  const double pad = l.lineHeight * 0.2;

  painter.setPen(QPen(Qt::black, 0));
  painter.setFont(l.titleFont);
  painter.drawText(QRectF(left, y, width, l.titleHeight), Qt::AlignCenter, title_);
  y += l.titleHeight;
  painter.setFont(l.subtitleFont);
  painter.drawText(QRectF(left, y, width, l.subtitleHeight), Qt::AlignLeft | Qt::AlignVCenter, subtitle_);
  y += l.subtitleHeight;

  painter.setFont(l.font);
  const QFontMetricsF metrics(l.font, painter.device());
  auto cell = [&](const QRectF& rect, const QString& text, Qt::Alignment align) {
    painter.drawRect(rect);
    const QRectF inner = rect.adjusted(pad, 0, -pad, 0);
    painter.drawText(inner, align | Qt::AlignVCenter,
                     metrics.elidedText(text, Qt::ElideRight, inner.width()));
  };

  // Titles: adjacent columns with the same upper title share one upper cell; a column without
  // an upper title has its title across both rows.
  const int count = static_cast<int>(columns_.size());
  const double headerHeight = l.lineHeight * (l.upperRow ? 2 : 1);
  double x = left;
  for (int c = 0; c < count;) {
    const QString& upper = columns_.at(static_cast<size_t>(c)).upperTitle;
    int end = c + 1;
    double span = l.widths.at(static_cast<size_t>(c));
    while (!upper.isEmpty() && end < count && columns_.at(static_cast<size_t>(end)).upperTitle == upper)
      span += l.widths.at(static_cast<size_t>(end++));
    if (l.upperRow && !upper.isEmpty()) {
      cell(QRectF(x, y, span, l.lineHeight), upper, Qt::AlignHCenter);
      double cx = x;
      for (int k = c; k < end; ++k) {
        const double w = l.widths.at(static_cast<size_t>(k));
        cell(QRectF(cx, y + l.lineHeight, w, l.lineHeight), columns_.at(static_cast<size_t>(k)).title,
             Qt::AlignHCenter);
        cx += w;
      }
    } else {
      cell(QRectF(x, y, span, headerHeight), columns_.at(static_cast<size_t>(c)).title, Qt::AlignHCenter);
    }
    x += span;
    c = end;
  }
  y += headerHeight;

  const int first = page * l.rowsPerPage;
  const int last = std::min(static_cast<int>(rows_.size()), first + l.rowsPerPage);
  for (int r = first; r < last; ++r) {
    x = left;
    const QStringList& row = rows_.at(static_cast<size_t>(r));
    for (int c = 0; c < count; ++c) {
      const double w = l.widths.at(static_cast<size_t>(c));
      cell(QRectF(x, y, w, l.lineHeight), row.value(c), Qt::AlignLeft);
      x += w;
    }
    y += l.lineHeight;
  }

  painter.drawText(QRectF(left, l.page.bottom() - l.footerHeight, width, l.footerHeight), Qt::AlignCenter,
                   QStringLiteral("第 %1 页 / 共 %2 页").arg(page + 1).arg(pages));
}

void GridPrinter::preview(QWidget* parent) const
{
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog dialog(&printer, parent);
  dialog.setWindowTitle(QStringLiteral("打印预览 - %1").arg(title_));
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                   [this](QPrinter* target) { print(*target); });
  dialog.exec();
}

void GridPrinter::printWithDialog(QWidget* parent) const
{
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(title_);
  QPrintDialog dialog(&printer, parent);
  dialog.setWindowTitle(QStringLiteral("打印 - %1").arg(title_));
  if (dialog.exec() == QDialog::Accepted)
    print(printer);
}

} // namespace desk
