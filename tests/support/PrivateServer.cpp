/*
 * Drives PostgreSQL's own tools to set up, start and stop a server in a temporary folder. The
 * constructor runs initdb once and then tries up to five ports; the one that works is kept, so a
 * later start comes back at the same address. Commands go through run, which switches user when
 * the process is root and keeps the last command's output for report. A setup that fails throws
 * nothing: running stays false and report tells why.
 */
#include "tests/support/PrivateServer.h"

#include "platform/data/Connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QVersionNumber>

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The newest installed server's binaries, or empty.
QString serverBinaries()
{
  const QDir root(QStringLiteral("/usr/lib/postgresql"));
  QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  // Compared as version numbers, because as text "9.6" would sort after "16" and pass for the
  // newest.
  std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) {
    return QVersionNumber::fromString(a) < QVersionNumber::fromString(b);
  });
  // Goes from the newest version down and skips a folder that lacks one of the two tools.
  for (auto version = versions.crbegin(); version != versions.crend(); ++version) {
    const QString bin = root.filePath(*version + QStringLiteral("/bin"));
    if (QFileInfo(bin + QStringLiteral("/initdb")).isExecutable() &&
        QFileInfo(bin + QStringLiteral("/pg_ctl")).isExecutable())
      return bin;
  }
  return {};
}

// A port nobody listens on now; another program may still take it before the server does.
int freePort()
{
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  if (socket < 0)
    return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  // The port in address is still 0, which makes the kernel pick a free one; getsockname then reads
  // which. If either call fails the result stays 0, which startOn refuses.
  if (::bind(socket, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  ::close(socket);
  return port;
}

bool runsAsRoot()
{
  return ::geteuid() == 0;
}

} // namespace

QString PrivateServer::unavailable()
{
  // The variable is only a switch here: the private server does not use the address in it.
  if (qEnvironmentVariableIsEmpty("EXPERT_TEST_PG"))
    return QStringLiteral("PostgreSQL is not set up (EXPERT_TEST_PG is unset)");
  if (serverBinaries().isEmpty())
    return QStringLiteral("no PostgreSQL server binaries in /usr/lib/postgresql/*/bin (package postgresql)");
  return {};
}

PrivateServer::PrivateServer(const QStringList& settings) : bin_(serverBinaries()), settings_(settings)
{
  if (!folder_.isValid()) {
    output_ = QStringLiteral("cannot create a temporary folder: ") + folder_.errorString();
    return;
  }
  // The server refuses to run as root: its own user must own the folder.
  if (runsAsRoot()) {
    const passwd* user = ::getpwnam("postgres");
    if (!user || ::chown(QFile::encodeName(folder_.path()).constData(), user->pw_uid, user->pw_gid) != 0) {
      output_ = QStringLiteral("no user postgres to own %1").arg(folder_.path());
      return;
    }
  }
  // With trust authentication the connection string needs no password. The fixed locale makes
  // sorting independent of the machine's settings.
  if (!run(QStringLiteral("initdb"),
           {QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-A"), QStringLiteral("trust"),
            QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
            QStringLiteral("--no-sync"), QStringLiteral("-D"), dataFolder()}))
    return;
  // A port another program takes in the meantime only costs a retry.
  for (int attempt = 0; attempt < 5 && !running_; ++attempt)
    startOn(freePort());
}

// The shared connection is closed only if a start ever succeeded, as port_ is 0 until then. An
// immediate stop skips the orderly shutdown, which is enough for data about to be deleted. Waiting
// for it matters, because folder_ removes the files right after this body.
PrivateServer::~PrivateServer()
{
  if (port_ != 0)
    plat::Connection::close(connectionString());
  // Also a server whose start was reported failed may be up.
  if (QFile::exists(dataFolder() + QStringLiteral("/postmaster.pid")))
    run(QStringLiteral("pg_ctl"),
        {QStringLiteral("-D"), dataFolder(), QStringLiteral("-m"), QStringLiteral("immediate"),
         QStringLiteral("-w"), QStringLiteral("stop")});
}

QString PrivateServer::connectionString() const
{
  return QStringLiteral("postgresql://postgres@127.0.0.1:%1/postgres").arg(port_);
}

bool PrivateServer::stop()
{
  running_ =
      !run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), dataFolder(), QStringLiteral("-m"),
                                      QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")});
  return !running_;
}

bool PrivateServer::start()
{
  // port_ is 0 when no start has succeeded yet, and the call then returns false without running
  // anything.
  return startOn(port_);
}

QString PrivateServer::report() const
{
  // Without a log file, as when initdb failed, only the last command's output is reported.
  QFile log(folder_.filePath(QStringLiteral("server.log")));
  const QString server = log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
  return output_ + (server.isEmpty() ? QString() : QStringLiteral("\nserver log:\n") + server);
}

bool PrivateServer::run(const QString& tool, const QStringList& arguments)
{
  QProcess process;
  // The server's user may not be able to read the folder this test runs in.
  process.setWorkingDirectory(folder_.path());
  process.setProcessChannelMode(QProcess::MergedChannels);
  const QString program = bin_ + QLatin1Char('/') + tool;
  // The "--" ends runuser's own options, so that those after the program name, such as -D, reach
  // the tool.
  if (runsAsRoot())
    process.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                                         QStringLiteral("--"), program} +
                                                 arguments);
  else
    process.start(program, arguments);
  const bool finished = process.waitForFinished(120000);
  output_ = tool + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll()) +
            (finished ? QString() : process.errorString());
  // A tool that crashed or ran out of time counts as failed, just like one with a non-zero exit
  // code.
  return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool PrivateServer::startOn(int port)
{
  if (port == 0)
    return false;
  // The socket goes into the test's own folder, as the server's user may not be allowed to write
  // to the default one. Without fsync the server is faster, and this data need not survive a crash
  // of the machine.
  QStringList options{QStringLiteral("-p %1").arg(port), QStringLiteral("-k ") + folder_.path(),
                      QStringLiteral("-c listen_addresses=127.0.0.1"), QStringLiteral("-c fsync=off")};
  // The setting "work_mem=1MB" becomes "-c work_mem=1MB". All options are joined by blanks into
  // the single -o argument, so a value that contains blanks must bring its own quoting.
  for (const QString& setting : settings_)
    options << QStringLiteral("-c ") + setting;
  running_ = run(QStringLiteral("pg_ctl"),
                 {QStringLiteral("-D"), dataFolder(), QStringLiteral("-w"), QStringLiteral("-l"),
                  folder_.filePath(QStringLiteral("server.log")), QStringLiteral("-o"),
                  options.join(QLatin1Char(' ')), QStringLiteral("start")});
  // Kept only on success, so a failed start leaves the last working port in the connection string.
  if (running_)
    port_ = port;
  return running_;
}

QString PrivateServer::dataFolder() const
{
  return folder_.filePath(QStringLiteral("data"));
}
