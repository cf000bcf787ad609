/*
 * Sends values through a Query to a real database and reads them back, both through the library
 * and through the test's own connection. The value tests edit rows of T_PERSON and expect each to
 * be stored exactly or refused with the edit kept open. The connection tests change the address
 * options or the ServerLimits and check which server answers and how a wait ends. Limits are
 * global and connections go by their address string, so a test that alters either uses a restoring
 * guard or an address of its own.
 */
#include "platform/data/DataSet.h"
#include "platform/data/ServerLimits.h"
#include "platform/data/Transaction.h"
#include "tests/support/PersonTable.h"

#include <QUrl>
#include <QUrlQuery>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace plat;

namespace {

// The limits of the server connections, as the test sets them; restored afterwards.
class Limits final {
public:
  // The present limits are saved in the initialiser, before the body replaces them; the other way
  // round the new ones would be saved and restored.
  explicit Limits(const ServerLimits& limits) : saved_(ServerLimits::current())
  {
    ServerLimits::setCurrent(limits);
  }
  // Runs on an early return too, such as a failed ASSERT, so later tests do not inherit shortened
  // limits.
  ~Limits() { ServerLimits::setCurrent(saved_); }

private:
  ServerLimits saved_;
};

class ClientValuesTest : public DatabaseTest {
protected:
  void SetUp() override
  {
    DatabaseTest::SetUp();
    if (IsSkipped())
      return;
    createPersonTable(db());
    // Names just three columns, so Note starts out null; the test on the NUL character relies on
    // that to see whether anything was stored.
    db().exec(QStringLiteral("INSERT INTO T_PERSON (Inc, Code, Name) VALUES (1, 'A1', '张三')"));
  }

  std::unique_ptr<Query> people(const QString& connectionString = {})
  {
    // Selects whole rows of one tenant in the order of Code. An empty argument stands for the test
    // database, another string for a session under that address.
    auto query = std::make_unique<Query>();
    query->setObjectName(QStringLiteral("People"));
    query->setConnectionString(connectionString.isEmpty() ? db().connectionString() : connectionString);
    query->setSql({QStringLiteral("SELECT * FROM T_PERSON WHERE Inc = 1 ORDER BY Code")});
    return query;
  }

