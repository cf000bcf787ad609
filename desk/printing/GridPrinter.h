#pragma once

#include "platform/printing/PrintDocument.h"

#include <QString>

namespace plat {
class DBGrid;
}

// How the host prints a module's grid: its visible columns, with their titles and upper titles,
// and its rows as the grid shows them, under the window's title and subtitle.
namespace desk::gridprinter {

plat::PrintDocument document(const plat::DBGrid& grid, const QString& title, const QString& subtitle);

} // namespace desk::gridprinter
