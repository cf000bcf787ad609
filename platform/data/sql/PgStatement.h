#pragma once

#include "platform/data/sql/Statement.h"

#include <QByteArray>
#include <QtGlobal>

#include <string>
#include <vector>

struct pg_result;

namespace plat {

class PgSession;

// A statement through libpq: values go as parameter arrays, rows of a read stream in one at a
// time, so a large result never waits whole in the client's memory.
class PgStatement final : public Statement {
public:
  // name is the server-side name of a statement kept for reuse, empty for one that is not.
  PgStatement(PgSession& session, QString text, std::vector<QString> names, QByteArray sql, bool parse,
              QByteArray name);
  ~PgStatement() override;

  void run() override;
  bool returnsRows() const override;
  int columnCount() const override;
  QString columnName(int column) const override;
  FieldType columnType(int column) const override;
  bool next() override;
  ValueKind kind(int column) const override;
  qint64 integer(int column) const override;
  double real(int column) const override;
  std::string_view bytes(int column) override;
  qint64 rowsAffected() const override { return changes_; }
  void finish() override;

protected:
  void bindNull(int position) override;
  void bindInteger(int position, qint64 value) override;
  void bindReal(int position, double value) override;
  void bindText(int position, const QByteArray& utf8) override;
  void bindBlob(int position, const QByteArray& bytes) override;

private:
  void set(int position, QByteArray value, bool binary);
  // The result now read; a row streamed after the first keeps the column types already known.
  void take(pg_result* result, bool nextRow = false);
  void drain(); // reads what the server still sends for this statement
  // Drains after the statement's own result; throws a refusal that came after it, as a check
  // deferred to the commit of a statement outside a transaction does.
  void drainAfterResult();
  void fail(pg_result* result); // drains, then throws the result's refusal
  PgSession& session_;
  QByteArray sql_;
  bool parse_;
  QByteArray name_;
  quint64 preparedOn_ = 0; // the session's generation it was prepared on, 0 when not yet
  std::vector<QByteArray> values_;
  std::vector<char> nulls_;
  std::vector<char> binary_;
  pg_result* result_ = nullptr; // the rows now read (one in streaming)
  std::vector<unsigned> types_; // of result_'s columns, asked once per result, not per value
  int row_ = -1;
  bool streaming_ = false; // rows still to come from the server
  bool ran_ = false;
  qint64 changes_ = -1;
  std::string scratch_; // a decoded blob
};

} // namespace plat