  // The connection string with an option in its query part: a connection of its own.
  QString withOption(const QString& key, const QString& value)
  {
    QUrl url(db().connectionString());
    QUrlQuery query(url);
    // The value is encoded before it is added, so characters that separate parts of an address
    // stay inside it: "x host=" travels as "x%20host%3D".
    query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
  }
};

TEST_P(ClientValuesTest, long_texts_characters_beyond_the_bmp_and_every_byte_round_trip_exactly)
{
  QString longText;
  // Mixes characters of three bytes and one byte in UTF-8: 133333 * 3 + 66667 = 466666 bytes for
  // 200000 characters. A buffer counted in characters, or cut at a fixed byte count, would show.
  for (int i = 0; i < 200000; ++i)
    longText += QChar(i % 3 == 0 ? u'专' : i % 3 == 1 ? u'a' : u'家');
  // Characters above U+FFFF take two QChars; the last one, U+10FFFD, is the pair DBFF DFFD. A
  // conversion that treats the halves singly would break them.
  const QString astral = QStringLiteral("𠀀𝄞😀 北京 \u00e9\U0010FFFD");
  QByteArray bytes;
  // All 256 values, among them zero, the quotation marks and the backslash, which a text-based
  // transfer would have to escape.
  for (int value = 0; value < 256; ++value)
    bytes.append(static_cast<char>(value));
  const std::vector<std::pair<const char*, QVariant>> notes = {{"200000 characters", longText},
                                                               {"outside the BMP", astral}};
  for (const auto& [what, note] : notes) {
    SCOPED_TRACE(what);
    auto query = people();
    query->open();
    query->fieldByName(QStringLiteral("Note")).setValue(note);
    query->fieldByName(QStringLiteral("Photo")).setValue(bytes);
    ASSERT_NO_THROW(query->post());
    // Reopened so that the fields hold what the database returns and not the values just set.
    query->close();
    query->open();
    EXPECT_EQ(query->fieldByName(QStringLiteral("Note")).asString(), note.toString());
    EXPECT_EQ(query->fieldByName(QStringLiteral("Photo")).asBytes(), bytes);
    // What another client finds stored.
    const auto stored = db().select(QStringLiteral("SELECT Note, Photo FROM T_PERSON WHERE Code = 'A1'"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0][0].toString(), note.toString());
    EXPECT_EQ(stored[0][1].toByteArray(), bytes);
    // Unchanged, the row compares equal to what is stored, and can be erased.
    query->fieldByName(QStringLiteral("Score")).setValue(4);
    EXPECT_NO_THROW(query->post());
  }
  // A new query reads the row afresh, with the last note and all the byte values in it, and must
  // still find it for deletion.
  auto query = people();
  query->open();
  EXPECT_NO_THROW(query->deleteRecord());
  EXPECT_TRUE(db().select(QStringLiteral("SELECT Code FROM T_PERSON WHERE Code = 'A1'")).empty());
}

TEST_P(ClientValuesTest, a_text_still_holding_a_nul_is_refused_in_chinese_and_never_cut)
{
  auto query = people();
  query->open();
  // Five characters with the NUL in the middle; handled as a C string it would end after the first
  // two.
  const QString typed = QStringLiteral("北京") + QChar(0) + QStringLiteral("大学");
  query->fieldByName(QStringLiteral("Note")).setValue(typed);
  try {
    query->post();
    ADD_FAILURE() << "a text with a NUL was saved";
  } catch (const DatabaseError& error) {
    EXPECT_TRUE(error.text().contains(QStringLiteral("空字符"))) << error.what();
  }
  // The refusal leaves the record in editing with the full typed text, so the user's input is not
  // lost. The database must still have null and not the first two characters.
  EXPECT_EQ(query->state(), DataSetState::Edit);
  EXPECT_EQ(query->fieldByName(QStringLiteral("Note")).asString(), typed);
  const auto stored = db().select(QStringLiteral("SELECT Note FROM T_PERSON WHERE Code = 'A1'"));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_TRUE(stored[0][0].isNull()) << stored[0][0].toString().toStdString();

  // A parameter of the module's own statements alike.
  Query find;
  find.setConnectionString(db().connectionString());
  find.setSql({QStringLiteral("SELECT Code FROM T_PERSON WHERE Name = :Name")});
  find.setParam(QStringLiteral("Name"), typed);
  // A parameter is refused when the query opens, instead of searching for a shortened name.
  EXPECT_THROW(find.open(), DatabaseError);
}

TEST_P(ClientValuesTest,
       times_another_tool_stored_read_as_their_value_and_their_rows_can_be_changed_and_erased)
{
  // Forms other programs write: microseconds, and on SQLite the ISO "T" and a bare date.
  std::vector<std::pair<QString, QDateTime>> stored = {
      {QStringLiteral("2024-05-06 07:08:09.123456"), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 123))},
      {QStringLiteral("2024-05-06 07:08:09.5"), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 500))}};
  // SQLite keeps the text exactly as written, so these forms really reach the reader. PostgreSQL
  // turns its input into a timestamp and would not keep the difference.
  if (db().backend() == Backend::SQLite) {
    stored.emplace_back(QStringLiteral("2024-05-06T07:08:09"), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    stored.emplace_back(QStringLiteral("2024-05-06T07:08:09.654321"),
                        QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 654)));
    stored.emplace_back(QStringLiteral("2024-05-06"), QDateTime(QDate(2024, 5, 6), QTime(0, 0)));
  }
  // At most five rows, so T0 to T4 sort by Code in the order of the list, and record i belongs to
  // stored[i].
  for (size_t i = 0; i < stored.size(); ++i)
    db().exec(QStringLiteral("INSERT INTO T_PERSON (Inc, Code, Name, Born) VALUES (1, 'T%1', 'x', '%2')")
                  .arg(i)
                  .arg(stored[i].first));
  auto query = people();
  query->setSql({QStringLiteral("SELECT * FROM T_PERSON WHERE Code LIKE 'T%' ORDER BY Code")});
  query->open();
  ASSERT_EQ(query->recordCount(), static_cast<int>(stored.size()));
  for (size_t i = 0; i < stored.size(); ++i) {
    SCOPED_TRACE(stored[i].first.toStdString());
    // Record numbers count from 0, as the list does.
    query->setRecNo(static_cast<int>(i));
    EXPECT_EQ(query->fieldByName(QStringLiteral("Born")).asDateTime(), stored[i].second);
    // Changed in the date itself: the check finds the row by the date as stored.
    query->fieldByName(QStringLiteral("Born")).setValue(QDateTime(QDate(2000, 1, 2), QTime(3, 4, 5)));
    EXPECT_NO_THROW(query->post());
  }
  query->close();
  // The edits above have replaced the dates, so the foreign forms are put back before deletion is
  // tried. The query is closed meanwhile and reads them when it opens again; on SQLite T0 gets the
  // form with the "T".
  db().exec(QStringLiteral("UPDATE T_PERSON SET Born = '2024-05-06 07:08:09.123456' WHERE Code LIKE 'T%'"));
  if (db().backend() == Backend::SQLite)
    db().exec(QStringLiteral("UPDATE T_PERSON SET Born = '2024-05-06T07:08:09.654321' WHERE Code = 'T0'"));
  query->open();
  // Erased with every column compared, the date too; a changed name keeps the stored date.
  query->fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("y"));
  EXPECT_NO_THROW(query->post());
  // ASSERT matters in this loop: a refused deletion leaves the row in place, and without leaving
  // the test the loop would not end.
  while (!query->isEmpty())
    ASSERT_NO_THROW(query->deleteRecord());
  EXPECT_TRUE(db().select(QStringLiteral("SELECT Code FROM T_PERSON WHERE Code LIKE 'T%'")).empty());
}

