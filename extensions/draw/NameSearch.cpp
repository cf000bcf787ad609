/*
 * Answers which listed name first equals, contains or lies inside a text. The constructor puts
 * each name into a character trie, records its substrings in a hash, and then adds failure links
 * that make the trie an Aho-Corasick automaton. firstRelated() looks the whole text up in the hash
 * and walks it through the automaton, and the lower index of the two wins. Nodes refer to each
 * other by index into nodes_, with 0 as the root.
 */
#include "extensions/draw/NameSearch.h"

#include <algorithm>
#include <deque>

namespace draw {

namespace {

int childOf(const std::vector<std::pair<char16_t, int>>& next, char16_t c)
{
  const auto at = std::lower_bound(next.begin(), next.end(), c,
                                   [](const std::pair<char16_t, int>& e, char16_t k) { return e.first < k; });
  return at != next.end() && at->first == c ? at->second : NameSearch::none;
}

// The lower of two indices, where none means no index; a plain min would let none, being -1, win
// over every real one.
int earlier(int a, int b)
{
  if (a == NameSearch::none)
    return b;
  if (b == NameSearch::none)
    return a;
  return std::min(a, b);
}

} // namespace

NameSearch::NameSearch(const std::vector<QString>& names) : nodes_(1)
{
  for (int index = 0; index < static_cast<int>(names.size()); ++index) {
    const QString& name = names[static_cast<size_t>(index)];
    int node = 0;
    for (const QChar c : name) {
      auto& next = nodes_[static_cast<size_t>(node)].next;
      const auto at =
          std::lower_bound(next.begin(), next.end(), c.unicode(),
                           [](const std::pair<char16_t, int>& e, char16_t k) { return e.first < k; });
      if (at != next.end() && at->first == c.unicode()) {
        node = at->second;
        continue;
      }
      const int added = static_cast<int>(nodes_.size());
      // The insert must come before nodes_ grows: next refers into a node, and emplace_back may
      // move the nodes and leave it dangling.
      next.insert(at, {c.unicode(), added});
      nodes_.emplace_back();
      node = added;
    }
    Node& end = nodes_[static_cast<size_t>(node)];
    // A name listed twice ends at the same node and keeps its lower index.
    end.first = earlier(end.first, index);

    // Names are short (a firm's name): their pieces stay few.
    for (qsizetype from = 0; from < name.size(); ++from)
      for (qsizetype length = 1; from + length <= name.size(); ++length) {
        // A name of 4 characters has up to 10 pieces, the whole name among them, so equality is
        // found here too.
        const QString piece = name.mid(from, length);
        if (!pieces_.contains(piece)) // names come in order: the first holder stays
          pieces_.insert(piece, index);
      }
  }

  // Failure links breadth first, so a node's suffix is done before the node.
  std::deque<int> queue;
  // Children of the root are linked by hand: step(0, c) would find the child itself and make it
  // its own failure link.
  for (const auto& [c, child] : nodes_.front().next) {
    nodes_[static_cast<size_t>(child)].fail = 0;
    queue.push_back(child);
  }
  while (!queue.empty()) {
    const int node = queue.front();
    queue.pop_front();
    for (const auto& [c, child] : nodes_[static_cast<size_t>(node)].next) {
      const int fail = step(nodes_[static_cast<size_t>(node)].fail, c);
      Node& n = nodes_[static_cast<size_t>(child)];
      n.fail = fail;
      // The failure node is shallower and already finished, so its first covers the shorter names
      // ending here. The search then needs to look at one node per character.
      n.first = earlier(n.first, nodes_[static_cast<size_t>(fail)].first);
      queue.push_back(child);
    }
  }
}

// Follows failure links until some node has a child for c, or gives up at the root. Each link
// leads to a shallower node, so the loop ends.
int NameSearch::step(int node, char16_t c) const
{
  for (;;) {
    const int child = childOf(nodes_[static_cast<size_t>(node)].next, c);
    if (child != none)
      return child;
    if (node == 0)
      return 0;
    node = nodes_[static_cast<size_t>(node)].fail;
  }
}

// With the names ab and bc, the text abc reaches the node of ab (index 0), then falls back to b
// and on to bc (index 1), and 0 is returned. An empty text is no piece and takes no step, so it
// gives none.
int NameSearch::firstRelated(const QString& text) const
{
  int found = pieces_.value(text, none);
  int node = 0;
  for (const QChar c : text) {
    node = step(node, c.unicode());
    found = earlier(found, nodes_[static_cast<size_t>(node)].first);
  }
  return found;
}

} // namespace draw
