#include "tests/support/Databases.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <grp.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct DeskRun {
  int exitCode = -1;
  QString out;
  QString err;
};

enum class As { Caller, OrdinaryUser };

// Runs the built host with its settings and data folders in a folder of the test's own. An
// ordinary user is the caller itself, or nobody when the caller is root: root may write
// anywhere, so permissions can only be tried without it.
DeskRun runDesk(const QTemporaryDir& home, const QStringList& arguments, bool withDisplay = true,
                As as = As::Caller)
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
  if (as == As::OrdinaryUser && geteuid() == 0) {
    QFile::setPermissions(home.path(), QFile::permissions(home.path()) | QFile::WriteOther | QFile::ExeOther |
                                           QFile::ReadOther);
    process.setChildProcessModifier([] {
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
        _exit(127);
    });
  }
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

// Whether an ordinary user may start the built host at all: a checkout inside a folder only its
// owner may enter (root's home) keeps every other user out, whatever the program does.
bool ordinaryUserMayRunTheHost()
{
  if (geteuid() != 0)
    return true;
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
      _exit(2);
    _exit(access(EXPERT_BUILD_BIN "/expert-desk", X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
  return QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3")
      .arg(run.exitCode)
      .arg(run.out, run.err)
      .toStdString();
}

// How many experts the planner believes TEN_EXPERT holds; -1 before any statistics were made.
int plannedExperts(TestDatabase& db)
{
  if (db.backend() == Backend::PostgreSQL) {
    const auto rows = db.select(
        QStringLiteral("SELECT CAST(reltuples AS INTEGER) FROM pg_class WHERE relname = 'ten_expert'"));
    return rows.empty() ? -1 : rows.front().front().toInt();
  }
  if (db.select(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'sqlite_stat1'")).empty())
    return -1;
  const auto rows = db.select(
      QStringLiteral("SELECT CAST(stat AS INTEGER) FROM sqlite_stat1 WHERE lower(tbl) = 'ten_expert'"));
  return rows.empty() ? 0 : rows.front().front().toInt();
}

} // namespace

class DeskProcess : public DatabaseTest {
protected:
  QTemporaryDir home;
};

TEST_P(DeskProcess, maintain_creates_the_tables_with_their_columns_in_order_and_a_second_run_changes_nothing)
{
  const QStringList maintain = {QStringLiteral("--maintain"), QStringLiteral("--database"),
                                db().connectionString()};
  const DeskRun first = runDesk(home, maintain);
  ASSERT_EQ(first.exitCode, 0) << describe(first);
  EXPECT_TRUE(first.out.contains(QStringLiteral("第 3/3 步完成"))) << describe(first);

  EXPECT_EQ(columns(db(), QStringLiteral("SYS_INC")), lower("Inc Name"));
  EXPECT_EQ(columns(db(), QStringLiteral("TEN_CATEGORY")), lower("Inc Id Item Name Parent IsClass Experts"));
  EXPECT_EQ(
      columns(db(), QStringLiteral("TEN_EXPERT")),
      lower("Inc Ident Name Sex Birthday Organise Property School JobTitle JobList Address CallOn EnterFor "
            "Opinion AskDate Resume Achievement PictureExt Photo Sign Disabled CanAttend"));
  EXPECT_EQ(columns(db(), QStringLiteral("TEN_ATTEND")), lower("Inc Expert Category Auditing"));
  ASSERT_EQ(db().select(QStringLiteral("SELECT Inc FROM SYS_INC")).size(), 1U);

  db().exec(QStringLiteral(
      "INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent) VALUES (1, '01.', '01', '工程类', '.')"));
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
  EXPECT_FALSE(db().select(QStringLiteral(
                               "SELECT c.Id FROM TEN_CATEGORY c JOIN TEN_CATEGORY p ON p.Inc = c.Inc "
                               "AND p.Id = c.Parent JOIN TEN_CATEGORY g ON g.Inc = p.Inc AND g.Id = p.Parent "
                               "WHERE g.Parent = '.' AND c.IsClass = 0 AND c.Experts > 0"))
                   .empty());
  EXPECT_FALSE(db().select(QStringLiteral("SELECT Expert FROM TEN_ATTEND WHERE Auditing <> 0")).empty());
  EXPECT_FALSE(db().select(QStringLiteral("SELECT Expert FROM TEN_ATTEND WHERE Auditing = 0")).empty());
  EXPECT_FALSE(db().select(QStringLiteral("SELECT Ident FROM TEN_EXPERT WHERE Disabled <> 0")).empty());
  EXPECT_FALSE(
      db().select(QStringLiteral("SELECT Ident FROM TEN_EXPERT WHERE CanAttend IS NOT NULL")).empty());
  // Every identity number is one the module can read: 18 characters with a sound birth date.
  for (const QVariantList& row : db().select(QStringLiteral("SELECT Ident FROM TEN_EXPERT")))
    EXPECT_EQ(row.first().toString().size(), 18);

  const DeskRun second = runDesk(home, demo);
  EXPECT_NE(second.exitCode, 0) << describe(second);
  EXPECT_TRUE(second.err.contains(QStringLiteral("已有"))) << describe(second);
  EXPECT_EQ(db().select(QStringLiteral("SELECT Ident FROM TEN_EXPERT")).size(), experts);
}

TEST_P(DeskProcess, a_tenant_is_added_by_a_name_of_its_own_and_its_demo_fill_is_its_own)
{
  const QString database = db().connectionString();
  ASSERT_EQ(runDesk(home, {QStringLiteral("--maintain"), QStringLiteral("--database"), database}).exitCode,
            0);
  const DeskRun added = runDesk(home, {QStringLiteral("--add-tenant"), QStringLiteral("  第二单位 "),
                                       QStringLiteral("--database"), database});
  ASSERT_EQ(added.exitCode, 0) << describe(added);
  EXPECT_EQ(added.out.trimmed(), QStringLiteral("2")) << "the new key alone";
  EXPECT_EQ(db().select(QStringLiteral("SELECT Name FROM SYS_INC WHERE Inc = 2")).at(0).at(0).toString(),
            QStringLiteral("第二单位"));

  struct Case {
    QString name;
    QString message;
  } refused[] = {
      {QStringLiteral("第二单位"), QStringLiteral("单位名称 \"第二单位\" 已被单位 2 使用")},
      {QStringLiteral("   "), QStringLiteral("单位名称不能为空")},
      {QString(65, QChar(u'单')), QStringLiteral("单位名称最长 64 个字符, 而这个名称有 65 个")},
  };
  for (const Case& c : refused) {
    const DeskRun run =
        runDesk(home, {QStringLiteral("--add-tenant"), c.name, QStringLiteral("--database"), database});
    EXPECT_EQ(run.exitCode, 1) << describe(run);
    EXPECT_TRUE(run.err.contains(c.message)) << describe(run);
  }
  EXPECT_EQ(db().select(QStringLiteral("SELECT Inc FROM SYS_INC")).size(), 2U)
      << "nothing added by a refusal";
  const DeskRun longest = runDesk(home, {QStringLiteral("--add-tenant"), QString(64, QChar(u'单')),
                                         QStringLiteral("--database"), database});
  EXPECT_EQ(longest.out.trimmed(), QStringLiteral("3")) << describe(longest);

  // A new tenant is empty until its own demo fill, which leaves the other tenants alone.
  auto experts = [this](int inc) {
    return db().select(QStringLiteral("SELECT Ident FROM TEN_EXPERT WHERE Inc = %1").arg(inc)).size();
  };
  EXPECT_EQ(experts(2), 0U);
  const DeskRun demo = runDesk(home, {QStringLiteral("--demo"), QStringLiteral("--tenant"),
                                      QStringLiteral("2"), QStringLiteral("--database"), database});
  ASSERT_EQ(demo.exitCode, 0) << describe(demo);
  EXPECT_GE(experts(2), 25U);
  EXPECT_EQ(experts(1), 0U);
  EXPECT_EQ(experts(3), 0U);
  EXPECT_EQ(db().select(QStringLiteral("SELECT Id FROM TEN_CATEGORY WHERE Inc <> 2")).size(), 0U);
  const DeskRun first = runDesk(home, {QStringLiteral("--demo"), QStringLiteral("--database"), database});
  ASSERT_EQ(first.exitCode, 0) << "the first tenant's own fill\n" << describe(first);
  EXPECT_EQ(experts(1), experts(2));

  const DeskRun unknown = runDesk(home, {QStringLiteral("--demo"), QStringLiteral("--tenant"),
                                         QStringLiteral("9"), QStringLiteral("--database"), database});
  EXPECT_EQ(unknown.exitCode, 1) << describe(unknown);
  EXPECT_TRUE(unknown.err.contains(QStringLiteral("单位 9 不在 SYS_INC 中"))) << describe(unknown);
  const DeskRun both =
      runDesk(home, {QStringLiteral("--add-tenant"), QStringLiteral("X"), QStringLiteral("--demo")});
  EXPECT_EQ(both.exitCode, 2) << describe(both);
}

TEST_P(DeskProcess, tenants_added_at_the_same_time_get_keys_and_names_of_their_own)
{
  const QString database = db().connectionString();
  ASSERT_EQ(runDesk(home, {QStringLiteral("--maintain"), QStringLiteral("--database"), database}).exitCode,
            0);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  const QStringList names = {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"),
                             QStringLiteral("丙"), QStringLiteral("丁"), QStringLiteral("丙")};
  std::vector<std::unique_ptr<QProcess>> runs;
  for (const QString& name : names) {
    runs.push_back(std::make_unique<QProcess>());
    runs.back()->setProcessEnvironment(environment);
    runs.back()->start(QStringLiteral(EXPERT_BUILD_BIN "/expert-desk"),
                       {QStringLiteral("--add-tenant"), name, QStringLiteral("--database"), database});
  }
  QStringList keys;
  int refused = 0;
  for (const auto& run : runs) {
    ASSERT_TRUE(run->waitForFinished(120000));
    const QString err = QString::fromUtf8(run->readAllStandardError());
    if (run->exitCode() == 0)
      keys << QString::fromUtf8(run->readAllStandardOutput()).trimmed();
    else if (err.contains(QStringLiteral("已被单位")))
      ++refused;
    else
      ADD_FAILURE() << err.toStdString();
  }
  EXPECT_EQ(refused, 2) << "the name 丙 is taken once";
  keys.sort();
  EXPECT_EQ(keys, (QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                               QStringLiteral("5")}));
  EXPECT_EQ(db().select(QStringLiteral("SELECT DISTINCT Name FROM SYS_INC")).size(), 5U);
  EXPECT_EQ(db().select(QStringLiteral("SELECT Inc FROM SYS_INC")).size(), 5U);
}

TEST_P(DeskProcess, statistics_follow_new_tables_and_the_demo_fill_but_not_every_start)
{
  const QStringList maintain = {QStringLiteral("--maintain"), QStringLiteral("--database"),
                                db().connectionString()};
  ASSERT_EQ(runDesk(home, maintain).exitCode, 0);
  EXPECT_EQ(plannedExperts(db()), 0) << "the new tables' statistics";

  const DeskRun demo =
      runDesk(home, {QStringLiteral("--demo"), QStringLiteral("--database"), db().connectionString()});
  ASSERT_EQ(demo.exitCode, 0) << describe(demo);
  const int experts = static_cast<int>(db().select(QStringLiteral("SELECT Ident FROM TEN_EXPERT")).size());
  EXPECT_EQ(plannedExperts(db()), experts);

  // Fewer rows than would wake PostgreSQL's own background analysis.
  db().exec(
      QStringLiteral("INSERT INTO TEN_EXPERT (Inc, Ident, Name) VALUES (1, '110101199001010011', '后来者')"));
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
      {{QStringLiteral("--maintain"), QStringLiteral("--tenant"), QStringLiteral("abc")},
       QStringLiteral("abc")},
      {{QStringLiteral("--maintain"), QStringLiteral("--database"),
        QStringLiteral("sqlite:/proc/no-such-folder/x.db")},
       QStringLiteral("无法打开数据库")},
      {{QStringLiteral("--maintain"), QStringLiteral("--database"),
        QStringLiteral("mysql://nobody@nowhere/x")},
       QStringLiteral("无法打开数据库")},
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

TEST(DeskCommandLine, a_database_that_cannot_be_opened_is_said_in_chinese_with_the_drivers_words_apart)
{
  QTemporaryDir home;
  const DeskRun run = runDesk(home, {QStringLiteral("--maintain"), QStringLiteral("--database"),
                                     QStringLiteral("postgresql://nobody@127.0.0.1:1/nothing")});
  EXPECT_EQ(run.exitCode, 1) << describe(run);
  const QStringList lines = run.err.split(QLatin1Char('\n'));
  const qsizetype lead = lines.indexOf(QRegularExpression(QStringLiteral("^expert-desk: .*")));
  ASSERT_GE(lead, 0) << describe(run);
  ASSERT_LT(lead + 1, lines.size()) << describe(run);
  EXPECT_TRUE(lines.at(lead).startsWith(
      QStringLiteral("expert-desk: 无法打开数据库 postgresql://nobody@127.0.0.1:1/nothing。")))
      << describe(run);
  EXPECT_FALSE(lines.at(lead).contains(QLatin1String("refused"))) << "the driver's words stay apart";
  EXPECT_TRUE(lines.at(lead + 1).startsWith(QStringLiteral("详细信息: "))) << describe(run);
  EXPECT_TRUE(lines.at(lead + 1).contains(QLatin1String("127.0.0.1")))
      << "the driver's own words" << describe(run);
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
  for (const char* option : {"--database", "--tenant", "--add-tenant", "--module", "--maintain", "--demo"})
    EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option;

  TestDatabase db(Backend::SQLite);
  const DeskRun maintain = runDesk(
      home, {QStringLiteral("--maintain"), QStringLiteral("--database"), db.connectionString()}, false);
  EXPECT_EQ(maintain.exitCode, 0) << "maintenance needs no display\n" << describe(maintain);
  const DeskRun added = runDesk(home,
                                {QStringLiteral("--add-tenant"), QStringLiteral("分公司"),
                                 QStringLiteral("--database"), db.connectionString()},
                                false);
  EXPECT_EQ(added.exitCode, 0) << "adding a tenant needs no display\n" << describe(added);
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

TEST(DeskCommandLine, database_and_tenant_come_from_the_settings_and_a_bad_tenant_is_named)
{
  QTemporaryDir home;
  TestDatabase db(Backend::SQLite);
  writeSettings(home, QStringLiteral("[database]\nconnection=%1\ntenant=1\n").arg(db.connectionString()));
  const DeskRun named = runDesk(home, {QStringLiteral("--maintain")});
  ASSERT_EQ(named.exitCode, 0) << describe(named);
  EXPECT_EQ(db.select(QStringLiteral("SELECT COUNT(*) FROM TEN_CATEGORY")).size(), 1u)
      << "the named database";
  EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("data/expert-register"))))
      << "no default database beside the one the settings name";

  writeSettings(home, QStringLiteral("[database]\nconnection=nosuch:place\n"));
  const DeskRun badAddress = runDesk(home, {QStringLiteral("--maintain")});
  EXPECT_EQ(badAddress.exitCode, 1) << describe(badAddress);
  EXPECT_TRUE(
      badAddress.err.contains(QStringLiteral("无法打开数据库 nosuch:place (设置 database/connection)。")))
      << describe(badAddress);

  // A value that is no tenant key is named and the default tenant is used; a key that names no
  // tenant stops the start.
  struct Case {
    QString tenant;
    int exitCode;
    QString message;
  } cases[] = {
      {QStringLiteral("abc"), 0, QStringLiteral("设置 database/tenant 的值 \"abc\" 无效, 改用 1")},
      {QStringLiteral("0"), 0, QStringLiteral("设置 database/tenant 的值 \"0\" 无效, 改用 1")},
      {QStringLiteral("7"), 1, QStringLiteral("单位 7 不在 SYS_INC 中")},
  };
  for (const Case& c : cases) {
    writeSettings(
        home, QStringLiteral("[database]\nconnection=%1\ntenant=%2\n").arg(db.connectionString(), c.tenant));
    const DeskRun run = runDesk(home, {QStringLiteral("--maintain")});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.tenant.toStdString() << "\n" << describe(run);
    EXPECT_TRUE(run.err.contains(c.message)) << c.tenant.toStdString() << "\n" << describe(run);
  }
}

TEST(DeskCommandLine, a_password_given_as_a_query_item_is_never_shown)
{
  QTemporaryDir home;
  for (const char* query : {"password=secret", "PASSWORD=secret", "Password=secret", "sslpassword=secret",
                            "SSLPassword=secret&sslmode=disable"}) {
    SCOPED_TRACE(query);
    const DeskRun run =
        runDesk(home, {QStringLiteral("--maintain"), QStringLiteral("--database"),
                       QStringLiteral("postgresql://nobody@127.0.0.1:1/nothing?") + QLatin1String(query)});
    EXPECT_NE(run.exitCode, 0) << describe(run);
    EXPECT_TRUE(run.err.contains(QStringLiteral("无法打开数据库"))) << describe(run);
    EXPECT_FALSE(run.err.contains(QLatin1String("secret")) || run.out.contains(QLatin1String("secret")))
        << describe(run);
  }
  const DeskRun help = runDesk(home, {QStringLiteral("--help")}, false);
  EXPECT_TRUE(help.out.contains(QStringLiteral("ps")) && help.out.contains(QStringLiteral("PGPASSWORD")))
      << describe(help);
}

namespace {

QFileDevice::Permissions othersOf(const QString& path)
{
  return QFileInfo(path).permissions() &
         (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
          QFileDevice::WriteOther | QFileDevice::ExeOther);
}

} // namespace

TEST(DeskCommandLine, a_first_start_keeps_its_files_to_the_user_and_names_wider_ones_once)
{
  QTemporaryDir home;
  const QString folder = home.filePath(QStringLiteral("data/expert-register/expert-desk"));
  const QString database = folder + QStringLiteral("/experts.db");
  const QString settings = home.filePath(QStringLiteral("config/expert-register/expert-desk.conf"));
  const DeskRun first = runDesk(home, {QStringLiteral("--maintain")});
  ASSERT_EQ(first.exitCode, 0) << describe(first);
  for (const QString& path : {folder, database, settings}) {
    SCOPED_TRACE(path.toStdString());
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(othersOf(path), QFileDevice::Permissions());
  }
  EXPECT_FALSE(first.err.contains(QLatin1String("chmod"))) << describe(first);

  // Files of an earlier version, open to others, are left as they are and named with the command.
  QFile::setPermissions(database,
                        QFile::permissions(database) | QFileDevice::ReadOther | QFileDevice::ReadGroup);
  QFile::setPermissions(settings, QFile::permissions(settings) | QFileDevice::ReadOther);
  QFile::setPermissions(folder, QFile::permissions(folder) | QFileDevice::ReadOther | QFileDevice::ExeOther);
  const DeskRun again = runDesk(home, {QStringLiteral("--maintain")});
  ASSERT_EQ(again.exitCode, 0) << describe(again);
  EXPECT_EQ(again.err.count(QStringLiteral("chmod 600 '%1'").arg(database)), 1) << describe(again);
  EXPECT_EQ(again.err.count(QStringLiteral("chmod 600 '%1'").arg(settings)), 1) << describe(again);
  EXPECT_EQ(again.err.count(QStringLiteral("chmod 700 '%1'").arg(folder)), 1) << describe(again);
  EXPECT_NE(othersOf(database), QFileDevice::Permissions());
}

TEST(DeskSettings, the_first_start_writes_every_key_at_its_default_and_keeps_the_users_values)
{
  QTemporaryDir home;
  const DeskRun first = runDesk(home, {QStringLiteral("--maintain")});
  ASSERT_EQ(first.exitCode, 0) << describe(first);
  const QString file = home.filePath(QStringLiteral("config/expert-register/expert-desk.conf"));
  {
    QSettings written(file, QSettings::IniFormat);
    EXPECT_EQ(written.value(QStringLiteral("database/connection")).toString(),
              QStringLiteral("sqlite:") +
                  home.filePath(QStringLiteral("data/expert-register/expert-desk/experts.db")));
    EXPECT_EQ(written.value(QStringLiteral("database/tenant")).toString(), QStringLiteral("1"));
    for (const char* key : {"Expert", "Category", "EvalExpert", "Quary"})
      EXPECT_FALSE(written.value(QStringLiteral("captions/") + QLatin1String(key)).toString().isEmpty())
          << key;
    EXPECT_EQ(written.value(QStringLiteral("messages/Msg.Title")).toString(), QStringLiteral("信息"));
    EXPECT_EQ(written.value(QStringLiteral("messages/Msg.NoDelete")).toString(),
              QStringLiteral("记录已被引用，无法删除!"));
    written.beginGroup(QStringLiteral("colors"));
    EXPECT_EQ(written.childKeys().size(), 11) << written.childKeys().join(' ').toStdString();
    for (const QString& key : written.childKeys())
      EXPECT_TRUE(QColor::fromString(written.value(key).toString()).isValid()) << key.toStdString();
    written.endGroup();
    EXPECT_TRUE(written.childGroups().contains(QStringLiteral("colors")));
    // The rights at what the local file grants; on a server they would be false.
    for (const char* key : {"Edit", "Update", "Delete", "Auditing"})
      EXPECT_EQ(written.value(QStringLiteral("rights/") + QLatin1String(key)).toString(),
                QStringLiteral("true"))
          << key;

    written.setValue(QStringLiteral("colors/ucErrorBack"), QStringLiteral("nonsense"));
    written.setValue(QStringLiteral("rights/Edit"), QStringLiteral("maybe"));
    written.setValue(QStringLiteral("messages/Msg.Title"), QStringLiteral("提示"));
  }
  const DeskRun second = runDesk(home, {QStringLiteral("--maintain")});
  EXPECT_EQ(second.exitCode, 0) << describe(second);
  EXPECT_TRUE(
      second.err.contains(QStringLiteral("设置 colors/ucErrorBack 的值 \"nonsense\" 无效, 改用 #ffd0d0")))
      << describe(second);
  EXPECT_TRUE(second.err.contains(QStringLiteral("设置 rights/Edit 的值 \"maybe\" 无效, 改用 true")))
      << describe(second);
  QSettings kept(file, QSettings::IniFormat);
  EXPECT_EQ(kept.value(QStringLiteral("colors/ucErrorBack")).toString(), QStringLiteral("nonsense"))
      << "left for the user to mend";
  EXPECT_EQ(kept.value(QStringLiteral("messages/Msg.Title")).toString(), QStringLiteral("提示"));
}

TEST(DeskReadOnly, a_file_or_folder_the_user_may_not_write_is_named_and_nothing_is_changed)
{
  if (!ordinaryUserMayRunTheHost())
    GTEST_SKIP() << "an unprivileged user cannot reach " EXPERT_BUILD_BIN
                    "; build in a folder others may enter";
  QTemporaryDir home;
  QTemporaryDir place;
  const QString file = place.filePath(QStringLiteral("experts.db"));
  const QString database = QStringLiteral("sqlite:") + file;
  ASSERT_EQ(runDesk(home, {QStringLiteral("--maintain"), QStringLiteral("--database"), database}).exitCode,
            0);
  const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
  const auto enterable = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
  const auto writable = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
  struct Case {
    QFile::Permissions folder;
    QFile::Permissions file;
    QString message;
  } cases[] = {
      // SQLite writes its journal beside the file: a folder that cannot be written is said as such.
      {readable | enterable, readable | writable,
       QStringLiteral("数据库文件所在的文件夹 %1 不能写入").arg(place.path())},
      {readable | enterable | writable, readable, QStringLiteral("数据库文件 %1 不能写入").arg(file)},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(QFile::setPermissions(place.path(), c.folder));
    ASSERT_TRUE(QFile::setPermissions(file, c.file));
    const DeskRun maintain = runDesk(
        home, {QStringLiteral("--maintain"), QStringLiteral("--database"), database}, true, As::OrdinaryUser);
    EXPECT_EQ(maintain.exitCode, 0) << "every table is there\n" << describe(maintain);
    EXPECT_TRUE(maintain.err.contains(c.message)) << describe(maintain);
    EXPECT_FALSE(maintain.err.contains(QStringLiteral("无法打开"))) << describe(maintain);
    const DeskRun demo = runDesk(home, {QStringLiteral("--demo"), QStringLiteral("--database"), database},
                                 true, As::OrdinaryUser);
    EXPECT_EQ(demo.exitCode, 1) << describe(demo);
    EXPECT_TRUE(demo.err.contains(QStringLiteral("不能写入示例数据"))) << describe(demo);
  }
  QFile::setPermissions(place.path(), readable | enterable | writable);
  TestDatabase check(Backend::SQLite);
  QFile::remove(check.connectionString().mid(7));
  ASSERT_TRUE(QFile::copy(file, check.connectionString().mid(7)));
  EXPECT_TRUE(check.select(QStringLiteral("SELECT Ident FROM TEN_EXPERT")).empty())
      << "no demo row was written";

  // A file that is not there cannot be made in a folder the user may not write.
  ASSERT_TRUE(QFile::setPermissions(place.path(), readable | enterable));
  const DeskRun fresh = runDesk(home,
                                {QStringLiteral("--maintain"), QStringLiteral("--database"),
                                 QStringLiteral("sqlite:") + place.filePath(QStringLiteral("new.db"))},
                                true, As::OrdinaryUser);
  EXPECT_EQ(fresh.exitCode, 1) << describe(fresh);
  EXPECT_TRUE(fresh.err.contains(QStringLiteral("无法在文件夹 %1 中建立数据库文件").arg(place.path())))
      << describe(fresh);
  QFile::setPermissions(place.path(), readable | enterable | writable);
}

TEST_P(DeskProcess, a_first_start_on_a_server_as_an_ordinary_role_says_its_rights_once_and_warns_of_nothing)
{
  if (db().backend() != Backend::PostgreSQL)
    GTEST_SKIP() << "the rights a server grants by default are none; the local file grants all";
  QUrl url(db().connectionString());
  const QString role = QStringLiteral("desk_") + url.path().mid(1);
  db().exec(
      QStringLiteral("CREATE ROLE %1 LOGIN NOSUPERUSER; GRANT CREATE ON SCHEMA public TO %1").arg(role));
  const auto dropRole = qScopeGuard([&] {
    db().exec(QStringLiteral("DROP OWNED BY %1").arg(role));
    db().exec(QStringLiteral("DROP ROLE %1").arg(role));
  });
  url.setUserName(role);
  const QStringList maintain = {QStringLiteral("--maintain"), QStringLiteral("--database"), url.toString()};

  const DeskRun first = runDesk(home, maintain);
  ASSERT_EQ(first.exitCode, 0) << describe(first);
  EXPECT_FALSE(first.out.contains(QLatin1String("WARNING")) || first.err.contains(QLatin1String("WARNING")))
      << describe(first);
  EXPECT_TRUE(first.err.contains(QStringLiteral("没有任何权限"))) << describe(first);
  for (const char* key : {"rights/Edit", "rights/Update", "rights/Delete", "rights/Auditing"})
    EXPECT_TRUE(first.err.contains(QLatin1String(key))) << key << "\n" << describe(first);
  const QString file = home.filePath(QStringLiteral("config/expert-register/expert-desk.conf"));
  EXPECT_TRUE(first.err.contains(file)) << describe(first);
  QSettings written(file, QSettings::IniFormat);
  EXPECT_EQ(written.value(QStringLiteral("rights/Edit")).toString(), QStringLiteral("false"));

  const DeskRun second = runDesk(home, maintain);
  ASSERT_EQ(second.exitCode, 0) << describe(second);
  EXPECT_FALSE(second.err.contains(QLatin1String("rights/"))) << "said once\n" << describe(second);
  EXPECT_FALSE(second.out.contains(QLatin1String("WARNING")) || second.err.contains(QLatin1String("WARNING")))
      << describe(second);
}
