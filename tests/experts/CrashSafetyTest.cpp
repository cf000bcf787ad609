/*
 * Kills a process while it saves experts and checks that every list in the database is still
 * whole. The test binary starts itself again with a filter for one disabled test, which saves
 * through the sheet in a loop, and environment variables hand it the database, the number of
 * rounds and the point to stop at. The parent follows the child by the lines it prints, kills it
 * or lets it finish, and compares each expert's rows with a fixed choice of complete lists. The
 * kill tests also compare a second tenant's rows before and after.
 */
#include "platform/data/Connection.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/forms/Form.h"
#include "tests/experts/ExpertSheet.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <set>
#include <sys/types.h>
#include <thread>

namespace {

// Carries the connection string and also marks a process as the child: without it the disabled
// test skips itself, even when someone runs the disabled tests by hand.
const char* const kChildVariable = "EXPERT_CRASH_CHILD";
// The child saves them in this order, and the parent works out from it which expert a held save
// belongs to.
const QStringList kExperts = {QStringLiteral("110105197503120041"), QStringLiteral("110105197503120042"),
                              QStringLiteral("110105197503120043")};

// (Category, Auditing) rows in code order.
using Rows = std::vector<std::pair<QString, int>>;

// The complete lists the child writes in turn, each of a size of its own; the first is the
// one every expert starts with.
const std::vector<Rows>& completeSets()
{
  // No set is the leading part of another, so a write cut off after some rows matches none. The
  // first two rows of the fourth set, for instance, differ from the first set in the flag of
  // 01.01. Audited rows stand before applied ones in each.
  static const std::vector<Rows> sets = {
      {{QStringLiteral("01."), 1}, {QStringLiteral("01.01."), 0}},
      {{QStringLiteral("01.01."), 1}, {QStringLiteral("01.02."), 0}, {QStringLiteral("02."), 0}},
      {{QStringLiteral("02."), 1}},
      {{QStringLiteral("01."), 1},
       {QStringLiteral("01.01."), 1},
       {QStringLiteral("01.02."), 1},
       {QStringLiteral("02."), 0}},
  };
  return sets;
}

// The sheet wants a name with each category. SetUp plants the same categories for the second
// tenant, so the keys must cover all those in completeSets().
const std::map<QString, QString>& names()
{
  static const std::map<QString, QString> byId = {{QStringLiteral("01."), QStringLiteral("工程类")},
                                                  {QStringLiteral("01.01."), QStringLiteral("土建")},
                                                  {QStringLiteral("01.02."), QStringLiteral("安装")},
                                                  {QStringLiteral("02."), QStringLiteral("货物")}};
  return byId;
}

// The child: saves the experts of the first tenant with each complete set in turn, through the
// sheet as a user would, until it is killed. Runs only when the parent below starts it.
TEST(CrashChild, DISABLED_saves_experts_with_their_lists_until_killed)
{
  const QString connectionString = qEnvironmentVariable(kChildVariable);
  if (connectionString.isEmpty())
    GTEST_SKIP() << "started by the crash test only";
  // Both handlers print to stderr under a prefix the parent searches for, and every question is
  // answered with yes, as nobody is there to answer it. They are set before the sheet exists, so
  // that nothing raised while it loads is missed.
  plat::setErrorReport([](const QString& text) { std::fprintf(stderr, "error: %s\n", qPrintable(text)); });
  plat::setMessageHandler([](const plat::MessageRequest& request) {
    std::fprintf(stderr, "question: %s\n", qPrintable(request.text));
    return int(plat::mbYes);
  });
  auto host = std::make_unique<TestHost>(connectionString);
  auto* sheet = plat::create<Sheet>(host.get());
  sheet->grant(true, true, true);
  sheet->show();
  // Bounded, so a child that outlives its parent ends by itself.
  const int rounds = qEnvironmentVariableIntValue("EXPERT_CRASH_ROUNDS") > 0
                         ? qEnvironmentVariableIntValue("EXPERT_CRASH_ROUNDS")
                         : 5000;
  // Shifts the set written in each round: with offsets 1 and 2, round 0 writes the second set in
  // one child and the third in the other.
  const int offset = qEnvironmentVariableIntValue("EXPERT_CRASH_OFFSET");
  // Put before the round in Organise, it tells the saves of this child from those of children
  // killed earlier, which count their rounds from 0 too.
  const QString tag = qEnvironmentVariable("EXPERT_CRASH_TAG");
  // Held for the parent's kill once the record of this save is posted, before its lists go in.
  const int hold = qEnvironmentVariableIntValue("EXPERT_CRASH_HOLD");
  int posted = 0;
  bool armed = false;
  if (hold > 0)
    plat::Connection::forString(connectionString).setStatementHook([&](const QString& statement) {
      // Each save posts its record with one such UPDATE. With a hold of 5, four saves pass, the
      // fifth UPDATE arms the hook, and the next statement that touches the lists stops there.
      if (statement.startsWith(QLatin1String("UPDATE TEN_EXPERT"))) {
        armed = ++posted == hold;
      } else if (armed && (statement.startsWith(QLatin1String("SELECT Ident FROM TEN_EXPERT")) ||
                           statement.contains(QLatin1String("TEN_ATTEND")))) {
        // Flushed before the sleep, as output to a pipe is buffered and the parent waits for this
        // word before it kills.
        std::printf("holding\n");
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(60));
        // Reached when no kill came within a minute. Leaving this way runs no destructors, so the
        // half-done save is not finished or tidied up by the child.
        std::_Exit(3);
      }
    });
  for (int round = 0; round < rounds; ++round) {
    const Rows& set = completeSets()[static_cast<size_t>(round + offset) % completeSets().size()];
    for (const QString& ident : kExperts) {
      if (!sheet->LoadExpert(ident))
        ADD_FAILURE() << "cannot load " << ident.toStdString();
      // Both lists are emptied and filled anew, so each save replaces the whole list and does not
      // add to the last one.
      sheet->audited()->clear();
      sheet->applied()->clear();
      for (const auto& [id, audited] : set)
        sheet->addSpecialty(audited != 0, {names().at(id), {id}, 0});
      // Two users changing the record itself at once are refused by the record's check instead
      if (offset == 0)
        sheet->data()
            ->fieldByName(QStringLiteral("Organise"))
            .setValue(tag + QStringLiteral("第%1轮").arg(round));
      plat::guarded([&] { sheet->runCommand(tbSave); });
      // Printed once the save command has returned, so a save that was cut off is not counted.
      // Without the flush the kill would drop buffered lines and the parent's counts would fall
      // short.
      std::printf("saved %d\n", round);
      std::fflush(stdout);
    }
  }
  // Reached after the last round, as in the test with two users; a killed child does none of this.
  delete sheet;
  host.reset();
  plat::setErrorReport({});
  plat::setMessageHandler({});
  plat::Connection::closeAll(); // before Qt SQL's own statics go
}

