#pragma once

#include <memory>

class QStyle;

namespace plat {
class ImageList;
}

namespace desk {

// The image list every form shares: "Folder" with the open folder right after it, "Item",
// "State", "Inc" and "Logon".
std::unique_ptr<plat::ImageList> makeHostImages(const QStyle& style);

} // namespace desk
