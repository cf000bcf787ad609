#pragma once

#include "platform/Export.h"

#include <QString>

#include <utility>
#include <vector>

namespace plat {

// What a connection string asks to open, read without touching any database.
struct ConnectionTarget {
  enum class Kind { SQLite, PostgreSQL };
  Kind kind = Kind::SQLite;
  QString path;          // SQLite: the database file
  bool readOnly = false; // SQLite: "mode=ro" in the query part
  QString host;          // PostgreSQL
  int port = 5432;
  QString database;
  QString userName;
  QString password;
  QString options; // the address's options as shown, "key=value;key=value"
  std::vector<std::pair<QString, QString>> optionItems; // each option apart, as the client takes it
};

// "sqlite:PATH", "sqlite:PATH?mode=ro" or "postgresql://user:password@host:port/db?key=value"
// ("postgres://" too). Throws DatabaseError when the string is malformed.
PLAT_API ConnectionTarget parseConnectionString(const QString& connectionString);

} // namespace plat
