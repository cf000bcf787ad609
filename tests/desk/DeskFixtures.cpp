#include "tests/desk/DeskFixtures.h"

#include "desk/ConsoleUi.h"
#include "desk/HostSession.h"
#include "desk/Maintenance.h"
#include "desk/ModuleLoader.h"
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
  QTemporaryDir folder;
  QSettings settings(folder.filePath(QStringLiteral("desk.ini")), QSettings::IniFormat);
  ModuleLoader module(builtModulePath());
  HostSession session(settings, db.connectionString(), db.kind(), 1);
  ConsoleUi console;
  ASSERT_TRUE(Maintenance(module, session, console).run());
}
