#pragma once

#include <QString>

namespace draw {

// How two employers' names are compared when experts are left out of a draw: spellings of one
// firm must meet (blanks, full-width letters, a legal-form suffix), and a name inside another is
// only a question for the user.
class EmployerName final {
public:
  enum class Match { None, Same, Contains };

  // NFKC, letter case folded, blanks and punctuation dropped, then one trailing legal-form
  // suffix removed (the longest that fits, and never the whole name).
  static QString normalised(const QString& name);
  // None whenever either name normalises to nothing: an expert without an employer matches no one.
  static Match match(const QString& a, const QString& b);
};

} // namespace draw
