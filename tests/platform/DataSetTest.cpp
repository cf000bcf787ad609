/*
 * Tests the dataset layer against a real table: a Query or Table reads rows into a cache,
 * assigning a field opens an edit on the current row, and a post, a cancel or a move to another
 * record ends it. A value can be seen in three places, which the tests compare: the edit buffer
 * through the fields, the cache through cell, and the stored row through selects on db(). The
 * fixture seeds the person table for each test and keeps a log of dataset events. Several tests
 * let a second writer change rows between reading and posting, because updates and deletes must
 * notice that. The suite is instantiated for the backends that allBackends() names.
 */
#include "platform/data/DataSet.h"

#include "tests/support/PersonTable.h"

#include <QScopeGuard>
#include <QSignalSpy>

#include <cstdlib>
#include <ctime>

using namespace plat;

namespace {

// Seeds A1 and A2 under Inc 1 and B1 under Inc 2. Ordered by Inc and Code they are records 0, 1
// and 2, and the tests count on these positions.
class DataSetTest : public DatabaseTest {
protected:
  void SetUp() override
  {
    DatabaseTest::SetUp();
    // The base may have skipped the test, which does not leave this function by itself.
    if (IsSkipped())
      return;
    createPersonTable(db());
    db().exec(
        QStringLiteral("INSERT INTO T_PERSON (Inc, Code, Name, Flag, Score) VALUES (1, 'A1', '张三', 1, 5);"
                       "INSERT INTO T_PERSON (Inc, Code, Name, Flag, Score) VALUES (1, 'A2', '李四', 0, 3);"
                       "INSERT INTO T_PERSON (Inc, Code, Name, Flag, Score) VALUES (2, 'B1', '王五', 0, 7)"));
  }

  // A query over the table, ordered, with every event recorded.
  std::unique_ptr<Query> personQuery(const QString& where = {})
  {
    auto query = std::make_unique<Query>();
    query->setObjectName(QStringLiteral("People"));
    query->setConnectionString(db().connectionString());
    query->addSql(QStringLiteral("SELECT * FROM T_PERSON"));
    // The condition has to be added before the ordering, since the lines form one statement in the
    // order they are added.
    if (!where.isEmpty())
      query->addSql(where);
    query->addSql(QStringLiteral("ORDER BY Inc, Code"));
    // Builds a handler that logs its name and the state at the moment it runs, such as
    // BeforePost:Edit or AfterPost:Browse. The log thus shows on which side of the state change an
    // event fires. The handlers write into the fixture's list, so a query must not outlive the
    // fixture.
    auto record = [this](const char* name) {
      return [this, name](DataSet& dataSet) {
        events << QString::fromLatin1(name) + QLatin1Char(':') + stateName(dataSet.state());
      };
    };
    query->BeforePost = record("BeforePost");
    query->AfterPost = record("AfterPost");
    query->AfterInsert = record("AfterInsert");
    query->AfterEdit = record("AfterEdit");
    query->AfterCancel = record("AfterCancel");
    query->AfterDelete = record("AfterDelete");
    query->AfterOpen = record("AfterOpen");
    query->AfterClose = record("AfterClose");
    return query;
  }

  static QString stateName(DataSetState state)
  {
    switch (state) {
    case DataSetState::Inactive:
      return QStringLiteral("Inactive");
    case DataSetState::Browse:
      return QStringLiteral("Browse");
    case DataSetState::Edit:
      return QStringLiteral("Edit");
    case DataSetState::Insert:
      return QStringLiteral("Insert");
    }
    // Reached for a value outside the enumeration. With no default label above, a compiler can
    // warn when a state is added and not handled.
    return {};
  }

  // Asks the database and not the cache, so it shows what a post really stored. A missing row
  // gives a marker, but a NULL name would read as an empty text.
  QString storedName(const QString& code)
  {
    const auto rows = db().select(QStringLiteral("SELECT Name FROM T_PERSON WHERE Code = '%1'").arg(code));
    return rows.empty() ? QStringLiteral("<none>") : rows.front().at(0).toString();
  }

