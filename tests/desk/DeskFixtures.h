#pragma once

#include <QString>

class TestDatabase;

// The module as the build leaves it beside the host.
QString builtModulePath();

// SYS_INC with tenants 1 and 2, and the module's tables created by the module itself, loaded
// and maintained as the host does it.
void createModuleTables(TestDatabase& db);
