/*
 * Runs the built expert-desk program with --check-draws against a database of stored draws and
 * judges it by exit code and output. Three draws are written, then the tables are changed directly
 * to see what the check notices. Exit code 0 means no mismatch was found, 1 means one was, and 2
 * means the report given on the command line was malformed. The steps build on each other, so
 * their order matters.
 */
#include "extensions/draw/DrawStore.h"
#include "tests/draw/DrawFixture.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

using draw::DrawRecord;
using draw::DrawStore;

namespace {

struct DeskRun {
  // Stays at -1 when the program did not finish or crashed, which none of the expected codes 0, 1
  // and 2 can be confused with.
  int exitCode = -1;
  QString out;
};

class CheckDrawsCommand : public DrawDatabaseTest {
protected:
  // The built host as an auditor runs it, with its settings in a folder of the test's own.
  DeskRun desk(const QStringList& arguments)
  {
    // Starts from the full environment and replaces only the two XDG folders, so the settings and
    // data of the person running the tests are not used.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(
        QStringLiteral(EXPERT_BUILD_BIN "/expert-desk"),
        QStringList{QStringLiteral("--database"), host->connectionString, QStringLiteral("--check-draws")} +
            arguments);
    DeskRun run;
    // Waits up to two minutes. After a kill it waits again, so the process has ended before the
    // QProcess is destroyed. ADD_FAILURE is used because FAIL cannot return a value from this
    // function.
    if (!process.waitForFinished(120000)) {
      process.kill();
      process.waitForFinished();
      ADD_FAILURE() << "expert-desk did not finish";
      return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Both streams are joined, output first, so a message is found whichever stream it went to.
    run.out = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    return run;
  }

  QTemporaryDir home;
};

TEST_P(CheckDrawsCommand, names_the_first_record_that_does_not_match_and_takes_a_signed_report)
{
  std::vector<DrawRecord> written;
  for (int i = 0; i < 3; ++i) {
    DrawRecord r = sample();
    DrawStore(host->connectionString, 1).write(r);
    // Copied after the write, since the hash for the signed report is taken from this record.
    written.push_back(r);
  }
  DeskRun run = desk({});
  EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("共 3 条记录，校验无误"))) << run.out.toStdString();

  // A space after the first 8 characters, as in a hash printed in groups, must not stop it from
  // matching.
  const QString grouped = written[2].hash.left(8) + QLatin1Char(' ') + written[2].hash.mid(8);
  run = desk({QStringLiteral("--signed"), QStringLiteral("3:") + grouped});
  EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();

  // Removes the last record with its rows in the dependent tables, those first. Records 1 and 2
  // still follow on from each other, so only a report signed for number 3 shows the loss.
  tamper(
      QStringLiteral("DELETE FROM TEN_DRAW_BIDDER WHERE Seq = 3; DELETE FROM TEN_DRAW_PICK WHERE Seq = 3;"
                     "DELETE FROM TEN_DRAW_ABSENT WHERE Seq = 3; DELETE FROM TEN_DRAW_EXCLUDE WHERE Seq = 3;"
                     "DELETE FROM TEN_DRAW WHERE Seq = 3"));
  EXPECT_EQ(desk({}).exitCode, 0) << "the chain alone cannot tell";
  run = desk({QStringLiteral("--signed"), QStringLiteral("3:") + written[2].hash});
  EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("第 3 号记录不存在"))) << run.out.toStdString();

  // Changes one reason within record 2, which the check must find without a signed report.
  tamper(QStringLiteral("UPDATE TEN_DRAW_PICK SET Reason = '改过' WHERE Seq = 2 AND Pos = 2"));
  run = desk({});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.out.contains(QStringLiteral("第 2 号记录"))) << run.out.toStdString();

  // The database is still altered at this point, yet the code is 2 and not 1: the malformed
  // argument decides the result.
  EXPECT_EQ(desk({QStringLiteral("--signed"), QStringLiteral("x")}).exitCode, 2)
      << "a malformed report is refused";
}

INSTANTIATE_TEST_SUITE_P(Databases, CheckDrawsCommand, allBackends(), backendName);

} // namespace
