/*
 * Holds fetched rows column by column: null bits, one typed store per column, and for text a
 * shared block of UTF-16 units in which each text follows its length. Rows come in through
 * append() as a whole or through the single-value functions column by column, and cell(), text()
 * and row() turn them back into Qt values. All per-row stores of a column must stay equally long,
 * so inserting, erasing and reordering go through eachStore(). Text blocks only grow while rows
 * are edited: a changed text is written at the end and its row's start offset moved there.
 */
#include "platform/data/RowCache.h"

#include "platform/data/DatabaseError.h"

#include <algorithm>
#include <limits>
#include <type_traits>

namespace plat {

namespace {

// A length below 0x8000 takes one unit before its text; a longer one two, the first flagged.
constexpr char16_t longLength = 0x8000;

// Lengths up to 0x7FFF fit beside the clear flag bit; 0x8000 is the first to need two units.
size_t lengthUnits(size_t length)
{
  return length < longLength ? 1 : 2;
}

// Values in UTC or another zone are converted first, so the stored number stands for the date and
// time on the local clock.
qint64 wallClockOf(const QDateTime& value)
{
  const QDateTime local = value.timeSpec() == Qt::LocalTime ? value : value.toLocalTime();
  return RowCache::wallClock(local.date(), local.time());
}

} // namespace

// Drops all rows and text. The types set here decide which store each later value goes to, so this
// comes before any row is added.
void RowCache::setTypes(const std::vector<FieldType>& types)
{
  columns_.assign(types.size(), Column());
  for (size_t i = 0; i < types.size(); ++i)
    columns_[i].type = types[i];
  rows_ = 0;
}

// The column types go too, so setTypes() is needed again before new rows are added.
void RowCache::clear()
{
  columns_.clear();
  rows_ = 0;
}

// Runs the action on every per-row store of the column: its null bits and its values.
template <class Action> void RowCache::eachStore(Column& column, Action action)
{
  // The text block is not visited: it has no entry per row, only the offsets in starts do.
  action(column.nulls);
  switch (column.type) {
  case FieldType::Integer:
  case FieldType::Boolean:
    action(column.numbers);
    break;
  case FieldType::Float:
    action(column.reals);
    break;
  case FieldType::DateTime:
    action(column.times);
    action(column.micros);
    break;
  case FieldType::Blob:
    action(column.blobs);
    break;
  case FieldType::String:
  case FieldType::Memo:
    action(column.starts);
    break;
  }
}

// Starts a text of at most the given number of units and returns its offset. The caller then
// pushes the units and calls endText(), with no other text begun on that column in between.
size_t RowCache::reserveText(Column& column, size_t units)
{
  std::vector<char16_t>& block = column.text;
  const size_t start = block.size();
  const size_t prefix = lengthUnits(units);
  // Offsets are kept in 32 bits and a long length in 31, 15 in the first unit and 16 in the
  // second. The check comes before the block is touched.
  if (start + prefix + units > std::numeric_limits<quint32>::max() || units >= (size_t(1) << 31))
    throw DatabaseError(QStringLiteral("the rows read hold more text than one dataset can keep"));
  // Growing stays geometric however the texts come.
  if (block.capacity() < start + prefix + units)
    block.reserve(std::max(block.capacity() * 2, start + prefix + units));
  // The flag is set now because the prefix size is fixed before the final length is known;
  // endText() reads it to see how many units to fill.
  block.resize(start + prefix, prefix == 2 ? longLength : 0);
  return start;
}

// Writes the real length into the prefix. 70000 units, 0x11170, become 0x8001 and 0x1170. The flag
// decides the form, not the length: 40000 bytes of UTF-8 that decode to 20000 units keep the
// two-unit prefix, 0x8000 and 20000.
void RowCache::endText(Column& column, size_t start)
{
  std::vector<char16_t>& block = column.text;
  if (block[start] & longLength) {
    const size_t length = block.size() - start - 2;
    block[start] = static_cast<char16_t>(longLength | (length >> 16));
    block[start + 1] = static_cast<char16_t>(length & 0xFFFF);
  } else {
    block[start] = static_cast<char16_t>(block.size() - start - 1);
  }
}

quint32 RowCache::storeText(Column& column, const QString& text)
{
  const size_t start = reserveText(column, static_cast<size_t>(text.size()));
  column.text.insert(column.text.end(), text.utf16(), text.utf16() + text.size());
  endText(column, start);
  return static_cast<quint32>(start);
}

// Overwrites one value in place. An unchanged text returns early, since storing it again would add
// another copy to the block.
void RowCache::put(Column& column, size_t row, const QVariant& value)
{
  const bool null = value.isNull();
  // A posted row keeps the texts it did not change where they are.
  if (!null && !column.nulls[row] && (column.type == FieldType::String || column.type == FieldType::Memo) &&
      cell(column, row) == value)
    return;
  column.nulls[row] = null;
  switch (column.type) {
  case FieldType::Integer:
  case FieldType::Boolean:
    column.numbers[row] = null ? 0 : value.toInt();
    break;
  case FieldType::Float:
    column.reals[row] = null ? 0.0 : value.toDouble();
    break;
  case FieldType::DateTime: {
    const qint64 time = null ? 0 : wallClockOf(value.toDateTime());
    // The same value read again keeps what it holds below the millisecond.
    if (column.times[row] != time)
      column.micros[row] = 0;
    // Stored after the comparison above, which needs the old time.
    column.times[row] = time;
    break;
  }
  case FieldType::Blob:
    column.blobs[row] = null ? QByteArray() : value.toByteArray();
    break;
  case FieldType::String:
  case FieldType::Memo: {
    if (null) {
      // Offset 0 may also be where a real text starts, so readers must check the null bit before
      // following it.
      column.starts[row] = 0;
      break;
    }
    column.starts[row] = storeText(column, value.toString());
    break;
  }
  }
}

QVariant RowCache::cell(size_t row, size_t column) const
{
  return cell(columns_[column], row);
}

// Reads text columns straight from the block without making a QVariant; other types are converted
// from their cell value.
QString RowCache::text(size_t row, size_t column) const
{
  const Column& stored = columns_[column];
  if (stored.type != FieldType::String && stored.type != FieldType::Memo)
    return cell(stored, row).toString();
  if (stored.nulls[row])
    return {};
  const char16_t* at = stored.text.data() + stored.starts[row];
  size_t length = *at++;
  // Undoes endText(): the first unit without its flag is the high part, the next unit the low 16
  // bits.
  if (length & longLength)
    length = ((length & ~size_t(longLength)) << 16) | *at++;
  return QString(reinterpret_cast<const QChar*>(at), static_cast<qsizetype>(length));
}

// A null comes back as an invalid QVariant, whatever the column's type.
QVariant RowCache::cell(const Column& stored, size_t row)
{
  if (stored.nulls[row])
    return {};
  switch (stored.type) {
  case FieldType::Integer:
  case FieldType::Boolean:
    return QVariant(stored.numbers[row]);
  case FieldType::Float:
    return QVariant(stored.reals[row]);
  case FieldType::DateTime:
    // The quotient is the Julian day, the remainder the milliseconds of that day: 211813491600000
    // gives day 2451545, 2000-01-01, and 3600000, 01:00. The microseconds are not part of the
    // result; microseconds() returns them.
    return QVariant(
        QDateTime(QDate::fromJulianDay(stored.times[row] / 86400000),
                  QTime::fromMSecsSinceStartOfDay(static_cast<int>(stored.times[row] % 86400000))));
  case FieldType::Blob:
    return QVariant(stored.blobs[row]);
  case FieldType::String:
  case FieldType::Memo: {
    const char16_t* at = stored.text.data() + stored.starts[row];
    size_t length = *at++;
    if (length & longLength)
      length = ((length & ~size_t(longLength)) << 16) | *at++;
    // An empty text is no null: it goes into statements as '' again.
    if (length == 0)
      return QVariant(QString(QLatin1String("")));
    return QVariant(QString(reinterpret_cast<const QChar*>(at), static_cast<qsizetype>(length)));
  }
  }
  return {};
}

std::vector<QVariant> RowCache::row(size_t row) const
{
  std::vector<QVariant> values;
  values.reserve(columns_.size());
  for (size_t column = 0; column < columns_.size(); ++column)
    values.push_back(cell(row, column));
  return values;
}

// Reading fills the cache a row at a time: each value goes straight onto the end of its stores.
void RowCache::append(const std::vector<QVariant>& values)
{
  // There must be a value for every column, in column order.
  for (size_t index = 0; index < columns_.size(); ++index) {
    Column& column = columns_[index];
    const QVariant& value = values[index];
    const bool null = value.isNull();
    column.nulls.push_back(null);
    switch (column.type) {
    case FieldType::Integer:
    case FieldType::Boolean:
      column.numbers.push_back(null ? 0 : value.toInt());
      break;
    case FieldType::Float:
      column.reals.push_back(null ? 0.0 : value.toDouble());
      break;
    case FieldType::DateTime:
      column.times.push_back(null ? 0 : wallClockOf(value.toDateTime()));
      // A QDateTime goes no finer than the millisecond, so nothing is known below it.
      column.micros.push_back(0);
      break;
    case FieldType::Blob:
      column.blobs.push_back(null ? QByteArray() : value.toByteArray());
      break;
    case FieldType::String:
    case FieldType::Memo:
      column.starts.push_back(null ? 0 : storeText(column, value.toString()));
      break;
    }
  }
  // The row is counted here; the single-value functions below leave rows_ as it is.
  ++rows_;
}

void RowCache::appendNull(size_t index)
{
  Column& column = columns_[index];
  column.nulls.push_back(true);
  // eachStore() also visits the null bits, which already got their entry above. A second one would
  // shift the nulls of all later rows, so that store is passed over.
  eachStore(column, [](auto& store) {
    if constexpr (!std::is_same_v<std::decay_t<decltype(store)>, std::vector<bool>>)
      store.emplace_back();
  });
}

// The column must be Integer or Boolean: the type is not checked, and in another column the value
// would go to a store that is never read. The other single-value functions rely on their column's
// type likewise.
void RowCache::appendNumber(size_t index, int value)
{
  Column& column = columns_[index];
  column.nulls.push_back(false);
  column.numbers.push_back(value);
}

void RowCache::appendReal(size_t index, double value)
{
  Column& column = columns_[index];
  column.nulls.push_back(false);
  column.reals.push_back(value);
}

// An invalid date and time is stored as a null.
void RowCache::appendDateTime(size_t index, const QDateTime& value, int microseconds)
{
  if (!value.isValid())
    appendNull(index);
  else
    appendWallClock(index, wallClockOf(value), microseconds);
}

void RowCache::appendWallClock(size_t index, qint64 wallClock, int microseconds)
{
  Column& column = columns_[index];
  column.nulls.push_back(false);
  column.times.push_back(wallClock);
  // Kept in 16 bits, enough for the 0 to 999 that a millisecond leaves.
  column.micros.push_back(static_cast<quint16>(microseconds));
}

int RowCache::microseconds(size_t row, size_t column) const
{
  const Column& stored = columns_[column];
  return stored.type == FieldType::DateTime ? stored.micros[row] : 0;
}

void RowCache::appendBlob(size_t index, std::string_view bytes)
{
  Column& column = columns_[index];
  column.nulls.push_back(false);
  column.blobs.emplace_back(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Decodes UTF-8 directly into the block, without a QString in between. The null bit and offset are
// added last, once the text is complete.
void RowCache::appendUtf8(size_t index, std::string_view text)
{
  Column& column = columns_[index];
  // At most one UTF-16 unit a byte.
  const size_t start = reserveText(column, text.size());
  std::vector<char16_t>& block = column.text;
  // Read as unsigned, since a plain char may be signed and bytes from 0x80 up would then compare
  // as negative.
  const auto* c = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = c + text.size();
  while (c < end) {
    if (*c < 0x80) {
      block.push_back(*c++);
      continue;
    }
    // A sequence that is no well-formed UTF-8 stands as one U+FFFD.
    char32_t code = 0xFFFD;
    // On a failed check only one byte is passed over and decoding resumes at the next: a cut-off
    // E4 BD gives two U+FFFD.
    int length = 1;
    // C0 and C1 are left out as lead bytes, as they could only encode ASCII in two bytes.
    if (*c >= 0xC2 && *c <= 0xDF && end - c >= 2 && (c[1] & 0xC0) == 0x80) {
      code = (char32_t(c[0] & 0x1F) << 6) | (c[1] & 0x3F);
      length = 2;
    } else if (*c >= 0xE0 && *c <= 0xEF && end - c >= 3 && (c[1] & 0xC0) == 0x80 && (c[2] & 0xC0) == 0x80) {
      const char32_t value = (char32_t(c[0] & 0x0F) << 12) | (char32_t(c[1] & 0x3F) << 6) | (c[2] & 0x3F);
      // Refuses values that fit a shorter sequence, and surrogates: ED A0 80 would give 0xD800.
      if (value >= 0x800 && (value < 0xD800 || value > 0xDFFF)) {
        code = value;
        length = 3;
      }
    } else if (*c >= 0xF0 && *c <= 0xF4 && end - c >= 4 && (c[1] & 0xC0) == 0x80 && (c[2] & 0xC0) == 0x80 &&
               (c[3] & 0xC0) == 0x80) {
      const char32_t value = (char32_t(c[0] & 0x07) << 18) | (char32_t(c[1] & 0x3F) << 12) |
                             (char32_t(c[2] & 0x3F) << 6) | (c[3] & 0x3F);
      // F0 80 80 80 is too small for four bytes, and F4 90 80 80 gives 0x110000, past the last
      // code point.
      if (value >= 0x10000 && value <= 0x10FFFF) {
        code = value;
        length = 4;
      }
    }
    c += length;
    // Code points past 0xFFFF take a surrogate pair: U+1F600 leaves 0xF600, which becomes D83D and
    // DE00.
    if (code >= 0x10000) {
      block.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      block.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      block.push_back(static_cast<char16_t>(code));
    }
  }
  endText(column, start);
  column.nulls.push_back(false);
  column.starts.push_back(static_cast<quint32>(start));
}

// Opens a row of nulls before the given one, or at the end when row equals the row count; assign()
// can then fill it.
void RowCache::insert(size_t row)
{
  for (Column& column : columns_) {
    eachStore(column, [row](auto& store) {
      store.insert(store.begin() + static_cast<std::ptrdiff_t>(row),
                   typename std::decay_t<decltype(store)>::value_type());
    });
    column.nulls[row] = true;
  }
  ++rows_;
}

void RowCache::assign(size_t row, const std::vector<QVariant>& values)
{
  for (size_t column = 0; column < columns_.size(); ++column)
    put(columns_[column], row, values[column]);
}

// The row's text stays in the block, so the offsets of the other rows remain valid.
void RowCache::erase(size_t row)
{
  for (Column& column : columns_)
    eachStore(column, [row](auto& store) { store.erase(store.begin() + static_cast<std::ptrdiff_t>(row)); });
  --rows_;
}

// Row i becomes what was row order[i], as LocalSort::order() gives it: {2, 0, 1} puts the third
// row first. Values are moved out, so each old row must appear exactly once. Texts stay in place
// and only their offsets move.
void RowCache::reorder(const std::vector<int>& order)
{
  for (Column& column : columns_) {
    eachStore(column, [&order](auto& store) {
      std::decay_t<decltype(store)> sorted;
      sorted.reserve(order.size());
      for (const int from : order)
        sorted.push_back(std::move(store[static_cast<size_t>(from)]));
      store = std::move(sorted);
    });
  }
}

// Gives back the spare capacity left by growth. Texts no row points to any more are kept.
void RowCache::squeeze()
{
  for (Column& column : columns_) {
    eachStore(column, [](auto& store) { store.shrink_to_fit(); });
    column.text.shrink_to_fit();
  }
}

// An estimate in bytes: stores count by capacity, null flags as one bit each, and blobs by their
// contents as well as their QByteArray objects.
size_t RowCache::memoryUsed() const
{
  size_t bytes = columns_.capacity() * sizeof(Column);
  for (const Column& column : columns_) {
    bytes += column.nulls.capacity() / 8;
    bytes += column.numbers.capacity() * sizeof(int);
    bytes += column.reals.capacity() * sizeof(double);
    bytes += column.times.capacity() * sizeof(qint64);
    bytes += column.micros.capacity() * sizeof(quint16);
    bytes += column.blobs.capacity() * sizeof(QByteArray);
    for (const QByteArray& blob : column.blobs)
      bytes += static_cast<size_t>(blob.size());
    bytes += column.starts.capacity() * sizeof(quint32);
    bytes += column.text.capacity() * sizeof(char16_t);
  }
  return bytes;
}

} // namespace plat
