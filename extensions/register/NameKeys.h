#pragma once

#include "extensions/ColumnTypes.h"

#include <QString>
#include <QStringList>

class TUserForm;

// The readings of each expert's name (initials and full pinyin), kept beside the register so
// that a search never transliterates the names it looks through.
namespace namekeys {

inline constexpr const char* kTable = "EXT_EXPERT_NAME";

QStringList tableLines(const ext::ColumnTypes& types);

// Replaces the readings of one expert's name. Runs on the connection's open transaction when
// there is one, so it stands or falls with the write of the name itself. Throws DatabaseError.
void write(const QString& connectionString, int inc, const QString& ident, const QString& name);

// Every expert of every tenant: readings that are missing or stale are written, those of
// experts no longer there removed, in one transaction. Throws DatabaseError.
void rebuild(const QString& connectionString);

} // namespace namekeys
