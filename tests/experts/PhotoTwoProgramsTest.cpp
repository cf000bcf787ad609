/*
 * Runs the sheet in two processes at once, one for each tenant, and checks that neither shows the
 * other's photos and that their shared temporary folder ends up empty. The parent test stores four
 * single-colour JPEGs and starts its own executable twice, passing connection, tenant and folders
 * through the environment. Each child runs the disabled test below, loads its two experts in turn
 * and prints its private folder and its counts. The parent parses that output, so the printed
 * format and the patterns it looks for must change together.
 */
#include "experts/ExpertPhoto.h"
#include "platform/data/Connection.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/forms/Form.h"
#include "platform/pictures/ImageControl.h"
#include "tests/experts/ExpertSheet.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Carries the connection string and also serves as the switch: when it is empty, the child test
// skips itself.
const char* const kChildVariable = "EXPERT_PHOTO_CHILD";
// Both tenants store experts under these same Idents, so nothing but Inc tells their photos apart.
const QStringList kIdents = {QStringLiteral("110105197503120041"), QStringLiteral("110105197503120042")};
// Parent and child are the same executable, so the count the child prints and the one the parent
// expects agree.
constexpr int kLoads = 1000;

// Every tenant's photos have a colour of their own; each expert's photo a size of its own.
QColor colourOf(int inc)
{
  return inc == 1 ? QColor(Qt::red) : QColor(Qt::blue);
}

QSize sizeOf(int expert)
{
  // Expert 0 gets 30x40 and expert 1 gets 34x40. The size reveals a photo left over from the same
  // tenant's other expert, which the colour cannot.
  return {30 + 4 * expert, 40};
}

// The tenant whose colour the picture shows, or 0 for none of them.
int tenantShown(const QImage& picture)
{
  if (picture.isNull())
    return 0;
  const QColor centre = picture.pixelColor(picture.width() / 2, picture.height() / 2);
  // JPEG is lossy, so the colour is tested by thresholds: a centre of (254, 0, 0) still counts as
  // tenant 1.
  if (centre.red() > 200 && centre.blue() < 60)
    return 1;
  if (centre.blue() > 200 && centre.red() < 60)
    return 2;
  return 0;
}

QByteArray jpegOf(int inc, int expert)
{
  QImage image(sizeOf(expert), QImage::Format_RGB32);
  image.fill(colourOf(inc));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG");
  return bytes;
}

// The child: shows its tenant's experts one after the other through the sheet, as a user going
// through the register does, and says what each load showed. Runs only when the parent starts it.
TEST(PhotoChild, DISABLED_shows_its_tenants_photos)
{
  const QString connectionString = qEnvironmentVariable(kChildVariable);
  if (connectionString.isEmpty())
    GTEST_SKIP() << "started by the two-programs test only";
  const int inc = qEnvironmentVariableIntValue("EXPERT_PHOTO_TENANT");
  // The parent searches the child's error output for this `error:` prefix.
  plat::setErrorReport([](const QString& text) { std::fprintf(stderr, "error: %s\n", qPrintable(text)); });
  auto host = std::make_unique<TestHost>(connectionString);
  // The tenant is set before the sheet is created, so the sheet does not start under the host's
  // default one.
  host->inc = inc;
  auto* sheet = plat::create<Sheet>(host.get());
  sheet->show();
  auto* photo = sheet->part<plat::ImageControl>("V_Photo");
  int crossed = 0;
  int wrong = 0;
  for (int load = 0; load < kLoads; ++load) {
    const int expert = load % 2;
    ASSERT_TRUE(sheet->LoadExpert(kIdents.at(expert)));
    const int shown = tenantShown(photo->picture());
    // For tenant 1, a blue picture is crossed. No picture, a hidden control, or a red one of 34x40
    // while expert 0 is loaded is wrong.
    if (shown != 0 && shown != inc)
      ++crossed;
    else if (shown != inc || !photo->isVisible() || photo->picture().size() != sizeOf(expert))
      ++wrong;
    host->clearCalls();
  }
  std::printf("folder %s\n", qPrintable(expertphoto::privateFolder()));
  std::printf("loads %d crossed %d wrong %d\n", kLoads, crossed, wrong);
  // Output to a pipe is buffered in blocks, so the result lines are pushed out before the teardown
  // starts.
  std::fflush(stdout);
  delete sheet;
  host.reset();
  plat::setErrorReport({});
  plat::Connection::closeAll(); // before Qt SQL's own statics go
}

