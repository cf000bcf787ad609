#pragma once

#include "platform/data/sql/Statement.h"

#include <QString>

#include <memory>

namespace plat {

class DatabaseError;

// An open connection of one of the database clients.
class Session {
public:
  Session() = default;
  virtual ~Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Opens (again), with the connection's settings; throws DatabaseError, never showing the
  // password.
  virtual void open() = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  // Whether an error means the connection itself is gone.
  virtual bool isLost(const DatabaseError& error) const = 0;
  // A statement of the text; with parse off, ":name" is no placeholder (and PostgreSQL may run
  // several statements). keep says it will run again and again. Throws DatabaseError.
  virtual std::unique_ptr<Statement> prepare(const QString& text, bool parse, bool keep) = 0;
};

} // namespace plat