  // Tests clear this after opening, so that the comparison covers the events of the steps that
  // follow.
  QStringList events;
};

TEST_P(DataSetTest, fields_have_the_same_names_and_types_on_both_databases)
{
  auto query = personQuery();
  query->open();
  EXPECT_EQ(query->fieldCount(), 8);
  // Some names are spelled in another case than in the table's own statements, because a lookup
  // must ignore case.
  const std::vector<std::pair<const char*, FieldType>> expected = {
      {"Inc", FieldType::Integer},  {"CODE", FieldType::String},   {"name", FieldType::String},
      {"Flag", FieldType::Boolean}, {"Born", FieldType::DateTime}, {"Note", FieldType::Memo},
      {"Photo", FieldType::Blob},   {"Score", FieldType::Integer}};
  for (const auto& [name, type] : expected) {
    SCOPED_TRACE(name);
    ASSERT_NE(query->findField(QString::fromLatin1(name)), nullptr);
    EXPECT_EQ(query->fieldByName(QString::fromLatin1(name)).dataType(), type);
  }
  EXPECT_EQ(query->fieldByName(QStringLiteral("Score")).value(), QVariant(5));
  // The field's type is Boolean, yet its value is the integer 1, on each backend alike.
  EXPECT_EQ(query->fieldByName(QStringLiteral("Flag")).value(), QVariant(1));
  EXPECT_THROW(query->fieldByName(QStringLiteral("Missing")), DatabaseError);

  Query counts;
  counts.setConnectionString(db().connectionString());
  // A count is no column of the table but must still arrive as Integer. The flags 1, 0, 0 make two
  // groups, and the first one, Flag 0, counts 2 rows.
  counts.setSql({QStringLiteral("SELECT Flag, COUNT(*) AS rCount FROM T_PERSON"),
                 QStringLiteral("GROUP BY Flag ORDER BY Flag")});
  counts.open();
  ASSERT_EQ(counts.recordCount(), 2);
  EXPECT_EQ(counts.fieldByName(QStringLiteral("RCOUNT")).dataType(), FieldType::Integer);
  EXPECT_EQ(counts.fieldByName(QStringLiteral("rcount")).value(), QVariant(2));
  // A grouped row stands for several stored rows, so there is nothing it could be written back to.
  EXPECT_FALSE(counts.canModify());
}

TEST_P(DataSetTest, navigation_walks_the_cache_and_reports_the_ends)
{
  auto query = personQuery();
  query->open();
  EXPECT_EQ(query->recordCount(), 3);
  QStringList codes;
  for (query->first(); !query->eof(); query->next())
    codes << query->fieldByName(QStringLiteral("Code")).asString();
  EXPECT_EQ(codes, QStringList({QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("B1")}));
  // Stepping past the last row sets the end mark but leaves the cursor on record 2, so the prior
  // below goes to 1 and not back to 2.
  EXPECT_EQ(query->recNo(), 2);
  query->prior();
  EXPECT_EQ(query->recNo(), 1);
  query->first();
  // Stepping back from the first row moves nothing and sets the mark for the beginning.
  query->prior();
  EXPECT_TRUE(query->bof());
  EXPECT_EQ(query->recNo(), 0);

  // An open result without rows is at both ends at once and has record number -1. Reading a field
  // there gives null instead of throwing.
  auto empty = personQuery(QStringLiteral("WHERE Inc = 99"));
  empty->open();
  EXPECT_TRUE(empty->active());
  EXPECT_TRUE(empty->isEmpty());
  EXPECT_TRUE(empty->eof());
  EXPECT_TRUE(empty->bof());
  EXPECT_EQ(empty->recNo(), -1);
  EXPECT_TRUE(empty->fieldByName(QStringLiteral("Name")).isNull());
}

TEST_P(DataSetTest, append_post_writes_the_assigned_columns_and_rereads_defaults)
{
  auto query = personQuery();
  query->open();
  events.clear();
  query->append();
  EXPECT_EQ(query->state(), DataSetState::Insert);
  // The pending row counts at once and is the current one, although the database does not know it
  // yet.
  EXPECT_EQ(query->recordCount(), 4);
  EXPECT_EQ(query->recNo(), 3);
  query->fieldByName(QStringLiteral("Inc")).setValue(1);
  query->fieldByName(QStringLiteral("Code")).setValue(QStringLiteral("A3"));
  query->fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("赵六"));
  // For the row being edited, cell shows the assigned value before any post.
  EXPECT_EQ(query->cell(3, query->fieldByName(QStringLiteral("Name")).index()),
            QVariant(QStringLiteral("赵六")));
  query->post();
  // There is no AfterEdit here, as assigning a field of a new row keeps the state at Insert. The
  // last event sees Browse, so it fires once the post is complete.
  EXPECT_EQ(events, QStringList({QStringLiteral("AfterInsert:Insert"), QStringLiteral("BeforePost:Insert"),
                                 QStringLiteral("AfterPost:Browse")}));
  EXPECT_EQ(storedName(QStringLiteral("A3")), QStringLiteral("赵六"));
  // Flag was not assigned: the column's default shows in the cache as well.
  EXPECT_EQ(query->fieldByName(QStringLiteral("Flag")).value(), QVariant(0));
}

TEST_P(DataSetTest, insert_puts_the_new_row_at_the_cursor_and_cancel_removes_it)
{
  auto query = personQuery();
  query->open();
  query->setRecNo(1);
  events.clear();
  query->insert();
  EXPECT_EQ(query->recNo(), 1);
  EXPECT_EQ(query->recordCount(), 4);
  // Column 1 is Code. The new row is still null there and has pushed A2 from record 1 to record 2.
  EXPECT_TRUE(query->cell(1, 1).isNull());
  EXPECT_EQ(query->cell(2, 1), QVariant(QStringLiteral("A2")));
  query->fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("临时"));
  query->cancel();
  EXPECT_EQ(events,
            QStringList({QStringLiteral("AfterInsert:Insert"), QStringLiteral("AfterCancel:Browse")}));
  EXPECT_EQ(query->recordCount(), 3);
  EXPECT_EQ(query->cell(1, 1), QVariant(QStringLiteral("A2")));
  // The database still counts three rows, so the cancelled row was held in the cache alone.
  EXPECT_EQ(db().select(QStringLiteral("SELECT COUNT(*) FROM T_PERSON")).front().at(0).toInt(), 3);
}

TEST_P(DataSetTest, assigning_a_field_starts_edit_and_post_updates_the_row)
{
  auto query = personQuery();
  query->open();
  events.clear();
  // The reference stays valid through the edit, and oldValue gives what was read while value gives
  // what was assigned.
  Field& name = query->fieldByName(QStringLiteral("Name"));
  name.setValue(QStringLiteral("张三丰"));
  EXPECT_EQ(query->state(), DataSetState::Edit);
  EXPECT_EQ(name.oldValue(), QVariant(QStringLiteral("张三")));
  // Text is converted to the field's own type on assignment, so the value read back is the integer
  // 9.
  query->fieldByName(QStringLiteral("Score")).setValue(QStringLiteral("9"));
  EXPECT_EQ(query->fieldByName(QStringLiteral("Score")).value(), QVariant(9));
  // Moving posts the pending edit.
  query->next();
  EXPECT_EQ(events, QStringList({QStringLiteral("AfterEdit:Edit"), QStringLiteral("BeforePost:Edit"),
                                 QStringLiteral("AfterPost:Browse")}));
  EXPECT_EQ(storedName(QStringLiteral("A1")), QStringLiteral("张三丰"));
  // The move is carried out after the post: it ends on A2, the record it was asked for.
  EXPECT_EQ(query->recNo(), 1);

  query->edit();
  query->fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("作废"));
  query->cancel();
  EXPECT_EQ(query->fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("李四"));
  // This text cannot be converted to an integer, so the assignment itself throws and does not wait
  // for the post.
  EXPECT_THROW(query->fieldByName(QStringLiteral("Score")).setValue(QStringLiteral("十")), DatabaseError);
  EXPECT_EQ(storedName(QStringLiteral("A2")), QStringLiteral("李四"));
}

