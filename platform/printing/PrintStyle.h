#pragma once

#include "platform/Export.h"

#include <QFont>
#include <QRectF>
#include <QString>

class QPaintDevice;
class QPainter;

namespace plat {

// Fonts and measures of printed pages, in the device's own pixels, and the one way texts are
// wrapped: what is measured for a page is exactly what is drawn on it.
class PLAT_API PrintStyle final {
public:
  explicit PrintStyle(QPaintDevice* device);

  QPaintDevice* device() const { return device_; }
  const QFont& titleFont() const { return title_; }
  const QFont& subtitleFont() const { return subtitle_; }
  const QFont& bodyFont() const { return body_; }
  const QFont& boldFont() const { return bold_; }

  double mm(double millimetres) const;
  double padding() const { return padding_; }
  double lineHeight(const QFont& font) const;
  double textWidth(const QFont& font, const QString& text) const;
  // The widest part that cannot wrap: a run of letters or digits, or a single Chinese character.
  double wordWidth(const QFont& font, const QString& text) const;
  int lineCount(const QFont& font, const QString& text, double width) const;
  // Wraps at word boundaries, or anywhere when a word is wider than the line; never cuts.
  // Only the lines that lie wholly between top and bottom (page coordinates) are drawn.
  void drawText(QPainter& painter, const QFont& font, const QRectF& rect, const QString& text,
                Qt::Alignment alignment = Qt::AlignLeft, double top = -1e12, double bottom = 1e12) const;

private:
  QPaintDevice* device_;
  QFont title_;
  QFont subtitle_;
  QFont body_;
  QFont bold_;
  double padding_;
};

} // namespace plat
