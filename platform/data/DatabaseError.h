#pragma once

#include "platform/Export.h"

#include <QString>

#include <stdexcept>

namespace plat {

// Every refusal of the database and every misuse of a dataset reaches callers as this type,
// with the database's own text and its native code (SQLSTATE on PostgreSQL). What the code means
// is the dialect's to say: it gives the cause when it builds the error.
class PLAT_API DatabaseError : public std::runtime_error {
public:
  // TimedOut: a limit of the server ran out (a lock held too long, a read too slow, no answer).
  enum class Cause { Other, Constraint, ConnectionLost, TimedOut };
  QString text() const { return QString::fromUtf8(what()); }
  QString nativeCode() const { return code_; }
  Cause cause() const { return cause_; }
  bool isConstraintViolation() const
  {
    return cause_ == Cause::Constraint;
  } // duplicate key, foreign key, not null
  bool isConnectionLost() const { return cause_ == Cause::ConnectionLost; }
  bool isTimedOut() const { return cause_ == Cause::TimedOut; }

  // What kind of refusal a write met, so a form can tell the user in words of their own.
  enum class Refusal {
    Other,
    Duplicate,
    MissingValue,
    MissingReference,
    TooLong,
    ReadOnly,
    RecordChanged,
    ConnectionLost,
    Busy,      // another connection holds the database or the row
    Locked,    // another session held the row past the lock time-out
    Full,      // the disk or the database is full
    CannotOpen // the database file cannot be opened
  };
  Refusal refusal() const;

  explicit DatabaseError(const QString& text, const QString& nativeCode = {}, Cause cause = Cause::Other,
                         Refusal refusal = Refusal::Other);

private:
  QString code_;
  Cause cause_;
  Refusal refusal_;
};

// The text of a post that met no row: another user changed or removed it. Users read it as is.
PLAT_API QString recordChangedText();

// What happened and what to do, in one Chinese sentence for the user, by the refusal's cause;
// the database's own text belongs in the details.
PLAT_API QString refusalText(const DatabaseError& error);

} // namespace plat
