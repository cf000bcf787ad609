#pragma once

#include "platform/data/ConnectionString.h"
#include "platform/data/sql/Session.h"

#include <QByteArray>
#include <QtGlobal>

#include <vector>

struct pg_conn;
struct pg_result;

namespace plat {

class PgStatement;

// A connection through libpq. Its options go to the server as keyword and value pairs, so no
// value can change another.
class PgSession final : public Session {
public:
  explicit PgSession(ConnectionTarget target);
  ~PgSession() override;

  void open() override;
  void close() override;
  bool isOpen() const override { return conn_ != nullptr; }
  bool isLost(const DatabaseError& error) const override;
  std::unique_ptr<Statement> prepare(const QString& text, bool parse, bool keep) override;

  pg_conn* handle() const { return conn_; }
  quint64 generation() const { return generation_; }
  // A connection reads one result at a time: the statement still streaming is read to its end
  // before another one is sent.
  void settle();
  void streaming(PgStatement* statement) { streaming_ = statement; }
  PgStatement* streaming() const { return streaming_; }

  // A kept statement the server may forget. Names gather and go in one message, outside
  // transactions, so dropping the statement cache costs no round trip a statement.
  void release(const QByteArray& name);
  void releaseForgotten();

  // The refusal a result (or, without one, the connection) reports, its cause from the SQLSTATE.
  DatabaseError error(const pg_result* result, const QString& prefix = {}) const;

private:
  void applySettings();
  ConnectionTarget target_;
  pg_conn* conn_ = nullptr;
  PgStatement* streaming_ = nullptr;
  quint64 generation_ = 0;
  int names_ = 0;
  std::vector<QByteArray> released_;
};

} // namespace plat