TEST_P(DataSetTest, delete_removes_the_row_from_database_and_cache)
{
  auto query = personQuery();
  query->open();
  query->setRecNo(1);
  events.clear();
  query->deleteRecord();
  EXPECT_EQ(events, QStringList({QStringLiteral("AfterDelete:Browse")}));
  EXPECT_EQ(query->recordCount(), 2);
  // The cursor keeps its position. With A2 gone from record 1, B1 moves up into that place and
  // becomes the current record.
  EXPECT_EQ(query->fieldByName(QStringLiteral("Code")).asString(), QStringLiteral("B1"));
  EXPECT_EQ(storedName(QStringLiteral("A2")), QStringLiteral("<none>"));

  // A delete the database refuses leaves the row where it was.
  db().exec(QStringLiteral("CREATE TABLE T_USE (Inc INTEGER NOT NULL, Code VARCHAR(18) NOT NULL, "
                           "FOREIGN KEY (Inc, Code) REFERENCES T_PERSON (Inc, Code));"
                           "INSERT INTO T_USE (Inc, Code) VALUES (2, 'B1')"));
  // The new table refers to B1, so the database refuses the delete. The cache may drop a row after
  // the database has agreed and not before, or the two would differ here.
  try {
    query->deleteRecord();
    ADD_FAILURE() << "a referenced row was deleted";
  } catch (const DatabaseError& error) {
    EXPECT_TRUE(error.isConstraintViolation()) << error.what();
  }
  EXPECT_EQ(query->recordCount(), 2);
  EXPECT_EQ(query->fieldByName(QStringLiteral("Code")).asString(), QStringLiteral("B1"));
  EXPECT_EQ(storedName(QStringLiteral("B1")), QStringLiteral("王五"));

  // Deleting a pending new row only drops it.
  query->append();
  query->deleteRecord();
  EXPECT_EQ(query->recordCount(), 2);
  EXPECT_EQ(query->state(), DataSetState::Browse);
}

// One new row that the database must turn down. A null personName means that Name is not assigned
// at all.
struct Refusal {
  const char* name;
  int inc;
  const char* code;
  const char* personName;
};

TEST_P(DataSetTest, refused_posts_keep_the_state_and_the_input)
{
  // Each row breaks one rule: A1 under Inc 1 is already there, Inc 99 has no parent row, and the
  // last one lacks the required Name.
  const std::vector<Refusal> refusals = {{"duplicate key", 1, "A1", "重复"},
                                         {"foreign key", 99, "Z9", "无单位"},
                                         {"not null", 1, "A9", nullptr}};
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    auto query = personQuery();
    query->open();
    events.clear();
    query->append();
    query->fieldByName(QStringLiteral("Inc")).setValue(refusal.inc);
    query->fieldByName(QStringLiteral("Code")).setValue(QString::fromLatin1(refusal.code));
    // Leaving the field alone is what breaks the rule. An empty text would be a value and would
    // not do.
    if (refusal.personName)
      query->fieldByName(QStringLiteral("Name")).setValue(QString::fromUtf8(refusal.personName));
    try {
      query->post();
      ADD_FAILURE() << "the post was accepted";
    } catch (const DatabaseError& error) {
      EXPECT_TRUE(error.isConstraintViolation())
          << error.what() << " code " << error.nativeCode().toStdString();
      EXPECT_FALSE(error.text().isEmpty());
    }
    // The log stops at BeforePost: a refused post fires no AfterPost, keeps the row in Insert and
    // leaves the input for correction.
    EXPECT_EQ(events,
              QStringList({QStringLiteral("AfterInsert:Insert"), QStringLiteral("BeforePost:Insert")}));
    EXPECT_EQ(query->state(), DataSetState::Insert);
    EXPECT_EQ(query->recordCount(), 4);
    EXPECT_EQ(query->fieldByName(QStringLiteral("Code")).asString(), QString::fromLatin1(refusal.code));

    // The post-error handler can drop the row silently instead.
    std::vector<QString> reported;
    // With Abort the error goes to the handler and not to the caller. The pending row is
    // cancelled, so AfterCancel fires and the count falls from 4 to 3.
    query->OnPostError = [&reported](DataSet&, const DatabaseError& error) {
      reported.push_back(error.text());
      return PostErrorAction::Abort;
    };
    EXPECT_NO_THROW(query->post());
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_EQ(query->state(), DataSetState::Browse);
    EXPECT_EQ(query->recordCount(), 3);
    EXPECT_EQ(events.back(), QStringLiteral("AfterCancel:Browse"));

    // Fail lets the error through, as having no handler does.
    query->OnPostError = [](DataSet&, const DatabaseError&) { return PostErrorAction::Fail; };
    // Now an existing row is changed, to an Inc without a parent. The state stays at Edit with 99
    // in the field, as it stayed at Insert for the new row.
    query->edit();
    query->fieldByName(QStringLiteral("Inc")).setValue(99);
    EXPECT_THROW(query->post(), DatabaseError);
    EXPECT_EQ(query->state(), DataSetState::Edit);
    EXPECT_EQ(query->fieldByName(QStringLiteral("Inc")).value(), QVariant(99));
  }
}

TEST_P(DataSetTest, moving_away_from_a_dropped_new_row_lands_on_the_chosen_record)
{
  auto query = personQuery();
  query->open();
  query->OnPostError = [](DataSet&, const DatabaseError&) { return PostErrorAction::Abort; };
  query->setRecNo(1);
  query->insert(); // rows: A1, new, A2, B1
  query->fieldByName(QStringLiteral("Inc")).setValue(1);
  query->fieldByName(QStringLiteral("Code")).setValue(QStringLiteral("A1"));
  query->fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("重复"));
  // Record 3 is B1 while the new row is still counted. Moving posts first, the duplicate key is
  // refused and the row dropped, which shifts B1 to record 2. The move has to follow B1 to its new
  // number, as record 3 no longer exists.
  query->setRecNo(3);
  EXPECT_EQ(query->recordCount(), 3);
  EXPECT_EQ(query->fieldByName(QStringLiteral("Code")).asString(), QStringLiteral("B1"));
}

TEST_P(DataSetTest, a_change_by_another_user_is_detected_by_the_original_values)
{
  auto query = personQuery();
  query->open();
  // Another connection renames the first person after we read it.
  db().exec(QStringLiteral("UPDATE T_PERSON SET Name = '别人改的' WHERE Code = 'A1'"));
  // The update looks for the row by the values first read. The stored name is no longer the one
  // that was read, so no row matches.
  query->fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("我改的"));
  try {
    query->post();
    ADD_FAILURE() << "the post overwrote another user's change";
  } catch (const DatabaseError& error) {
    EXPECT_EQ(error.text(), recordChangedText());
  }
  // The refusal keeps the edit open, so the user's own text is not lost, and the other user's name
  // stays in the table.
  EXPECT_EQ(query->state(), DataSetState::Edit);
  EXPECT_EQ(query->fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("我改的"));
  EXPECT_EQ(storedName(QStringLiteral("A1")), QStringLiteral("别人改的"));
  query->cancel();

  // A change to a column we leave alone does not stand in the way.
  query->setRecNo(1);
  // The post assigns Name alone, so a changed Score does not count against it. Rereading the row
  // after the post brings the 8 into the cache.
  db().exec(QStringLiteral("UPDATE T_PERSON SET Score = 8 WHERE Code = 'A2'"));
  query->fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("李四新"));
  EXPECT_NO_THROW(query->post());
  EXPECT_EQ(storedName(QStringLiteral("A2")), QStringLiteral("李四新"));
  EXPECT_EQ(query->fieldByName(QStringLiteral("Score")).value(), QVariant(8));

  // A row removed by another user cannot be deleted or updated.
  db().exec(QStringLiteral("DELETE FROM T_PERSON WHERE Code = 'B1'"));
  // B1 is still record 2 in the cache. The refused delete leaves it there, although it is gone
  // from the table.
  query->setRecNo(2);
  EXPECT_THROW(query->deleteRecord(), DatabaseError);
  EXPECT_EQ(query->recordCount(), 3);
}

