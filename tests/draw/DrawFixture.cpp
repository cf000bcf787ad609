/*
 * Prepares the database, host and form that the draw tests share, in steps that build on one
 * another: the base schema, a host connected to that database, a form, then the extensions and
 * their maintenance run through the form. Teardown releases them in the opposite order. The
 * helpers change stored rows behind the seal, count rows and build a complete sample record.
 */
#include "tests/draw/DrawFixture.h"

#include "extensions/ExtensionSwitch.h"
#include "extensions/draw/DrawSchema.h"
#include "module/ModuleExports.h"
#include "platform/forms/Form.h"

void DrawDatabaseTest::SetUp()
{
  DatabaseTest::SetUp();
  // A skip in the base leaves just the base's SetUp, so it is checked here before the database is
  // used. A derived fixture has to check again after calling this one.
  if (IsSkipped())
    return;
  db().createSchema();
  host = std::make_unique<TestHost>(db().connectionString());
  form.reset(plat::create<TUserForm>(nullptr));
  ext::switchExtensionsOn();
  ASSERT_TRUE(ExtensionMaintenance(form.get())) << host->openErrors.join(QLatin1Char('\n')).toStdString();
}

void DrawDatabaseTest::TearDown()
{
  // Released by hand because the members would otherwise outlive the base's TearDown and the
  // database it looks after.
  form.reset();
  host.reset();
  DatabaseTest::TearDown();
}

void DrawDatabaseTest::tamper(const QString& sql)
{
  if (db().backend() == Backend::PostgreSQL) {
    // A table T has its trigger T_SEALED dropped. Nothing puts the triggers back, so the tables
    // stay open for the rest of the test.
    for (const QString& table : draw::DrawSchema::tableNames())
      db().exec(QStringLiteral("DROP TRIGGER IF EXISTS %1_SEALED ON %1").arg(table));
  }
  db().exec(sql);
}

int DrawDatabaseTest::count(const QString& table)
{
  return db().select(QStringLiteral("SELECT COUNT(*) FROM ") + table).at(0).at(0).toInt();
}

draw::DrawRecord DrawDatabaseTest::sample(const QString& project)
{
  using R = draw::DrawRecord;
  R r;
  r.project.name = project;
  r.project.number = QStringLiteral("ZB-2026-017");
  r.project.tenderer = QStringLiteral("城南水务有限公司");
  r.project.evalTime = QStringLiteral("2026-12-28 09:00");
  r.project.evalPlace = QStringLiteral("市公共资源交易中心 3 楼");
  r.project.bidders = {QStringLiteral("华信建设有限公司"), QStringLiteral("O'Brien & 100% _Partners_"),
                       QStringLiteral("\"蓝天\"环保集团")};
  r.category = QStringLiteral("A.01.");
  r.categoryName = QStringLiteral("给排水");
  r.panelSize = 2;
  r.alternates = 1;
  r.onePerEmployer = true;
  r.candidates = {{QStringLiteral("110105197501010001"), QStringLiteral("张三"), QStringLiteral("甲院"),
                   QStringLiteral("13800000001")},
                  {QStringLiteral("110105197501010002"), QStringLiteral("李四"), QStringLiteral("乙院"), {}},
                  {QStringLiteral("110105197501010003"), QStringLiteral("王五"), QStringLiteral("丙院"),
                   QStringLiteral("wang@example.cn")},
                  {QStringLiteral("110105197501010004"), QStringLiteral("赵六"), {}, {}}};
  // Index 2 of 4 is the third candidate. The seat is 0 because the absence below takes this member
  // off the panel.
  R::Pick first{R::Pick::Role::Member,
                r.candidates[2].ident,
                QStringLiteral("王五"),
                QStringLiteral("丙院"),
                QStringLiteral("wang@example.cn"),
                2,
                4,
                {},
                0};
  // Chosen directly, so there is a reason in place of an index. Three candidates were left at that
  // point.
  R::Pick second{R::Pick::Role::Member,
                 r.candidates[0].ident,
                 QStringLiteral("张三"),
                 QStringLiteral("甲院"),
                 QStringLiteral("13800000001"),
                 std::nullopt,
                 3,
                 QStringLiteral("招标人指定的专业负责人"),
                 1};
  // With the third and first candidates gone, two remain, and index 0 is the second of the
  // original list. Seat 2 was gained by replacing the absent member.
  R::Pick alternate{R::Pick::Role::Alternate,
                    r.candidates[1].ident,
                    QStringLiteral("李四"),
                    QStringLiteral("乙院"),
                    {},
                    0,
                    2,
                    {},
                    2};
  r.picks = {first, second, alternate};
  r.absences = {{r.candidates[2].ident, QStringLiteral("出差在外"), r.candidates[1].ident}};
  r.exclusions = {{R::Exclusion::Rule::Employer, QStringLiteral("110105197501010009"), QStringLiteral("钱七"),
                   QStringLiteral("华信建设"), QStringLiteral("投标单位：华信建设有限公司")},
                  {R::Exclusion::Rule::Named, QStringLiteral("11010519750101001X"), QStringLiteral("孙八"),
                   QStringLiteral("丁院"), QStringLiteral("投标人法定代表人的配偶")},
                  {R::Exclusion::Rule::Cleared, QStringLiteral("110105197501010011"), QStringLiteral("周九"),
                   QStringLiteral("北京华信建设有限公司"),
                   QStringLiteral("与投标单位 华信建设有限公司 名称相近，经确认无关")}};
  return r;
}
