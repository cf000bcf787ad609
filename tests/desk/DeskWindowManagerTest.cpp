/*
 * Starts the built expert-desk program on a virtual X server under openbox and measures where its
 * framed window ends up. The processes build on one another: Xvfb names its display, the
 * environment made from that number goes to openbox, the desk and the query tools, and the desk
 * starts only once openbox has announced itself. What the test knows of the window comes from the
 * text that xprop and xwininfo print, polled with limits because each step takes an unknown time.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

namespace {

// A program of the test's own, ended when the test ends.
struct Child {
  // As locals of the test these end in reverse order: the desk first, then the window manager, and
  // last the server both depend on.
  QProcess process;
  ~Child()
  {
    // A program that never started is in NotRunning as well and needs no ending.
    if (process.state() != QProcess::NotRunning) {
      // A polite request first, so the program can tidy up after itself; kill() follows only if it
      // is still running after five seconds.
      process.terminate();
      if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
      }
    }
  }
};

// Returns what the program wrote to standard output, or an empty string if it did not start or
// finish within ten seconds. Callers that poll take the empty string as "not yet".
QString run(const QProcessEnvironment& environment, const QString& program, const QStringList& arguments)
{
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  if (!process.waitForFinished(10000))
    return {};
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Gives the first captured group as a number. Without a match the result is -100000, which puts a
// frame built from it far outside the screen, so unreadable output cannot pass for a position of
// 0.
int number(const QString& text, const QString& pattern)
{
  const QRegularExpressionMatch match = QRegularExpression(pattern).match(text);
  return match.hasMatch() ? match.captured(1).toInt() : -100000;
}

} // namespace

// A first start under a real window manager: the frame, title bar included, lies within the
// screen, so the window can be dragged.
TEST(DeskWindowManager, a_first_start_keeps_the_whole_frame_on_the_screen)
{
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
  const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
  const QString xwininfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
  if (xvfb.isEmpty() || openbox.isEmpty() || xprop.isEmpty() || xwininfo.isEmpty())
    GTEST_SKIP() << "needs Xvfb, openbox, xprop and xwininfo (scripts/setup installs them)";

  // Xvfb picks a free display itself and says which: a number of our own choosing could be one
  // another test's server already holds.
  Child server;
  // With -displayfd 1 the number arrives on standard output. The screen size given here has to
  // agree with the rectangle the frame is compared with at the end.
  server.process.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")});
  QByteArray announced;
  // The number can arrive in pieces, so reading goes on until the line break: "1" alone could be
  // the start of "12". 300 waits of 100 ms give the server about 30 seconds.
  for (int i = 0; i < 300 && !announced.contains('\n'); ++i) {
    server.process.waitForReadyRead(100);
    announced += server.process.readAllStandardOutput();
  }
  bool numbered = false;
  const int display = announced.trimmed().toInt(&numbered);
  ASSERT_TRUE(numbered) << "Xvfb named no display: " << server.process.readAllStandardError().toStdString();

  QTemporaryDir home;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
  // Replaces a platform the test run itself may have set, since only xcb puts the window on the X
  // server.
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  // Home and the XDG folders point into an empty temporary folder, so no settings of the user are
  // found there and the start is really a first one.
  environment.insert(QStringLiteral("HOME"), home.path());
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));

  Child manager;
  manager.process.setProcessEnvironment(environment);
  manager.process.start(openbox, {});
  // A window manager following the EWMH standard sets this property on the root window; xprop
  // prints a "window id" only when it is set.
  const QStringList rootCheck = {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")};
  for (int i = 0; i < 600 && !run(environment, xprop, rootCheck).contains(QLatin1String("window id")); ++i)
    QThread::msleep(50);
  // Asked once more because the loop also ends when its 600 tries are used up.
  ASSERT_TRUE(run(environment, xprop, rootCheck).contains(QLatin1String("window id")))
      << "openbox did not start: " << manager.process.readAllStandardError().toStdString();

  Child desk;
  desk.process.setProcessEnvironment(environment);
  desk.process.start(QStringLiteral(EXPERT_BUILD_BIN "/expert-desk"), {});
  ASSERT_TRUE(desk.process.waitForStarted()) << desk.process.errorString().toStdString();

  // The main window (not the first start's progress dialog), once the window manager has framed
  // it.
  const auto framedMainWindow = [&] {
    // The window manager lists the windows it manages here, as hexadecimal ids; a dialog can be
    // among them, so each one is examined.
    const QString clients =
        run(environment, xprop, {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")});
    for (const QRegularExpressionMatch& id :
         QRegularExpression(QStringLiteral("0x[0-9a-f]+")).globalMatch(clients)) {
      const QString props = run(environment, xprop,
                                {QStringLiteral("-id"), id.captured(), QStringLiteral("WM_CLASS"),
                                 QStringLiteral("_NET_WM_NAME"), QStringLiteral("_NET_FRAME_EXTENTS")});
      // The quotes around the title demand the whole name, not a longer title containing it. The
      // bracket after _NET_FRAME_EXTENTS appears only when the property is set, as xprop then
      // prints its type; for an absent one it prints "not found".
      if (props.contains(QLatin1String("\"expert-desk\"")) &&
          props.contains(QStringLiteral("= \"专家库\"")) &&
          props.contains(QLatin1String("_NET_FRAME_EXTENTS(")))
        return id.captured();
    }
    return QString();
  };
  QString window;
  for (int i = 0; i < 300 && window.isEmpty(); ++i) {
    QThread::msleep(100);
    window = framedMainWindow();
  }
  ASSERT_FALSE(window.isEmpty()) << "no framed main window; the program said: "
                                 << desk.process.readAllStandardError().toStdString();
  // The frame, title bar and borders included, as the window manager has placed it.
  QString info;
  // xwininfo measures the window without its frame, so the extents are added around it. With
  // extents 1, 1, 20, 5 and a window of 800x600 at 10,40 the frame is 802x625 at 9,20.
  const auto frame = [&]() -> QRect {
    const QString extents =
        run(environment, xprop, {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")});
    const QRegularExpressionMatch sides =
        QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(extents);
    info = run(environment, xwininfo, {QStringLiteral("-id"), window});
    // The null rectangle returned here is contained in no screen, so the caller's loop simply asks
    // again.
    if (!sides.hasMatch())
      return {};
    // The property holds its sides in the order left, right, top, bottom.
    const int left = sides.captured(1).toInt(), right = sides.captured(2).toInt();
    const int top = sides.captured(3).toInt(), bottom = sides.captured(4).toInt();
    return QRect(number(info, QStringLiteral("Absolute upper-left X:\\s+(-?\\d+)")) - left,
                 number(info, QStringLiteral("Absolute upper-left Y:\\s+(-?\\d+)")) - top,
                 number(info, QStringLiteral("Width:\\s+(\\d+)")) + left + right,
                 number(info, QStringLiteral("Height:\\s+(\\d+)")) + top + bottom);
  };
  // The program fits its place once the window manager has told it the frame: a slow machine
  // takes a while.
  const QRect screen(0, 0, 1024, 768);
  QRect framed = frame();
  // Up to 50 further looks, 100 ms apart; the last one measured is what the check below judges
  // and, through info, what its message reports.
  for (int i = 0; i < 50 && !screen.contains(framed); ++i) {
    QThread::msleep(100);
    framed = frame();
  }
  EXPECT_TRUE(screen.contains(framed)) << "frame at " << framed.x() << "," << framed.y() << " of "
                                       << framed.width() << "x" << framed.height() << "\n"
                                       << info.toStdString();
}
