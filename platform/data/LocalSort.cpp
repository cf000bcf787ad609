#include "platform/data/LocalSort.h"

#include <QCollator>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <numeric>

namespace plat {

void LocalSort::forget(int origin)
{
  if (const auto at = static_cast<size_t>(origin); at < keys_.size()) {
    keys_[at].reset();
    ranks_.clear();
  }
}

void LocalSort::clear()
{
  keyColumn_ = -1;
  keys_.clear();
  ranks_.clear();
}

std::vector<int> LocalSort::order(const RowCache& rows, const std::vector<int>& origin, int origins,
                                  size_t column, FieldType type, bool ascending)
{
  // Equal keys keep the fetched order, whatever was sorted before.
  std::vector<int> byOrigin(static_cast<size_t>(origins), -1);
  for (size_t i = 0; i < rows.size(); ++i)
    byOrigin[static_cast<size_t>(origin[i])] = static_cast<int>(i);
  std::vector<int> order;
  order.reserve(rows.size());
  for (const int row : byOrigin)
    if (row >= 0)
      order.push_back(row);
  std::vector<char> nulls(rows.size());
  for (size_t i = 0; i < rows.size(); ++i)
    nulls[i] = rows.isNull(i, column);
  // Nulls come first in ascending order (and last in descending, its mirror).
  auto sortWith = [&](auto less) {
    auto nullsFirst = [&](int a, int b) {
      const bool nullA = nulls[static_cast<size_t>(a)], nullB = nulls[static_cast<size_t>(b)];
      if (nullA || nullB)
        return nullA && !nullB;
      return less(a, b);
    };
    if (ascending)
      std::stable_sort(order.begin(), order.end(), nullsFirst);
    else
      std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return nullsFirst(b, a); });
  };
  // Values of other types are read once, not at every comparison.
  std::vector<QVariant> values;
  if (type != FieldType::String && type != FieldType::Memo && type != FieldType::DateTime) {
    values.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
      values.push_back(rows.cell(i, column));
  }
  auto valueOf = [&](int row) -> const QVariant& { return values[static_cast<size_t>(row)]; };
  switch (type) {
  case FieldType::String:
  case FieldType::Memo: {
    // Keys are made once per row. Opening a collator costs more than sorting a few thousand
    // rows: one serves every sort.
    static const QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    if (keyColumn_ != static_cast<int>(column)) {
      keys_.clear();
      ranks_.clear();
      keyColumn_ = static_cast<int>(column);
    }
    const auto count = static_cast<size_t>(origins);
    if (ranks_.size() != count) {
      keys_.resize(count);
      // Names repeat in a register: one key per distinct text, shared by the rows that hold it,
      // and only the distinct keys are sorted.
      QHash<QString, int> slotOf;
      std::vector<QCollatorSortKey> keys;
      std::vector<int> slotOfRow(rows.size());
      for (size_t i = 0; i < rows.size(); ++i) {
        auto& key = keys_[static_cast<size_t>(origin[i])];
        QString text = rows.text(i, column);
        auto slot = slotOf.constFind(text);
        if (slot == slotOf.constEnd()) {
          if (!key)
            key.emplace(collator.sortKey(text));
          slot = slotOf.insert(std::move(text), static_cast<int>(keys.size()));
          keys.push_back(*key);
        } else if (!key) {
          key.emplace(keys[static_cast<size_t>(*slot)]);
        }
        slotOfRow[i] = *slot;
      }
      const std::vector<int> rankOf = collationRanks(keys);
      ranks_.assign(count, 0);
      for (size_t i = 0; i < rows.size(); ++i)
        ranks_[static_cast<size_t>(origin[i])] = rankOf[static_cast<size_t>(slotOfRow[i])];
    }
    std::vector<int> ranks(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
      ranks[i] = ranks_[static_cast<size_t>(origin[i])];
    sortWith([&](int a, int b) { return ranks[static_cast<size_t>(a)] < ranks[static_cast<size_t>(b)]; });
    break;
  }
  case FieldType::Integer:
  case FieldType::Boolean:
    sortWith([&](int a, int b) { return valueOf(a).toInt() < valueOf(b).toInt(); });
    break;
  case FieldType::Float:
    sortWith([&](int a, int b) { return valueOf(a).toDouble() < valueOf(b).toDouble(); });
    break;
  case FieldType::DateTime:
    // Wall-clock time orders as the local times do, without making one of them.
    sortWith([&](int a, int b) {
      return rows.wallClock(static_cast<size_t>(a), column) < rows.wallClock(static_cast<size_t>(b), column);
    });
    break;
  case FieldType::Blob:
    sortWith([&](int a, int b) { return valueOf(a).toByteArray() < valueOf(b).toByteArray(); });
    break;
  }
  return order;
}

std::vector<int> collationRanks(const std::vector<QCollatorSortKey>& keys)
{
  std::vector<int> byKey(keys.size());
  std::iota(byKey.begin(), byKey.end(), 0);
  std::sort(byKey.begin(), byKey.end(), [&](int a, int b) {
    return keys[static_cast<size_t>(a)].compare(keys[static_cast<size_t>(b)]) < 0;
  });
  std::vector<int> rank(keys.size());
  int ranks = 0;
  for (size_t i = 0; i < byKey.size(); ++i) {
    if (i > 0 && keys[static_cast<size_t>(byKey[i - 1])].compare(keys[static_cast<size_t>(byKey[i])]) != 0)
      ++ranks;
    rank[static_cast<size_t>(byKey[i])] = ranks;
  }
  return rank;
}

} // namespace plat
