/*
 * Measures and draws text in the units of one paint device, with the fonts and padding that
 * printed blocks share. lineCount() and drawText() wrap through the same layOut() with the same
 * line height, so a box sized by the one holds the lines drawn by the other. Both skip the layout
 * for a single line that fits. The device is kept as a pointer and must outlive the style.
 */
#include "platform/printing/PrintStyle.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace plat {

namespace {

// Chinese needs a CJK font; the PDF carries the glyphs it uses, so readers need none.
QFont baseFont(double points)
{
  const QString cjk = QStringLiteral("WenQuanYi Micro Hei");
  // Without this font the application's default font is used.
  QFont font = QFontDatabase::families().contains(cjk) ? QFont(cjk) : QFont();
  font.setPointSizeF(points);
  return font;
}

QFont bold(QFont font)
{
  font.setBold(true);
  return font;
}

// Line breaks of memos, whatever the system that typed them.
QString normalised(const QString& text)
{
  QString result = text;
  // The pair goes first; replacing \r and \n singly would turn one Windows line end into two
  // breaks. QTextLayout breaks at the line separator, not at \n.
  result.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
  result.replace(QLatin1Char('\n'), QChar::LineSeparator);
  result.replace(QLatin1Char('\r'), QChar::LineSeparator);
  result.replace(QLatin1Char('\t'), QLatin1Char(' '));
  return result;
}

bool breaksAlone(QChar c)
{
  // Surrogates lie above this bound too, so wordWidth() also treats characters outside the basic
  // plane as breaking alone.
  return c.unicode() >= 0x2E80; // CJK ideographs, kana, hangul, full-width forms
}

struct Lines {
  QTextLayout layout;
  int count = 0;
};

void layOut(Lines& lines, const QFont& font, QPaintDevice* device, const QString& text, double width,
            Qt::Alignment alignment, double lineHeight)
{
  lines.layout.setText(normalised(text));
  lines.layout.setFont(QFont(font, device));
  QTextOption option(alignment);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  lines.layout.setTextOption(option);
  lines.layout.beginLayout();
  for (QTextLine line = lines.layout.createLine(); line.isValid(); line = lines.layout.createLine()) {
    // A box narrower than its padding can give a width of zero or less; it is laid out at 1
    // instead.
    line.setLineWidth(std::max(width, 1.0));
    // Lines are spaced by the given height, not their own, so they fall on the multiples from
    // which callers compute their page breaks.
    line.setPosition(QPointF(0, lines.count * lineHeight));
    ++lines.count;
  }
  lines.layout.endLayout();
}

} // namespace

PrintStyle::PrintStyle(QPaintDevice* device)
    : device_(device), title_(bold(baseFont(15))), subtitle_(baseFont(10.5)), body_(baseFont(9)),
      bold_(bold(baseFont(9))), padding_(mm(0.8))
{
}

double PrintStyle::mm(double millimetres) const
{
  // At 600 dpi, 25.4 mm are 600 units. The vertical resolution serves both directions.
  return millimetres * device_->logicalDpiY() / 25.4;
}

double PrintStyle::lineHeight(const QFont& font) const
{
  return QFontMetricsF(font, device_).height();
}

double PrintStyle::textWidth(const QFont& font, const QString& text) const
{
  const QFontMetricsF metrics(font, device_);
  if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) &&
      !text.contains(QLatin1Char('\t')))
    return metrics.horizontalAdvance(text); // a list's cells, thousands of times
  double widest = 0;
  for (const QString& line : normalised(text).split(QChar::LineSeparator))
    widest = std::max(widest, metrics.horizontalAdvance(line));
  return widest;
}

// The narrowest width that splits no word: "ab 中文" is measured as "ab", "中" and "文", and the
// widest of them counts.
double PrintStyle::wordWidth(const QFont& font, const QString& text) const
{
  const QFontMetricsF metrics(font, device_);
  double widest = 0;
  qsizetype start = -1;
  auto endWord = [&](qsizetype end) {
    if (start >= 0)
      widest = std::max(widest, metrics.horizontalAdvance(text.mid(start, end - start)));
    start = -1;
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isSpace()) {
      endWord(i);
    } else if (breaksAlone(c)) {
      endWord(i);
      // A surrogate pair is measured as one character, and i then skips its second half.
      const qsizetype size = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
      widest = std::max(widest, metrics.horizontalAdvance(text.mid(i, size)));
      i += size - 1;
    } else if (start < 0) {
      start = i;
    }
  }
  // The last word has no space after it to end it.
  endWord(text.size());
  return widest;
}

int PrintStyle::lineCount(const QFont& font, const QString& text, double width) const
{
  const bool oneLine = !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'));
  if (oneLine && QFontMetricsF(font, device_).horizontalAdvance(text) <= width)
    return 1;
  Lines lines;
  layOut(lines, font, device_, text, width, Qt::AlignLeft, lineHeight(font));
  // At least 1, so callers can subtract the first line without going negative.
  return std::max(lines.count, 1);
}

void PrintStyle::drawText(QPainter& painter, const QFont& font, const QRectF& rect, const QString& text,
                          Qt::Alignment alignment, double top, double bottom) const
{
  if (text.isEmpty())
    return;
  const double height = lineHeight(font);
  const QFontMetricsF metrics(font, device_);
  const bool plain = !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'));
  if (plain && rect.top() >= top && rect.top() + height <= bottom) {
    // One line that fits, as most cells of a list are: no layout needed.
    const double width = metrics.horizontalAdvance(text);
    if (width <= rect.width()) {
      double x = rect.left();
      if (alignment & Qt::AlignHCenter)
        x += (rect.width() - width) / 2;
      else if (alignment & Qt::AlignRight)
        x += rect.width() - width;
      painter.setFont(QFont(font, device_));
      // Drawing at a point sets the baseline there, so the ascent is added to the top.
      painter.drawText(QPointF(x, rect.top() + metrics.ascent()), text);
      return;
    }
  }
  Lines lines;
  layOut(lines, font, device_, text, rect.width(), alignment & Qt::AlignHorizontal_Mask, height);
  // Sums of line heights can round differently from a page cut. One per cent of a line keeps a
  // line that ends right at the cut from being dropped on both pages.
  const double slack = height * 0.01;
  for (int i = 0; i < lines.count; ++i) {
    const double y = rect.top() + i * height;
    // Only lines wholly between top and bottom are drawn, so a line beyond a page cut is left to
    // the next page.
    if (y >= top - slack && y + height <= bottom + slack)
      lines.layout.lineAt(i).draw(&painter, rect.topLeft());
  }
}

} // namespace plat
