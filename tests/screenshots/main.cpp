// Saves the README's pictures: fills a demo register, starts the reference host on it in this
// process and walks through its windows. Needs a display; writes into the folder it is given.
#include "desk/app/CommandLine.h"
#include "desk/app/DeskProgram.h"
#include "desk/window/DeskSetup.h"
#include "tests/screenshots/ScreenshotTour.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fputs("usage: expert-screenshots FOLDER\n", stderr);
    return 2;
  }
  // The pictures are of a real screen; without one Qt would abort.
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    std::fputs(
        "expert-screenshots: no display (DISPLAY is not set); scripts/screenshots runs it under Xvfb\n",
        stderr);
    return 2;
  }

  // Absolute: the run works in a folder of its own.
  const QDir folder(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath());
  if (!folder.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "expert-screenshots: cannot create %s\n", argv[1]);
    return 1;
  }

  // Settings and register of the run's own: the user's are neither read nor changed. Qt names
  // no folder when TMPDIR names a missing one, which would put ours at the root.
  const QString temp = QDir::tempPath();
  if (temp.isEmpty()) {
    std::fputs("expert-screenshots: TMPDIR names no folder\n", stderr);
    return 1;
  }
  QTemporaryDir home(temp + QStringLiteral("/expert-screenshots-XXXXXX"));
  if (!home.isValid()) {
    std::fputs("expert-screenshots: cannot create a temporary folder\n", stderr);
    return 1;
  }
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
  // The folder is the user's alone, as Qt wants its runtime folder to be.
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));

  // As the host's own program starts.
  QCoreApplication::setOrganizationName(QStringLiteral("expert-register"));
  QCoreApplication::setApplicationName(QStringLiteral("expert-desk"));
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(desk::setup::programName());
  QApplication::setApplicationVersion(desk::setup::version());
  QApplication::setWindowIcon(desk::setup::programIcon());
  QApplication::setDesktopFileName(QStringLiteral("expert-desk"));
  if (!desk::setup::installChinese(app))
    std::fputs("expert-screenshots: Qt's Chinese translations are missing\n", stderr);
  QSettings settings;

  // Named from the run's folder, so the pictures show a short name that is the same every run.
  if (!QDir::setCurrent(home.path())) {
    std::fputs("expert-screenshots: cannot enter the temporary folder\n", stderr);
    return 1;
  }
  desk::DeskOptions demo;
  demo.database = QStringLiteral("sqlite:experts.db");
  demo.demo = true;
  if (desk::DeskProgram(demo, settings).run() != 0)
    return 1;

  desk::DeskOptions desk;
  desk.database = demo.database;
  ScreenshotTour tour(folder);
  tour.startWhenReady();
  const int status = desk::DeskProgram(desk, settings).run();
  return status != 0 || tour.failed() ? 1 : 0;
}
