/*
 * Tests how draws are stored and how the register is checked, on each database backend of the
 * fixture. Writing a record gives it the next number of its tenant and links it to the one before
 * by that record's hash; check() walks this chain and names the first record that does not fit.
 * The cases write through DrawStore, then read back, alter rows by SQL or make a write fail, and
 * look at what the store reports. The concurrency case starts this same program again as its
 * writers, with their orders passed in environment variables.
 */
#include "extensions/draw/DrawStore.h"

#include "extensions/draw/DrawSchema.h"
#include "module/ModuleExports.h"
#include "platform/data/Connection.h"
#include "platform/data/DatabaseError.h"
#include "tests/draw/DrawFixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <set>

using draw::DrawRecord;
using draw::DrawStore;

// GoogleTest finds a printer through the namespace of the argument's type. QString lives in the
// global one, so this must stand outside the unnamed namespace below; then a failed comparison
// shows readable text.
static void PrintTo(const QString& text, std::ostream* os)
{
  *os << '"' << text.toStdString() << '"';
}

namespace {

class DrawStoreTest : public DrawDatabaseTest {
protected:
  // A new store for each call, bound to tenant 1, so a test does not depend on what an earlier
  // store object may have remembered.
  DrawStore store() const { return DrawStore(host->connectionString, 1); }

