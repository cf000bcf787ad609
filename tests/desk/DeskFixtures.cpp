/*
 * Builds the module's tables in a test database by loading the built library and running the
 * host's own maintenance over it.
 */
#include "tests/desk/DeskFixtures.h"

#include "desk/app/ConsoleUi.h"
#include "desk/database/Maintenance.h"
#include "desk/session/HostSession.h"
#include "desk/session/ModuleLoader.h"
#include "tests/support/Databases.h"

#include <QSettings>
#include <QTemporaryDir>

QString builtModulePath()
{
  return QStringLiteral(EXPERT_BUILD_BIN "/libexpertmodule.so");
}

void createModuleTables(TestDatabase& db)
{
  db.createSysInc();
  // Declared before the settings so that it outlives them: they may still write their file when
  // destroyed.
  QTemporaryDir folder;
  QSettings settings(folder.filePath(QStringLiteral("desk.ini")), QSettings::IniFormat);
  desk::ModuleLoader module(builtModulePath());
  desk::HostSession session(settings, db.connectionString(), db.kind(), 1);
  desk::ConsoleUi console;
  ASSERT_TRUE(desk::Maintenance(module, session, console).run());
}
