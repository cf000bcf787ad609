#pragma once

#include "platform/Export.h"
#include "platform/data/FieldType.h"
#include "platform/data/RowCache.h"

#include <QCollatorSortKey>

#include <optional>
#include <vector>

namespace plat {

// The order of a dataset's fetched rows by one column: stable, text in pinyin order as users of
// a Chinese register expect, nulls first ascending (and last descending, its mirror). A row is
// known by its origin, its place in fetch order, so equal values keep the fetched order whatever
// was sorted before. The collation keys of the last text column sorted are kept by origin:
// sorting it again the other way round needs no new keys.
class LocalSort final {
public:
  // Row i of the new order is what was row order[i]. origins counts every origin ever given.
  std::vector<int> order(const RowCache& rows, const std::vector<int>& origin, int origins, size_t column,
                         FieldType type, bool ascending);
  void forget(int origin); // that row's value changed: its key is stale
  void clear();            // the rows were read again

private:
  int keyColumn_ = -1;
  std::vector<std::optional<QCollatorSortKey>> keys_;
  // The place of each origin's key among all keys (equal keys share one), so that sorting the
  // same column again compares integers. Any new or changed key makes them all stale.
  std::vector<int> ranks_;
};

// The place of each key in collation order, keys the collator holds equal sharing one: rows
// ordered by these compare integers, and a counting sort on them keeps equal names as read.
PLAT_API std::vector<int> collationRanks(const std::vector<QCollatorSortKey>& keys);

} // namespace plat
