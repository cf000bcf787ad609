#pragma once

#include <QStringList>

class TUserForm;

namespace draw {

// The tables that keep the sealed draws. Like the module's own tables they are created when
// missing and never altered; on PostgreSQL a trigger refuses every change to a stored record.
class DrawSchema final {
public:
  static QStringList tables(); // in the order they are created
  // Creates the missing tables through the form's host services; true when all are present.
  static bool maintain(TUserForm* form);
  // The statements that make the record tables refuse UPDATE, DELETE and TRUNCATE.
  static QStringList sealStatements();
};

} // namespace draw