class CrashSafety : public ExpertSheetTest {
protected:
  void SetUp() override
  {
    ExpertSheetTest::SetUp();
    if (IsSkipped())
      return;
    // The second tenant gets the same category and expert ids as the first, so a statement that
    // forgot to ask for Inc would change its rows and show up in otherTenant().
    for (const auto& [id, name] : names())
      db().exec(QStringLiteral("INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts) "
                               "VALUES (2, '%1', 'x', '%2', '.', 0, 5)")
                    .arg(id, name));
    for (const QString& ident : kExperts) {
      addExpert(ident, QStringLiteral("专家"));
      db().exec(
          QStringLiteral("INSERT INTO TEN_EXPERT (Inc, Ident, Name, Sex) VALUES (2, '%1', '他单位专家', 0)")
              .arg(ident));
      db().exec(QStringLiteral(
                    "INSERT INTO TEN_ATTEND (Inc, Expert, Category, Auditing) VALUES (2, '%1', '02.', 1)")
                    .arg(ident));
      // Everyone starts with a complete set, so the check for whole lists also holds for an expert
      // the child had not reached when it was killed.
      for (const auto& [id, audited] : completeSets().front())
        addAttend(ident, id, audited != 0);
    }
  }
  void startChild(QProcess& child, int rounds, int offset, const QProcessEnvironment& extra = {})
  {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Goes in before the variables below, which therefore win if both name the same one.
    environment.insert(extra);
    environment.insert(QString::fromLatin1(kChildVariable), db().connectionString());
    // In a build with AddressSanitizer a leak report at exit would change the child's exit code,
    // which the test with two users expects to be 0.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    environment.insert(QStringLiteral("EXPERT_CRASH_ROUNDS"), QString::number(rounds));
    environment.insert(QStringLiteral("EXPERT_CRASH_OFFSET"), QString::number(offset));
    child.setProcessEnvironment(environment);
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_also_run_disabled_tests"),
         QStringLiteral("--gtest_filter=CrashChild.DISABLED_saves_experts_with_their_lists_until_killed")});
    // A failed assertion only returns from this function, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(child.waitForStarted(10000)) << child.errorString().toStdString();
  }
  // Every expert holds one of the complete sets; the indices of those found.
  std::set<size_t> expectWholeLists()
  {
    std::set<size_t> found;
    for (const QString& ident : kExperts) {
      const Rows rows = stored(ident);
      // Rows, their order and their flags must all agree with one set; a list left empty matches
      // none.
      const auto set = std::find(completeSets().begin(), completeSets().end(), rows);
      EXPECT_NE(set, completeSets().end())
          << ident.toStdString() << " holds a half-written list of " << rows.size() << " rows";
      found.insert(static_cast<size_t>(set - completeSets().begin()));
    }
    return found;
  }
  Rows stored(const QString& ident) { return attends(ident); }
  std::vector<QVariantList> otherTenant()
  {
    // Sorted within each table, so two snapshots are equal whenever no row has changed.
    std::vector<QVariantList> rows;
    for (const char* table : {"TEN_CATEGORY", "TEN_EXPERT", "TEN_ATTEND"})
      for (auto& row : db().select(
               QStringLiteral("SELECT * FROM %1 WHERE Inc = 2 ORDER BY 2, 3").arg(QLatin1String(table))))
        rows.push_back(std::move(row));
    return rows;
  }
};

