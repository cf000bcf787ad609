/*
 * Provokes real database refusals and checks both the kind that DatabaseError reports and the
 * message shown for it. Two sessions are in play: run() works through the platform's connection
 * for a connection string, while db() is a separate session that sets up the table, holds locks or
 * ends the other connection. Each case passes its action to expectRefusal, which catches the error
 * and sends it through reportError with a recording handler. Duplicate and missing values are
 * tried on each backend, and the rest split between SQLite and the server.
 */
#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/data/ServerLimits.h"
#include "platform/data/Transaction.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "tests/support/PersonTable.h"

#include <QScopeGuard>
#include <QTemporaryDir>

#include <functional>

using namespace plat;

namespace {

// Each way a database refuses, met for real, is told to the user in Chinese with the database's
// own words in the message box's details.
class RefusalTextTest : public DatabaseTest {
protected:
  void SetUp() override
  {
    // A skip in the base class returns only from its own SetUp, so it has to be asked for here
    // before the table is created.
    DatabaseTest::SetUp();
    if (IsSkipped())
      return;
    createPersonTable(db());
    db().exec(QStringLiteral("INSERT INTO T_PERSON (Inc, Code, Name) VALUES (1, 'A1', 'Zhang')"));
  }

  void run(const QString& connectionString, const QString& statement)
  {
    Query query;
    query.setConnectionString(connectionString);
    query.setSql({statement});
    query.execSql();
  }