// Stored dates are read by the calendar's own arithmetic: across leap days, centuries and the
// ends of the years a date may take, each reads as the day it names; on SQLite a day no calendar
// has reads as no date, never as a neighbour.
TEST_P(ClientValuesTest, stored_dates_read_as_the_days_they_name_across_the_calendar)
{
  // 1600 and 2000 are divisible by 400 and have a 29 February, while 1900 and 2100 do not. The
  // first and last entries are the ends of the range of four-digit years.
  const std::vector<std::pair<QString, QDateTime>> valid = {
      {QStringLiteral("0001-01-01 00:00:00"), QDateTime(QDate(1, 1, 1), QTime(0, 0))},
      {QStringLiteral("1582-10-04 00:00:00"), QDateTime(QDate(1582, 10, 4), QTime(0, 0))},
      {QStringLiteral("1600-02-29 00:00:00"), QDateTime(QDate(1600, 2, 29), QTime(0, 0))},
      {QStringLiteral("1899-12-31 23:59:59"), QDateTime(QDate(1899, 12, 31), QTime(23, 59, 59))},
      {QStringLiteral("1900-03-01 00:00:00"), QDateTime(QDate(1900, 3, 1), QTime(0, 0))},
      {QStringLiteral("2000-02-29 12:30:00"), QDateTime(QDate(2000, 2, 29), QTime(12, 30))},
      {QStringLiteral("2100-02-28 00:00:00"), QDateTime(QDate(2100, 2, 28), QTime(0, 0))},
      {QStringLiteral("9999-12-31 23:59:59.999"), QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999))}};
  std::vector<QString> impossible;
  // SQLite stores these texts without examining them; PostgreSQL would already refuse the INSERT,
  // so the list stays empty there.
  if (db().backend() == Backend::SQLite)
    impossible = {QStringLiteral("1900-02-29"), QStringLiteral("2023-02-29 00:00:00"),
                  QStringLiteral("2024-04-31"), QStringLiteral("2024-13-01"),
                  QStringLiteral("2024-05-06 23:60:00")};
  // Counts on through both lists and is written with two digits, D00 to D12. Without the leading
  // zero D10 would sort before D2 and the records would no longer match the lists.
  int code = 0;
  for (const auto& [text, expected] : valid)
    db().exec(QStringLiteral("INSERT INTO T_PERSON (Inc, Code, Name, Born) VALUES (1, 'D%1', 'x', '%2')")
                  .arg(code++, 2, 10, QLatin1Char('0'))
                  .arg(text));
  for (const QString& text : impossible)
    db().exec(QStringLiteral("INSERT INTO T_PERSON (Inc, Code, Name, Born) VALUES (1, 'D%1', 'x', '%2')")
                  .arg(code++, 2, 10, QLatin1Char('0'))
                  .arg(text));
  auto query = people();
  query->setSql({QStringLiteral("SELECT * FROM T_PERSON WHERE Code LIKE 'D%' ORDER BY Code")});
  query->open();
  ASSERT_EQ(query->recordCount(), code);
  for (size_t i = 0; i < valid.size(); ++i) {
    SCOPED_TRACE(valid[i].first.toStdString());
    query->setRecNo(static_cast<int>(i));
    EXPECT_EQ(query->fieldByName(QStringLiteral("Born")).asDateTime(), valid[i].second);
  }
  for (size_t i = 0; i < impossible.size(); ++i) {
    SCOPED_TRACE(impossible[i].toStdString());
    // The impossible dates follow the eight valid ones, so the first of them is record 8.
    query->setRecNo(static_cast<int>(valid.size() + i));
    EXPECT_TRUE(query->fieldByName(QStringLiteral("Born")).isNull());
  }
}

