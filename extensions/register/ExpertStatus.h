#pragma once

#include "extensions/ColumnTypes.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

class TUserForm;

// Whether an expert may be drawn: suspended (Disabled) or not able to attend before a date
// (CanAttend). Every change is recorded with who made it, when, the old and new value and why.
namespace expertstatus {

inline constexpr const char* kTable = "EXT_EXPERT_STATUS";

QStringList tableLines(const ext::ColumnTypes& types);

struct Change {
  // Disabled: set or cleared. Otherwise CanAttend: a date, or none to clear it.
  bool disabledChange = true;
  bool disabled = false;
  std::optional<QDate> canAttend;
  QString reason;
};

// Writes the new value and its record in one transaction, for the form's tenant. Throws
// DatabaseError, or a runtime_error in Chinese when the expert is gone.
void apply(TUserForm& form, const QString& ident, const Change& change);

// The last recorded change, as one line; empty when none is recorded.
QString lastChange(TUserForm& form, const QString& ident);

// Why the expert is not drawn on day: "暂停抽取：reason" or "暂不能出席至 date：reason"; empty
// when he may be drawn. For lists of experts left out of a draw.
QString reasonOf(TUserForm& form, const QString& ident, const QDate& day = QDate::currentDate());

// Who is making a change: the user's login name on this computer.
QString userName();

} // namespace expertstatus
