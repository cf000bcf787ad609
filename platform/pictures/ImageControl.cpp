/*
 * Shows a picture scaled to fit its widget, and passes double-clicks on the picture or on a
 * caption panel to a callback run inside guarded(). Files are decoded for the size the widget has
 * at loading time; each paint then fits the held image to the current area.
 */
#include "platform/pictures/ImageControl.h"

#include "platform/forms/ErrorBoundary.h"
#include "platform/pictures/Pictures.h"

#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

namespace plat {

ImageControl::ImageControl(QWidget* parent) : QLabel(parent)
{
  // Transparent: whatever lies behind shows around the picture.
  setAutoFillBackground(false);
  setAttribute(Qt::WA_NoSystemBackground);
}

void ImageControl::setPicture(const QImage& picture)
{
  picture_ = picture;
  update();
}

void ImageControl::loadFromFile(const QString& fileName)
{
  setPicture(PictureRegistry::instance().load(fileName, displaySize()));
}

QSize ImageControl::displaySize() const
{
  const qreal ratio = devicePixelRatioF();
  const QSize area = contentsRect().size();
  // Rounded up so the decoded picture covers the area: 101 units at a ratio of 1.5 make 151.5,
  // hence 152 pixels.
  return {qCeil(area.width() * ratio), qCeil(area.height() * ratio)};
}

void ImageControl::paintEvent(QPaintEvent*)
{
  if (picture_.isNull())
    return;
  const QRect area = contentsRect();
  // A 400 x 200 picture in a 100 x 100 area becomes 100 x 50, centred below.
  const QSize size = picture_.size().scaled(area.size(), Qt::KeepAspectRatio);
  if (size.isEmpty())
    return;
  QRect target(QPoint(0, 0), size);
  target.moveCenter(area.center());
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, picture_);
}

// Taken here: a double-click on the picture is not one on the panel behind it as well.
void ImageControl::mouseDoubleClickEvent(QMouseEvent* event)
{
  event->accept();
  if (OnDblClick)
    guarded(OnDblClick);
}

Panel::Panel(QWidget* parent) : QLabel(parent)
{
  setAlignment(Qt::AlignCenter);
}

void Panel::mouseDoubleClickEvent(QMouseEvent* event)
{
  event->accept();
  if (OnDblClick)
    guarded(OnDblClick);
}

} // namespace plat
