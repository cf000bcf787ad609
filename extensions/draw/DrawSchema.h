#pragma once

#include "extensions/Extensions.h"

#include <QStringList>

#include <vector>

namespace draw {

// The tables that keep the sealed draws. Like the module's own they are created when missing and
// never altered; on PostgreSQL a trigger refuses every change to a stored record.
class DrawSchema final {
public:
  static std::vector<ext::ExtensionTable> tables(); // in the order they are created
  static QStringList tableNames();
  // The statements that make a record table refuse UPDATE, DELETE and TRUNCATE.
  static QStringList sealStatements(const QString& table);
};

} // namespace draw