TEST_P(ClientValuesTest, an_option_of_the_address_changes_nothing_else_of_the_connection)
{
  if (db().backend() != Backend::PostgreSQL)
    GTEST_SKIP() << "addresses with options are PostgreSQL's";
  // Put unquoted into a connection text of blank-separated key=value pairs, this would also set
  // the host, port and database. The server must report it back whole as the application's name.
  const QString hostile = QStringLiteral("x host=127.0.0.2 port=1 dbname=postgres");
  Query where;
  where.setConnectionString(withOption(QStringLiteral("application_name"), hostile));
  where.setSql({QStringLiteral("SELECT current_setting('application_name') AS app, "
                               "host(inet_server_addr()) AS host, inet_server_port() AS port, "
                               "current_database() AS db")});
  ASSERT_NO_THROW(where.open());
  // The server answers with a numeric address and a port, so the test database's address has to
  // give its host as a number and its port explicitly for these comparisons. The path begins with
  // a slash, which mid(1) drops.
  const QUrl target(db().connectionString());
  EXPECT_EQ(where.fieldByName(QStringLiteral("app")).asString(), hostile);
  EXPECT_EQ(where.fieldByName(QStringLiteral("host")).asString(), target.host());
  EXPECT_EQ(where.fieldByName(QStringLiteral("port")).asInteger(), target.port());
  EXPECT_EQ(where.fieldByName(QStringLiteral("db")).asString(), target.path().mid(1));
  where.close();

  // A value with blanks is one value.
  Query setting;
  // The value has a blank and an equals sign inside. The server's own setting is asked because it
  // shows that the option arrived and took effect.
  setting.setConnectionString(withOption(QStringLiteral("options"), QStringLiteral("-c work_mem=5MB")));
  setting.setSql({QStringLiteral("SELECT current_setting('work_mem') AS mem")});
  ASSERT_NO_THROW(setting.open());
  EXPECT_EQ(setting.fieldByName(QStringLiteral("mem")).asString(), QStringLiteral("5MB"));
  setting.close();

  // An option that would name another server is refused, not followed.
  for (const char* key : {"host", "port", "dbname", "user", "hostaddr"}) {
    SCOPED_TRACE(key);
    Query elsewhere;
    elsewhere.setConnectionString(withOption(
        QString::fromLatin1(key), QString::fromLatin1(key == std::string("port") ? "1" : "127.0.0.2")));
    elsewhere.setSql({QStringLiteral("SELECT 1 AS one")});
    EXPECT_THROW(elsewhere.open(), DatabaseError);
  }
}

