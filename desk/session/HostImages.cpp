#include "desk/session/HostImages.h"

#include "platform/forms/ImageList.h"

#include <QStyle>

namespace desk {

std::unique_ptr<plat::ImageList> makeHostImages(const QStyle& style)
{
  auto images = std::make_unique<plat::ImageList>();
  images->add(QStringLiteral("Folder"), style.standardIcon(QStyle::SP_DirClosedIcon));
  images->add(QStringLiteral("FolderOpen"), style.standardIcon(QStyle::SP_DirOpenIcon));
  images->add(QStringLiteral("Item"), style.standardIcon(QStyle::SP_FileIcon));
  images->add(QStringLiteral("State"), style.standardIcon(QStyle::SP_ArrowRight));
  images->add(QStringLiteral("Inc"), style.standardIcon(QStyle::SP_ComputerIcon));
  images->add(QStringLiteral("Logon"), style.standardIcon(QStyle::SP_DirHomeIcon));
  return images;
}

} // namespace desk
