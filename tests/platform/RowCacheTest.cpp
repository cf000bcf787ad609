#include "platform/data/RowCache.h"

#include "platform/data/FieldValues.h"
#include "platform/data/LocalSort.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <numeric>
#include <vector>

using namespace plat;

namespace {

const std::vector<FieldType> everyType = {FieldType::String,   FieldType::Integer, FieldType::Boolean,
                                          FieldType::DateTime, FieldType::Memo,    FieldType::Blob,
                                          FieldType::Float};

// One value of each type, in the order of everyType; n tells rows apart.
std::vector<QVariant> valuesOf(int n)
{
  return {QStringLiteral("张%1").arg(n),
          n,
          n % 2,
          QDateTime(QDate(2020, 1, 1 + n % 28), QTime(8, n % 60)),
          QStringLiteral("备注 %1\n第二行").arg(n),
          QByteArray("\0\xff", 2) + QByteArray::number(n),
          n + 0.5};
}

std::vector<QVariant> nulls()
{
  return std::vector<QVariant>(everyType.size());
}

TEST(RowCache, a_value_of_every_field_type_comes_back_as_it_went_in)
{
  RowCache rows;
  rows.setTypes(everyType);
  rows.append(valuesOf(3));
  const std::vector<QVariant> expected = valuesOf(3);
  const std::vector<int> typeIds = {QMetaType::QString,   QMetaType::Int,     QMetaType::Int,
                                    QMetaType::QDateTime, QMetaType::QString, QMetaType::QByteArray,
                                    QMetaType::Double};
  for (size_t column = 0; column < everyType.size(); ++column) {
    SCOPED_TRACE(column);
    EXPECT_FALSE(rows.isNull(0, column));
    EXPECT_EQ(rows.cell(0, column), expected[column]);
    EXPECT_EQ(rows.cell(0, column).typeId(), typeIds[column]);
  }
  EXPECT_EQ(rows.row(0), expected);
}

TEST(RowCache, nulls_stay_apart_from_empty_texts_and_zeros)
{
  RowCache rows;
  rows.setTypes(everyType);
  rows.append(nulls());
  rows.append({QString(QLatin1String("")), 0, 0, QDateTime(QDate(1970, 1, 1), QTime(0, 0)),
               QString(QLatin1String("")), QByteArray(""), 0.0});
  for (size_t column = 0; column < everyType.size(); ++column) {
    SCOPED_TRACE(column);
    EXPECT_TRUE(rows.isNull(0, column));
    EXPECT_TRUE(rows.cell(0, column).isNull());
    EXPECT_FALSE(rows.isNull(1, column));
    EXPECT_FALSE(rows.cell(1, column).isNull());
  }
  // An empty text goes into statements as '' again, never as NULL.
  EXPECT_EQ(rows.cell(1, 0).typeId(), QMetaType::QString);
  EXPECT_EQ(rows.cell(1, 0).toString(), QString());
  // A value replaced by a null reads as null, and back again.
  rows.assign(1, nulls());
  EXPECT_TRUE(rows.isNull(1, 0));
  rows.assign(1, valuesOf(4));
  EXPECT_EQ(rows.row(1), valuesOf(4));
}

TEST(RowCache, inserted_rows_start_null_and_removed_rows_close_the_gap)
{
  RowCache rows;
  rows.setTypes(everyType);
  for (int n = 0; n < 3; ++n)
    rows.append(valuesOf(n));
  rows.insert(1);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows.row(0), valuesOf(0));
  EXPECT_EQ(rows.row(1), nulls());
  EXPECT_EQ(rows.row(2), valuesOf(1));
  EXPECT_EQ(rows.row(3), valuesOf(2));

  rows.erase(0);
  rows.erase(2);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.row(0), nulls());
  EXPECT_EQ(rows.row(1), valuesOf(1));
  rows.erase(0);
  rows.erase(0);
  EXPECT_TRUE(rows.empty());
  rows.append(valuesOf(9));
  EXPECT_EQ(rows.row(0), valuesOf(9));
}

TEST(RowCache, reordering_moves_whole_rows)
{
  RowCache rows;
  rows.setTypes(everyType);
  for (int n = 0; n < 4; ++n)
    rows.append(n == 2 ? nulls() : valuesOf(n));
  rows.reorder({2, 0, 3, 1});
  EXPECT_EQ(rows.row(0), nulls());
  EXPECT_EQ(rows.row(1), valuesOf(0));
  EXPECT_EQ(rows.row(2), valuesOf(3));
  EXPECT_EQ(rows.row(3), valuesOf(1));
}

