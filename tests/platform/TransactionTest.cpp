/*
 * Checks what a Transaction does to the writes made while it lives: commit keeps them, while
 * leaving the scope or a refused commit undoes them. The data sets are never handed the
 * transaction; they take part because they use the same connection string. The last test follows a
 * record through a post that is rolled back, where the data set has to return to editing with the
 * typed values still in place.
 */
#include "platform/data/Transaction.h"

#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "tests/support/PersonTable.h"

#include <stdexcept>

using namespace plat;

namespace {

class TransactionTest : public DatabaseTest {
protected:
  void SetUp() override
  {
    DatabaseTest::SetUp();
    // A skip inside the base SetUp returns only from that function, so it has to be asked for here
    // before the database is touched.
    if (IsSkipped())
      return;
    createPersonTable(db());
  }

  // Looks the connection up by the string that the data sets also use, which is what puts their
  // writes inside the transaction under test.
  Connection& connection() { return Connection::forString(db().connectionString()); }

  // Posts one record through a data set of its own, which is gone on return, so what remains is
  // only what the database holds.
  void addPerson(const QString& code)
  {
    Table people;
    people.setConnectionString(db().connectionString());
    people.setTableName(QStringLiteral("T_PERSON"));
    people.open();
    people.append();
    people.fieldByName(QStringLiteral("Inc")).setValue(1);
    people.fieldByName(QStringLiteral("Code")).setValue(code);
    people.fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("张三"));
    people.post();
  }

  size_t stored(const QString& code)
  {
    return db().select(QStringLiteral("SELECT Code FROM T_PERSON WHERE Code = ") + quoted(code)).size();
  }
};

TEST_P(TransactionTest, a_committed_transaction_keeps_its_writes)
{
  Transaction transaction(connection());
  addPerson(QStringLiteral("A1"));
  addPerson(QStringLiteral("A2"));
  transaction.commit();
  EXPECT_EQ(stored(QStringLiteral("A1")), 1u);
  EXPECT_EQ(stored(QStringLiteral("A2")), 1u);
}

TEST_P(TransactionTest, leaving_without_a_commit_rolls_every_write_back)
{
  {
    Transaction transaction(connection());
    addPerson(QStringLiteral("A1"));
  }
  EXPECT_EQ(stored(QStringLiteral("A1")), 0u);
  try {
    // The throw below unwinds this object before the handler runs, so the rollback has happened by
    // the time the rows are counted.
    Transaction transaction(connection());
    addPerson(QStringLiteral("A2"));
    throw std::runtime_error("the second write failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(stored(QStringLiteral("A2")), 0u);
  // The connection goes on outside a transaction.
  addPerson(QStringLiteral("A3"));
  EXPECT_EQ(stored(QStringLiteral("A3")), 1u);
}

TEST_P(TransactionTest, a_refused_commit_throws_and_leaves_nothing_behind)
{
  // A deferred foreign key is checked only when the transaction commits.
  db().exec(QStringLiteral("CREATE TABLE T_CHILD (Id INTEGER NOT NULL PRIMARY KEY, "
                           "Inc INTEGER REFERENCES SYS_INC (Inc) DEFERRABLE INITIALLY DEFERRED)"));
  Query insert;
  insert.setConnectionString(db().connectionString());
  // No SYS_INC row may have the number 99: the insert itself succeeds, and the missing parent
  // comes to light only at commit.
  insert.setSql({QStringLiteral("INSERT INTO T_CHILD (Id, Inc) VALUES (1, 99)")});
  {
    Transaction transaction(connection());
    addPerson(QStringLiteral("A1"));
    insert.execSql();
    try {
      transaction.commit();
      ADD_FAILURE() << "a commit against a deferred foreign key was accepted";
    } catch (const DatabaseError& error) {
      EXPECT_TRUE(error.text().contains(QLatin1String("FOREIGN KEY"), Qt::CaseInsensitive)) << error.what();
      // The SQLite driver gives no code for a refused commit; PostgreSQL's SQLSTATE tells.
      if (db().backend() == Backend::PostgreSQL) {
        EXPECT_TRUE(error.isConstraintViolation())
            << error.what() << " code " << error.nativeCode().toStdString();
      }
    }
  }
  EXPECT_EQ(stored(QStringLiteral("A1")), 0u);
  EXPECT_TRUE(db().select(QStringLiteral("SELECT Id FROM T_CHILD")).empty());
  // The next transaction starts afresh.
  Transaction again(connection());
  addPerson(QStringLiteral("A2"));
  again.commit();
  EXPECT_EQ(stored(QStringLiteral("A2")), 1u);
}

TEST_P(TransactionTest, a_post_rolled_back_with_the_callers_transaction_goes_back_to_edit_with_what_was_typed)
{
  addPerson(QStringLiteral("A1"));
  Table people;
  people.setConnectionString(db().connectionString());
  people.setTableName(QStringLiteral("T_PERSON"));
  people.open();
  int afterPost = 0;
  // Counts posts as they happen; a later rollback does not take the call back.
  people.AfterPost = [&afterPost](DataSet&) { ++afterPost; };

  struct Case {
    const char* name;
    bool insert;
  };
  for (const Case& c : {Case{"a new record", true}, Case{"a changed one", false}}) {
    SCOPED_TRACE(c.name);
    if (c.insert) {
      people.append();
      people.fieldByName(QStringLiteral("Inc")).setValue(1);
      people.fieldByName(QStringLiteral("Code")).setValue(QStringLiteral("B2"));
    } else {
      // The first record must be A1, whose stored name is 张三; the old value is compared with that
      // further down.
      people.first();
      people.edit();
    }
    people.fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("李四"));
    const int row = people.recNo();
    {
      Transaction transaction(connection());
      people.post();
      EXPECT_EQ(people.state(), DataSetState::Browse);
      // A later part of the same save fails: the transaction is left without a commit.
    }
    // The rollback undid the row, so the data set may not stay in Browse as if it were stored: a
    // new record becomes an insert again, a changed one an edit.
    EXPECT_EQ(people.state(), c.insert ? DataSetState::Insert : DataSetState::Edit);
    EXPECT_EQ(people.recNo(), row);
    EXPECT_EQ(people.fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("李四"));
    EXPECT_TRUE(db().select(QStringLiteral("SELECT Code FROM T_PERSON WHERE Name = '李四' AND Code = ") +
                            quoted(people.fieldByName(QStringLiteral("Code")).asString()))
                    .empty());
    if (!c.insert) {
      // The old value must still be what the database holds, not the name from the post that was
      // undone.
      EXPECT_EQ(people.fieldByName(QStringLiteral("Name")).oldValue().toString(), QStringLiteral("张三"));
    }
    // Tried again, it is stored.
    {
      Transaction transaction(connection());
      people.post();
      transaction.commit();
    }
    EXPECT_EQ(people.state(), DataSetState::Browse);
  }
  EXPECT_EQ(db().select(QStringLiteral("SELECT Code FROM T_PERSON WHERE Name = '李四'")).size(), 2u);
  // Two cases with two posts each, the first of each pair rolled back.
  EXPECT_EQ(afterPost, 4);

  // A record reopened since is another one: the rollback leaves it alone.
  people.first();
  people.edit();
  people.fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("王五"));
  {
    Transaction transaction(connection());
    people.post();
    // Closing and reopening while the transaction is still open drops the posted record's edit, so
    // the rollback has nothing to put back and the state stays Browse.
    people.close();
    people.open();
  }
  EXPECT_EQ(people.state(), DataSetState::Browse);
}

INSTANTIATE_TEST_SUITE_P(Databases, TransactionTest, allBackends(), backendName);

} // namespace
