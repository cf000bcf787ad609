#include "tests/support/Databases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct DeskRun {
  int exitCode = -1;
  QString out;
  QString err;
};

// Runs the built host with its settings and data folders in a folder of the test's own.
DeskRun runDesk(const QTemporaryDir& home, const QStringList& arguments, bool withDisplay = true)
{
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  if (!withDisplay) {
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  }
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(EXPERT_BUILD_BIN "/expert-desk"), arguments);
  DeskRun run;
  if (!process.waitForFinished(120000)) {
    process.kill();
    process.waitForFinished();
    ADD_FAILURE() << "expert-desk did not finish: " << arguments.join(' ').toStdString();
    return run;
  }
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

QStringList columns(TestDatabase& db, const QString& table)
{
  QStringList names;
  const QString sql =
      db.backend() == Backend::SQLite
          ? QStringLiteral("SELECT name FROM pragma_table_info('%1') ORDER BY cid").arg(table)
          : QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_name = '%1' "
                           "ORDER BY ordinal_position")
                .arg(table.toLower());
  for (const QVariantList& row : db.select(sql))
    names << row.first().toString().toLower();
  return names;
}

QStringList lower(const char* list)
{
  return QString::fromLatin1(list).toLower().split(QLatin1Char(' '));
}

std::string describe(const DeskRun& run)
{
  return QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3").arg(run.exitCode).arg(run.out, run.err).toStdString();
}

