#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <vector>

namespace bench {

// The order in which a floor shows its rows: by name in pinyin order, as the program lists them,
// one collation key per distinct name and equal names in the order read. nameOf(i) gives row i's
// name, so a floor decodes each name no more often than it did before it sorted.
template <class NameOf> std::vector<int> pinyinOrder(std::size_t count, NameOf nameOf)
{
  static const QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
  QHash<QString, int> slotOf;
  std::vector<QCollatorSortKey> keys;
  std::vector<int> groupOf;
  groupOf.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const QString name = nameOf(i);
    auto slot = slotOf.constFind(name);
    if (slot == slotOf.constEnd()) {
      slot = slotOf.insert(name, static_cast<int>(keys.size()));
      keys.push_back(collator.sortKey(name));
    }
    groupOf.push_back(*slot);
  }
  std::vector<int> byKey(keys.size());
  std::iota(byKey.begin(), byKey.end(), 0);
  std::sort(byKey.begin(), byKey.end(), [&](int a, int b) {
    return keys[static_cast<std::size_t>(a)].compare(keys[static_cast<std::size_t>(b)]) < 0;
  });
  std::vector<int> rank(keys.size());
  for (std::size_t i = 0; i < byKey.size(); ++i)
    rank[static_cast<std::size_t>(byKey[i])] = static_cast<int>(i);
  std::vector<int> order(count);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return rank[static_cast<std::size_t>(groupOf[static_cast<std::size_t>(a)])] <
           rank[static_cast<std::size_t>(groupOf[static_cast<std::size_t>(b)])];
  });
  return order;
}

} // namespace bench