TEST_P(CrashSafety, a_save_killed_at_any_moment_leaves_every_list_whole)
{
  const std::vector<QVariantList> other = otherTenant();

  // A new seed for each run; it is printed with a failure, so that the same pauses can be drawn
  // again.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pause(0, 400);
  std::set<size_t> seen;
  int saves = 0;
  constexpr int kills = 10;
  for (int kill = 0; kill < kills; ++kill) {
    SCOPED_TRACE(testing::Message() << "kill " << kill);
    QProcess child;
    ASSERT_NO_FATAL_FAILURE(startChild(child, 5000, 0));
    // Killed only once it saves, at a moment of its own in each run.
    QByteArray output;
    // Also ends when the child dies early; the assertion after it then fails and shows what the
    // child wrote to stderr.
    while (!output.contains("saved") && child.state() == QProcess::Running) {
      child.waitForReadyRead(200);
      output += child.readAllStandardOutput();
    }
    ASSERT_TRUE(output.contains("saved")) << child.readAllStandardError().toStdString();
    // Up to 400 ms after the first save was noticed, so the kill can land anywhere within a save
    // or between two.
    std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    // Picks up the lines printed during the pause, which the count of saves needs.
    output += child.readAllStandardOutput();
    saves += static_cast<int>(output.count("saved"));
    const QByteArray problems = child.readAllStandardError();
    EXPECT_FALSE(problems.contains("error:") || problems.contains("question:") ||
                 problems.contains("Failure"))
        << problems.toStdString();

    // With SQLite the child writes the database file itself and may be killed in the middle of
    // that. With PostgreSQL the server does the writing and outlives its client.
    if (db().backend() == Backend::SQLite) {
      EXPECT_EQ(db().select(QStringLiteral("PRAGMA integrity_check")).at(0).at(0).toString(),
                QStringLiteral("ok"));
      EXPECT_TRUE(db().select(QStringLiteral("PRAGMA foreign_key_check")).empty());
    }
    // Looks for rows whose expert does not exist, over both tenants.
    EXPECT_TRUE(db().select(QStringLiteral("SELECT A.Expert FROM TEN_ATTEND A LEFT JOIN TEN_EXPERT E "
                                           "ON E.Inc = A.Inc AND E.Ident = A.Expert WHERE E.Ident IS NULL"))
                    .empty());
    seen.merge(expectWholeLists());
    EXPECT_EQ(otherTenant(), other);
  }
  // The kills fell while lists of more than one kind were being written
  EXPECT_GT(saves, kills);
  EXPECT_GT(seen.size(), 1u);
}