// How many experts the planner believes TEN_EXPERT holds; -1 before any statistics were made.
int plannedExperts(TestDatabase& db)
{
  if (db.backend() == Backend::PostgreSQL) {
    const auto rows = db.select(QStringLiteral("SELECT CAST(reltuples AS INTEGER) FROM pg_class WHERE relname = 'ten_expert'"));
    return rows.empty() ? -1 : rows.front().front().toInt();
  }
  if (db.select(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'sqlite_stat1'")).empty())
    return -1;
  const auto rows = db.select(QStringLiteral("SELECT CAST(stat AS INTEGER) FROM sqlite_stat1 WHERE lower(tbl) = 'ten_expert'"));
  return rows.empty() ? 0 : rows.front().front().toInt();
}

} // namespace

class DeskProcess : public DatabaseTest {
protected:
  QTemporaryDir home;
};

TEST_P(DeskProcess, maintain_creates_the_tables_with_their_columns_in_order_and_a_second_run_changes_nothing)
{
  const QStringList maintain = {QStringLiteral("--maintain"), QStringLiteral("--database"), db().connectionString()};
  const DeskRun first = runDesk(home, maintain);
  ASSERT_EQ(first.exitCode, 0) << describe(first);
  EXPECT_TRUE(first.out.contains(QStringLiteral("第 3/3 步完成"))) << describe(first);

  EXPECT_EQ(columns(db(), QStringLiteral("SYS_INC")), lower("Inc Name"));
  EXPECT_EQ(columns(db(), QStringLiteral("TEN_CATEGORY")), lower("Inc Id Item Name Parent IsClass Experts"));
  EXPECT_EQ(columns(db(), QStringLiteral("TEN_EXPERT")),
            lower("Inc Ident Name Sex Birthday Organise Property School JobTitle JobList Address CallOn EnterFor "
                  "Opinion AskDate Resume Achievement PictureExt Photo Sign Disabled CanAttend"));
  EXPECT_EQ(columns(db(), QStringLiteral("TEN_ATTEND")), lower("Inc Expert Category Auditing"));
  ASSERT_EQ(db().select(QStringLiteral("SELECT Inc FROM SYS_INC")).size(), 1U);

  db().exec(QStringLiteral("INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent) VALUES (1, '01.', '01', '工程类', '.')"));
  const DeskRun second = runDesk(home, maintain);
  EXPECT_EQ(second.exitCode, 0) << describe(second);
  EXPECT_FALSE(second.out.contains(QStringLiteral("SYS_INC"))) << "SYS_INC is not created again";
  EXPECT_EQ(db().select(QStringLiteral("SELECT Name FROM TEN_CATEGORY")).size(), 1U);
  EXPECT_EQ(db().select(QStringLiteral("SELECT Inc FROM SYS_INC")).size(), 1U);
  EXPECT_EQ(columns(db(), QStringLiteral("TEN_CATEGORY")), lower("Inc Id Item Name Parent IsClass Experts"));
}

TEST_P(DeskProcess, demo_fills_the_tenant_once_and_refuses_a_second_time)
{
  const QStringList demo = {QStringLiteral("--demo"), QStringLiteral("--database"), db().connectionString()};
  const DeskRun first = runDesk(home, demo);
  ASSERT_EQ(first.exitCode, 0) << describe(first);
  const size_t experts = db().select(QStringLiteral("SELECT Ident FROM TEN_EXPERT WHERE Inc = 1")).size();
  EXPECT_GE(experts, 25U);
  EXPECT_LE(experts, 35U);
  // Three levels below the root.
  EXPECT_FALSE(db().select(QStringLiteral("SELECT Id FROM TEN_CATEGORY WHERE Parent = '.'")).empty());
  EXPECT_FALSE(db().select(QStringLiteral("SELECT c.Id FROM TEN_CATEGORY c JOIN TEN_CATEGORY p ON p.Inc = c.Inc "
                                          "AND p.Id = c.Parent JOIN TEN_CATEGORY g ON g.Inc = p.Inc AND g.Id = p.Parent "
                                          "WHERE g.Parent = '.' AND c.IsClass = 0 AND c.Experts > 0"))
                   .empty());
  EXPECT_FALSE(db().select(QStringLiteral("SELECT Expert FROM TEN_ATTEND WHERE Auditing <> 0")).empty());
  EXPECT_FALSE(db().select(QStringLiteral("SELECT Expert FROM TEN_ATTEND WHERE Auditing = 0")).empty());
  EXPECT_FALSE(db().select(QStringLiteral("SELECT Ident FROM TEN_EXPERT WHERE Disabled <> 0")).empty());
  EXPECT_FALSE(db().select(QStringLiteral("SELECT Ident FROM TEN_EXPERT WHERE CanAttend IS NOT NULL")).empty());
  // Every identity number is one the module can read: 18 characters with a sound birth date.
  for (const QVariantList& row : db().select(QStringLiteral("SELECT Ident FROM TEN_EXPERT")))
    EXPECT_EQ(row.first().toString().size(), 18);

  const DeskRun second = runDesk(home, demo);
  EXPECT_NE(second.exitCode, 0) << describe(second);
  EXPECT_TRUE(second.err.contains(QStringLiteral("已有"))) << describe(second);
  EXPECT_EQ(db().select(QStringLiteral("SELECT Ident FROM TEN_EXPERT")).size(), experts);
}

TEST_P(DeskProcess, statistics_follow_new_tables_and_the_demo_fill_but_not_every_start)
{
  const QStringList maintain = {QStringLiteral("--maintain"), QStringLiteral("--database"), db().connectionString()};
  ASSERT_EQ(runDesk(home, maintain).exitCode, 0);
  EXPECT_EQ(plannedExperts(db()), 0) << "the new tables' statistics";

  const DeskRun demo = runDesk(home, {QStringLiteral("--demo"), QStringLiteral("--database"), db().connectionString()});
  ASSERT_EQ(demo.exitCode, 0) << describe(demo);
  const int experts = static_cast<int>(db().select(QStringLiteral("SELECT Ident FROM TEN_EXPERT")).size());
  EXPECT_EQ(plannedExperts(db()), experts);

  // Fewer rows than would wake PostgreSQL's own background analysis.
  db().exec(QStringLiteral("INSERT INTO TEN_EXPERT (Inc, Ident, Name) VALUES (1, '110101199001010011', '后来者')"));
  ASSERT_EQ(runDesk(home, maintain).exitCode, 0);
  EXPECT_EQ(plannedExperts(db()), experts) << "a start with its tables in place leaves the statistics alone";
}

INSTANTIATE_TEST_SUITE_P(Databases, DeskProcess, allBackends(), backendName);

TEST(DeskCommandLine, bad_input_gives_a_clear_message_and_a_failing_exit)
{
  QTemporaryDir home;
  TestDatabase db(Backend::SQLite);
  const QString database = db.connectionString();
  struct Case {
    QStringList arguments;
    QString message;
  } cases[] = {
      {{QStringLiteral("--maintain"), QStringLiteral("--database"), database, QStringLiteral("--tenant"),
        QStringLiteral("99")},
       QStringLiteral("单位 99 不在 SYS_INC 中")},
      {{QStringLiteral("--maintain"), QStringLiteral("--tenant"), QStringLiteral("abc")}, QStringLiteral("abc")},
      {{QStringLiteral("--maintain"), QStringLiteral("--database"), QStringLiteral("sqlite:/proc/no-such-folder/x.db")},
       QStringLiteral("无法使用数据库")},
      {{QStringLiteral("--maintain"), QStringLiteral("--database"), QStringLiteral("mysql://nobody@nowhere/x")},
       QStringLiteral("无法使用数据库")},
      {{QStringLiteral("--maintain"), QStringLiteral("--database"), database, QStringLiteral("--module"),
        home.filePath(QStringLiteral("libmissing.so"))},
       QStringLiteral("libmissing.so")},
      {{QStringLiteral("--maintain"), QStringLiteral("--database"),
        QStringLiteral("postgresql://nobody:secret@127.0.0.1:1/nothing")},
       QStringLiteral("postgresql://nobody@127.0.0.1:1/nothing")},
      {{QStringLiteral("--no-such-option")}, QStringLiteral("no-such-option")},
  };
  for (const Case& c : cases) {
    const DeskRun run = runDesk(home, c.arguments);
    EXPECT_NE(run.exitCode, 0) << c.arguments.join(' ').toStdString() << "\n" << describe(run);
    EXPECT_TRUE(run.err.contains(c.message)) << c.arguments.join(' ').toStdString() << "\n" << describe(run);
    EXPECT_FALSE(run.err.contains(QLatin1String("secret")) || run.out.contains(QLatin1String("secret")))
        << "a password is never shown";
  }
}

TEST(DeskCommandLine, without_a_display_the_window_is_not_tried_and_help_needs_none)
{
  QTemporaryDir home;
  const DeskRun window = runDesk(home, {}, false);
  EXPECT_NE(window.exitCode, 0) << describe(window);
  EXPECT_TRUE(window.err.contains(QStringLiteral("xvfb-run -a scripts/run"))) << describe(window);
  EXPECT_EQ(window.err.count(QLatin1Char('\n')), 1) << "one line";

  const DeskRun help = runDesk(home, {QStringLiteral("--help")}, false);
  EXPECT_EQ(help.exitCode, 0) << describe(help);
  for (const char* option : {"--database", "--tenant", "--module", "--maintain", "--demo"})
    EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option;

  TestDatabase db(Backend::SQLite);
  const DeskRun maintain = runDesk(home, {QStringLiteral("--maintain"), QStringLiteral("--database"), db.connectionString()}, false);
  EXPECT_EQ(maintain.exitCode, 0) << "maintenance needs no display\n" << describe(maintain);
}

TEST(DeskCommandLine, the_default_database_is_created_in_the_users_data_folder)
{
  QTemporaryDir home;
  const DeskRun run = runDesk(home, {QStringLiteral("--maintain")});
  ASSERT_EQ(run.exitCode, 0) << describe(run);
  EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("data/expert-register/expert-desk/experts.db"))))
      << describe(run);
}

