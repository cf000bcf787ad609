/*
 * Turns captions and values into one band of boxed rows, with an optional picture on their right.
 * bands() does the measuring: it packs the fields into rows, counts wrapped lines, and works out
 * box sizes and the offsets where a page may cut; FieldsBand then draws the finished cells. The
 * band keeps a reference to the style it was measured with, so that style must outlive it.
 */
#include "platform/printing/PrintFields.h"

#include "platform/printing/PrintStyle.h"

#include <QPainter>

#include <algorithm>

namespace plat {

namespace {

const QColor kLabelBack(242, 242, 242);

struct Cell {
  QRectF rect; // from the band's top left
  QString text;
  bool label;
};

class FieldsBand final : public PrintBand {
public:
  FieldsBand(const PrintStyle& style, std::vector<Cell> cells, std::vector<double> breaks, double height,
             QRectF pictureRect, QImage picture, QString missingText)
      : style_(style), cells_(std::move(cells)), breaks_(std::move(breaks)), height_(height),
        pictureRect_(pictureRect), picture_(std::move(picture)), missingText_(std::move(missingText))
  {
  }
  double height() const override { return height_; }
  std::vector<double> breaks() const override { return breaks_; }
  // A form goes on over the next page like a letter; its rows are cut between lines only.
  bool keepTogether() const override { return false; }
  void draw(QPainter& painter, const QRectF& rect, double from, double to) const override
  {
    // The limits in the painter's coordinates. Text outside them is skipped by drawText(), while
    // boxes and picture are drawn whole on every page the band touches and rely on the caller's
    // clip.
    const double top = rect.top() + from, bottom = rect.top() + to;
    const double pad = style_.padding();
    for (const Cell& cell : cells_) {
      const QRectF shown = cell.rect.translated(rect.topLeft());
      if (cell.label)
        painter.fillRect(shown, kLabelBack);
      painter.drawRect(shown);
      // No padding is taken off at the bottom because drawText() places lines from the top and
      // does not read the rectangle's height.
      style_.drawText(painter, cell.label ? style_.boldFont() : style_.bodyFont(),
                      shown.adjusted(pad, pad, -pad, 0), cell.text, Qt::AlignLeft, top, bottom);
    }
    if (pictureRect_.isEmpty())
      return;
    const QRectF frame = pictureRect_.translated(rect.topLeft());
    painter.drawRect(frame);
    const QRectF inner = frame.adjusted(pad, pad, -pad, -pad);
    if (picture_.isNull()) {
      // Centres a single line of text vertically in the frame.
      const double offset = (inner.height() - style_.lineHeight(style_.bodyFont())) / 2;
      style_.drawText(painter, style_.bodyFont(), inner.adjusted(0, offset, 0, 0), missingText_,
                      Qt::AlignHCenter, top, bottom);
      return;
    }
    // Fits the picture without distortion and centres it: 300 × 400 pixels in a space of 100 × 100
    // become 75 × 100, moved 12.5 to the right.
    QSizeF size = QSizeF(picture_.size()).scaled(inner.size(), Qt::KeepAspectRatio);
    const QRectF target(inner.left() + (inner.width() - size.width()) / 2,
                        inner.top() + (inner.height() - size.height()) / 2, size.width(), size.height());
    painter.drawImage(target, picture_);
  }

private:
  const PrintStyle& style_;
  std::vector<Cell> cells_;
  std::vector<double> breaks_;
  double height_;
  QRectF pictureRect_;
  QImage picture_;
  QString missingText_;
};

} // namespace

void PrintFields::add(QString label, QString value)
{
  fields_.push_back({std::move(label), std::move(value), false});
}

void PrintFields::addWide(QString label, QString value)
{
  fields_.push_back({std::move(label), std::move(value), true});
}

void PrintFields::setPicture(QImage picture, QSizeF millimetres, QString missingText)
{
  // Replaces an earlier picture. The size stays in millimetres until bands() knows the device.
  picture_ = Picture{std::move(picture), millimetres, std::move(missingText)};
}

std::vector<std::unique_ptr<PrintBand>> PrintFields::bands(const PrintStyle& style, double width) const
{
  const double pad = style.padding();
  const double line = style.lineHeight(style.bodyFont());
  const QSizeF pictureSize =
      picture_ ? QSizeF(style.mm(picture_->millimetres.width()), style.mm(picture_->millimetres.height()))
               : QSizeF();
  // Where the picture column begins; the picture gets at most half the width. Of a width of 180, a
  // picture of 30 leaves 150 for the fields, and one of 120 is held to 90.
  const double left = std::max(width - pictureSize.width(), width / 2);

  // Every caption column is as wide as the widest caption, so the boxes line up.
  double labelWidth = 0;
  for (const Field& field : fields_)
    labelWidth = std::max(labelWidth, style.textWidth(style.boldFont(), field.label));
  // Captions take at most a quarter of the fields' width; longer ones wrap, which is why their
  // lines are counted below as well.
  labelWidth = std::min(labelWidth + 2 * pad + style.mm(0.3), left / 4);

  // Rows: two narrow pairs side by side, a wide pair alone.
  std::vector<std::vector<const Field*>> rows;
  for (const Field& field : fields_) {
    // Narrow A, narrow B, wide C and narrow D give the rows A B, C and D: a wide pair neither
    // joins a row nor lets another join it.
    if (field.wide || rows.empty() || rows.back().size() == 2 || rows.back().front()->wide)
      rows.emplace_back();
    rows.back().push_back(&field);
  }

  std::vector<Cell> cells;
  std::vector<double> breaks;
  double y = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    const auto& row = rows[r];
    const double pairWidth = row.front()->wide ? left : left / 2;
    // The cell with the most lines sets the height of the whole row.
    int lines = 1;
    for (const Field* field : row)
      lines = std::max({lines, style.lineCount(style.boldFont(), field->label, labelWidth - 2 * pad),
                        style.lineCount(style.bodyFont(), field->value, pairWidth - labelWidth - 2 * pad)});
    double height = lines * line + 2 * pad;
    // The last row reaches down to the foot of the picture.
    if (r + 1 == rows.size() && y + height < pictureSize.height())
      height = pictureSize.height() - y;
    double x = 0;
    for (const Field* field : row) {
      // The last pair takes the rest of the row, so a narrow field left alone stretches across it.
      // With left at 160 and captions of 30, its value box is 130 wide instead of 50.
      const double valueWidth = (field == row.back() ? left - x : pairWidth) - labelWidth;
      cells.push_back({QRectF(x, y, labelWidth, height), field->label, true});
      cells.push_back({QRectF(x + labelWidth, y, valueWidth, height), field->value, false});
      x += labelWidth + valueWidth;
    }
    // A page may end after each line but the last, and then at the row's foot. A row of three
    // lines at y 0, with padding 2 and line height 10, gives 12, 22 and 34, in the ascending order
    // that paginate() searches.
    for (int k = 1; k < lines; ++k)
      breaks.push_back(y + pad + k * line);
    y += height;
    breaks.push_back(y);
  }
  // The last offset is the foot of the band itself, where there is nothing left to cut.
  if (!breaks.empty())
    breaks.pop_back();
  // Without any fields no row can be stretched, so the picture alone sets the height.
  const double height = std::max(y, pictureSize.height());
  // An empty rectangle tells the band that there is no picture to draw.
  const QRectF pictureRect = picture_ ? QRectF(left, 0, width - left, pictureSize.height()) : QRectF();

  std::vector<std::unique_ptr<PrintBand>> result;
  result.push_back(std::make_unique<FieldsBand>(style, std::move(cells), std::move(breaks), height,
                                                pictureRect, picture_ ? picture_->image : QImage(),
                                                picture_ ? picture_->missingText : QString()));
  return result;
}

} // namespace plat
