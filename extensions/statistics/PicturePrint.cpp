/*
 * Turns an image into at most one print band, which paints it centred and in proportion.
 */
#include "extensions/statistics/PicturePrint.h"

#include "platform/printing/PrintStyle.h"

#include <QPainter>

namespace {

// Refers to the image held by PicturePrint, which must therefore outlive its bands.
class PictureBand final : public plat::PrintBand {
public:
  PictureBand(const QImage& picture, double height) : picture_(picture), height_(height) {}
  double height() const override { return height_; }
  void draw(QPainter& painter, const QRectF& rect, double, double) const override
  {
    QSizeF size = picture_.size();
    // An 800 by 400 picture in a 600 by 200 rectangle becomes 400 by 200, drawn 100 from the left.
    size.scale(rect.size(), Qt::KeepAspectRatio);
    const QRectF target(rect.left() + (rect.width() - size.width()) / 2, rect.top(), size.width(),
                        size.height());
    painter.drawImage(target, picture_);
  }

private:
  const QImage& picture_;
  double height_;
};

} // namespace

PicturePrint::PicturePrint(QImage picture) : picture_(std::move(picture)) {}

std::vector<std::unique_ptr<plat::PrintBand>> PicturePrint::bands(const plat::PrintStyle& style,
                                                                  double width) const
{
  std::vector<std::unique_ptr<plat::PrintBand>> bands;
  // No picture gives no band, and the division below never meets a zero width.
  if (picture_.isNull() || picture_.width() == 0)
    return bands;
  // At most half an A4 page's height, so the table starts on the first page.
  const double height = std::min(width * picture_.height() / picture_.width(), style.mm(130));
  // At width 600 an 800 by 400 picture needs 300, plus the padding.
  bands.push_back(std::make_unique<PictureBand>(picture_, height + style.padding()));
  return bands;
}
