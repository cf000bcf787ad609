#pragma once

#include "platform/Export.h"

#include <QString>
#include <stdexcept>

namespace plat {

// Every refusal of the database and every misuse of a dataset reaches callers as this type,
// with the driver's own text and its native code (SQLSTATE on PostgreSQL).
class PLAT_API DatabaseError : public std::runtime_error {
public:
  explicit DatabaseError(const QString& text, const QString& nativeCode = {});
  QString text() const { return QString::fromUtf8(what()); }
  QString nativeCode() const { return code_; }
  bool isConstraintViolation() const; // integrity refusal (duplicate key, foreign key, not null)
  bool isConnectionLost() const;

  // What kind of refusal a write met, so a form can tell the user in words of their own.
  enum class Refusal {
    Other,
    Duplicate,
    MissingValue,
    MissingReference,
    TooLong,
    ReadOnly,
    RecordChanged,
    ConnectionLost
  };
  Refusal refusal() const;

private:
  QString code_;
};

// The text of a post that met no row: another user changed or removed it.
PLAT_API QString recordChangedText();

} // namespace plat
