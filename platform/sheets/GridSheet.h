#pragma once

#include "platform/Export.h"
#include "platform/sheets/SheetData.h"

#include <QString>

namespace plat {

class DBGrid;

// The list a grid shows, as a table to export: its visible columns with their titles (an upper
// title before its own), the rows in the grid's order, pick lists and check boxes as shown,
// dates as dates, numbers as numbers and text, identity numbers included, as text.
class PLAT_API GridSheet final {
public:
  static SheetTable tableOf(const DBGrid& grid, const QString& title, const QString& subtitle);
};

} // namespace plat