TEST_P(DataSetTest, another_users_change_of_a_memo_or_blob_refuses_the_update_and_the_delete)
{
  // The length is given because the third byte is zero and would end a plain C string.
  QByteArray picture("\xff\xd8\x00\x01", 4);
  db().exec(QStringLiteral("UPDATE T_PERSON SET Note = '原备注' WHERE Code = 'A1'"));
  struct Case {
    const char* what;
    QString otherUser; // what another user does after the row was read
    QString column;
    QVariant mine;
  };
  // Columns that were null when read need their own cases: in SQL a comparison with NULL is not
  // true, so a plain equality could not tell an unchanged null from a changed one. The blob
  // literal is spelled differently on each backend.
  const std::vector<Case> cases = {
      {"memo", QStringLiteral("UPDATE T_PERSON SET Note = '别人的备注' WHERE Code = 'A1'"),
       QStringLiteral("Note"), QStringLiteral("我的备注")},
      {"memo that was null", QStringLiteral("UPDATE T_PERSON SET Note = '别人的备注' WHERE Code = 'A2'"),
       QStringLiteral("Note"), QStringLiteral("我的备注")},
      {"blob that was null",
       QStringLiteral("UPDATE T_PERSON SET Photo = %1 WHERE Code = 'A1'")
           .arg(db().backend() == Backend::SQLite ? QStringLiteral("X'0102'")
                                                  : QStringLiteral("'\\x0102'::bytea")),
       QStringLiteral("Photo"), picture},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Takes the code from the end of the statement: the last three characters are A1' and the
    // first two of these are A1. A new case must therefore end in a quoted code of two characters.
    auto query = personQuery(QStringLiteral("WHERE Code = '%1'").arg(c.otherUser.right(3).left(2)));
    query->open();
    // Has to come after the open, so that the cache holds the values from before the change.
    db().exec(c.otherUser);
    query->fieldByName(c.column).setValue(c.mine);
    try {
      query->post();
      ADD_FAILURE() << "the post overwrote another user's change";
    } catch (const DatabaseError& error) {
      EXPECT_EQ(error.refusal(), DatabaseError::Refusal::RecordChanged);
      EXPECT_EQ(error.text(), QStringLiteral("记录已被其他用户修改或删除，未保存。请重新打开后再改。"));
    }
    EXPECT_EQ(query->fieldByName(c.column).value(), c.mine);
    query->cancel();
    // After the cancel the cache still has the row as first read, so the delete must notice the
    // change as well, although no column is being assigned.
    EXPECT_THROW(query->deleteRecord(), DatabaseError);
    EXPECT_EQ(query->recordCount(), 1);
    // Clears the picture that the last case stores, so that it does not reach the part below.
    db().exec(QStringLiteral("UPDATE T_PERSON SET Photo = NULL"));
  }

  // A blob changed by another user since it was read: the comparison is bytewise
  db().exec(QStringLiteral("UPDATE T_PERSON SET Note = NULL WHERE Code = 'A2'"));
  auto query = personQuery(QStringLiteral("WHERE Code = 'A2'"));
  query->open();
  query->fieldByName(QStringLiteral("Photo")).setValue(picture);
  // After this post the query's cache holds exactly these four bytes as the original value of the
  // blob.
  query->post();
  // A second dataset on the same row plays the other user. It reads the row after the first post.
  Table other;
  other.setConnectionString(db().connectionString());
  other.setTableName(QStringLiteral("T_PERSON"));
  other.setFilter({{QStringLiteral("Code"), QStringLiteral("A2")}});
  other.setFiltered(true);
  other.open();
  QByteArray changed = picture;
  // Only the last byte changes, from 1 to 2. The length stays at 4, so comparing sizes would miss
  // it.
  changed[3] = '\x02';
  other.fieldByName(QStringLiteral("Photo")).setValue(changed);
  other.post();
  query->fieldByName(QStringLiteral("Photo")).setValue(QByteArray("mine"));
  // The cache still holds the first picture while the table holds the changed one, so the update
  // finds no matching row.
  EXPECT_THROW(query->post(), DatabaseError);
  query->cancel();
  EXPECT_THROW(query->deleteRecord(), DatabaseError);
  // The other user's dataset holds the row as stored: it may delete it
  EXPECT_NO_THROW(other.deleteRecord());
  EXPECT_EQ(storedName(QStringLiteral("A2")), QStringLiteral("<none>"));
}

TEST_P(DataSetTest, the_statement_hook_sees_each_statement_before_it_runs)
{
  QStringList seen;
  // The hook belongs to the connection, which is looked up by its string, so it sees the
  // statements of datasets opened with the same string.
  Connection& connection = Connection::forString(db().connectionString());
  connection.setStatementHook(
      [&seen](const QString& statement) { seen << statement.simplified().toUpper(); });
  // The hook writes into a local list. The guard is declared after that list and so runs before it
  // is destroyed, even when an assertion leaves the test early.
  const auto unhook = qScopeGuard([&connection] { connection.setStatementHook({}); });
  auto query = personQuery(QStringLiteral("WHERE Inc = :Inc"));
  query->setParam(QStringLiteral("Inc"), 1);
  query->open();
  query->fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("张三丰"));
  query->post();
  query->deleteRecord();
  // Opening, updating, rereading the updated row and deleting it make four statements, in this
  // order.
  ASSERT_EQ(seen.size(), 4) << seen.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(seen[0].startsWith(QLatin1String("SELECT * FROM T_PERSON WHERE INC = ")))
      << seen[0].toStdString();
  EXPECT_TRUE(seen[1].startsWith(QLatin1String("UPDATE T_PERSON SET NAME = "))) << seen[1].toStdString();
  EXPECT_TRUE(seen[2].startsWith(QLatin1String("SELECT "))) << seen[2].toStdString();
  EXPECT_TRUE(seen[3].startsWith(QLatin1String("DELETE FROM T_PERSON WHERE "))) << seen[3].toStdString();

  // A statement the hook stops is not run
  connection.setStatementHook([](const QString&) { throw DatabaseError(QStringLiteral("stopped")); });
  // The delete above left the cursor on A2, so this edit concerns A2, whose stored name has to
  // stay.
  query->fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("不写"));
  EXPECT_THROW(query->post(), DatabaseError);
  EXPECT_EQ(storedName(QStringLiteral("A2")), QStringLiteral("李四"));
}