TEST_P(CrashSafety, a_save_killed_between_its_record_and_its_lists_leaves_both_from_one_save)
{
  const std::vector<QVariantList> other = otherTenant();
  // The record of a save tells its round, and the round its lists.
  const auto expectOneSave = [this](const QString& ident) {
    static const QRegularExpression roundOf(QStringLiteral("第(\\d+)轮"));
    const QString organise =
        db().select(
                QStringLiteral("SELECT Organise FROM TEN_EXPERT WHERE Inc = 1 AND Ident = '%1'").arg(ident))
            .at(0)
            .at(0)
            .toString();
    const QRegularExpressionMatch round = roundOf.match(organise);
    // A record reading k3第6轮 gives round 6, and 6 % 4 is 2, the third set. This holds because the
    // child runs with offset 0. A record without a round was never saved by a child and goes with
    // the first set.
    const size_t set = round.hasMatch() ? round.captured(1).toULongLong() % completeSets().size() : 0;
    EXPECT_EQ(stored(ident), completeSets()[set]) << ident.toStdString() << ": the record of "
                                                  << organise.toStdString() << ", the lists of another save";
  };

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  // With three experts to a round, 1 to 3 hold a save of round 0, 4 to 6 one of round 1, and 7 the
  // first of round 2.
  std::uniform_int_distribution<int> holdAt(1, 7);
  constexpr int kills = 20;
  for (int kill = 0; kill < kills; ++kill) {
    SCOPED_TRACE(testing::Message() << "kill " << kill);
    const int hold = holdAt(random);
    const QString tag = QStringLiteral("k%1").arg(kill);
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("EXPERT_CRASH_HOLD"), QString::number(hold));
    extra.insert(QStringLiteral("EXPERT_CRASH_TAG"), tag);
    QProcess child;
    ASSERT_NO_FATAL_FAILURE(startChild(child, 5000, 0, extra));
    QByteArray output;
    // No random pause here: the child sleeps between the record and the lists, so the kill is sure
    // to fall there.
    while (!output.contains("holding") && child.state() == QProcess::Running) {
      child.waitForReadyRead(200);
      output += child.readAllStandardOutput();
    }
    ASSERT_TRUE(output.contains("holding")) << child.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    // The held save never gets to print its line, so a hold of 5 shows four.
    EXPECT_EQ(output.count("saved"), hold - 1);
    const QByteArray problems = child.readAllStandardError();
    EXPECT_FALSE(problems.contains("error:") || problems.contains("question:") ||
                 problems.contains("Failure"))
        << problems.toStdString();

    if (db().backend() == Backend::SQLite) {
      EXPECT_EQ(db().select(QStringLiteral("PRAGMA integrity_check")).at(0).at(0).toString(),
                QStringLiteral("ok"));
    }
    for (const QString& ident : kExperts)
      expectOneSave(ident);
    // Nothing of the save that was killed
    const QString killed = kExperts[(hold - 1) % kExperts.size()];
    // For a hold of 5, (5 - 1) % 3 is 1, the second expert, and (5 - 1) / 3 is round 1. That
    // expert must not show this child's tag with round 1, since the record was posted but its save
    // never completed.
    EXPECT_NE(
        db().select(
                QStringLiteral("SELECT Organise FROM TEN_EXPERT WHERE Inc = 1 AND Ident = '%1'").arg(killed))
            .at(0)
            .at(0)
            .toString(),
        tag + QStringLiteral("第%1轮").arg((hold - 1) / kExperts.size()));
    EXPECT_EQ(otherTenant(), other);
  }
}

TEST_P(CrashSafety, two_users_saving_the_same_lists_at_once_never_mix_them)
{
  // Each writes other lists: the one that comes second finds them changed and reads them again.
  QProcess first, second;
  // Offsets other than 0 also make the children leave Organise alone, so they meet over the lists
  // and not over the record.
  ASSERT_NO_FATAL_FAILURE(startChild(first, 15, 1));
  ASSERT_NO_FATAL_FAILURE(startChild(second, 15, 2));
  ASSERT_TRUE(first.waitForFinished(120000));
  ASSERT_TRUE(second.waitForFinished(120000));
  int questions = 0;
  for (QProcess* child : {&first, &second}) {
    // The exit code also covers the child's own checks, such as an expert it could not load.
    EXPECT_EQ(child->exitCode(), 0) << child->readAllStandardOutput().right(3000).toStdString();
    const QByteArray problems = child->readAllStandardError();
    questions += static_cast<int>(problems.count("question:"));
    EXPECT_FALSE(problems.contains("error:") || problems.contains("Failure")) << problems.toStdString();
    const QByteArray output = child->readAllStandardOutput();
    // 15 rounds of three experts each, so neither child gave up on the way.
    EXPECT_EQ(output.count("saved"), 45) << output.toStdString();
  }
  expectWholeLists();
  // Only recorded, not checked: how often the two get in each other's way depends on timing.
  RecordProperty("changed_by_the_other", questions);
}

INSTANTIATE_TEST_SUITE_P(Backends, CrashSafety, allBackends(), backendName);

} // namespace
