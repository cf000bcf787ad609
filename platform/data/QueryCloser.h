#pragma once

#include "platform/data/DataSet.h"

namespace plat {

// Closes a dataset when the scope that opened it ends, however it ends: a query left open
// would keep its rows and its statement on the connection.
class QueryCloser final {
public:
  explicit QueryCloser(DataSet& dataSet) : dataSet_(dataSet) {}
  ~QueryCloser() { dataSet_.close(); }
  QueryCloser(const QueryCloser&) = delete;
  QueryCloser& operator=(const QueryCloser&) = delete;

private:
  DataSet& dataSet_;
};

} // namespace plat
