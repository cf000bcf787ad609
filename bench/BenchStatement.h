#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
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
  // A value read, as a view into its result: valid while the result lives.
  struct Value {
    enum class Kind : std::uint8_t { Null, Integer, Real, Text };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string_view text; // UTF-8 as the client gave it
  };
  class Rows;
  // One row of a result.
  class Row {
  public:
    Value operator[](size_t column) const;
    size_t size() const;

  private:
    friend class Rows;
    Row(const Rows& rows, size_t first) : rows_(&rows), first_(first) {}
    const Rows* rows_;
    size_t first_; // its first cell
  };
  // A result as one run of cells and one buffer of their texts, as a client hands them over:
  // a read allocates per result, not per row or value.
  class Rows {
  public:
    size_t size() const { return columns_ == 0 ? 0 : cells_.size() / columns_; }
    bool empty() const { return cells_.empty(); }
    Row operator[](size_t row) const { return Row(*this, row * columns_); }
    const void* data() const { return cells_.data(); }
    void clear();

    class const_iterator {
    public:
      const_iterator(const Rows& rows, size_t row) : rows_(&rows), row_(row) {}
      Row operator*() const { return (*rows_)[row_]; }
      const_iterator& operator++()
      {
        ++row_;
        return *this;
      }
      bool operator!=(const const_iterator& other) const { return row_ != other.row_; }

    private:
      const Rows* rows_;
      size_t row_;
    };
    const_iterator begin() const { return {*this, 0}; }
    const_iterator end() const { return {*this, size()}; }

  private:
    friend class BenchStatement;
    friend class Row;
    struct Cell {
      std::uint64_t bits = 0; // the integer, the double's bits, or the text's offset
      std::uint32_t length = 0;
      Value::Kind kind = Value::Kind::Null;
    };
    void addText(const char* text, size_t length);
    std::vector<Cell> cells_;
    std::string texts_;
    size_t columns_ = 0;
  };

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
  static bool isNull(const Value& value) { return value.kind == Value::Kind::Null; }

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
