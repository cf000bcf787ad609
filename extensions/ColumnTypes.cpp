/*
 * Collects the host database's type names by field-type number into one record, leaving the
 * nullable clause empty unless the database kind is SYBASE.
 */
#include "extensions/ColumnTypes.h"

#include "host/Userforms.h"

namespace ext {

ColumnTypes askColumnTypes(TUserForm& form)
{
  ColumnTypes types;
  if (form.OnGetDatabaseKind() == QLatin1String("SYBASE"))
    types.N = QStringLiteral(" NULL");
  types.S = form.OnGetTypeName(1);
  types.I = form.OnGetTypeName(3);
  types.W = form.OnGetTypeName(4);
  types.B = form.OnGetTypeName(5);
  types.D = form.OnGetTypeName(11);
  types.M = form.OnGetTypeName(16);
  types.L = form.OnGetTypeName(15);
  return types;
}

} // namespace ext