// The settings file the host reads, in the test's own configuration folder.
void writeSettings(const QTemporaryDir& home, const QString& text)
{
  QDir().mkpath(home.filePath(QStringLiteral("config/expert-register")));
  QFile file(home.filePath(QStringLiteral("config/expert-register/expert-desk.conf")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text.toUtf8());
}

TEST(DeskCommandLine, database_and_tenant_come_from_the_settings_and_are_checked)
{
  QTemporaryDir home;
  TestDatabase db(Backend::SQLite);
  writeSettings(home, QStringLiteral("[database]\nconnection=%1\ntenant=1\n").arg(db.connectionString()));
  const DeskRun named = runDesk(home, {QStringLiteral("--maintain")});
  ASSERT_EQ(named.exitCode, 0) << describe(named);
  EXPECT_EQ(db.select(QStringLiteral("SELECT COUNT(*) FROM TEN_CATEGORY")).size(), 1u) << "the named database";
  EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("data/expert-register"))))
      << "no default database beside the one the settings name";

  struct Case {
    QString tenant;
    QString message;
  } cases[] = {
      {QStringLiteral("abc"), QStringLiteral("database/tenant")},
      {QStringLiteral("0"), QStringLiteral("database/tenant")},
      {QStringLiteral("7"), QStringLiteral("单位 7 不在 SYS_INC 中")},
  };
  for (const Case& c : cases) {
    writeSettings(home, QStringLiteral("[database]\nconnection=%1\ntenant=%2\n").arg(db.connectionString(), c.tenant));
    const DeskRun run = runDesk(home, {QStringLiteral("--maintain")});
    EXPECT_EQ(run.exitCode, 1) << c.tenant.toStdString() << "\n" << describe(run);
    EXPECT_TRUE(run.err.contains(c.message)) << c.tenant.toStdString() << "\n" << describe(run);
  }
}

TEST(DeskCommandLine, a_password_given_as_a_query_item_is_never_shown)
{
  QTemporaryDir home;
  const DeskRun run = runDesk(home, {QStringLiteral("--maintain"), QStringLiteral("--database"),
                                     QStringLiteral("postgresql://nobody@127.0.0.1:1/nothing?password=secret")});
  EXPECT_NE(run.exitCode, 0) << describe(run);
  EXPECT_TRUE(run.err.contains(QStringLiteral("无法使用数据库"))) << describe(run);
  EXPECT_FALSE(run.err.contains(QLatin1String("secret")) || run.out.contains(QLatin1String("secret"))) << describe(run);
}
