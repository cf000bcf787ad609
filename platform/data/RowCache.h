#pragma once

#include "platform/Export.h"
#include "platform/data/FieldType.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <string_view>
#include <vector>

namespace plat {

// The fetched rows, held by column in each column's own type (text of a column in one block,
// numbers and dates as themselves, a bit for null), so a cell takes about the bytes of its value.
// Values go in and come out as the QVariants of the field's declared type.
class PLAT_API RowCache final {
public:
  void setTypes(const std::vector<FieldType>& types);
  size_t size() const { return rows_; }
  bool empty() const { return rows_ == 0; }
  void clear();

  QVariant cell(size_t row, size_t column) const;
  // A text column's cell straight from its block; empty for null. Other columns as cell's text.
  QString text(size_t row, size_t column) const;
  bool isNull(size_t row, size_t column) const { return columns_[column].nulls[row]; }
  // The microseconds below the millisecond a stored date and time holds beyond its cell, so a
  // row can be found by the value exactly as stored. 0 for other columns.
  int microseconds(size_t row, size_t column) const;
  std::vector<QVariant> row(size_t row) const;

  void append(const std::vector<QVariant>& values);
  // Filling straight from a client's buffers: one call per column of the row, then endRow.
  void appendNull(size_t column);
  void appendNumber(size_t column, int value);
  void appendReal(size_t column, double value);
  void appendDateTime(size_t column, const QDateTime& value, int microseconds = 0);
  // A local date and time as milliseconds of wall-clock time from the Julian day 0: made and
  // compared without the time zone's rules, which cost far more than reading the value.
  static qint64 wallClock(qint64 julianDay, int msecsOfDay) { return julianDay * 86400000 + msecsOfDay; }
  static qint64 wallClock(const QDate& date, const QTime& time)
  {
    return wallClock(date.toJulianDay(), time.msecsSinceStartOfDay());
  }
  void appendWallClock(size_t column, qint64 wallClock, int microseconds);
  qint64 wallClock(size_t row, size_t column) const { return columns_[column].times[row]; }
  void appendBlob(size_t column, std::string_view bytes);
  void appendUtf8(size_t column, std::string_view text); // converted once, onto the column's block
  void endRow() { ++rows_; }
  void insert(size_t row); // a row of nulls
  void assign(size_t row, const std::vector<QVariant>& values);
  void erase(size_t row);
  void reorder(const std::vector<int>& order); // row i takes what was row order[i]
  void squeeze();                              // gives back what growing left spare
  // The bytes the rows take, as reserved: what the cache costs, not what its values are.
  size_t memoryUsed() const;

private:
  struct Column {
    FieldType type = FieldType::String;
    std::vector<bool> nulls;
    std::vector<int> numbers;      // integer and boolean
    std::vector<double> reals;     // float
    std::vector<qint64> times;     // date and time, as wall clock
    std::vector<quint16> micros;   // and what it holds below the millisecond
    std::vector<QByteArray> blobs; // blob
    // Text and memo: where in the block the text lies. The block holds each text behind its
    // length, so a cell costs four bytes of place and two of length, not eight.
    std::vector<quint32> starts;
    std::vector<char16_t> text; // a replaced text stays behind until the rows are reread
  };
  template <class Action> static void eachStore(Column& column, Action action);
  static QVariant cell(const Column& column, size_t row);
  static void put(Column& column, size_t row, const QVariant& value);
  static quint32 storeText(Column& column, const QString& text); // onto the end of the column's block
  static size_t reserveText(Column& column, size_t units);       // room for a text of at most that many units
  static void endText(Column& column, size_t start);             // its length, once its units are in
  std::vector<Column> columns_;
  size_t rows_ = 0;
};

// What a statement returned, as a dataset takes it in.
struct FetchedRows {
  std::vector<QString> names;
  std::vector<FieldType> types;
  RowCache rows;
  bool hasRows = true; // false for a statement that returns no result set
};

} // namespace plat
