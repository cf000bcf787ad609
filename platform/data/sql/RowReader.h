#pragma once

#include "platform/data/FieldType.h"
#include "platform/data/RowCache.h"

#include <QSqlQuery>
#include <QString>

#include <map>

namespace plat {

// Reads every row of an executed query, converting each value to its column's type: the
// declared type (by lower-case name) where known, else the driver's.
FetchedRows readRows(QSqlQuery& query, const std::map<QString, FieldType>& declared);

} // namespace plat