class PhotoTwoPrograms : public ExpertSheetTest {};

TEST_P(PhotoTwoPrograms, two_programs_of_two_tenants_each_show_their_own_photos_and_leave_none_behind)
{
  // Each backend has its own way to write bytes: FF D8 becomes `X'ffd8'` in SQLite and
  // `decode('ffd8', 'hex')` in the other.
  const QString literal =
      db().backend() == Backend::SQLite ? QStringLiteral("X'%1'") : QStringLiteral("decode('%1', 'hex')");
  // The rows are inserted directly because addExpert writes Inc 1 only.
  for (int inc : {1, 2})
    for (int expert = 0; expert < 2; ++expert)
      db().exec(QStringLiteral("INSERT INTO TEN_EXPERT (Inc, Ident, Name, Sex, Photo, PictureExt) "
                               "VALUES (%1, '%2', '专家', 0, %3, '.jpg')")
                    .arg(inc)
                    .arg(kIdents.at(expert), literal.arg(QString::fromLatin1(jpegOf(inc, expert).toHex()))));

  // One user, one temporary folder for both.
  QTemporaryDir temp;
  // Qt's own runtime folder would default into it otherwise.
  QTemporaryDir runtime;
  ASSERT_TRUE(temp.isValid() && runtime.isValid());
  std::vector<std::unique_ptr<QProcess>> children;
  for (int inc : {1, 2}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable), db().connectionString());
    environment.insert(QStringLiteral("EXPERT_PHOTO_TENANT"), QString::number(inc));
    // Qt takes its temporary path from TMPDIR on Unix, so both children work in the same folder
    // and could collide there.
    environment.insert(QStringLiteral("TMPDIR"), temp.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    // With AddressSanitizer, a leak report at exit would change the exit code that is checked
    // below.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    auto& child = children.emplace_back(std::make_unique<QProcess>());
    child->setProcessEnvironment(environment);
    // A test with the DISABLED_ prefix runs only with the first option; the filter keeps the child
    // from running the rest of the suite, this test included.
    child->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_also_run_disabled_tests"),
                  QStringLiteral("--gtest_filter=PhotoChild.DISABLED_shows_its_tenants_photos")});
    ASSERT_TRUE(child->waitForStarted(10000)) << child->errorString().toStdString();
  }

  QStringList folders;
  // Both children have been started by now, so waiting for them in turn does not stop them from
  // overlapping. Each wait lasts at most 240000 ms, or four minutes.
  for (size_t i = 0; i < children.size(); ++i) {
    QProcess& child = *children[i];
    SCOPED_TRACE(QStringLiteral("tenant %1").arg(i + 1).toStdString());
    ASSERT_TRUE(child.waitForFinished(240000)) << "the child did not finish";
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const QString err = QString::fromUtf8(child.readAllStandardError());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("loads %1 crossed 0 wrong 0").arg(kLoads)))
        << out.toStdString() << err.toStdString();
    EXPECT_FALSE(err.contains(QLatin1String("error:"))) << err.toStdString();
    // The pattern stops at white space, so the temporary path must not contain any.
    const QRegularExpressionMatch folder = QRegularExpression(QStringLiteral("folder (\\S+)")).match(out);
    ASSERT_TRUE(folder.hasMatch()) << out.toStdString();
    folders << folder.captured(1);
  }
  ASSERT_EQ(folders.size(), 2);
  // The private folders must differ and yet lie directly in the shared one; otherwise the children
  // would not have been tested side by side.
  EXPECT_NE(folders[0], folders[1]);
  for (const QString& folder : folders)
    EXPECT_EQ(QFileInfo(folder).path(), temp.path()) << folder.toStdString();

  // Neither a photo nor a private folder is left once both have ended.
  QStringList left;
  // Hidden and System add dot files, sockets and broken links, which a plain listing would leave
  // out.
  for (QDirIterator it(temp.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
       it.hasNext();)
    left << it.next();
  EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Databases, PhotoTwoPrograms, allBackends(), backendName);

} // namespace
