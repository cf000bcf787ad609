#pragma once

#include <QString>

class TUserForm;

namespace ext {

// The database's type names for the field types of the module's columns; N is the clause that
// nullable columns carry where the database wants one.
struct ColumnTypes {
  QString S; // 1, character string
  QString I; // 3, integer
  QString W; // 4, word
  QString B; // 5, boolean
  QString D; // 11, date and time
  QString M; // 16, memo
  QString L; // 15, blob
  QString N;
};

// Asks the host for the kind, then the type names in the order the host expects them.
ColumnTypes askColumnTypes(TUserForm& form);

} // namespace ext
