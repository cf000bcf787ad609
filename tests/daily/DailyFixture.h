#pragma once

#include "tests/support/Databases.h"
#include "tests/support/Register.h"
#include "tests/support/TestHost.h"

#include <QStringList>

#include <memory>

class TUserForm;

// A register with the extensions switched on and their tables made by the extension
// maintenance, on the database the test names.
class DailyTest : public DatabaseTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // The extension maintenance as the host runs it; the readings of the names are rebuilt.
  void maintain();
  Register& reg() { return *register_; }
  TestHost& host() { return *host_; }

  std::unique_ptr<TestHost> host_;
  std::unique_ptr<Register> register_;
};

// A small register: two categories, experts with names of one and two readings.
void fillRegister(Register& reg);
