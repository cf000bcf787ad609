#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace plat {
class Query;
}

namespace bench {

class BenchFill;

// A window's statement with its values, run on the database's own client library (SQLite's C
// API, libpq in single-row mode): prepared once, every column of every row read into plain
// vectors. What the database and its client alone cost for that work.
class BenchStatement final {
public:
  using Value = std::variant<std::monostate, std::int64_t, double, std::string>;
  using Rows = std::vector<std::vector<Value>>;

  // The statement a dataset ran last, with the values of the parameters it names.
  static BenchStatement of(BenchFill& fill, const plat::Query& query);
  // The parameters a dataset's statement names, with the values it holds for them.
  static std::vector<std::pair<QString, QVariant>> parameters(const plat::Query& query);
  BenchStatement(BenchFill& fill, const QString& text, std::vector<std::pair<QString, QVariant>> values = {});
  ~BenchStatement();
  BenchStatement(BenchStatement&&) noexcept;
  BenchStatement& operator=(BenchStatement&&) = delete;

  // The value of a parameter for the next reads.
  void bind(const QString& name, const QVariant& value);
  // Throws std::runtime_error when the database refuses the statement.
  Rows read();
  int count() { return static_cast<int>(read().size()); }
  // The index of the result's column of that name, any letter case; throws when there is none.
  size_t column(const char* name) const;

  // A value as a window shows it: PostgreSQL gives every value as text, SQLite numbers as such.
  static QString text(const Value& value);
  static std::int64_t number(const Value& value);
  static bool isNull(const Value& value) { return std::holds_alternative<std::monostate>(value); }

  struct Client; // the connection of the fill's floors, one per fill

private:
  Client* client_;
  std::string sql_; // the statement with numbered parameters
  std::vector<std::pair<QString, QVariant>> values_;
  std::vector<QString> order_; // the parameter of each number
  void* prepared_ = nullptr;   // SQLite's statement; PostgreSQL's is named after this object
  std::string name_;
  std::vector<std::string> columns_; // the result's column names, known once prepared
};

} // namespace bench
