#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A PostgreSQL server of one test's own, in a temporary folder and on a free port, that the
// test may stop and start again. Destroying it closes the shared connection to it, stops the
// server and removes its folder, whatever state the test left it in.
class PrivateServer final {
public:
  // Why no private server can run here, or empty when one can.
  static QString unavailable();

  // Creates the cluster and starts it; settings are server settings as "name=value".
  explicit PrivateServer(const QStringList& settings = {});
  ~PrivateServer();
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;

  bool running() const { return running_; }
  QString connectionString() const;
  bool stop();            // a fast shutdown: the sessions end, the data stays
  bool start();           // again, on the same port and data folder
  QString report() const; // what the last command and the server's log said

private:
  bool run(const QString& tool, const QStringList& arguments);
  bool startOn(int port);
  QString dataFolder() const;
  QString bin_;
  QStringList settings_;
  QTemporaryDir folder_;
  int port_ = 0;
  bool running_ = false;
  QString output_;
};
