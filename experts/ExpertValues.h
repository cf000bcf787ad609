#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace plat {
class DataSet;
class Query;
} // namespace plat

namespace expertvalues {

// The values the tenant's experts hold in one column, once each, blank ones left out, in the
// order the database gives them. Opening goes through the host, which tells why it failed.
QStringList inUse(plat::Query& query, const std::function<bool(plat::DataSet*)>& open, int inc,
                  const QString& field);

} // namespace expertvalues
