/*
 * Fills a named image list from the given style's standard icons and adds one icon drawn by hand
 * at three sizes. The caller owns the list; the style is only read during the call.
 */
#include "desk/session/HostImages.h"

#include "platform/forms/ImageList.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

namespace desk {

namespace {

// The styles offer no person; a home folder made experts look like folders.
QIcon personIcon(const QPalette& palette)
{
  QIcon icon;
  // The figure is laid out on a grid of 16 units, so one set of numbers serves each size: at side
  // 24 a unit is 1.5 pixels and the head is 9 pixels wide.
  for (const int side : {16, 24, 32}) {
    QPixmap pixmap(side, side);
    // A new pixmap holds undefined pixels until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette.color(QPalette::Text), side / 16.0));
    painter.setBrush(QColor(0x3a, 0x7b, 0xd5));
    const qreal unit = side / 16.0;
    painter.drawEllipse(QRectF(5 * unit, 1 * unit, 6 * unit, 6 * unit)); // head
    painter.drawRoundedRect(QRectF(2 * unit, 8.5 * unit, 12 * unit, 7 * unit), 3 * unit,
                            3 * unit); // shoulders
    // The painter lets go of the pixmap before the icon copies it.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

} // namespace

std::unique_ptr<plat::ImageList> makeHostImages(const QStyle& style)
{
  auto images = std::make_unique<plat::ImageList>();
  images->add(QStringLiteral("Folder"), style.standardIcon(QStyle::SP_DirClosedIcon));
  images->add(QStringLiteral("FolderOpen"), style.standardIcon(QStyle::SP_DirOpenIcon));
  images->add(QStringLiteral("Item"), style.standardIcon(QStyle::SP_FileIcon));
  images->add(QStringLiteral("State"), style.standardIcon(QStyle::SP_ArrowRight));
  images->add(QStringLiteral("Inc"), style.standardIcon(QStyle::SP_ComputerIcon));
  images->add(QStringLiteral("Logon"), personIcon(style.standardPalette()));
  return images;
}

} // namespace desk