  // Three sealed draws of tenant 1, the hash of each kept as its report prints it.
  std::vector<DrawRecord> threeDraws()
  {
    std::vector<DrawRecord> written;
    for (const char* project : {"一号标段", "二号标段", "三号标段"}) {
      DrawRecord r = sample(QString::fromUtf8(project));
      // Completes the record in place, so the copy kept after it has the number and the hash.
      store().write(r);
      written.push_back(r);
    }
    return written;
  }
};

TEST_P(DrawStoreTest, a_written_record_reads_back_field_by_field)
{
  DrawRecord r = sample();
  // A minute of leeway on both sides allows for a time cut to whole seconds or taken from another
  // clock.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-60);
  store().write(r);

  EXPECT_EQ(r.inc, 1);
  EXPECT_EQ(r.seq, 1);
  // The first record of a tenant has none before it and links to a fixed starting value instead.
  EXPECT_EQ(r.prevHash, DrawRecord::firstPrevHash());
  // The length of a SHA-256 digest written in hexadecimal.
  EXPECT_EQ(r.hash.size(), 64);
  EXPECT_GE(r.time, before);
  EXPECT_LE(r.time, QDateTime::currentDateTime().addSecs(60));
  EXPECT_FALSE(r.osUser.isEmpty());
  // SQLite has no database users, so the name is empty there and only there.
  EXPECT_EQ(r.dbUser.isEmpty(), db().backend() == Backend::SQLite);
  EXPECT_EQ(r.candidatesHash, DrawRecord::sha256(DrawRecord::candidateBytes(r.candidates)));

  const auto back = store().read(1);
  ASSERT_TRUE(back);
  const DrawRecord& b = *back;
  EXPECT_EQ(b.seq, 1);
  // Equal without leeway: whatever precision the record carries after the write must survive
  // storage.
  EXPECT_EQ(b.time, r.time);
  EXPECT_EQ(b.osUser, r.osUser);
  EXPECT_EQ(b.dbUser, r.dbUser);
  EXPECT_EQ(b.project.name, QStringLiteral("城南污水处理厂改造工程"));
  EXPECT_EQ(b.project.number, r.project.number);
  EXPECT_EQ(b.project.tenderer, r.project.tenderer);
  EXPECT_EQ(b.project.evalTime, r.project.evalTime);
  EXPECT_EQ(b.project.evalPlace, r.project.evalPlace);
  EXPECT_EQ(b.project.bidders, r.project.bidders);
  EXPECT_EQ(b.category, QStringLiteral("A.01."));
  EXPECT_EQ(b.categoryName, QStringLiteral("给排水"));
  EXPECT_EQ(b.panelSize, 2);
  EXPECT_EQ(b.alternates, 1);
  EXPECT_TRUE(b.onePerEmployer);
  // Sizes are asserted, not merely expected, because the loops below index up to them.
  ASSERT_EQ(b.candidates.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(b.candidates[i].ident, r.candidates[i].ident);
    EXPECT_EQ(b.candidates[i].name, r.candidates[i].name);
    EXPECT_EQ(b.candidates[i].organise, r.candidates[i].organise);
    EXPECT_EQ(b.candidates[i].callOn, r.candidates[i].callOn);
  }
  EXPECT_EQ(b.candidatesHash, r.candidatesHash);
  ASSERT_EQ(b.picks.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(b.picks[i].role, r.picks[i].role);
    EXPECT_EQ(b.picks[i].ident, r.picks[i].ident);
    EXPECT_EQ(b.picks[i].name, r.picks[i].name);
    EXPECT_EQ(b.picks[i].organise, r.picks[i].organise);
    EXPECT_EQ(b.picks[i].callOn, r.picks[i].callOn);
    EXPECT_EQ(b.picks[i].index, r.picks[i].index);
    EXPECT_EQ(b.picks[i].candidates, r.picks[i].candidates);
    EXPECT_EQ(b.picks[i].reason, r.picks[i].reason);
    EXPECT_EQ(b.picks[i].seat, r.picks[i].seat);
  }
  EXPECT_FALSE(b.picks[1].index); // the direct entry
  ASSERT_EQ(b.absences.size(), 1u);
  EXPECT_EQ(b.absences[0].ident, r.absences[0].ident);
  EXPECT_EQ(b.absences[0].reason, QStringLiteral("出差在外"));
  // The replacement is kept as an ident, not as a name.
  EXPECT_EQ(b.absences[0].replacement, r.candidates[1].ident);
  ASSERT_EQ(b.exclusions.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(b.exclusions[i].rule, r.exclusions[i].rule);
    EXPECT_EQ(b.exclusions[i].ident, r.exclusions[i].ident);
    EXPECT_EQ(b.exclusions[i].name, r.exclusions[i].name);
    EXPECT_EQ(b.exclusions[i].organise, r.exclusions[i].organise);
    EXPECT_EQ(b.exclusions[i].reason, r.exclusions[i].reason);
  }
  EXPECT_EQ(b.hash, r.hash);
  // Computed again from the fields just read, while the line above compares the stored value. Both
  // must agree, or the check would report a record that nobody touched.
  EXPECT_EQ(b.contentHash(), r.hash);
  // A number that was never written gives an empty result, not an exception.
  EXPECT_FALSE(store().read(2));
}

TEST_P(DrawStoreTest, sequence_and_chain_are_per_tenant)
{
  threeDraws();
  // Same database, another tenant: its numbers start at 1 again and its chain has its own
  // beginning, although tenant 1 already has three records.
  DrawStore other(host->connectionString, 2);
  DrawRecord r = sample();
  other.write(r);
  EXPECT_EQ(r.seq, 1);
  EXPECT_EQ(r.prevHash, DrawRecord::firstPrevHash());
  EXPECT_EQ(other.list().size(), 1u);

  const auto mine = store().list();
  ASSERT_EQ(mine.size(), 3u);
  EXPECT_EQ(mine[0].seq, 3); // newest first
  EXPECT_EQ(mine[0].project, QStringLiteral("三号标段"));
  EXPECT_EQ(mine[2].seq, 1);
  EXPECT_TRUE(store().check().ok);
  EXPECT_EQ(store().check().checked, 3);
  EXPECT_TRUE(other.check().ok);
}

TEST_P(DrawStoreTest, list_filters_by_project_text_and_date)
{
  threeDraws();
  ASSERT_EQ(store().list(QStringLiteral("二号")).size(), 1u);
  EXPECT_EQ(store().list(QStringLiteral("二号")).front().seq, 2);
  EXPECT_EQ(store().list(QStringLiteral("ZB-2026")).size(), 3u); // the number counts too
  // As an unescaped LIKE pattern, this sign would match all three.
  EXPECT_EQ(store().list(QStringLiteral("%")).size(), 0u);       // taken literally
  // Taken from a record and not from the clock, so the bounds are measured against what was
  // stored.
  const QDate today = store().list().front().time.date();
  // Both ends count as inside the range. The next two lines leave one end open each.
  EXPECT_EQ(store().list({}, today, today).size(), 3u);
  EXPECT_EQ(store().list({}, today.addDays(1)).size(), 0u);
  EXPECT_EQ(store().list({}, std::nullopt, today.addDays(-1)).size(), 0u);
}

TEST_P(DrawStoreTest, the_chain_check_passes_on_a_clean_register)
{
  // An empty register counts as whole.
  EXPECT_TRUE(store().check().ok); // no draw yet
  const auto written = threeDraws();
  EXPECT_EQ(written[1].prevHash, written[0].hash);
  EXPECT_EQ(written[2].prevHash, written[1].hash);
  // Number and hash as a signed report shows them, checked in addition to the chain.
  const auto result = store().check(DrawStore::Known{3, written[2].hash});
  EXPECT_TRUE(result.ok) << result.text.toStdString();
  EXPECT_EQ(result.checked, 3);
  // Zero stands for no bad record, which works because numbers start at 1.
  EXPECT_EQ(result.firstBad, 0);
}

// One way of altering the register and the record that the check must then name.
struct Tampering {
  const char* what;
  const char* sql;
  // Not always the record touched: with record 2 deleted, record 3 is named, because its link no
  // longer meets the hash before it. The inserted record 4 links properly to 3 but carries the
  // hash of 3 as its own, so its content gives it away.
  int firstBad;
};

// Each made with one direct statement, as someone with the database's own rights would.
const Tampering tamperings[] = {
    {"changed project", "UPDATE TEN_DRAW SET Project = '一号标段（改）' WHERE Seq = 1", 1},
    {"changed pick", "UPDATE TEN_DRAW_PICK SET Ident = '110105197501010004' WHERE Seq = 2 AND Pos = 1", 2},
    {"changed reason", "UPDATE TEN_DRAW_ABSENT SET Reason = '病假' WHERE Seq = 3", 3},
    {"changed bidder", "UPDATE TEN_DRAW_BIDDER SET Name = '华兴建设有限公司' WHERE Seq = 2 AND Pos = 1", 2},
    {"removed exclusion", "DELETE FROM TEN_DRAW_EXCLUDE WHERE Seq = 2 AND Pos = 2", 2},
    {"emptied candidates", "UPDATE TEN_DRAW SET Candidates = NULL WHERE Seq = 2", 2},
    {"changed candidate count", "UPDATE TEN_DRAW SET CandidateCount = 5 WHERE Seq = 2", 2},
    {"deleted record",
     "DELETE FROM TEN_DRAW_BIDDER WHERE Seq = 2; DELETE FROM TEN_DRAW_PICK WHERE Seq = 2;"
     "DELETE FROM TEN_DRAW_ABSENT WHERE Seq = 2; DELETE FROM TEN_DRAW_EXCLUDE WHERE Seq = 2;"
     "DELETE FROM TEN_DRAW WHERE Seq = 2",
     3},
    {"inserted record",
     "INSERT INTO TEN_DRAW (Inc, Seq, DrawTime, Project, Category, PrevHash, Hash) "
     "SELECT Inc, 4, DrawTime, '补录标段', Category, Hash, Hash FROM TEN_DRAW WHERE Seq = 3",
     4},
    {"broken link", "UPDATE TEN_DRAW SET PrevHash = Hash WHERE Seq = 3", 3},
};

TEST_P(DrawStoreTest, the_check_names_the_first_record_that_does_not_match)
{
  for (const Tampering& t : tamperings) {
    SCOPED_TRACE(t.what);
    // The tables are emptied at the end of each round, so the numbers run from 1 to 3 again; the
    // statements and firstBad count on that.
    threeDraws();
    // Shows that the register was whole before the change, so the failure after it comes from that
    // change alone.
    ASSERT_TRUE(store().check().ok);
    // The change has to get through on PostgreSQL as well, where a plain UPDATE or DELETE on these
    // tables is refused.
    tamper(QString::fromUtf8(t.sql));
    const auto result = store().check();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.firstBad, t.firstBad) << result.text.toStdString();
    // The text shown to the user must name the record too, not only the field.
    EXPECT_TRUE(result.text.contains(QString::number(t.firstBad))) << result.text.toStdString();
    // Children first: the head's keys hold them.
    QStringList tables = draw::DrawSchema::tableNames();
    // tableNames() lists the head table before those that refer to it, so the order is turned
    // round for deleting.
    std::reverse(tables.begin(), tables.end());
    for (const QString& table : tables)
      db().exec(QStringLiteral("DELETE FROM ") + table);
  }
}

