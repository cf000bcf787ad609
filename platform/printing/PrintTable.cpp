/*
 * Lays a table out as bands from top to bottom: an optional caption, the header, then a band per
 * row or a single one with the empty text. Text widths are measured once per resolution, shared
 * out over the page by fit, and turned into one geometry that header and rows draw from, so their
 * columns line up. A band settles its line count when it is built and later draws only the text
 * lines between two offsets, so a tall row can continue on another page. Bands refer back to the
 * table and the style, which must outlive them.
 */
#include "platform/printing/PrintTable.h"

#include "platform/grid/DBGrid.h"
#include "platform/printing/PrintStyle.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <numeric>

namespace plat {

namespace {

const QColor kHeaderBack(232, 232, 232);

// The finished column layout. The rows share one instance, while the header keeps its own copy.
struct Geometry {
  const PrintStyle* style;
  std::vector<double> x; // left of each column, from the table's left
  std::vector<double> widths;
  std::vector<Qt::Alignment> alignments;
  double lineHeight;
  double padding;
};

class CaptionBand final : public PrintBand {
public:
  // The height is computed from text_ after the argument has been moved into it, so text_ must
  // stay declared before height_. Wrapping is counted over the full width, and draw leaves the
  // sides unpadded to match.
  CaptionBand(const PrintStyle& style, QString text, double width)
      : style_(style), text_(std::move(text)),
        height_(style.lineCount(style.boldFont(), text_, width) * style.lineHeight(style.boldFont()) +
                style.padding() * 2)
  {
  }
  double height() const override { return height_; }
  bool keepWithNext() const override { return true; }
  void draw(QPainter& painter, const QRectF& rect, double from, double to) const override
  {
    // from and to are offsets within the band; drawText wants page coordinates, so the band's top
    // is added.
    const double top = rect.top() + from, bottom = rect.top() + to;
    style_.drawText(painter, style_.boldFont(), rect.adjusted(0, style_.padding(), 0, 0), text_,
                    Qt::AlignLeft, top, bottom);
  }

private:
  const PrintStyle& style_;
  QString text_;
  double height_;
};

class HeaderBand final : public PrintBand {
public:
  struct Cell {
    QRectF rect; // from the band's top left
    QString text;
    int lines;
  };
  HeaderBand(std::vector<Cell> cells, double height, const Geometry& geometry)
      : cells_(std::move(cells)), height_(height), style_(*geometry.style), geometry_(geometry)
  {
  }
  double height() const override { return height_; }
  bool keepWithNext() const override { return true; }
  void draw(QPainter& painter, const QRectF& rect, double from, double to) const override
  {
    const double top = rect.top() + from, bottom = rect.top() + to;
    for (const Cell& cell : cells_) {
      const QRectF shown = cell.rect.translated(rect.topLeft());
      painter.fillRect(shown, kHeaderBack);
      painter.drawRect(shown);
      // Centres the text block vertically: one line of 16 in a cell 40 high starts 12 below the
      // cell's top.
      const double offset = (shown.height() - cell.lines * geometry_.lineHeight) / 2;
      style_.drawText(painter, style_.boldFont(),
                      QRectF(shown.left() + geometry_.padding, shown.top() + offset,
                             shown.width() - 2 * geometry_.padding, shown.height() - offset),
                      cell.text, Qt::AlignHCenter, top, bottom);
    }
  }

private:
  std::vector<Cell> cells_;
  double height_;
  const PrintStyle& style_;
  Geometry geometry_;
};

// Keeps a reference to the table's row and a bare pointer to the header band. Adding rows to the
// table may move its rows in memory, so no RowBand may be used after that.
class RowBand final : public PrintBand {
public:
  // textWidths: each cell's text on one line; only a cell too narrow for it is laid out.
  RowBand(const QStringList& row, const double* textWidths, std::shared_ptr<const Geometry> geometry,
          const PrintBand* header)
      : row_(row), geometry_(std::move(geometry)), header_(header)
  {
    // The row is as tall as its most wrapped cell. textWidths is read only here and not kept, so
    // the measured widths may be replaced once the band exists.
    const Geometry& g = *geometry_;
    for (size_t c = 0; c < g.widths.size(); ++c) {
      const double room = g.widths[c] - 2 * g.padding;
      // A row with fewer texts than columns yields empty strings here, not an error.
      const QString text = row_.value(static_cast<qsizetype>(c));
      // Counting lines is skipped for a text that fits on one. A line break forces the count,
      // since the width alone does not tell how many lines such a text takes.
      if (textWidths[c] > room || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        lines_ = std::max(lines_, g.style->lineCount(g.style->bodyFont(), text, room));
    }
  }
  double height() const override { return lines_ * geometry_->lineHeight + 2 * geometry_->padding; }
  std::vector<double> breaks() const override
  {
    std::vector<double> result;
    // A page may end only between two lines. Three lines of 16 with a padding of 4 give breaks at
    // 20 and 36; a row of one line gives none and stays whole.
    for (int line = 1; line < lines_; ++line)
      result.push_back(geometry_->padding + line * geometry_->lineHeight);
    return result;
  }
  const PrintBand* repeatedHeader() const override { return header_; }
  void draw(QPainter& painter, const QRectF& rect, double from, double to) const override
  {
    const double top = rect.top() + from, bottom = rect.top() + to;
    const Geometry& g = *geometry_;
    for (size_t c = 0; c < g.widths.size(); ++c) {
      const QRectF cell(rect.left() + g.x[c], rect.top(), g.widths[c], rect.height());
      painter.drawRect(cell);
      g.style->drawText(painter, g.style->bodyFont(), cell.adjusted(g.padding, g.padding, -g.padding, 0),
                        row_.value(static_cast<qsizetype>(c)), g.alignments[c], top, bottom);
    }
  }

private:
  const QStringList& row_;
  std::shared_ptr<const Geometry> geometry_;
  const PrintBand* header_;
  // Starts at one so that a row of empty cells still has the height of a line.
  int lines_ = 1;
};

// Stands in for the rows of an empty table. It spans all columns and names the header to repeat,
// just as a row does.
class EmptyBand final : public PrintBand {
public:
  EmptyBand(const PrintStyle& style, QString text, double width, const PrintBand* header)
      : style_(style), text_(std::move(text)), header_(header),
        height_(style.lineCount(style.bodyFont(), text_, width) * style.lineHeight(style.bodyFont()) +
                2 * style.padding())
  {
  }
  double height() const override { return height_; }
  const PrintBand* repeatedHeader() const override { return header_; }
  void draw(QPainter& painter, const QRectF& rect, double from, double to) const override
  {
    const double top = rect.top() + from, bottom = rect.top() + to;
    painter.drawRect(rect);
    style_.drawText(painter, style_.bodyFont(), rect.adjusted(0, style_.padding(), 0, 0), text_,
                    Qt::AlignHCenter, top, bottom);
  }

private:
  const PrintStyle& style_;
  QString text_;
  const PrintBand* header_;
  double height_;
};

} // namespace

PrintTable::PrintTable(std::vector<PrintColumn> columns) : columns_(std::move(columns)) {}

// Copies the texts out of the grid, so later changes to the grid do not reach the table.
std::unique_ptr<PrintTable> PrintTable::fromGrid(const DBGrid& grid)
{
  // Grid indexes of the columns taken over; the rows below are filled through it, so texts and
  // titles stay in step.
  std::vector<int> shown;
  std::vector<PrintColumn> columns;
  for (int c = 0; c < grid.columnCount(); ++c) {
    if (!grid.column(c).visible || grid.isColumnHidden(c))
      continue;
    shown.push_back(c);
    columns.push_back({grid.column(c).title, grid.upperTitle(c),
                       grid.column(c).checkBox ? Qt::AlignHCenter : Qt::AlignLeft});
  }
  auto table = std::make_unique<PrintTable>(std::move(columns));
  // A negative count would turn into a huge size_t, hence the floor of zero.
  table->rows_.reserve(static_cast<size_t>(std::max(grid.rowCount(), 0)));
  for (int r = 0; r < grid.rowCount(); ++r) {
    QStringList row;
    row.reserve(static_cast<qsizetype>(shown.size()));
    for (int c : shown)
      row.append(grid.displayText(r, c));
    table->rows_.push_back(std::move(row));
  }
  return table;
}

void PrintTable::addRow(QStringList row)
{
  rows_.push_back(std::move(row));
  // The cached widths do not cover the new row; a default Widths has a dpi of 0 and makes the next
  // measure start afresh.
  measured_ = {};
}

// Returns a reference to the cache, which holds until a row is added or another resolution is
// measured. The cell count is compared as well, so widths of a different number of rows are not
// reused.
const PrintTable::Widths& PrintTable::measure(const PrintStyle& style) const
{
  const int dpi = style.device()->logicalDpiY();
  if (measured_.dpi == dpi && measured_.cells.size() == rows_.size() * columns_.size())
    return measured_;
  Widths widths;
  widths.dpi = dpi;
  widths.cells.resize(rows_.size() * columns_.size());
  // What a column needs besides its text. The 0.3 mm beyond the padding leaves a text at its
  // natural width a little spare room, so that rounding does not wrap it.
  const double chrome = 2 * style.padding() + style.mm(0.3);
  // Up to four Chinese characters stay on one line: names and short titles are never broken.
  const double keep = style.textWidth(style.bodyFont(), QStringLiteral("国国国国"));
  // A text no wider than keep needs its whole width; a longer one needs keep or its widest word,
  // whichever is more. With keep at 40, a text of 100 whose widest word is 30 needs 40, and with a
  // word of 60 it needs 60.
  auto least = [&](const QFont& font, const QString& text, double width) {
    return width <= keep ? width : std::max(keep, style.wordWidth(font, text));
  };
  for (size_t c = 0; c < columns_.size(); ++c) {
    const QString& title = columns_[c].title;
    const double titleWidth = style.textWidth(style.boldFont(), title);
    double natural = titleWidth;
    double smallest = least(style.boldFont(), title, titleWidth);
    for (size_t r = 0; r < rows_.size(); ++r) {
      const QString text = rows_[r].value(static_cast<qsizetype>(c));
      const double width = style.textWidth(style.bodyFont(), text);
      // Stored row by row, so that bands can hand each row a pointer to its own run of widths.
      widths.cells[r * columns_.size() + c] = width;
      natural = std::max(natural, width);
      // A text never needs more than its full width, so one that is no wider than smallest cannot
      // raise it and the word search is spared.
      if (width > smallest)
        smallest = std::max(smallest, least(style.bodyFont(), text, width));
    }
    widths.natural.push_back(natural + chrome);
    widths.least.push_back(smallest + chrome);
  }
  measured_ = std::move(widths);
  return measured_;
}

// Shares width out among the columns so that the results add up to it, wherever it lies between or
// beyond the two totals.
std::vector<double> PrintTable::fit(const Widths& widths, double width) const
{
  const double natural = std::accumulate(widths.natural.begin(), widths.natural.end(), 0.0);
  const double least = std::accumulate(widths.least.begin(), widths.least.end(), 0.0);
  const size_t count = widths.natural.size();
  std::vector<double> result(count);
  // Too much room stretches the natural widths in proportion: 100 and 300 on 800 become 200 and
  // 600. Too little shrinks the least widths likewise, and then words may break. Each width
  // includes padding, so with at least one column neither total is zero.
  if (natural <= width || least >= width) {
    for (size_t c = 0; c < count; ++c)
      result[c] = natural <= width ? widths.natural[c] * width / natural : widths.least[c] * width / least;
    return result;
  }
  // The narrow columns first get their whole texts on one line, so only the long ones wrap.
  std::vector<size_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return widths.natural[a] < widths.natural[b]; });
  // left is the width not yet given away and leastLeft what the columns still waiting need at
  // least; leastLeft never exceeds left.
  double left = width;
  double leastLeft = least;
  size_t whole = 0;
  for (; whole < count; ++whole) {
    const size_t c = order[whole];
    // A column is taken whole only if the others can still have their least. On 100, with natural
    // widths 20, 40, 100 and least widths 10, 20, 30, the first two are taken whole, which leaves
    // 40 for the third.
    if (widths.natural[c] + leastLeft - widths.least[c] > left)
      break;
    result[c] = widths.natural[c];
    left -= widths.natural[c];
    leastLeft -= widths.least[c];
  }
  double naturalLeft = 0;
  for (size_t k = whole; k < count; ++k)
    naturalLeft += widths.natural[order[k]];
  for (size_t k = whole; k < count; ++k) {
    const size_t c = order[k];
    // Each remaining column gets its least plus a share of the spare room in proportion to what it
    // lacks. In the example above that is 30 + 70 * 10 / 70 = 40, which uses up the width. The
    // floor of 1e-9 guards the division.
    result[c] = widths.least[c] + (widths.natural[c] - widths.least[c]) * (left - leastLeft) /
                                      std::max(naturalLeft - leastLeft, 1e-9);
  }
  return result;
}

