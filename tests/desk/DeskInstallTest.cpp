/*
 * Installs the build into a temporary stage and checks the result as a user would meet it: the
 * files, the manual, the menu entry and the library path. It then starts the installed program,
 * first for its help and then to set up a new database. Each step uses what the installation left
 * in the stage, so it has to come first and succeed. At the end a forked child without root rights
 * checks where an expert's photo would be put.
 */
#include "desk/window/Manual.h"
#include "experts/ExpertPhoto.h"
#include "tests/support/Databases.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Finished {
  // Stays -1 when the program did not finish or crashed, so a comparison with 0 cannot pass by
  // accident.
  int exitCode = -1;
  QString out;
  QString err;
};

Finished run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  Finished result;
  // Waits up to 120000 ms, which is two minutes. A program that could not be started also ends up
  // here, because waitForFinished then returns false.
  if (!process.waitForFinished(120000)) {
    process.kill();
    // Waits for the killed process to end before its QProcess is destroyed.
    process.waitForFinished();
    ADD_FAILURE() << program.toStdString() << " did not finish";
    return result;
  }
  result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.out = QString::fromUtf8(process.readAllStandardOutput());
  result.err = QString::fromUtf8(process.readAllStandardError());
  return result;
}

std::string describe(const Finished& r)
{
  // Both outputs go into one arg() call, which fills %2 and %3 in a single pass; a "%3" within the
  // program's own output is therefore left as it is.
  return QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3").arg(r.exitCode).arg(r.out, r.err).toStdString();
}

// Where an ordinary user's photos go: CI runs as root, for whom every folder can be written, so
// the check runs in a child that has given up root first. 0 when the folder is the user's
// alone and outside the program's folder.
int photoFolderCheckForAnOrdinaryUser(const QString& programDir)
{
  // The child reports through its exit code: 1 for a folder inside the program's, 2 for wrong
  // permissions, 3 when root could not be given up, 4 when there is no folder. It leaves by _exit
  // so that the test framework's and the parent's cleanup does not run twice.
  const pid_t child = fork();
  if (child == 0) {
    // The order matters: groups first, then the group, then the user, because after setuid the
    // process may no longer change the other two.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
      _exit(3);
    const QString folder = expertphoto::privateFolder();
    if (folder.isEmpty())
      _exit(4);
    // Qt reports the current user's rights in addition to the owner's. With those bits masked out,
    // only the owner's three may remain, which is mode 0700; any bit for group or others gives 2.
    const auto mode = QFileInfo(folder).permissions() &
                      ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    // Canonical paths resolve symbolic links, so a link cannot make an inner folder look like an
    // outer one.
    const bool outside =
        !QFileInfo(folder).canonicalFilePath().startsWith(QFileInfo(programDir).canonicalFilePath());
    // Removed here by the user who owns it, so that the next check does not find this one's
    // folder.
    QDir(folder).removeRecursively();
    _exit(!outside                                                                             ? 1
          : mode != (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) ? 2
                                                                                               : 0);
  }
  int status = 0;
  // The status holds an exit code only if the child was started, waited for and ended by itself;
  // anything else gives -1, which no expected value matches.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

} // namespace

