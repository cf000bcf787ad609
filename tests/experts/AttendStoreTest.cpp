/*
 * Checks how AttendStore replaces or erases an expert's rows in TEN_ATTEND, given the rows its
 * caller loaded earlier, on every backend the suite is run for. The fixture plants one expert with
 * two rows, a test calls write or erase, and the table is read back through the test's own
 * connection, so that uncommitted changes do not show. A statement hook on the store's connection
 * collects the SQL it runs, and the host's openErrors tells whether a failure was reported. The
 * last test needs no database and covers how two category lists are merged into rows.
 */
#include "experts/AttendStore.h"

#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/data/Transaction.h"
#include "platform/forms/Form.h"
#include "tests/experts/ExpertSheet.h"

namespace {

const QString kIdent = QStringLiteral("110105197503120041");
using Attends = AttendStore::Attends;
using Outcome = AttendStore::Outcome;
using Rows = std::vector<std::pair<QString, int>>;

// The store on a query of its own, with the services the host gives a form; the expert holds
// 01. audited and 01.01. applied.
class AttendStoreTest : public ExpertSheetTest {
protected:
  void SetUp() override
  {
    ExpertSheetTest::SetUp();
    // A skip in the base's SetUp only returns from that function, so it has to be asked for again
    // here before the database is used.
    if (IsSkipped())
      return;
    addExpert(kIdent, QStringLiteral("李四"));
    addAttend(kIdent, QStringLiteral("01."), true);
    addAttend(kIdent, QStringLiteral("01.01."), false);
    form = plat::create<TUserForm>(host.get());
    query.setConnectionString(db().connectionString());
    // The statements are simplified to single blanks, so that deletes() can match a prefix however
    // the SQL is broken into lines. The hook holds this fixture and must be taken off again in
    // TearDown.
    connection().setStatementHook([this](const QString& statement) { statements << statement.simplified(); });
  }
  void TearDown() override
  {
    if (!IsSkipped())
      connection().setStatementHook({});
    ExpertSheetTest::TearDown();
  }
  plat::Connection& connection() { return plat::Connection::forString(db().connectionString()); }
  // Each call builds a new store on the one shared query, so nothing a store remembers is carried
  // from one step of a test to the next. The 1 is the Inc under which the fixture's rows are
  // looked up.
  AttendStore store() { return AttendStore(query, 1, form->OnOpenDataSet, form->OnFieldAsBoolean); }
  int deletes() const
  {
    // Counts from the start of the test, as the list of statements is never cleared in between.
    return static_cast<int>(std::count_if(statements.begin(), statements.end(), [](const QString& statement) {
      return statement.startsWith(QLatin1String("DELETE FROM TEN_ATTEND"), Qt::CaseInsensitive);
    }));
  }

