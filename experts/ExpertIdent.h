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
// length tells nothing. The check character of an 18-character number is not examined.
Facts read(const QString& text);

} // namespace expertident