TEST_P(DataSetTest, blobs_keep_every_byte_value)
{
  QByteArray bytes;
  // The counter is an int, as a char could not reach 256 and the loop would not end.
  for (int value = 0; value < 256; ++value)
    bytes.append(static_cast<char>(value));
  bytes += bytes; // twice, so a zero byte is followed by more data
  auto query = personQuery();
  query->open();
  query->fieldByName(QStringLiteral("Photo")).setValue(bytes);
  query->fieldByName(QStringLiteral("Note")).setValue(QStringLiteral("多行\n备注"));
  query->post();
  // Closing and opening again makes the values come from the database and not from the cache.
  query->close();
  query->open();
  EXPECT_EQ(query->fieldByName(QStringLiteral("Photo")).asBytes(), bytes);
  EXPECT_EQ(query->fieldByName(QStringLiteral("Note")).asString(), QStringLiteral("多行\n备注"));

  // A row whose blob is set can still be updated: it compares equal to itself, byte for byte.
  query->fieldByName(QStringLiteral("Photo")).setValue(bytes.left(3));
  EXPECT_NO_THROW(query->post());
  query->close();
  query->open();
  EXPECT_EQ(query->fieldByName(QStringLiteral("Photo")).asBytes(), bytes.left(3));
}

TEST_P(DataSetTest, booleans_are_stored_as_0_and_1)
{
  auto query = personQuery();
  query->open();
  query->setRecNo(1);
  Field& flag = query->fieldByName(QStringLiteral("Flag"));
  EXPECT_FALSE(flag.asBoolean());
  // The cache turns true into the integer 1, the same form in which a read delivers it.
  flag.setValue(true);
  EXPECT_EQ(flag.value(), QVariant(1));
  query->post();
  EXPECT_EQ(db().select(QStringLiteral("SELECT Flag FROM T_PERSON WHERE Code = 'A2'")).front().at(0).toInt(),
            1);
  // A1 had its flag set from the start and A2 has it now, which makes two.
  EXPECT_EQ(
      db().select(QStringLiteral("SELECT COUNT(*) FROM T_PERSON WHERE Flag <> 0")).front().at(0).toInt(), 2);

  Query byFlag;
  byFlag.setConnectionString(db().connectionString());
  byFlag.setSql({QStringLiteral("SELECT Code FROM T_PERSON WHERE Flag = :flag ORDER BY Code")});
  // A bound false has to match a stored 0. With A1 and A2 set, B1 alone is left.
  byFlag.setParam(QStringLiteral("flag"), false);
  byFlag.open();
  ASSERT_EQ(byFlag.recordCount(), 1);
  EXPECT_EQ(byFlag.fieldByName(QStringLiteral("Code")).asString(), QStringLiteral("B1"));
}

TEST_P(DataSetTest, dates_are_local_time_on_both_databases_across_midnight_and_zones)
{
  // The zone is process-wide, so the old value is kept to be put back at the end.
  const QByteArray savedZone = qgetenv("TZ");
  qputenv("TZ", "Asia/Shanghai");
  // The C library takes up a changed TZ variable when this is called.
  tzset();
  {
    // A fresh connection, so the session takes the zone set above.
    Connection::close(db().connectionString());
    auto query = personQuery();
    query->open();
    // One second before midnight on a leap day: a shift by the zone's eight hours in either
    // direction would give another time, and a later one another date.
    const QDateTime beforeMidnight(QDate(2024, 2, 29), QTime(23, 59, 59));
    const QDateTime fromUtc(QDate(2024, 3, 1), QTime(16, 30), Qt::UTC); // 00:30 on 2 March in Shanghai
    query->fieldByName(QStringLiteral("Born")).setValue(beforeMidnight);
    // Each move posts the date just assigned, so the three values go to A1, A2 and B1 in turn.
    query->next();
    query->fieldByName(QStringLiteral("Born")).setValue(fromUtc);
    query->next();
    // A date without a time stands for midnight at the start of that day.
    query->fieldByName(QStringLiteral("Born")).setValue(QDate(2024, 3, 2));
    query->post();
    query->close();
    query->open();
    EXPECT_EQ(query->fieldByName(QStringLiteral("Born")).asDateTime(), beforeMidnight);
    query->next();
    // The instant given in UTC comes back as local time, eight hours later by the clock: 16:30 on
    // 1 March becomes 00:30 on 2 March.
    EXPECT_EQ(query->fieldByName(QStringLiteral("Born")).asDateTime(),
              QDateTime(QDate(2024, 3, 2), QTime(0, 30)));
    EXPECT_EQ(query->fieldByName(QStringLiteral("Born")).asDateTime().timeSpec(), Qt::LocalTime);
    query->next();
    EXPECT_EQ(query->fieldByName(QStringLiteral("Born")).asDateTime(),
              QDateTime(QDate(2024, 3, 2), QTime(0, 0)));

    // Stored as the wall-clock time, not shifted to UTC.
    const auto stored =
        db().select(QStringLiteral("SELECT CAST(Born AS VARCHAR(32)) FROM T_PERSON ORDER BY Inc, Code"));
    ASSERT_EQ(stored.size(), 3u);
    // Date and time down to the second take 19 characters. What may follow, such as fractions, is
    // cut off.
    EXPECT_EQ(stored[0].at(0).toString().left(19), QStringLiteral("2024-02-29 23:59:59"));
    EXPECT_EQ(stored[1].at(0).toString().left(19), QStringLiteral("2024-03-02 00:30:00"));

    // A bound date finds the rows of its day and no other.
    Query sameDay;
    sameDay.setConnectionString(db().connectionString());
    sameDay.setSql(
        {QStringLiteral("SELECT Code FROM T_PERSON WHERE Born >= :from AND Born < :to ORDER BY Code")});
    // The range runs from one midnight up to, but not including, the next. It takes in 00:00 and
    // 00:30 on 2 March and leaves out 29 February.
    sameDay.setParam(QStringLiteral("from"), QDate(2024, 3, 2).startOfDay());
    sameDay.setParam(QStringLiteral("to"), QDate(2024, 3, 3).startOfDay());
    sameDay.open();
    EXPECT_EQ(sameDay.recordCount(), 2);
    // This connection was opened under the Shanghai zone and must not serve later tests.
    Connection::close(db().connectionString());
  }
  // An unset variable reads as empty, so empty means that it is removed again rather than set to
  // an empty text.
  if (savedZone.isEmpty())
    qunsetenv("TZ");
  else
    qputenv("TZ", savedZone);
  tzset();
}

