#pragma once

namespace Ui {
class TTenExpert;
}

namespace plat {
class DataSource;
}

// The registration sheet's controls as the sheet shows them: bound to their fields, with the
// fixed choices, formats and lengths, the lists' columns and the splitter's first sizes.
namespace sheetcontrols {

void setUp(Ui::TTenExpert& ui, plat::DataSource* source);

} // namespace sheetcontrols
