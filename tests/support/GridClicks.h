#pragma once

namespace plat {
class DBGrid;
}

// A click on a column's title where the user sees it: the first column's title lies on the
// frozen column above the grid's own header. Fails the test when the field has no column.
void clickGridTitle(plat::DBGrid* grid, const char* field);
