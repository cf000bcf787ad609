#pragma once

class QMdiArea;

namespace desk {

// Tiles the area's open windows over its visible part. Qt's own tiling grows the area past
// what is visible when a window cannot shrink to its tile, and leaves part of the view blank;
// here such a window keeps its least size and overlaps its neighbours inside the view.
void tileWindows(QMdiArea& area);

} // namespace desk