TEST_P(DrawStoreTest, the_newest_record_removed_is_found_from_its_report)
{
  const auto written = threeDraws();
  tamper(
      QStringLiteral("DELETE FROM TEN_DRAW_BIDDER WHERE Seq = 3; DELETE FROM TEN_DRAW_PICK WHERE Seq = 3;"
                     "DELETE FROM TEN_DRAW_ABSENT WHERE Seq = 3; DELETE FROM TEN_DRAW_EXCLUDE WHERE Seq = 3;"
                     "DELETE FROM TEN_DRAW WHERE Seq = 3"));
  EXPECT_TRUE(store().check().ok); // the chain alone cannot tell
  // With the number and hash from the report, the check knows that a third record once existed and
  // names it.
  const auto result = store().check(DrawStore::Known{3, written[2].hash});
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.firstBad, 3);
  // The older report still holds, and a wrong hash on it does not.
  EXPECT_TRUE(store().check(DrawStore::Known{2, written[1].hash.toUpper()}).ok);
  // Someone copying the hash from paper may group it with blanks, here after eight characters, or
  // use capitals as in the line above; neither may count as a difference.
  EXPECT_TRUE(store().check(DrawStore::Known{2, written[1].hash.left(8) + " " + written[1].hash.mid(8)}).ok);
  // A genuine hash, but that of record 1: it must belong to the very number given.
  EXPECT_FALSE(store().check(DrawStore::Known{2, written[0].hash}).ok);
}

