#pragma once

#include "desk/CommandLine.h"

class HostSession;
class ModuleLoader;
class QSettings;

// The host's run from start to exit: database, tenant, module, maintenance, then the window or
// the console task. Needs a QApplication.
class DeskProgram final {
public:
  DeskProgram(const DeskOptions& options, QSettings& settings);
  int run(); // the exit status

private:
  int runConsole(const ModuleLoader& module, HostSession& session) const;
  int runWindow(const ModuleLoader& module, HostSession& session) const;
  int fail(const QString& text) const; // reports where the user sees it; returns the status
  bool windowless() const { return options_.maintain || options_.demo; }

  const DeskOptions& options_;
  QSettings& settings_;
};