TEST_P(DataSetTest, parameters_are_bound_as_values_and_ddl_runs_unparsed)
{
  // Pasted into a statement, this text would close the quote and make the condition true for all
  // rows. Bound as a value, it is a name that nobody has.
  const QString hostile = QStringLiteral("x' OR '1'='1");
  Query query;
  query.setConnectionString(db().connectionString());
  query.setSql({QStringLiteral("SELECT Code FROM T_PERSON WHERE Name = :name")});
  // The name is given in another case than in the statement and still has to find its parameter.
  query.setParam(QStringLiteral("NAME"), hostile);
  query.open();
  EXPECT_TRUE(query.isEmpty());

  Query ddl;
  ddl.setConnectionString(db().connectionString());
  // The text below contains ':none' inside a default. With the check off it is sent as it stands
  // and not searched for parameters.
  ddl.setParamCheck(false);
  ddl.setSql({QStringLiteral("CREATE TABLE T_NOTE"),
              QStringLiteral("(Id INTEGER NOT NULL PRIMARY KEY, Body VARCHAR(16) DEFAULT ':none')")});
  ddl.run();
  // A statement that is run rather than opened has no rows to show, so the dataset stays inactive.
  EXPECT_FALSE(ddl.active());

  Query insert;
  insert.setConnectionString(db().connectionString());
  insert.setSql({QStringLiteral("INSERT INTO T_NOTE (Id, Body) VALUES (:id, :body)")});
  insert.setParam(QStringLiteral("id"), 1);
  insert.setParam(QStringLiteral("body"), hostile);
  insert.run();
  EXPECT_FALSE(insert.active());
  EXPECT_EQ(insert.rowsAffected(), 1);
  // The text comes back with its quotes intact, which shows that it was stored as a value.
  EXPECT_EQ(db().select(QStringLiteral("SELECT Body FROM T_NOTE")).front().at(0).toString(), hostile);

  // A parameter left without a value is an error, not a silent null.
  Query missing;
  missing.setConnectionString(db().connectionString());
  missing.setSql({QStringLiteral("SELECT Code FROM T_PERSON WHERE Code = :code")});
  EXPECT_THROW(missing.open(), DatabaseError);
  EXPECT_FALSE(missing.active());
}

TEST_P(DataSetTest, only_a_query_of_one_table_is_updatable)
{
  // The flag tells whether each result row belongs to exactly one row of one table. An alias, a
  // subquery in the column list or a subquery in the condition leaves that true. A join, written
  // either way, a grouping or DISTINCT does not.
  const std::vector<std::pair<const char*, bool>> cases = {
      {"SELECT * FROM T_PERSON", true},
      {"SELECT Inc, Code, Name FROM T_PERSON p WHERE Inc = 1", true},
      {"SELECT Inc, Code, Name, (SELECT COUNT(*) FROM SYS_INC s WHERE s.Inc = T_PERSON.Inc) AS rCount FROM "
       "T_PERSON",
       true},
      {"SELECT * FROM T_PERSON WHERE Code IN (SELECT Code FROM T_PERSON WHERE Inc = 1)", true},
      {"SELECT p.Inc, p.Code, p.Name FROM T_PERSON p JOIN SYS_INC s ON s.Inc = p.Inc", false},
      {"SELECT p.Inc, p.Code, p.Name FROM T_PERSON p, SYS_INC s WHERE s.Inc = p.Inc", false},
      {"SELECT Inc, COUNT(*) AS rCount FROM T_PERSON GROUP BY Inc", false},
      {"SELECT DISTINCT Inc, Code FROM T_PERSON", false},
  };
  for (const auto& [sql, updatable] : cases) {
    SCOPED_TRACE(sql);
    Query query;
    query.setConnectionString(db().connectionString());
    query.setSql({QString::fromLatin1(sql)});
    query.open();
    EXPECT_EQ(query.canModify(), updatable);
    // The refusal comes when the edit is started, before the user could type anything that cannot
    // be saved.
    if (!updatable) {
      EXPECT_THROW(query.edit(), DatabaseError);
    }
  }
  // The count is shown with the row but is no column of T_PERSON, so the post must write Name and
  // leave the count out.
  Query sub;
  sub.setConnectionString(db().connectionString());
  sub.setSql(
      {QStringLiteral(
           "SELECT Inc, Code, Name, (SELECT COUNT(*) FROM SYS_INC s WHERE s.Inc = T_PERSON.Inc) AS rCount"),
       QStringLiteral("FROM T_PERSON ORDER BY Code")});
  sub.open();
  sub.fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("改名"));
  sub.post();
  EXPECT_EQ(storedName(QStringLiteral("A1")), QStringLiteral("改名"));
}

TEST_P(DataSetTest, a_read_only_dataset_refuses_every_change_with_a_clear_text)
{
  auto query = personQuery();
  query->open();
  query->setReadOnly(true);
  EXPECT_FALSE(query->canModify());
  // These are the ways to begin a change. Assigning a field is one of them, since it would open an
  // edit by itself.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"append", [&] { query->append(); }},
      {"insert", [&] { query->insert(); }},
      {"edit", [&] { query->edit(); }},
      {"delete", [&] { query->deleteRecord(); }},
      {"assign", [&] { query->fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("x")); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    try {
      change();
      ADD_FAILURE() << "the change was accepted";
    } catch (const DatabaseError& error) {
      EXPECT_TRUE(error.text().contains(QStringLiteral("read-only")));
    }
    // A refusal comes before anything has moved: the state is still Browse and no row was added or
    // taken away.
    EXPECT_EQ(query->state(), DataSetState::Browse);
    EXPECT_EQ(query->recordCount(), 3);
  }
  // A dataset that was never opened refuses new rows as well.
  Query closed;
  EXPECT_THROW(closed.append(), DatabaseError);
}

