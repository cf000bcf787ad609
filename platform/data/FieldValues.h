#pragma once

#include "platform/Export.h"
#include "platform/data/FieldType.h"

#include <QDateTime>
#include <QVariant>

#include <optional>

namespace plat {

// A value read from a row as the field's declared type; lenient, as stored rows may hold
// anything SQLite accepted. A null stays a null QVariant.
PLAT_API QVariant loadedValue(const QVariant& value, FieldType type);

// A value assigned to a field as its declared type; throws DatabaseError with a clear text when
// the value cannot be one (letters for a number, an impossible date).
PLAT_API QVariant assignedValue(const QVariant& value, FieldType type);

// The one form every value takes on its way into a statement: booleans as int 0 or 1, dates as
// local wall-clock text, so that both databases store and compare the same thing.
PLAT_API QVariant boundValue(const QVariant& value);

// Date display formats: YYYY, YY, MM, M, DD, D for the date, hh, mm, ss for the time.
PLAT_API QString formatDateTime(const QDateTime& value, const QString& format);
// Reads a typed date back: the digit groups are year, month and day in the format's order.
// Returns a null date for an empty text and nothing for text that is no date.
PLAT_API std::optional<QDate> parseDate(const QString& text, const QString& format);

PLAT_API QString displayString(const QVariant& value, FieldType type);

} // namespace plat