double PrintTable::naturalWidth(const PrintStyle& style) const
{
  const Widths& widths = measure(style);
  return std::accumulate(widths.natural.begin(), widths.natural.end(), 0.0);
}

// The header must come before the rows in the result, because every row refers to it for
// repetition on later pages.
std::vector<std::unique_ptr<PrintBand>> PrintTable::bands(const PrintStyle& style, double width) const
{
  std::vector<std::unique_ptr<PrintBand>> result;
  if (!caption_.isEmpty())
    result.push_back(std::make_unique<CaptionBand>(style, caption_, width));
  if (columns_.empty())
    return result;

  auto geometry = std::make_shared<Geometry>();
  geometry->style = &style;
  geometry->widths = fit(measure(style), width);
  geometry->lineHeight = style.lineHeight(style.bodyFont());
  geometry->padding = style.padding();
  // After the loop x is the table's full width, which the empty band uses.
  double x = 0;
  for (size_t c = 0; c < columns_.size(); ++c) {
    geometry->x.push_back(x);
    x += geometry->widths[c];
    geometry->alignments.push_back(columns_[c].alignment);
  }

  // Titles: adjacent columns with the same upper title share one upper cell; a column without
  // an upper title has its title across both rows.
  const double line = style.lineHeight(style.boldFont());
  const double pad = style.padding();
  auto lines = [&](const QString& text, double w) {
    return style.lineCount(style.boldFont(), text, w - 2 * pad);
  };
  const bool upperRow = std::any_of(columns_.begin(), columns_.end(),
                                    [](const PrintColumn& column) { return !column.upperTitle.isEmpty(); });
  struct Span {
    size_t first;
    size_t end;
    double width;
  };
  std::vector<Span> spans;
  // Upper titles A, A, none, B give the spans 0-2, 2-3 and 3-4. Columns without an upper title
  // never join, even side by side.
  for (size_t c = 0; c < columns_.size();) {
    size_t end = c + 1;
    double span = geometry->widths[c];
    const QString& upper = columns_[c].upperTitle;
    while (!upper.isEmpty() && end < columns_.size() && columns_[end].upperTitle == upper)
      span += geometry->widths[end++];
    spans.push_back({c, end, span});
    c = end;
  }
  // lone is the height needed by titles that stand across both rows; the other two are the heights
  // of the header's rows.
  double upperHeight = 0, titleHeight = 0, lone = 0;
  for (const Span& span : spans) {
    const QString& upper = columns_[span.first].upperTitle;
    if (upperRow && !upper.isEmpty()) {
      upperHeight = std::max(upperHeight, lines(upper, span.width) * line + 2 * pad);
      for (size_t c = span.first; c < span.end; ++c)
        titleHeight = std::max(titleHeight, lines(columns_[c].title, geometry->widths[c]) * line + 2 * pad);
    } else {
      lone = std::max(lone, lines(columns_[span.first].title, span.width) * line + 2 * pad);
    }
  }
  if (!upperRow)
    titleHeight = lone;
  // The lower row makes up what a lone title needs beyond the upper one. With 24 for one line and
  // 56 for a lone title of three, the lower row grows from 24 to 32, so the whole header is 56
  // high.
  titleHeight = std::max({titleHeight, line + 2 * pad, lone - upperHeight});
  const double headerHeight = upperHeight + titleHeight;

  std::vector<HeaderBand::Cell> cells;
  for (const Span& span : spans) {
    const double left = geometry->x[span.first];
    const QString& upper = columns_[span.first].upperTitle;
    if (upperRow && !upper.isEmpty()) {
      cells.push_back({QRectF(left, 0, span.width, upperHeight), upper, lines(upper, span.width)});
      for (size_t c = span.first; c < span.end; ++c)
        cells.push_back({QRectF(geometry->x[c], upperHeight, geometry->widths[c], titleHeight),
                         columns_[c].title, lines(columns_[c].title, geometry->widths[c])});
    } else {
      const QString& title = columns_[span.first].title;
      cells.push_back({QRectF(left, 0, span.width, headerHeight), title, lines(title, span.width)});
    }
  }
  auto header = std::make_unique<HeaderBand>(std::move(cells), headerHeight, *geometry);
  // Taken before the move; the band itself stays where it is on the heap when its owner goes into
  // result.
  const PrintBand* repeated = header.get();
  result.push_back(std::move(header));

  if (rows_.empty())
    result.push_back(std::make_unique<EmptyBand>(style, emptyText_, x, repeated));
  // Comes from the cache filled for fit above, so the texts are not measured twice.
  const Widths& measured = measure(style);
  for (size_t r = 0; r < rows_.size(); ++r)
    result.push_back(
        std::make_unique<RowBand>(rows_[r], &measured.cells[r * columns_.size()], geometry, repeated));
  return result;
}

} // namespace plat
