#pragma once

#include "platform/Export.h"
#include "platform/printing/PrintBlock.h"

#include <QImage>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace plat {

// A form on paper: captions and their values in boxes, two pairs to a row or one pair across the
// row, and a picture on the right of them (a photo). Long values wrap inside their box.
class PLAT_API PrintFields final : public PrintBlock {
public:
  void add(QString label, QString value);
  void addWide(QString label, QString value);
  // A null picture prints its frame with missingText in it.
  void setPicture(QImage picture, QSizeF millimetres, QString missingText);

  std::vector<std::unique_ptr<PrintBand>> bands(const PrintStyle& style, double width) const override;

private:
  struct Field {
    QString label;
    QString value;
    bool wide;
  };
  struct Picture {
    QImage image;
    QSizeF millimetres;
    QString missingText;
  };
  std::vector<Field> fields_;
  std::optional<Picture> picture_;
};

} // namespace plat