TEST(DeskInstall, a_staged_install_runs_on_its_own_files_and_keeps_photos_out_of_the_program_folder)
{
  QTemporaryDir stage;
  ASSERT_TRUE(stage.isValid());
  // Others may look into the stage, as they may into /usr.
  ASSERT_TRUE(QFile::setPermissions(stage.path(), QFile::permissions(stage.path()) | QFile::ReadOther |
                                                      QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // DESTDIR is put in front of the prefix, so a file meant for /usr/bin lands in usr/bin below the
  // stage and the real system is not touched.
  environment.insert(QStringLiteral("DESTDIR"), stage.path());
  const Finished install = run(QStringLiteral(EXPERT_CMAKE_COMMAND),
                               {QStringLiteral("--install"), QStringLiteral(EXPERT_BUILD_DIR),
                                QStringLiteral("--prefix"), QStringLiteral("/usr")},
                               environment);
  ASSERT_EQ(install.exitCode, 0) << describe(install);

  const QDir usr(stage.filePath(QStringLiteral("usr")));
  for (const char* file :
       {"bin/expert-desk", "lib/expert-register/libexpertmodule.so", "lib/expert-register/libplatform.so",
        "lib/expert-register/libuserforms.so", "share/applications/expert-desk.desktop",
        "share/doc/expert-desk/copyright", "share/icons/hicolor/48x48/apps/expert-desk.png",
        "share/icons/hicolor/256x256/apps/expert-desk.png"})
    EXPECT_TRUE(QFileInfo::exists(usr.filePath(QLatin1String(file)))) << file;

  // The manual with every chapter and picture, where the installed program looks for it.
  const QString manual = desk::Manual::folderFor(usr.filePath(QStringLiteral("bin")));
  EXPECT_EQ(manual, usr.filePath(QStringLiteral("share/expert-register/manual")));
  const desk::Manual installed(manual);
  const QStringList sources =
      QDir(QStringLiteral(EXPERT_SOURCE_DIR "/docs/manual")).entryList({QStringLiteral("*.md")}, QDir::Files);
  // Without this, a wrong source folder and an empty manual would agree at zero chapters.
  ASSERT_FALSE(sources.isEmpty());
  EXPECT_EQ(installed.chapters().size(), static_cast<std::size_t>(sources.size()));
  for (const auto& chapter : installed.chapters())
    for (const QString& picture : desk::Manual::picturesOf(chapter.markdown))
      EXPECT_TRUE(QFileInfo::exists(QDir(manual).filePath(picture))) << picture.toStdString();

  // The menu entry as desktops read it.
  const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
  if (validate.isEmpty()) {
    // A missing tool fails the test instead of skipping the check, so the menu entry cannot go
    // unvalidated unnoticed.
    ADD_FAILURE()
        << "desktop-file-validate is missing (package desktop-file-utils; scripts/setup installs it)";
  } else {
    const Finished valid =
        run(validate, {usr.filePath(QStringLiteral("share/applications/expert-desk.desktop"))},
            QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(valid.exitCode, 0) << describe(valid);
    // The output must be empty as well, because a remark may come with exit code 0.
    EXPECT_TRUE(valid.out.trimmed().isEmpty()) << describe(valid);
  }

  // Found relative to the installed files, never through the build folder.
  const Finished dynamic =
      run(QStringLiteral("readelf"), {QStringLiteral("-d"), usr.filePath(QStringLiteral("bin/expert-desk"))},
          QProcessEnvironment::systemEnvironment());
  // The loader replaces $ORIGIN with the program's own folder, so from usr/bin the libraries are
  // looked for in usr/lib/expert-register wherever the stage lies.
  EXPECT_TRUE(dynamic.out.contains(QLatin1String("[$ORIGIN/../lib/expert-register]"))) << describe(dynamic);
  EXPECT_FALSE(dynamic.out.contains(QLatin1String(EXPERT_BUILD_DIR))) << describe(dynamic);

  const QString desk = usr.filePath(QStringLiteral("bin/expert-desk"));
  QProcessEnvironment user = QProcessEnvironment::systemEnvironment();
  // Settings and data are directed into the stage, so the runs neither read nor change those of
  // the user running the test.
  user.insert(QStringLiteral("XDG_CONFIG_HOME"), stage.filePath(QStringLiteral("home/config")));
  user.insert(QStringLiteral("XDG_DATA_HOME"), stage.filePath(QStringLiteral("home/data")));
  // With this set, the libraries could be found elsewhere and hide a wrong path in the program.
  user.remove(QStringLiteral("LD_LIBRARY_PATH"));
  const Finished help = run(desk, {QStringLiteral("--help")}, user);
  EXPECT_EQ(help.exitCode, 0) << describe(help);
  EXPECT_TRUE(help.out.contains(QLatin1String("--maintain"))) << describe(help);

  const QString database = QStringLiteral("sqlite:") + stage.filePath(QStringLiteral("fresh.db"));
  const Finished maintain =
      run(desk, {QStringLiteral("--maintain"), QStringLiteral("--database"), database}, user);
  ASSERT_EQ(maintain.exitCode, 0) << describe(maintain);
  // The program prints which module it loaded; it must be the installed one and not the copy in
  // the build folder.
  EXPECT_TRUE(maintain.out.contains(QStringLiteral("模块: ") +
                                    usr.filePath(QStringLiteral("lib/expert-register/libexpertmodule.so"))))
      << describe(maintain);
  EXPECT_TRUE(maintain.out.contains(QStringLiteral("第 3/3 步完成"))) << describe(maintain);

  // The installed program's folder belongs to root: an expert's photo goes to the user's own.
  const QString programDir = usr.filePath(QStringLiteral("bin"));
  // Takes write permission from everyone, the owner included, to resemble a program folder that
  // users cannot change.
  ASSERT_TRUE(QFile::setPermissions(programDir, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                    QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
  EXPECT_EQ(photoFolderCheckForAnOrdinaryUser(programDir), 0);
  // Nor where that user may write the program's folder.
  const QString open = stage.filePath(QStringLiteral("open"));
  ASSERT_TRUE(QDir().mkpath(open));
  ASSERT_TRUE(QFile::setPermissions(open, QFile::permissions(open) | QFile::WriteOther | QFile::ExeOther |
                                              QFile::ReadOther));
  EXPECT_EQ(photoFolderCheckForAnOrdinaryUser(open), 0);
  // The owner gets write permission back so that the stage can be deleted when the test ends.
  QFile::setPermissions(programDir, QFile::permissions(programDir) | QFile::WriteOwner);
}