TEST_P(DrawStoreTest, the_database_refuses_to_change_a_record)
{
  if (db().backend() != Backend::PostgreSQL)
    GTEST_SKIP() << "only PostgreSQL seals the tables";
  threeDraws();
  // TRUNCATE is among them because PostgreSQL fires no row-level triggers for it, so a guard on
  // UPDATE and DELETE of rows would let it through.
  for (const QString& sql :
       {QStringLiteral("UPDATE TEN_DRAW SET Project = 'x' WHERE Seq = 1"),
        QStringLiteral("UPDATE TEN_DRAW_PICK SET Seat = 0"), QStringLiteral("DELETE FROM TEN_DRAW_EXCLUDE"),
        QStringLiteral("DELETE FROM TEN_DRAW"), QStringLiteral("TRUNCATE TEN_DRAW_BIDDER CASCADE")}) {
    QString error;
    EXPECT_FALSE(db().tryExec(sql, &error)) << sql.toStdString();
    // A foreign key could also refuse some of these statements; the wording shows that the seal
    // itself answered.
    EXPECT_TRUE(error.contains(QStringLiteral("抽取记录不可更改或删除"))) << error.toStdString();
  }
  EXPECT_EQ(count(QStringLiteral("TEN_DRAW")), 3);
  EXPECT_TRUE(store().check().ok);
  // Adding stays open: the next draw is written.
  DrawRecord r = sample();
  store().write(r);
  EXPECT_EQ(r.seq, 4);
}

TEST_P(DrawStoreTest, a_refused_write_leaves_nothing_and_can_be_tried_again)
{
  DrawRecord r = sample();
  r.project.bidders.clear();
  for (int i = 0; i < 1000; ++i)
    r.project.bidders << QStringLiteral("投标单位 %1 有限公司").arg(i);
  // The copy is made to fail, while r stays good for the second try.
  DrawRecord refused = r;
  QString connection = host->connectionString;
  if (db().backend() == Backend::SQLite) {
    // A read-only connection makes the write fail. SQLite does not enforce the declared length of
    // a text column, so the overlong ident of the other branch would not be refused here.
    connection += QStringLiteral("?mode=ro");
  } else {
    // The last row written is too long for its column: everything before it must go too.
    refused.exclusions.back().ident = QStringLiteral("1101051975010100111");
  }
  // Taken before the attempt, to show afterwards that the caller's record is unchanged.
  const DrawRecord before = refused;
  EXPECT_THROW(DrawStore(connection, 1).write(refused), plat::DatabaseError);
  // Number and hash may reach the caller's record only once the write has succeeded; otherwise a
  // failed draw would look like a stored one.
  EXPECT_EQ(refused.seq, 0);
  EXPECT_TRUE(refused.hash.isEmpty());
  EXPECT_EQ(refused.canonical(), before.canonical());
  // Not one row may stay behind, though on PostgreSQL a thousand bidders went in before the row
  // that failed.
  for (const QString& table : draw::DrawSchema::tableNames())
    EXPECT_EQ(count(table), 0) << table.toStdString();

  store().write(r);
  // The failed attempt has used up no number, so the chain starts without a gap.
  EXPECT_EQ(r.seq, 1);
  EXPECT_EQ(count(QStringLiteral("TEN_DRAW_BIDDER")), 1000);
  // The comparison covers the order of the bidders as well as their names.
  EXPECT_EQ(store().read(1)->project.bidders, r.project.bidders);
  EXPECT_TRUE(store().check().ok);
}

