#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace plat {

// A statement with its :name placeholders turned into the client's numbered ones ("?1" for
// SQLite, "$1" for PostgreSQL), outside literals, quoted names, comments and "::" casts. A name
// used twice (in any letter case) is one parameter.
struct NumberedText {
  QByteArray text; // UTF-8, as the clients take it
  std::vector<QString> names;
};
NumberedText numbered(const QString& text, char marker);

} // namespace plat
