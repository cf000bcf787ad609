#pragma once

#include "experts/RegisterHooks.h"

#include <QString>

// The condition a search text puts on TEN_EXPERT: the name, its initials or full pinyin, any
// part of the identity number, the employer or the phone. Every value is bound and found
// literally, quotes, "%" and "_" included.
namespace expertsearch {

// kind is the database kind as the host names it; withReadings adds the kept readings of the
// names (false when their table is not there). An empty text gives an empty condition.
RegisterHooks::Clause clause(const QString& kind, int inc, bool withReadings, const QString& text);

} // namespace expertsearch
