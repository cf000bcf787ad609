#pragma once

#include <QDate>
#include <QString>

#include <optional>

// What an identity number tells of its holder, read as the sheet reads it while it is typed.
namespace expertident {

struct Facts {
  std::optional<int> sex;        // 0 for an odd sex digit ("男"), 1 for an even one ("女")
  std::optional<QDate> birthday; // only a real calendar date
};

// 15 characters after trimming: first generation, century 19; 18: second generation. Any other
// length tells nothing. The check character of an 18-character number is not examined here.
// Lengths and positions count characters (code points).
Facts read(const QString& text);

// The length of a text in characters.
qsizetype length(const QString& text);

// 15 digits, or 18 of which the last may be X or x, blanks around them aside.
bool wellFormed(const QString& text);

// What is doubtful about a number of 15 or 18 characters: other characters than digits (and a
// last X), a check character that does not match (ISO 7064 MOD 11-2) or a birth date after
// today. Empty when nothing is, and for every other length: the sheet's colour tells of those.
QString doubt(const QString& text, const QDate& today);

} // namespace expertident
