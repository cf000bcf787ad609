#pragma once

#include "platform/data/Dialect.h"
#include "platform/data/sql/Session.h"

struct sqlite3;

namespace plat {

// A connection through SQLite's own C API.
class SqliteSession final : public Session {
public:
  SqliteSession(QString path, bool readOnly);
  ~SqliteSession() override;

  void open() override;
  void close() override;
  bool isOpen() const override { return db_ != nullptr; }
  bool isLost(const DatabaseError& error) const override;
  std::unique_ptr<Statement> prepare(const QString& text, bool parse, bool keep) override;

  // The refusal of the last call on a handle, with its extended result code.
  static DatabaseError error(sqlite3* db, const QString& prefix = {});

private:
  QString path_;
  bool readOnly_;
  sqlite3* db_ = nullptr;
};

} // namespace plat
