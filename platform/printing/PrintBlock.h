#pragma once

#include "platform/Export.h"
#include "platform/printing/PrintBand.h"

#include <memory>
#include <vector>

namespace plat {

class PrintStyle;

// A part of a printed document (a table, a block of fields), laid out as bands for a width.
class PLAT_API PrintBlock {
public:
  virtual ~PrintBlock() = default;

  // The width the block needs to show every text on one line; tables wider than a portrait
  // page turn the paper.
  virtual double naturalWidth(const PrintStyle&) const { return 0; }
  virtual std::vector<std::unique_ptr<PrintBand>> bands(const PrintStyle& style, double width) const = 0;
};

} // namespace plat
