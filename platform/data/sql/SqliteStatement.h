#pragma once

#include "platform/data/sql/Statement.h"

struct sqlite3;
struct sqlite3_stmt;

namespace plat {

class SqliteStatement final : public Statement {
public:
  SqliteStatement(QString text, std::vector<QString> names, sqlite3* db, sqlite3_stmt* statement);
  ~SqliteStatement() override;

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
  void stop();                  // back to before the first step, keeping the bindings
  void check(int result) const; // throws on a refused binding
  bool step();
  sqlite3* db_;
  sqlite3_stmt* statement_;
  bool stepped_ = false; // run since the last reset
  bool pending_ = false; // the first row was stepped to by run and not yet taken by next
  bool done_ = false;
  qint64 changes_ = -1;
};

} // namespace plat
