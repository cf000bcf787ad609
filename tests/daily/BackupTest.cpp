/*
 * Exercises SQLite backup, check and restore on a real register file. The fixture builds a
 * register with one expert and cuts the file's path out of the connection string. Tests that tell
 * two states apart add a second expert, so a count of 1 or 2 shows which state a file holds. A
 * second connection plays another program that holds the write lock. Refusals are judged by the
 * outcome, mostly with its message, and by a digest of the register before and after.
 */
#include "platform/backup/SqliteBackup.h"
#include "platform/data/Connection.h"
#include "tests/support/Databases.h"
#include "tests/support/Register.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

const QStringList moduleTables{QStringLiteral("TEN_CATEGORY"), QStringLiteral("TEN_EXPERT"),
                               QStringLiteral("TEN_ATTEND")};

// Another program on the same file: a connection of its own.
class OtherProgram final {
public:
  // addDatabase replaces a connection already registered under the same name, so each object takes
  // a number of its own: the first is other-1, the second other-2.
  explicit OtherProgram(const QString& file) : name_(QStringLiteral("other-%1").arg(++count_))
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db.setDatabaseName(file);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=100"));
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
  }
  ~OtherProgram()
  {
    QSqlDatabase::database(name_).close();
    // The handle in the line above was a temporary and is gone by now; removeDatabase wants no
    // handle or query left on the connection.
    QSqlDatabase::removeDatabase(name_);
  }
  void exec(const QString& sql)
  {
    QSqlQuery query(QSqlDatabase::database(name_));
    EXPECT_TRUE(query.exec(sql)) << query.lastError().text().toStdString() << " " << sql.toStdString();
  }

private:
  inline static int count_ = 0;
  QString name_;
};

class Backup : public testing::Test {
protected:
  void SetUp() override
  {
    database = std::make_unique<TestDatabase>(Backend::SQLite);
    database->createSchema();
    Register reg([this](const QString& sql) { database->exec(sql); });
    reg.category(QStringLiteral("A."), QStringLiteral("工程"));
    reg.expert(QStringLiteral("110101197503120011"), QStringLiteral("王建国"));
    // Strips the 7 characters of the prefix: sqlite:/tmp/x.db gives /tmp/x.db, the plain path that
    // SqliteBackup takes.
    file = database->connectionString().mid(QStringLiteral("sqlite:").size());
    ASSERT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
  }
  void TearDown() override
  {
    plat::Connection::closeAll();
    database.reset();
  }

  // Counts the experts in the file at this path through a connection of its own. The result stays
  // -1 when the file can't be opened or the query fails, so a broken file isn't mistaken for an
  // empty one.
  int experts(const QString& path)
  {
    QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
    copy.setDatabaseName(path);
    int rows = -1;
    if (copy.open()) {
      QSqlQuery query(copy);
      if (query.exec(QStringLiteral("SELECT COUNT(*) FROM TEN_EXPERT")) && query.next())
        rows = query.value(0).toInt();
    }
    copy.close();
    // Drops the last handle; the query already went with its block. Otherwise removeDatabase would
    // find the connection still in use.
    copy = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return rows;
  }

  static QByteArray digest(const QString& path)
  {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
  }

  std::unique_ptr<TestDatabase> database;
  QString file;
  QTemporaryDir dir;
};

} // namespace

TEST_F(Backup, a_copy_taken_while_another_connection_writes_is_sound_and_holds_what_was_committed)
{
  OtherProgram writer(file);
  // BEGIN IMMEDIATE takes SQLite's write lock at once, before the insert, so the copy is made in
  // the middle of an open transaction.
  writer.exec(QStringLiteral("BEGIN IMMEDIATE"));
  writer.exec(
      QStringLiteral("INSERT INTO TEN_EXPERT (Inc, Ident, Name) VALUES (1, '110101198001010022', '李明')"));
  const QString target = dir.filePath(QStringLiteral("copy.db"));
  const auto outcome = plat::SqliteBackup::backup(file, target, moduleTables);
  // Commits only after the copy is finished: the register then has 2 experts and the copy 1.
  writer.exec(QStringLiteral("COMMIT"));
  ASSERT_TRUE(outcome.ok) << outcome.message.toStdString();
  EXPECT_TRUE(outcome.message.contains(QStringLiteral("完好"))) << outcome.message.toStdString();
  EXPECT_TRUE(plat::SqliteBackup::check(target, moduleTables).ok);
  EXPECT_EQ(experts(target), 1) << "the row not yet committed is not in the copy";
  EXPECT_EQ(experts(file), 2);
  EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".part")));
}

TEST_F(Backup, a_good_copy_is_restored_and_the_register_before_is_kept_beside)
{
  const QString target = dir.filePath(QStringLiteral("copy.db"));
  ASSERT_TRUE(plat::SqliteBackup::backup(file, target, moduleTables).ok);
  database->exec(
      QStringLiteral("INSERT INTO TEN_EXPERT (Inc, Ident, Name) VALUES (1, '110101198001010022', '李明')"));
  // Proves that the register has moved on since the copy, so a count of 1 after the restore comes
  // from the copy.
  ASSERT_EQ(experts(file), 2);
  const auto outcome = plat::SqliteBackup::restore(target, file, moduleTables);
  ASSERT_TRUE(outcome.ok) << outcome.message.toStdString();
  EXPECT_EQ(experts(file), 1);
  const QString kept = plat::SqliteBackup::keptBeside(file);
  EXPECT_TRUE(kept.endsWith(QStringLiteral("-before-restore.db"))) << kept.toStdString();
  EXPECT_EQ(experts(kept), 2);
  EXPECT_TRUE(outcome.message.contains(QStringLiteral("所有单位")));
}