TEST_P(DataSetTest, a_table_fetches_only_the_rows_its_filter_admits)
{
  Table table;
  table.setConnectionString(db().connectionString());
  table.setTableName(QStringLiteral("T_PERSON"));
  // Filter values are data and not SQL: the quotes belong to the code that is looked for, and no
  // person has that code.
  table.setFilter({{QStringLiteral("Inc"), 1}, {QStringLiteral("Code"), QStringLiteral("A2' OR '1'='1")}});
  table.setFiltered(true);
  table.open();
  EXPECT_TRUE(table.isEmpty());
  table.close();
  table.setFilter({{QStringLiteral("Inc"), 1}, {QStringLiteral("Code"), QStringLiteral("A2")}});
  table.open();
  ASSERT_EQ(table.recordCount(), 1);
  EXPECT_EQ(table.fieldByName(QStringLiteral("name")).asString(), QStringLiteral("李四"));
  table.fieldByName(QStringLiteral("Score")).setValue(4);
  table.post();
  EXPECT_EQ(db().select(QStringLiteral("SELECT Score FROM T_PERSON WHERE Code = 'A2'")).front().at(0).toInt(),
            4);
  table.close();
  // The filter itself is kept and merely switched off. The next open then fetches all three rows.
  table.setFiltered(false);
  table.open();
  EXPECT_EQ(table.recordCount(), 3);

  Table bad;
  bad.setConnectionString(db().connectionString());
  // A table name cannot be bound as a value, so a text that is no plain name has to be refused
  // before it gets into a statement.
  bad.setTableName(QStringLiteral("T_PERSON; DROP TABLE T_PERSON"));
  EXPECT_THROW(bad.open(), DatabaseError);
}

TEST_P(DataSetTest, cached_values_keep_their_types_and_an_empty_text_is_no_null)
{
  // The empty code sorts before A1, which makes this row the first of the query.
  db().exec(QStringLiteral("INSERT INTO T_PERSON (Inc, Code, Name, Flag, Score, Born, Note, Photo) "
                           "VALUES (1, '', '', 1, 9, '2024-03-05 08:30:00', NULL, NULL)"));
  auto query = personQuery(QStringLiteral("WHERE Inc = 1"));
  query->open();
  ASSERT_EQ(query->fieldByName(QStringLiteral("Code")).asString(), QString());
  // Reads the cache at the current record, worked out anew on each call, so it follows the cursor
  // through the posts below.
  auto cell = [&query](const char* name) {
    return query->cell(query->recNo(), query->fieldByName(QString::fromLatin1(name)).index());
  };
  // An empty text and a NULL must stay apart in the cache: Name is an empty string with a string
  // type, Note is null.
  EXPECT_FALSE(cell("Name").isNull());
  EXPECT_EQ(cell("Name").typeId(), QMetaType::QString);
  EXPECT_TRUE(cell("Note").isNull());
  EXPECT_TRUE(cell("Photo").isNull());
  EXPECT_EQ(cell("Score"), QVariant(9));
  EXPECT_EQ(cell("Flag"), QVariant(1));
  EXPECT_EQ(cell("Born"), QVariant(QDateTime(QDate(2024, 3, 5), QTime(8, 30))));

  // The empty name is bound as '' when the original values find the row again.
  query->fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("赵六"));
  query->post();
  EXPECT_EQ(storedName(QString()), QStringLiteral("赵六"));
  // The new row goes in at the cursor, before the row with the empty code, and becomes record 0.
  query->insert();
  query->fieldByName(QStringLiteral("Inc")).setValue(1);
  query->fieldByName(QStringLiteral("Code")).setValue(QStringLiteral("A0"));
  query->fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("钱七"));
  // The first byte is zero, so the length of 2 has to be given.
  query->fieldByName(QStringLiteral("Photo")).setValue(QByteArray("\0\xff", 2));
  query->post();
  EXPECT_EQ(cell("Photo"), QVariant(QByteArray("\0\xff", 2)));
  EXPECT_TRUE(cell("Score").isNull());
  // The row with the empty key, now after the new one, goes by that key.
  query->next();
  ASSERT_EQ(query->fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("赵六"));
  query->deleteRecord();
  // A null QString fills the placeholder with nothing, so this looks for the empty code.
  EXPECT_EQ(storedName(QString()), QStringLiteral("<none>"));
  // The cursor stays in place and A1 moves up to it. The rows left are A0, A1 and A2.
  EXPECT_EQ(query->fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("张三"));
  EXPECT_EQ(query->recordCount(), 3);
  query->first();
  EXPECT_EQ(query->fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("钱七"));
}

TEST_P(DataSetTest, fields_read_as_text_show_the_stored_row_and_the_edit_buffer_while_editing)
{
  // Two characters repeated 20000 times and one beyond the basic plane, which takes two UTF-16
  // units. Text cut short or counted wrongly would show at the end.
  const QString longNote = QStringLiteral("备注").repeated(20000) + QStringLiteral("\U0001F600");
  db().exec(QStringLiteral("UPDATE T_PERSON SET Note = %1, Born = '2024-03-05 08:30:00' WHERE Code = 'A1'")
                .arg(quoted(longNote)));
  auto query = personQuery(QStringLiteral("WHERE Inc = 1"));
  query->open();
  // The references are taken once and used on each record, since a field reads the current row and
  // is not a copy of one.
  Field& name = query->fieldByName(QStringLiteral("Name"));
  Field& note = query->fieldByName(QStringLiteral("Note"));
  Field& score = query->fieldByName(QStringLiteral("Score"));
  Field& born = query->fieldByName(QStringLiteral("Born"));
  struct Row {
    const char* name;
    QString note;
    const char* score;
    const char* born;
  };
  // In this table a null QString stands for a NULL note and an empty text for a NULL date.
  const std::vector<Row> stored = {{"张三", longNote, "5", "2024-03-05 08:30:00"},
                                   {"李四", QString(), "3", ""}};
  for (const Row& row : stored) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(name.asString(), QString::fromUtf8(row.name));
    EXPECT_EQ(note.asString(), row.note);
    EXPECT_EQ(note.isNull(), row.note.isNull());
    EXPECT_EQ(score.asString(), QString::fromLatin1(row.score));
    EXPECT_EQ(born.asString(), QString::fromLatin1(row.born));
    EXPECT_EQ(born.isNull(), *row.born == 0);
    // On the last row this goes nowhere, so the cursor ends on A2.
    query->next();
  }

  // While editing, what was typed, not what is stored.
  query->last();
  note.setValue(QStringLiteral("新备注"));
  name.setValue(QStringLiteral("李四海"));
  EXPECT_FALSE(note.isNull());
  EXPECT_EQ(note.asString(), QStringLiteral("新备注"));
  EXPECT_EQ(name.asString(), QStringLiteral("李四海"));
  // Clearing sets the buffer to null and not to an empty text, although both read as empty.
  note.clear();
  EXPECT_TRUE(note.isNull());
  EXPECT_EQ(note.asString(), QString());
  query->cancel();
  EXPECT_EQ(name.asString(), QStringLiteral("李四"));
  EXPECT_TRUE(note.isNull());
}