  // The refusal the action meets, and the message box the platform shows for it.
  void expectRefusal(const std::function<void()>& action, DatabaseError::Refusal refusal,
                     const QString& sentence, const char* driverWords)
  {
    try {
      action();
      ADD_FAILURE() << "nothing was refused";
      return;
    } catch (const DatabaseError& error) {
      EXPECT_EQ(error.refusal(), refusal) << error.what() << " code " << error.nativeCode().toStdString();
      std::vector<MessageRequest> shown;
      // Records the request and answers OK in place of a real box, which would wait for a user.
      setMessageHandler([&shown](const MessageRequest& request) {
        shown.push_back(request);
        return int(mbOk);
      });
      reportError(std::current_exception());
      // Taken off before the first ASSERT, which may leave the function, because the handler
      // refers to the local vector.
      setMessageHandler({});
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_TRUE(shown[0].text.contains(sentence)) << shown[0].text.toStdString();
      EXPECT_FALSE(shown[0].text.contains(QLatin1String(driverWords), Qt::CaseInsensitive));
      EXPECT_TRUE(shown[0].detail.contains(QLatin1String(driverWords), Qt::CaseInsensitive))
          << shown[0].detail.toStdString();
    }
  }
};

TEST_P(RefusalTextTest, each_refusal_is_said_in_chinese_with_the_databases_words_in_the_details)
{
  const bool sqlite = db().backend() == Backend::SQLite;
  expectRefusal(
      [&] {
        run(db().connectionString(),
            QStringLiteral("INSERT INTO T_PERSON (Inc, Code, Name) VALUES (1, 'A1', 'Li')"));
      },
      DatabaseError::Refusal::Duplicate, QStringLiteral("已有相同编号的记录"),
      sqlite ? "UNIQUE constraint failed" : "duplicate key value");
  expectRefusal(
      [&] {
        run(db().connectionString(), QStringLiteral("INSERT INTO T_PERSON (Inc, Code) VALUES (1, 'B1')"));
      },
      DatabaseError::Refusal::MissingValue, QStringLiteral("必填"), sqlite ? "NOT NULL" : "null value");
  if (!sqlite) {
    // Another session holds the row for longer than the lock time-out lets a save wait.
    {
      // Limits are changed first and the connection closed after, so that the next statement opens
      // a new one under the 200 ms lock limit. The guard undoes this however the block is left: it
      // frees the row, restores the limits and closes again, so later cases do not run with the
      // short limit.
      ServerLimits small = ServerLimits::current();
      small.lockMilliseconds = 200;
      const ServerLimits saved = ServerLimits::current();
      ServerLimits::setCurrent(small);
      Connection::close(db().connectionString());
      const auto restore = qScopeGuard([&] {
        db().exec(QStringLiteral("ROLLBACK"));
        ServerLimits::setCurrent(saved);
        Connection::close(db().connectionString());
      });
      // The row lock lasts as long as this transaction, which stays open until the guard rolls it
      // back.
      db().exec(QStringLiteral("BEGIN"));
      db().select(QStringLiteral("SELECT Code FROM T_PERSON WHERE Code = 'A1' FOR UPDATE"));
      expectRefusal(
          [&] {
            run(db().connectionString(), QStringLiteral("UPDATE T_PERSON SET Name = 'Li' WHERE Code = 'A1'"));
          },
          DatabaseError::Refusal::Locked, QStringLiteral("另一用户正在修改这条记录"), "lock timeout");
    }
    // The server ends this connection.
    Query pid;
    // Asked through the platform's connection, so the number is that of the session to be ended,
    // not of db()'s own.
    pid.setConnectionString(db().connectionString());
    pid.setSql({QStringLiteral("SELECT pg_backend_pid() AS pid")});
    pid.open();
    const int backend = pid.field(0).asInteger();
    pid.close();
    expectRefusal(
        [&] {
          Transaction transaction(Connection::forString(db().connectionString()));
          // Sent from db()'s session while the other has a transaction open; the DELETE after it
          // is what meets the broken connection.
          db().select(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backend));
          run(db().connectionString(), QStringLiteral("DELETE FROM T_PERSON"));
        },
        DatabaseError::Refusal::ConnectionLost, QStringLiteral("连接已断开"), "terminat");
    return;
  }
  expectRefusal(
      [&] {
        run(db().connectionString() + QStringLiteral("?mode=ro"), QStringLiteral("DELETE FROM T_PERSON"));
      },
      DatabaseError::Refusal::ReadOnly, QStringLiteral("不允许写入"), "readonly");
  // Another program holds the write lock.
  db().exec(QStringLiteral("PRAGMA busy_timeout = 0"));
  // IMMEDIATE takes the write lock at once, without a write. With the time-out at 0 on the
  // platform's connection too, the DELETE is refused without waiting.
  db().exec(QStringLiteral("BEGIN IMMEDIATE"));
  run(db().connectionString(), QStringLiteral("PRAGMA busy_timeout = 0"));
  expectRefusal([&] { run(db().connectionString(), QStringLiteral("DELETE FROM T_PERSON")); },
                DatabaseError::Refusal::Busy, QStringLiteral("占用"), "locked");
  db().exec(QStringLiteral("ROLLBACK"));
  // A database that may grow no further.
  run(db().connectionString(), QStringLiteral("PRAGMA max_page_count = 1"));
  // SQLite does not set the limit below the present size, so the file simply cannot grow. The note
  // is 40,000 characters, two hex digits for each of 20,000 bytes, and needs new pages.
  expectRefusal(
      [&] {
        run(db().connectionString(), QStringLiteral("INSERT INTO T_PERSON (Inc, Code, Name, Note) VALUES (1, "
                                                    "'C1', 'Wang', hex(randomblob(20000)))"));
      },
      DatabaseError::Refusal::Full, QStringLiteral("磁盘已满"), "full");
  // SQLite creates a missing file but not the folders above it, so the open itself fails.
  QTemporaryDir gone;
  expectRefusal(
      [&] {
        run(QStringLiteral("sqlite:") + gone.filePath(QStringLiteral("no/such/folder/x.db")),
            QStringLiteral("SELECT 1"));
      },
      DatabaseError::Refusal::CannotOpen, QStringLiteral("无法打开数据库文件"), "unable to open");
}

INSTANTIATE_TEST_SUITE_P(Databases, RefusalTextTest, allBackends(), backendName);

} // namespace
