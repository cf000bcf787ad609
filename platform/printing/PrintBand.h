#pragma once

#include "platform/Export.h"

#include <QRectF>

#include <vector>

class QPainter;

namespace plat {

// A horizontal strip of a printed body: a table row, a table header, a caption, a block of fields.
class PLAT_API PrintBand {
public:
  virtual ~PrintBand() = default;

  virtual double height() const = 0;
  // Where a page may end inside the band, as offsets from its top, ascending: between two lines
  // of text. A band kept together is cut only when it is taller than a page; the others fill the
  // page they start on.
  virtual std::vector<double> breaks() const { return {}; }
  virtual bool keepTogether() const { return true; }
  // Draws the band placed at rect. A page that holds only part of it clips the frames and asks
  // for the lines of text between from and to (offsets from the band's top), so none is printed
  // twice.
  virtual void draw(QPainter& painter, const QRectF& rect, double from, double to) const = 0;
  // Printed above this band when it opens a page: a table's header.
  virtual const PrintBand* repeatedHeader() const { return nullptr; }
  // A caption or a header is not left alone at the foot of a page.
  virtual bool keepWithNext() const { return false; }
  // Opens a new page unless the page is still empty: a list that belongs on a sheet of its own.
  virtual bool startsPage() const { return false; }
};

} // namespace plat
