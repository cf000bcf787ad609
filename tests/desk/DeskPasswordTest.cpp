#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "tests/support/PrivateServer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUrl>

#include <optional>

namespace {

const QString kSecret = QStringLiteral("Kept-9f3Secret");

// A server that asks every role but its own superuser for a password: the throw-away server of
// the run trusts every local connection, so a password would never be needed there.
class PasswordServer {
public:
  PasswordServer()
  {
    if (!rules_.isValid())
      return;
    // The server runs as its own user, which must read the rules.
    QFile::setPermissions(rules_.path(),
                          QFile::permissions(rules_.path()) | QFile::ReadOther | QFile::ExeOther);
    QFile hba(rules_.filePath(QStringLiteral("pg_hba.conf")));
    if (!hba.open(QIODevice::WriteOnly))
      return;
    hba.write("local all all trust\n"
              "host all postgres 127.0.0.1/32 trust\n"
              "host all all 127.0.0.1/32 scram-sha-256\n");
    hba.close();
    hba.setPermissions(hba.permissions() | QFile::ReadOther);
    server_.emplace(QStringList{QStringLiteral("hba_file=") + hba.fileName()});
  }

  bool running() const { return server_ && server_->running(); }
  QString report() const { return server_ ? server_->report() : QStringLiteral("no rules folder"); }
  QString superuser() const { return server_->connectionString(); }
  // The role's address, without its password.
  QString address() const { return QStringLiteral("postgresql://keeper@%1/kept").arg(hostPort()); }
  QString hostPort() const { return QUrl(superuser()).host() + QLatin1Char(':') + QString::number(port()); }
  int port() const { return QUrl(superuser()).port(); }

private:
  QTemporaryDir rules_;
  std::optional<PrivateServer> server_;
};

struct DeskRun {
  int exitCode = -1;
  QString out;
  QString err;
};

std::string describe(const DeskRun& run)
{
  return QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3")
      .arg(run.exitCode)
      .arg(run.out, run.err)
      .toStdString();
}

// The built host's table maintenance on the address, with the password sources the case gives
// and no others: the caller's own ~/.pgpass stays out of it.
DeskRun maintain(const QTemporaryDir& home, const QString& address, const std::optional<QString>& password,
                 const QString& passFile)
{
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"PGPASSWORD", "PGSERVICE", "PGSERVICEFILE", "PGUSER", "PGHOST", "PGPORT"})
    environment.remove(QString::fromLatin1(name));
  if (password)
    environment.insert(QStringLiteral("PGPASSWORD"), *password);
  environment.insert(QStringLiteral("PGPASSFILE"), passFile);
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(EXPERT_BUILD_BIN "/expert-desk"),
                {QStringLiteral("--maintain"), QStringLiteral("--database"), address});
  DeskRun run;
  if (!process.waitForFinished(120000)) {
    process.kill();
    process.waitForFinished();
    ADD_FAILURE() << "expert-desk did not finish";
    return run;
  }
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

} // namespace

TEST(DeskPassword, an_address_without_a_password_takes_it_from_pgpassword_or_a_private_pgpass_file)
{
  if (const QString reason = PrivateServer::unavailable(); !reason.isEmpty())
    GTEST_SKIP() << reason.toStdString();
  PasswordServer server;
  ASSERT_TRUE(server.running()) << server.report().toStdString();
  for (const QString& statement : {QStringLiteral("CREATE ROLE keeper LOGIN PASSWORD '%1'").arg(kSecret),
                                   QStringLiteral("CREATE DATABASE kept OWNER keeper")}) {
    plat::Query setup;
    setup.setConnectionString(server.superuser());
    setup.setParamCheck(false);
    setup.setSql({statement});
    ASSERT_NO_THROW(setup.execSql()) << statement.toStdString();
  }
  plat::Connection::close(server.superuser());

  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const QString noFile = home.filePath(QStringLiteral("no-such-pgpass"));
  const QString passFile = home.filePath(QStringLiteral("pgpass"));
  {
    QFile file(passFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("%1:%2:kept:keeper:%3\n")
                   .arg(QStringLiteral("127.0.0.1"))
                   .arg(server.port())
                   .arg(kSecret)
                   .toUtf8());
    file.close();
    // libpq reads no password file that others may read.
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
  }
  const QString wrong = QStringLiteral("Wrong-4b7Guess");

  const struct {
    const char* name;
    std::optional<QString> password;
    QString passFile;
    bool connects;
  } cases[] = {
      {"PGPASSWORD", kSecret, noFile, true},
      {"password file", std::nullopt, passFile, true},
      {"neither", std::nullopt, noFile, false},
      {"a wrong PGPASSWORD", wrong, noFile, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DeskRun run = maintain(home, server.address(), c.password, c.passFile);
    if (c.connects) {
      EXPECT_EQ(run.exitCode, 0) << describe(run);
      EXPECT_TRUE(run.out.contains(QStringLiteral("模块数据表"))) << describe(run);
    } else {
      EXPECT_EQ(run.exitCode, 1) << describe(run);
      EXPECT_TRUE(run.err.contains(QStringLiteral("expert-desk: 无法打开数据库 ") + server.address()))
          << describe(run);
      EXPECT_TRUE(run.err.contains(QStringLiteral("用户名和密码是否正确"))) << describe(run);
      // The server's own reason stays apart, in the details.
      EXPECT_TRUE(run.err.contains(QStringLiteral("详细信息: "))) << describe(run);
    }
    for (const QString& secret : {kSecret, wrong})
      EXPECT_FALSE(run.out.contains(secret) || run.err.contains(secret)) << describe(run);
  }
}
