#pragma once

#include <QString>

#include <vector>

namespace pinyin {

// A name as it is typed in Latin letters: the syllables' initials ("wjg") and the syllables run
// together ("wangjianguo"), in lower case.
struct Reading {
  QString initials;
  QString full;
  bool operator==(const Reading&) const = default;
};

// Every reading of a name: one, or one per reading of a surname read two ways (单: shan, dan).
// Characters that are not Han are kept as they are, lowered; blanks and dots are dropped.
std::vector<Reading> readings(const QString& name);

// A search text as the readings are kept: lowered, without blanks.
QString searchForm(const QString& text);

} // namespace pinyin