  // The same two rows twice: as the store takes them, with a bool, and as attends() reads them
  // from the table, with 0 or 1. Both must agree with what SetUp plants, or every write would look
  // like a change by someone else.
  const Attends loaded{{QStringLiteral("01."), true}, {QStringLiteral("01.01."), false}};
  const Rows stored{{QStringLiteral("01."), 1}, {QStringLiteral("01.01."), 0}};
  TUserForm* form = nullptr;
  plat::Query query;
  QStringList statements;
};

TEST_P(AttendStoreTest, rows_still_as_loaded_are_replaced_whole)
{
  // The new list overlaps the old one: 01. goes, 01.01. turns from applied to audited and 02. is
  // new. A store that only added rows, or left those it already had, would fail here.
  const auto result =
      store().write(kIdent, loaded, {{QStringLiteral("01.01."), true}, {QStringLiteral("02."), false}});
  EXPECT_EQ(result.outcome, Outcome::Written);
  EXPECT_EQ(attends(kIdent), (Rows{{QStringLiteral("01.01."), 1}, {QStringLiteral("02."), 0}}));
  // Both old rows go in a single statement.
  EXPECT_EQ(deletes(), 1);
  EXPECT_TRUE(host->openErrors.isEmpty()) << host->openErrors.join(QLatin1Char('\n')).toStdString();
}

TEST_P(AttendStoreTest, an_expert_without_rows_is_written_without_a_delete)
{
  const QString other = QStringLiteral("110105197503120042");
  addExpert(other, QStringLiteral("王五"));
  EXPECT_EQ(store().write(other, {}, {{QStringLiteral("02."), false}}).outcome, Outcome::Written);
  EXPECT_EQ(attends(other), (Rows{{QStringLiteral("02."), 0}}));
  // With nothing loaded and nothing stored there is nothing to delete, so the statement is left
  // out.
  EXPECT_EQ(deletes(), 0);
  EXPECT_EQ(attends(kIdent), stored);
}

TEST_P(AttendStoreTest, rows_another_user_changed_are_left_and_returned)
{
  // Loaded before another user audited 01.01.
  db().exec(QStringLiteral("UPDATE TEN_ATTEND SET Auditing = 1 WHERE Inc = 1 AND Category = '01.01.'"));
  // Writing and erasing meet the same changed row. The order does not matter, as neither may alter
  // the table.
  for (const bool erase : {false, true}) {
    SCOPED_TRACE(erase ? "erase" : "write");
    bool erased = false;
    const auto result = erase ? store().erase(kIdent, loaded, [&] { erased = true; })
                              : store().write(kIdent, loaded, {{QStringLiteral("02."), false}});
    EXPECT_EQ(result.outcome, Outcome::ChangedElsewhere);
    // The categories are the same as those loaded and only the flag of 01.01. differs, which is
    // enough to count as a change. The result carries the rows as they are now, not the caller's.
    EXPECT_EQ(result.stored, (Attends{{QStringLiteral("01."), true}, {QStringLiteral("01.01."), true}}));
    EXPECT_FALSE(erased);
    EXPECT_EQ(attends(kIdent), (Rows{{QStringLiteral("01."), 1}, {QStringLiteral("01.01."), 1}}));
  }
  EXPECT_EQ(deletes(), 0);
}

TEST_P(AttendStoreTest, a_failure_anywhere_leaves_the_stored_rows)
{
  struct Case {
    const char* name;
    int refuseOpen; // the store's statement the host refuses, 0 for none
    Attends rows;
  };
  // The numbers follow the order in which the store opens its statements: lock, read, delete, then
  // what comes after. Number 5 therefore falls when the old rows are already deleted, and only a
  // rollback can bring them back.
  const Case cases[] = {
      {"the lock refused", 1, {{QStringLiteral("02."), false}}},
      {"the read refused", 2, {{QStringLiteral("02."), false}}},
      {"the delete refused", 3, {{QStringLiteral("02."), false}}},
      {"a row refused", 5, {{QStringLiteral("02."), false}, {QStringLiteral("01.01."), false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host->openErrors.clear();
    AttendStore refusing(
        query, 1,
        [this, c, opened = 0](plat::DataSet* dataSet) mutable {
          // Set anew at every open, so it is true for exactly one of them. With refuseOpen 3 the
          // first two opens pass, the third is refused and a fourth would pass again. The count
          // starts from 0 with each case's own lambda.
          host->failNextOpen = ++opened == c.refuseOpen;
          return form->OnOpenDataSet(dataSet);
        },
        form->OnFieldAsBoolean);
    EXPECT_EQ(refusing.write(kIdent, loaded, c.rows).outcome, Outcome::Failed);
    // One failure is reported once, not again by each step that gives up because of it.
    EXPECT_EQ(host->openErrors.size(), 1);
    EXPECT_EQ(attends(kIdent), stored);
  }
  // A category gone meanwhile: its row is named after the first is in, and nothing is written.
  host->openErrors.clear();
  const AttendStore::Result gone =
      store().write(kIdent, loaded, {{QStringLiteral("02."), false}, {QStringLiteral("09."), false}});
  EXPECT_EQ(gone.outcome, Outcome::CategoriesGone);
  // A missing category is an outcome of its own: the caller gets its name, and the host is told of
  // no error.
  EXPECT_EQ(gone.missing, QStringList{QStringLiteral("09.")});
  EXPECT_TRUE(host->openErrors.isEmpty());
  EXPECT_EQ(attends(kIdent), stored);
  // Nothing held afterwards: the next write goes through
  EXPECT_EQ(store().write(kIdent, loaded, {}).outcome, Outcome::Written);
  EXPECT_EQ(attends(kIdent), Rows{});
}

TEST_P(AttendStoreTest, an_expert_deleted_meanwhile_is_told_apart)
{
  db().exec(QStringLiteral("DELETE FROM TEN_ATTEND; DELETE FROM TEN_EXPERT"));
  // The loaded list is empty like the table, so the rows agree and only the missing expert can
  // explain the outcome.
  EXPECT_EQ(store().write(kIdent, {}, {{QStringLiteral("02."), false}}).outcome, Outcome::ExpertGone);
  EXPECT_EQ(store().erase(kIdent, {}, [] { ADD_FAILURE() << "erased a missing expert"; }).outcome,
            Outcome::ExpertGone);
  EXPECT_TRUE(db().select(QStringLiteral("SELECT * FROM TEN_ATTEND")).empty());
}

TEST_P(AttendStoreTest, erase_deletes_the_rows_and_the_expert_together_or_not_at_all)
{
  // Uses the store's connection string, so the delete of the expert runs on the same connection
  // and within the transaction erase has open around its callback.
  plat::Query expert;
  expert.setConnectionString(db().connectionString());
  expert.addSql(QStringLiteral("DELETE FROM TEN_EXPERT WHERE Inc = 1 AND Ident = :Ident"));
  expert.setParam(QStringLiteral("Ident"), kIdent);

  // A refused delete of the expert takes his rows back with it
  EXPECT_THROW(store().erase(kIdent, loaded, [] { throw plat::DatabaseError(QStringLiteral("refused")); }),
               plat::DatabaseError);
  EXPECT_EQ(attends(kIdent), stored);

  EXPECT_EQ(store().erase(kIdent, loaded, [&] { expert.execSql(); }).outcome, Outcome::Written);
  EXPECT_EQ(attends(kIdent), Rows{});
  EXPECT_TRUE(db().select(QStringLiteral("SELECT Ident FROM TEN_EXPERT")).empty());
}

TEST_P(AttendStoreTest, inside_the_callers_transaction_the_rows_stand_or_fall_with_it)
{
  plat::Query record;
  record.setConnectionString(db().connectionString());
  record.addSql(
      QStringLiteral("UPDATE TEN_EXPERT SET Organise = :Organise WHERE Inc = 1 AND Ident = :Ident"));
  record.setParam(QStringLiteral("Ident"), kIdent);
  const auto organise = [this] {
    return db()
        .select(QStringLiteral("SELECT Organise FROM TEN_EXPERT WHERE Inc = 1"))
        .at(0)
        .at(0)
        .toString();
  };
  // The rolled back pass comes first, as it leaves the table as loaded for the second one. The
  // other way round the second write would find rows it does not expect.
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "rolled back");
    {
      // The inner block ends the transaction: leaving it without a commit rolls it back, and the
      // checks after it see the final state.
      plat::Transaction transaction(connection());
      record.setParam(QStringLiteral("Organise"), QStringLiteral("北京大学"));
      record.execSql();
      const auto result = store().write(transaction, kIdent, loaded, {{QStringLiteral("02."), false}});
      EXPECT_EQ(result.outcome, Outcome::Written);
      // The result already tells the new rows, though they are not committed yet.
      EXPECT_EQ(result.stored, (Attends{{QStringLiteral("02."), false}}));
      // Left open for the caller: another connection sees nothing of it yet
      EXPECT_EQ(plat::Transaction::current(connection()), &transaction);
      EXPECT_EQ(attends(kIdent), stored);
      if (commit)
        transaction.commit();
    }
    EXPECT_EQ(attends(kIdent), (commit ? Rows{{QStringLiteral("02."), 0}} : stored));
    EXPECT_EQ(organise(), commit ? QStringLiteral("北京大学") : QString());
  }
  EXPECT_TRUE(host->openErrors.isEmpty()) << host->openErrors.join(QLatin1Char('\n')).toStdString();
}

TEST_P(AttendStoreTest, inside_the_callers_transaction_a_refused_row_throws_and_is_told_by_no_one)
{
  // Planted through the test's own connection: the second row is refused after the delete
  const bool pg = db().backend() == Backend::PostgreSQL;
  // PostgreSQL needs a function for its trigger to call, while SQLite's trigger carries its body
  // itself.
  if (pg) {
    ASSERT_TRUE(db().tryExec(QStringLiteral(
        "CREATE FUNCTION refuse_attend() RETURNS trigger AS $$ BEGIN "
        "IF NEW.Category = '02.' THEN RAISE EXCEPTION 'planted refusal'; END IF; RETURN NEW; END $$ "
        "LANGUAGE plpgsql")));
  }
  ASSERT_TRUE(
      db().tryExec(pg ? QStringLiteral("CREATE TRIGGER refuse_attend BEFORE INSERT ON TEN_ATTEND "
                                       "FOR EACH ROW EXECUTE FUNCTION refuse_attend()")
                      : QStringLiteral("CREATE TRIGGER refuse_attend BEFORE INSERT ON TEN_ATTEND WHEN "
                                       "NEW.Category = '02.' BEGIN SELECT RAISE(ABORT, 'planted refusal'); "
                                       "END")));
  {
    plat::Transaction transaction(connection());
    // 01.02. is accepted before 02. is refused, so the delete and one insert are done by the time
    // the exception leaves write.
    EXPECT_THROW(store().write(transaction, kIdent, loaded,
                               {{QStringLiteral("01.02."), false}, {QStringLiteral("02."), false}}),
                 plat::DatabaseError);
    EXPECT_EQ(plat::Transaction::current(connection()), &transaction) << "the rollback is the caller's";
  }
  EXPECT_TRUE(host->openErrors.isEmpty()) << "told while the transaction held the rows: "
                                          << host->openErrors.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(attends(kIdent), stored);
  // The delete did run, so the rows are back because of the rollback and not because the write
  // stopped early.
  EXPECT_EQ(deletes(), 1);
}

TEST(AttendRows, a_category_in_both_lists_is_stored_once_as_audited)
{
  const QStringList audited{QStringLiteral("02."), QStringLiteral("01.")};
  const QStringList applied{QStringLiteral("01."), QStringLiteral("03."), QStringLiteral("03.")};
  // Audited categories come first in their given order, then the applied ones not yet taken. 01.
  // is in both lists and stays audited, 03. is given twice and kept once, and nothing is sorted.
  EXPECT_EQ(AttendStore::rowsOf(audited, applied), (Attends{{QStringLiteral("02."), true},
                                                            {QStringLiteral("01."), true},
                                                            {QStringLiteral("03."), false}}));
  EXPECT_EQ(AttendStore::rowsOf({}, {}), Attends{});
}

INSTANTIATE_TEST_SUITE_P(Backends, AttendStoreTest, allBackends(), backendName);

} // namespace