TEST_F(Backup, a_damaged_copy_a_file_of_another_program_and_a_held_register_are_refused_untouched)
{
  const QString good = dir.filePath(QStringLiteral("good.db"));
  ASSERT_TRUE(plat::SqliteBackup::backup(file, good, moduleTables).ok);

  // Damaged: the pages after the first overwritten
  const QString damaged = dir.filePath(QStringLiteral("damaged.db"));
  ASSERT_TRUE(QFile::copy(good, damaged));
  {
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Leaves the first 4096 bytes, which include the SQLite header, and keeps the size. The file
    // still looks like a database, so it has to be refused as damaged and not as some other
    // format.
    f.seek(4096);
    f.write(QByteArray(static_cast<int>(f.size() - 4096), '\x5a'));
  }
  const QString text = dir.filePath(QStringLiteral("notes.db"));
  {
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8192, 'x'));
  }
  const QString foreign = dir.filePath(QStringLiteral("foreign.db"));
  {
    OtherProgram other(foreign);
    other.exec(QStringLiteral("CREATE TABLE notes (id INTEGER)"));
  }

  const QByteArray before = digest(file);
  const struct {
    QString copy;
    const char* says;
  } refused[] = {
      {damaged, "损坏"},
      {text, "不是"},
      {foreign, "缺少表"},
      {dir.filePath(QStringLiteral("missing.db")), "不存在"},
  };
  for (const auto& c : refused) {
    const auto outcome = plat::SqliteBackup::restore(c.copy, file, moduleTables);
    EXPECT_FALSE(outcome.ok) << c.copy.toStdString();
    EXPECT_TRUE(outcome.message.contains(QString::fromUtf8(c.says))) << outcome.message.toStdString();
    // Compared after each refusal, so a changed register is reported with the copy that caused it.
    EXPECT_EQ(digest(file), before) << c.copy.toStdString();
  }

  OtherProgram holder(file);
  holder.exec(QStringLiteral("BEGIN IMMEDIATE"));
  holder.exec(
      QStringLiteral("INSERT INTO TEN_EXPERT (Inc, Ident, Name) VALUES (1, '110101198001010022', '李明')"));
  const auto held = plat::SqliteBackup::restore(good, file, moduleTables);
  EXPECT_FALSE(held.ok);
  EXPECT_TRUE(held.message.contains(QStringLiteral("其他程序"))) << held.message.toStdString();
  // The refused restore must leave the holder's transaction usable: 1 expert from SetUp plus this
  // row makes 2.
  holder.exec(QStringLiteral("COMMIT"));
  EXPECT_EQ(experts(file), 2) << "the other program's write stands";
}

TEST_F(Backup, a_backup_onto_the_register_itself_or_into_a_folder_that_is_not_there_is_refused)
{
  const QByteArray before = digest(file);
  EXPECT_FALSE(plat::SqliteBackup::backup(file, file, moduleTables).ok);
  const auto nowhere =
      plat::SqliteBackup::backup(file, dir.filePath(QStringLiteral("no/such/copy.db")), moduleTables);
  EXPECT_FALSE(nowhere.ok);
  EXPECT_TRUE(nowhere.message.contains(QStringLiteral("备份未完成"))) << nowhere.message.toStdString();
  EXPECT_EQ(digest(file), before);
}

TEST_F(Backup, every_copy_it_writes_is_readable_by_its_user_alone)
{
  // The umask most systems give their users: without care a new file is open to everyone.
  const mode_t umaskBefore = ::umask(022);
  // The umask belongs to the whole process, so it is put back even when an assertion leaves the
  // test early.
  const auto restoreUmask = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
  auto modeOf = [](const QString& path) {
    struct stat info {};
    // A failed stat yields 07777, which matches neither 0644 nor 0600, so a missing file fails the
    // check.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : mode_t(07777);
  };

  const QString fresh = dir.filePath(QStringLiteral("fresh.db"));
  const QString replaced = dir.filePath(QStringLiteral("replaced.db"));
  {
    QFile open(replaced);
    ASSERT_TRUE(open.open(QIODevice::WriteOnly));
  }
  // 0666 less the umask 022 gives 0644: the file to be replaced starts out readable by others, so
  // 0600 afterwards shows that its old mode isn't kept.
  ASSERT_EQ(modeOf(replaced), mode_t(0644));
  for (const QString& target : {fresh, replaced}) {
    SCOPED_TRACE(target.toStdString());
    const auto outcome = plat::SqliteBackup::backup(file, target, moduleTables);
    ASSERT_TRUE(outcome.ok) << outcome.message.toStdString();
    EXPECT_EQ(modeOf(target), mode_t(0600));
  }

  // The register as it was before a restore is kept beside it, as private as the copies.
  ASSERT_TRUE(plat::SqliteBackup::restore(fresh, file, moduleTables).ok);
  EXPECT_EQ(modeOf(plat::SqliteBackup::keptBeside(file)), mode_t(0600));
}