TEST_P(DataSetTest, local_sort_is_pinyin_stable_nulls_first_and_survives_reopening)
{
  // The rows bring what the sort has to settle: two equal names, three scores of 5 and one null
  // score. As fetched, the codes run A1, A2, C1, C2, C3, B1.
  db().exec(QStringLiteral("INSERT INTO T_PERSON (Inc, Code, Name, Score) VALUES (1, 'C1', '阿明', NULL);"
                           "INSERT INTO T_PERSON (Inc, Code, Name, Score) VALUES (1, 'C2', '陈晨', 5);"
                           "INSERT INTO T_PERSON (Inc, Code, Name, Score) VALUES (1, 'C3', '李四', 5)"));
  auto query = personQuery();
  query->open();
  // Collects one column of the whole cache in its present order, writing null for a missing value.
  auto column = [&](const char* name) {
    QStringList values;
    const int index = query->fieldByName(QString::fromLatin1(name)).index();
    for (int row = 0; row < query->recordCount(); ++row)
      values << (query->cell(row, index).isNull() ? QStringLiteral("null")
                                                  : query->cell(row, index).toString());
    return values;
  };
  query->sortBy(QStringLiteral("Name"), true);
  // Equal names keep their fetched order (A2 before C3).
  EXPECT_EQ(column("Code"), QStringList({"C1", "C2", "A2", "C3", "B1", "A1"}));
  // By sound the names run a, chen, li, li, wang, zhang. By code point 张 would come first and 阿
  // after 王.
  EXPECT_EQ(column("Name"), QStringList({"阿明", "陈晨", "李四", "李四", "王五", "张三"}));
  query->sortBy(QStringLiteral("score"), true);
  EXPECT_EQ(column("Score"), QStringList({"null", "3", "5", "5", "5", "7"}));
  // Ties go by the fetched order and not by the sort before: the scores of 5 come as A1, C2, C3,
  // while the name order had C2, C3, A1.
  EXPECT_EQ(column("Code"), QStringList({"C1", "A2", "A1", "C2", "C3", "B1"}));
  query->sortBy(QStringLiteral("Score"), false);
  // Downwards, the null goes to the end, as the lowest value.
  EXPECT_EQ(column("Score"), QStringList({"7", "5", "5", "5", "3", "null"}));

  // The chosen sort outlives the close and is applied again to the rows of the next open. After
  // clearSort the statement's own order returns.
  query->sortBy(QStringLiteral("Name"), false);
  query->close();
  query->open();
  EXPECT_EQ(column("Name"), QStringList({"张三", "王五", "李四", "李四", "陈晨", "阿明"}));
  query->clearSort();
  query->close();
  query->open();
  EXPECT_EQ(column("Code"), QStringList({"A1", "A2", "C1", "C2", "C3", "B1"}));
  // A posted change sorts by its new value.
  query->sortBy(QStringLiteral("Name"), true);
  query->last();
  ASSERT_EQ(query->fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("张三"));
  // The row stays where it is when posted, so it takes sorting again to bring ai behind a and
  // before chen.
  query->fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("艾青"));
  query->post();
  query->sortBy(QStringLiteral("Name"), true);
  EXPECT_EQ(column("Name"), QStringList({"阿明", "艾青", "陈晨", "李四", "李四", "王五"}));
  // The cursor stays with the record and not with the row number: after moving from the last place
  // to the second, this person is still current.
  EXPECT_EQ(query->fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("艾青"));
  // The other way round, equal names still keep their fetched order.
  query->sortBy(QStringLiteral("Name"), false);
  // A2 still stands before C3, so the descending order is a sort of its own and not the ascending
  // list reversed.
  EXPECT_EQ(column("Code"), QStringList({"B1", "A2", "C3", "C2", "A1", "C1"}));
  // A new row takes its place at the next sort.
  query->append();
  query->fieldByName(QStringLiteral("Inc")).setValue(1);
  query->fieldByName(QStringLiteral("Code")).setValue(QStringLiteral("D1"));
  query->fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("白云"));
  query->post();
  query->sortBy(QStringLiteral("Name"), true);
  // The new name, bai, falls between ai and chen, which puts D1 third.
  EXPECT_EQ(column("Code"), QStringList({"C1", "A1", "D1", "C2", "A2", "C3", "B1"}));
  EXPECT_THROW(query->sortBy(QStringLiteral("Missing"), true), DatabaseError);
}

TEST_P(DataSetTest, suspended_controls_are_refreshed_once_when_resumed)
{
  auto query = personQuery();
  query->open();
  // The spies are set up after the open, so its signals are not counted.
  QSignalSpy changed(query.get(), &DataSet::dataSetChanged);
  QSignalSpy rows(query.get(), &DataSet::rowChanged);
  QSignalSpy updates(query.get(), &DataSet::updateRecordRequested);
  // Suspending is counted: two calls need two to undo them.
  query->disableControls();
  query->disableControls();
  query->fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("静默"));
  query->post();
  query->next();
  // This takes back one of the two, so the change, the post and the move must still be silent.
  query->enableControls();
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(rows.count(), 0);
  // Pending control edits are still asked for while suspended: nothing typed is lost.
  EXPECT_EQ(updates.count(), 1);
  // The second call resumes the controls and sends a single notice for all that has happened
  // since.
  query->enableControls();
  EXPECT_EQ(changed.count(), 1);
  EXPECT_FALSE(query->controlsDisabled());
  // A call too many has no effect: it sends no notice.
  query->enableControls();
  EXPECT_EQ(changed.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Databases, DataSetTest, allBackends(), backendName);

} // namespace
