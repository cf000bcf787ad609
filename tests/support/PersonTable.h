#pragma once

#include "tests/support/Databases.h"

// A table with one column of every declared type the module uses, keyed like the module's
// tables by the tenant first.
void createPersonTable(TestDatabase& db);
