#pragma once

#include "host/ModuleExports.h"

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

  // Creates the module's missing tables, then its indexes and, when the host uses them, the
  // extensions' tables: true when every table of the module exists afterwards, whatever became
  // of the extensions. Throws std::runtime_error when the module lacks the export; a service's
  // error propagates.
  bool run();

  // Set when an extension table is missing after the run; the database's words, if it gave any.
  bool extensionsFailed() const { return extensionsFailed_; }
  const QString& extensionRefusal() const { return extensionRefusal_; }
  // What the user is told then.
  static QString extensionFailureText();

private:
  bool maintainWith(TTableMaintenance maintain, QString* refusal);
  QStringList moduleIndexes() const;

  const ModuleLoader& module_;
  HostSession& session_;
  HostUi& ui_;
  bool extensionsFailed_ = false;
  QString extensionRefusal_;
};

} // namespace desk
