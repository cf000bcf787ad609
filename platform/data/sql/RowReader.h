#pragma once

#include "platform/data/FieldType.h"
#include "platform/data/RowCache.h"

#include <QString>

#include <map>

namespace plat {

class SqlSession;
class Statement;

// Reads every row of a statement that has run straight into a row cache, each value as its
// column's type: the declared type (by lower-case name) where known, else the client's.
FetchedRows readRows(SqlSession& session, Statement& statement, const std::map<QString, FieldType>& declared);

} // namespace plat