TEST(RowCache, a_row_takes_about_the_bytes_of_its_values)
{
  // A tenant's register: a number, a short name, a date and a flag per row.
  RowCache rows;
  rows.setTypes({FieldType::Integer, FieldType::String, FieldType::DateTime, FieldType::Boolean});
  constexpr size_t count = 10000;
  for (size_t n = 0; n < count; ++n)
    rows.append({static_cast<int>(n), QStringLiteral("专家%1").arg(n % 1000, 4, 10, QLatin1Char('0')),
                 QDateTime(QDate(2020, 1, 1), QTime(0, 0)).addDays(static_cast<qint64>(n % 365)), 1});
  rows.squeeze();
  const size_t perRow = rows.memoryUsed() / count;
  // 4 + 8 + 12 + 8 + 4 bytes of values and places, and a bit per null; a cell as a QVariant
  // alone would take 32.
  EXPECT_LE(perRow, 40u);
  EXPECT_LT(perRow, 4 * sizeof(QVariant));
  EXPECT_EQ(rows.cell(count - 1, 1).toString(), QStringLiteral("专家0999"));
}

TEST(RowCache, a_posted_row_keeps_the_texts_it_did_not_change_in_place)
{
  RowCache rows;
  rows.setTypes({FieldType::String, FieldType::Memo});
  rows.append({QStringLiteral("王建国"), QStringLiteral("一段很长的简历").repeated(50)});
  rows.squeeze();
  const size_t before = rows.memoryUsed();
  rows.assign(0, {QStringLiteral("王建国"), QStringLiteral("一段很长的简历").repeated(50)});
  EXPECT_EQ(rows.memoryUsed(), before);
  rows.assign(0, {QStringLiteral("李秀英"), QStringLiteral("一段很长的简历").repeated(50)});
  EXPECT_GT(rows.memoryUsed(), before);
  EXPECT_LT(rows.memoryUsed(), before + 350 * sizeof(char16_t));
  EXPECT_EQ(rows.cell(0, 0).toString(), QStringLiteral("李秀英"));
}

