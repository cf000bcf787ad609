#pragma once

#include "extensions/draw/DrawRecord.h"
#include "tests/support/Databases.h"
#include "tests/support/TestHost.h"

#include <memory>

// A database with the module's tables and the draw record's, and a filled form to reach it.
class DrawDatabaseTest : public DatabaseTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // On PostgreSQL the seal is lifted first, as someone with the owner's rights would.
  void tamper(const QString& sql);
  int count(const QString& table);

public:
  // A record as the dialog hands it over: bidders, picks, an absence and exclusions.
  static draw::DrawRecord sample(const QString& project = QStringLiteral("城南污水处理厂改造工程"));

  std::unique_ptr<TestHost> host;
  std::unique_ptr<TUserForm> form;
};