TEST_P(ClientValuesTest, a_row_held_by_another_session_ends_a_save_with_the_lock_time_out)
{
  if (db().backend() != Backend::PostgreSQL)
    GTEST_SKIP() << "SQLite's writer waits on its busy timeout";
  ServerLimits limits = ServerLimits::current();
  limits.lockMilliseconds = 200;
  const Limits small(limits);
  // Closed so that the next use opens the connection again, now under the limit of 200
  // milliseconds.
  Connection::close(db().connectionString());
  // A different address string gives a second session to the same database; within one session the
  // lock would not stand in the way.
  const QString other = withOption(QStringLiteral("application_name"), QStringLiteral("holder"));
  // Must stay open until the save has failed, because PostgreSQL keeps a FOR UPDATE lock until the
  // transaction ends.
  Transaction holding(Connection::forString(other));
  Query hold;
  hold.setConnectionString(other);
  hold.setSql({QStringLiteral("SELECT * FROM T_PERSON WHERE Code = 'A1' FOR UPDATE")});
  ASSERT_NO_THROW(hold.open());

  auto query = people();
  // Reading is not held up by a row lock in PostgreSQL, so the wait begins with post().
  query->open();
  query->fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("李四"));
  try {
    query->post();
    ADD_FAILURE() << "the save went past a row held by another session";
  } catch (const DatabaseError& error) {
    EXPECT_TRUE(error.isTimedOut()) << error.what();
    // 55P03 is PostgreSQL's code for a lock that could not be obtained.
    EXPECT_EQ(error.nativeCode(), QStringLiteral("55P03"));
    EXPECT_TRUE(error.text().startsWith(QStringLiteral("另一用户正在修改这条记录，请稍后再试。")))
        << error.what();
    EXPECT_TRUE(error.text().contains(QStringLiteral("lock"))) << "the database's own text as detail";
  }
  EXPECT_EQ(query->state(), DataSetState::Edit);
  EXPECT_EQ(query->fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("李四"));
  hold.close();
  // Ends the transaction and with it the lock. The edit was kept, so the same post() goes through
  // without the name being entered again.
  holding.commit();
  EXPECT_NO_THROW(query->post());
  Connection::close(other);
}

TEST(ServerTimeouts, a_server_that_never_answers_ends_the_opening_with_the_connect_time_out)
{
  // A listener that takes the connection into its queue and never says a word.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  // All zero at first, so the port is 0 and the system picks a free one at bind; getsockname reads
  // back which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The kernel completes the TCP handshake for a listening socket even though accept is not
  // called. Connecting therefore succeeds, and the wait is for the server's first answer.
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int port = ntohs(address.sin_port);

  ServerLimits limits = ServerLimits::current();
  // Two seconds keep the test short; without a limit the opening would wait for an answer that
  // does not come.
  limits.connectSeconds = 2;
  const Limits small(limits);
  const QString silent = QStringLiteral("postgresql://nobody@127.0.0.1:%1/none").arg(port);
  try {
    // No query is needed, as the connection is expected to be opened, and to fail, right here.
    Connection::forString(silent);
    ADD_FAILURE() << "a connection to a silent listener was opened";
  } catch (const DatabaseError& error) {
    EXPECT_TRUE(error.isTimedOut()) << error.what();
    EXPECT_TRUE(error.text().contains(QStringLiteral("没有应答"))) << error.what();
  }
  ::close(listener);
}

// Covers the TEST_P cases; the silent listener test is a plain TEST and runs once, without any
// database.
INSTANTIATE_TEST_SUITE_P(Databases, ClientValuesTest, allBackends(), backendName);

} // namespace
