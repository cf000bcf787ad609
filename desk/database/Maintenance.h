#pragma once

#include <QStringList>

namespace desk {

class HostSession;
class HostUi;
class ModuleLoader;

// The module's table maintenance, run with a hidden form of the host whose services are filled.
class Maintenance final {
public:
  Maintenance(const ModuleLoader& module, HostSession& session, HostUi& ui);

  // The tables the module names. Throws std::runtime_error when the module lacks the export.
  QStringList moduleTables() const;

  // Creates the module's missing tables: true when every one exists afterwards. Throws
  // std::runtime_error when the module lacks the export; a service's error propagates.
  bool run();

private:
  const ModuleLoader& module_;
  HostSession& session_;
  HostUi& ui_;
};

} // namespace desk