// A text's length is kept in one unit below 32,768 and in two above: both sides of that edge,
// and an astral character whose two units straddle it, read back exactly.
TEST(RowCache, texts_read_back_whole_on_either_side_of_the_long_length)
{
  const QString astral = QStringLiteral("\U0001F600");
  const std::vector<QString> texts = {QString(),
                                      QStringLiteral("a"),
                                      QString(0x7FFF, QLatin1Char('x')),
                                      QString(0x8000, QLatin1Char('y')),
                                      QString(0x7FFE, QLatin1Char('z')) + astral,
                                      QStringLiteral("北京大学").repeated(50000) + astral};
  RowCache rows;
  rows.setTypes({FieldType::Memo, FieldType::Memo});
  for (const QString& text : texts) {
    const QByteArray utf8 = text.toUtf8();
    rows.appendUtf8(0, std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    rows.appendNull(1);
    rows.endRow();
  }
  for (size_t row = 0; row < texts.size(); ++row) {
    EXPECT_EQ(rows.cell(row, 0).toString(), texts[row]) << row;
    EXPECT_FALSE(rows.cell(row, 0).isNull()) << row;
    rows.assign(row, {texts[texts.size() - 1 - row], texts[row]});
  }
  rows.reorder({5, 4, 3, 2, 1, 0});
  for (size_t row = 0; row < texts.size(); ++row) {
    EXPECT_EQ(rows.cell(row, 0).toString(), texts[row]) << row;
    EXPECT_EQ(rows.cell(row, 1).toString(), texts[texts.size() - 1 - row]) << row;
  }
}

TEST(RowCache, text_reads_every_cell_as_the_cell_would_show_it)
{
  RowCache rows;
  rows.setTypes(everyType);
  rows.append(valuesOf(3));
  rows.append(nulls());
  std::vector<QVariant> long_ = valuesOf(4);
  long_[0] = QString(0x8000, QLatin1Char('y')) + QStringLiteral("\U0001F600");
  long_[4] = QString();
  rows.append(long_);
  for (size_t row = 0; row < rows.size(); ++row)
    for (size_t column = 0; column < everyType.size(); ++column) {
      SCOPED_TRACE(std::to_string(row) + " " + std::to_string(column));
      EXPECT_EQ(rows.text(row, column), rows.cell(row, column).toString());
    }
  EXPECT_EQ(rows.text(2, 0).size(), 0x8002);
  EXPECT_TRUE(rows.text(1, 0).isEmpty());
}

// Bytes as a client hands them over, across the eight-byte runs the reader takes at once: each
// well-formed character comes back as itself, each byte of a broken sequence as one U+FFFD.
TEST(RowCache, utf8_from_a_client_reads_back_character_for_character)
{
  const QString bad(QChar(0xFFFD));
  const struct {
    QByteArray utf8;
    QString expected;
  } cases[] = {
      {"", QString()},
      {"1234567", QStringLiteral("1234567")},
      {"110101199001011234", QStringLiteral("110101199001011234")},
      {"abcdefg\xe5\x8c\x97", QStringLiteral("abcdefg北")},
      {"abcdefgh\xe5\x8c\x97ijklmnopq", QStringLiteral("abcdefgh北ijklmnopq")},
      {"\xf0\x9f\x98\x80"
       "abcdefgh\xc3\xa9",
       QStringLiteral("\U0001F600abcdefghé")},
      {"abcdefgh\xe5\x8c", QStringLiteral("abcdefgh") + bad + bad},
      {"\xc0\xaf"
       "abcdefgh",
       bad + bad + QStringLiteral("abcdefgh")},
      {"\xed\xa0\x80x", bad + bad + bad + QStringLiteral("x")},
      {"abcdefg\x80", QStringLiteral("abcdefg") + bad},
      {"\xf4\x90\x80\x80", bad + bad + bad + bad},
  };
  RowCache rows;
  rows.setTypes({FieldType::String});
  for (const auto& entry : cases) {
    rows.appendUtf8(0, std::string_view(entry.utf8.constData(), static_cast<size_t>(entry.utf8.size())));
    rows.endRow();
  }
  rows.squeeze();
  for (size_t row = 0; row < std::size(cases); ++row) {
    EXPECT_EQ(rows.text(row, 0), cases[row].expected) << row;
    EXPECT_EQ(rows.cell(row, 0).toString(), cases[row].expected) << row;
  }
}

// Names repeat: rows holding one text share its key, and a row whose text changed is ranked by
// its new text, also when that text is another row's.
TEST(RowCache, a_sort_by_text_ranks_repeated_and_changed_texts_by_their_values)
{
  RowCache rows;
  rows.setTypes({FieldType::String});
  const QStringList names = {"王五", "李四", QString(), "阿明", "李四", "王五", "张三"};
  for (const QString& name : names)
    rows.append({name.isNull() ? QVariant() : QVariant(name)});
  std::vector<int> origin(names.size());
  std::iota(origin.begin(), origin.end(), 0);
  const auto shown = [&](const std::vector<int>& order) {
    QStringList texts;
    for (const int row : order)
      texts << (rows.isNull(static_cast<size_t>(row), 0) ? QStringLiteral("null")
                                                         : rows.text(static_cast<size_t>(row), 0));
    return texts;
  };
  LocalSort sort;
  const int count = static_cast<int>(names.size());
  EXPECT_EQ(sort.order(rows, origin, count, 0, FieldType::String, true),
            std::vector<int>({2, 3, 1, 4, 0, 5, 6}));
  EXPECT_EQ(shown(sort.order(rows, origin, count, 0, FieldType::String, false)),
            QStringList({"张三", "王五", "王五", "李四", "李四", "阿明", "null"}));
  // The first 王五 becomes 阿明, the last 李四 becomes 张三.
  rows.assign(0, {QStringLiteral("阿明")});
  sort.forget(0);
  rows.assign(4, {QStringLiteral("张三")});
  sort.forget(4);
  EXPECT_EQ(sort.order(rows, origin, count, 0, FieldType::String, true),
            std::vector<int>({2, 0, 3, 1, 5, 4, 6}));
}

// Controls and grid columns in different formats take turns: each value in its own format,
// letters of the format other than its codes shown as they are, however many stand together.
TEST(FieldValues, dates_show_in_the_format_asked_for_whichever_was_asked_before)
{
  const QDateTime value(QDate(2024, 5, 6), QTime(7, 8, 9));
  const struct {
    QString format, shown;
  } cases[] = {{QStringLiteral("YYYY年M月"), QStringLiteral("2024年5月")},
               {QStringLiteral("YYYY年M月D日"), QStringLiteral("2024年5月6日")},
               {QStringLiteral("YYYY-MM-DD hh:mm:ss"), QStringLiteral("2024-05-06 07:08:09")},
               {QStringLiteral("YY/MM/DD at hh"), QStringLiteral("24/05/06 at 07")},
               {QStringLiteral("YYYY年度第M期"), QStringLiteral("2024年度第5期")},
               {QStringLiteral("YYYY'MM"), QStringLiteral("2024'05")},
               {QString(), QString()}};
  for (int round = 0; round < 2; ++round)
    for (const auto& entry : cases) {
      EXPECT_EQ(formatDateTime(value, entry.format), entry.shown) << entry.format.toStdString();
      EXPECT_EQ(formatDateTime(QDateTime(), entry.format), QString()) << entry.format.toStdString();
    }
}

// A format's text may belong to a module that is unloaded, or to a buffer that changes, after a
// date was shown in it: the next date must still show in the format it is given.
TEST(FieldValues, a_format_whose_text_changes_after_use_is_not_taken_for_the_one_it_was)
{
  const QDateTime value(QDate(2024, 5, 6), QTime(7, 8, 9));
  std::vector<QChar> buffer{QLatin1Char('Y'), QLatin1Char('Y'), QLatin1Char('Y'), QLatin1Char('Y')};
  EXPECT_EQ(formatDateTime(value, QString::fromRawData(buffer.data(), 4)), QStringLiteral("2024"));
  std::fill(buffer.begin(), buffer.end(), QLatin1Char('h'));
  EXPECT_EQ(formatDateTime(value, QStringLiteral("hhhh")), QStringLiteral("0707"));
}

} // namespace
