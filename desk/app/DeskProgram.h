#pragma once

#include "desk/app/CommandLine.h"

#include <QStringList>

class QSettings;
class QWidget;

namespace desk {

class HostSession;
class ModuleLoader;

// The host's run from start to exit: database, tenant, module, maintenance, then the window or
// the console task. Needs a QApplication.
class DeskProgram final {
public:
  DeskProgram(const DeskOptions& options, QSettings& settings);
  int run(); // the exit status

private:
  int runConsole(const ModuleLoader& module, HostSession& session, const QStringList& problems) const;
  int runWindow(const ModuleLoader& module, HostSession& session, const QStringList& problems) const;
  // Reports where the user sees it, the system's own words apart; returns the status.
  int fail(const QString& text, const QString& detail = {}) const;
  // Settings that could not be read, said once.
  void warn(const QStringList& problems, QWidget* window) const;
  int addTenant(const QString& connectionString, const QString& name) const; // prints the new key
  QStringList missingTables(HostSession& session) const; // of the module's, among those it creates
  bool windowless() const
  {
    return options_.maintain || options_.demo || options_.addTenant || options_.checkDraws || options_.backup;
  }
  int checkDraws(const ModuleLoader& module, HostSession& session) const; // the check's status

  const DeskOptions& options_;
  QSettings& settings_;
  QString readOnly_; // why the database allows no change; empty when it does
};

} // namespace desk