TEST_P(DrawStoreTest, maintenance_creates_only_what_is_missing)
{
  for (const QString& table : draw::DrawSchema::tableNames())
    EXPECT_TRUE(form->OnTableExists(table)) << table.toStdString();
  threeDraws();
  // Forgets the calls made so far, so that only those of the maintenance run below are looked at.
  host->clearCalls();
  EXPECT_TRUE(ExtensionMaintenance(form.get()));
  // The statements pass through this call of the host with the SQL as first argument, so a
  // needless CREATE TABLE would show up here.
  for (const auto& call : host->callsOf(QStringLiteral("OnOpenDataSet")))
    EXPECT_FALSE(call.args.value(0).toString().startsWith(QStringLiteral("CREATE TABLE")))
        << call.args.value(0).toString().toStdString();
  EXPECT_EQ(count(QStringLiteral("TEN_DRAW")), 3);
  // The tenant key is the first column of every record table.
  for (const QString& table : draw::DrawSchema::tableNames()) {
    // SQLite counts columns from 0 and PostgreSQL from 1. PostgreSQL also folds unquoted names to
    // lower case, hence the lowered table name in its query.
    const auto first =
        db().backend() == Backend::SQLite
            ? db().select("SELECT name FROM pragma_table_info('" + table + "') WHERE cid = 0")
            : db().select("SELECT column_name FROM information_schema.columns WHERE table_name = '" +
                          table.toLower() + "' AND ordinal_position = 1");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0][0].toString().toLower(), QStringLiteral("inc")) << table.toStdString();
  }
}

// Runs only when the concurrency case below starts this program as one of its writers.
TEST(DrawWriter, writes_draws_when_started_by_the_concurrency_case)
{
  // Not set in an ordinary run, where the case skips itself; the parent process passes its
  // connection string in it.
  const QString connection = qEnvironmentVariable("EXPERT_DRAW_WRITER");
  if (connection.isEmpty())
    GTEST_SKIP() << "started by two_users_drawing_at_once_keep_one_unbroken_chain";
  const int n = qEnvironmentVariableIntValue("EXPERT_DRAW_COUNT");
  DrawStore writer(connection, 1);
  for (int i = 0; i < n; ++i) {
    // The writer's name and a running number, as 甲0 to 甲14, make each project unique, which the
    // parent counts on.
    DrawRecord r = DrawDatabaseTest::sample(qEnvironmentVariable("EXPERT_DRAW_NAME") + QString::number(i));
    writer.write(r);
  }
  plat::Connection::closeAll(); // before the statics that the connection still needs go
}

TEST_P(DrawStoreTest, two_users_drawing_at_once_keep_one_unbroken_chain)
{
  if (db().backend() != Backend::PostgreSQL)
    GTEST_SKIP() << "SQLite has one writer at a time by itself";
  // Draws per writer, thirty in all.
  constexpr int each = 15;
  std::vector<std::unique_ptr<QProcess>> writers;
  for (const char* name : {"甲", "乙"}) {
    auto p = std::make_unique<QProcess>();
    // Starts from the parent's environment, so the child keeps what it needs to run, such as
    // library paths.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("EXPERT_DRAW_WRITER"), host->connectionString);
    env.insert(QStringLiteral("EXPERT_DRAW_COUNT"), QString::number(each));
    env.insert(QStringLiteral("EXPERT_DRAW_NAME"), QString::fromUtf8(name));
    p->setProcessEnvironment(env);
    // Lets the child's output, failed checks included, appear in this run.
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    // Starts this very program, limited to the writer case. The filter repeats that case's name,
    // so the two have to be renamed together.
    p->start(QCoreApplication::applicationFilePath(),
             {QStringLiteral("--gtest_filter=DrawWriter.writes_draws_when_started_by_the_concurrency_case")});
    // Both are started before either is waited for; otherwise they would draw one after the other
    // and never compete.
    writers.push_back(std::move(p));
  }
  for (auto& p : writers) {
    ASSERT_TRUE(p->waitForFinished(120000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
  }
  const auto result = store().check();
  // Had both writers linked to the same predecessor, the chain would break here.
  EXPECT_TRUE(result.ok) << result.text.toStdString();
  EXPECT_EQ(result.checked, 2 * each);
  std::set<QString> projects;
  for (const auto& s : store().list())
    projects.insert(s.project);
  // Thirty different names show that no draw was lost or written twice in place of another.
  EXPECT_EQ(projects.size(), static_cast<size_t>(2 * each));
}

// Repeats the DrawStoreTest cases for each backend. The writer case is a plain TEST and is not
// multiplied.
INSTANTIATE_TEST_SUITE_P(Databases, DrawStoreTest, allBackends(), backendName);

} // namespace
