/*
 * Creates the module's tables and indexes in a test database through the module's own exports, so
 * the tests run on the schema that it makes itself.
 */
#include "desk/database/Database.h"
#include "module/ModuleExports.h"
#include "tests/support/Databases.h"
#include "tests/support/TestHost.h"

// Apart from Databases.cpp: only suites that link the module's objects create its tables.
void TestDatabase::createSchema()
{
  createSysInc();
  TestHost host(connectionString_);
  TUserForm form(nullptr, 0);
  host.fillServices(&form);
  ASSERT_TRUE(TableMaintenance(&form)) << host.openErrors.join(QLatin1Char('\n')).toStdString();
}

void TestDatabase::createModuleIndexes()
{
  QStringList statements;
  // The lambda captures nothing, so the list travels through the data pointer; each text is copied
  // into it.
  ModuleIndexList(
      kind().toUtf8().constData(),
      [](void* data, const char* text) { static_cast<QStringList*>(data)->append(QString::fromUtf8(text)); },
      &statements);
  ASSERT_EQ(statements.size(), 2);
  desk::Database(connectionString_).createIndexes(statements);
}
