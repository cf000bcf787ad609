#pragma once

#include <QHash>
#include <QString>

#include <vector>

namespace draw {

// Finds, among a fixed list of names, the first one that lies inside a given text or contains
// it. Built once for a draw's tenderer and bidders and asked once per expert: a thousand bidders
// and a hundred thousand experts cost a pass over each expert's name, not a comparison with
// every bidder.
class NameSearch final {
public:
  explicit NameSearch(const std::vector<QString>& names); // none of them empty

  static constexpr int none = -1;
  // The index of the first name that equals the text, lies inside it or holds it; none if none.
  int firstRelated(const QString& text) const;

private:
  // Names inside the text: one automaton over every name, walked along the text.
  struct Node {
    std::vector<std::pair<char16_t, int>> next; // sorted by character
    int fail = 0;
    int first = none; // the first name ending here or at a suffix of this node
  };
  int step(int node, char16_t c) const;
  std::vector<Node> nodes_;
  // The text inside a name: every piece of every name, with the first name holding it.
  QHash<QString, int> pieces_;
};

} // namespace draw
