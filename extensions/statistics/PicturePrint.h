#pragma once

#include "platform/printing/PrintBlock.h"

#include <QImage>

// A picture across the page, as wide as the page allows and in its own proportions.
class PicturePrint final : public plat::PrintBlock {
public:
  explicit PicturePrint(QImage picture);
  std::vector<std::unique_ptr<plat::PrintBand>> bands(const plat::PrintStyle& style,
                                                      double width) const override;

private:
  QImage picture_;
};
