/*
 * Prepares the register that the daily tests run on and can fill it with a few experts. Setting up
 * creates the schema, switches the extensions on, shows a host and then runs the extension
 * maintenance, which takes its services from that host. After fillRegister a test runs maintain
 * again, so that the name readings cover the new rows.
 */
#include "tests/daily/DailyFixture.h"

#include "extensions/ExtensionSwitch.h"
#include "host/Userforms.h"
#include "module/ModuleExports.h"

void DailyTest::SetUp()
{
  DatabaseTest::SetUp();
  // A skip in the base doesn't end this function, so it is checked here before the database is
  // used.
  if (IsSkipped())
    return;
  db().createSchema();
  ext::switchExtensionsOn();
  register_ = std::make_unique<Register>([this](const QString& sql) { db().exec(sql); });
  host_ = std::make_unique<TestHost>(db().connectionString());
  host_->show();
  maintain();
}

void DailyTest::TearDown()
{
  host_.reset();
  DatabaseTest::TearDown();
}

void DailyTest::maintain()
{
  TUserForm form(nullptr, 0);
  host_->fillServices(&form);
  ASSERT_TRUE(ExtensionMaintenance(&form)) << host_->openErrors.join(QLatin1Char('\n')).toStdString();
}

void fillRegister(Register& reg)
{
  reg.category(QStringLiteral("A."), QStringLiteral("工程"), true);
  reg.category(QStringLiteral("A.1."), QStringLiteral("土建"), false, 1, QStringLiteral("A."));
  reg.category(QStringLiteral("B."), QStringLiteral("货物"));
  // The last two arguments are a column list and its SQL values, which must match in number and
  // order; as SQL text, a quote inside a value is doubled.
  reg.expert(QStringLiteral("110101197503120011"), QStringLiteral("王建国"), 1,
             QStringLiteral("Organise, CallOn"), QStringLiteral("'建工集团', '13800001111'"));
  reg.expert(QStringLiteral("11010119800101002X"), QStringLiteral("单田芳"), 1,
             QStringLiteral("Organise, CallOn"), QStringLiteral("'曲艺社 50%_折扣', '010-6688'"));
  reg.expert(QStringLiteral("110101198203030033"), QStringLiteral("曾国强"), 1,
             QStringLiteral("Organise, CallOn, Disabled"),
             QStringLiteral("'O''Brien 公司', '13900002222', 1"));
  reg.expert(QStringLiteral("110101199004040044"), QStringLiteral("李明"), 1, QStringLiteral("Organise"),
             QStringLiteral("'建工集团'"));
  // Another tenant's expert of the same name is never found
  reg.expert(QStringLiteral("110101197503120011"), QStringLiteral("王建国"), 2);
  reg.holds(QStringLiteral("110101197503120011"), QStringLiteral("A.1."), true);
  reg.holds(QStringLiteral("11010119800101002X"), QStringLiteral("A.1."), false);
  reg.holds(QStringLiteral("110101198203030033"), QStringLiteral("A.1."), true);
  reg.holds(QStringLiteral("110101199004040044"), QStringLiteral("B."), true);
}
