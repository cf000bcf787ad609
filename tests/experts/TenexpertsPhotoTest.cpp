/*
 * Follows an expert's photo from a chosen file into the database and back onto the sheet. The
 * fixture answers the picture dialog with a prepared path, and a double click on the photo area
 * starts the load. Saving stores the file's bytes and extension, and a later load passes them
 * through a temporary file that is gone once read. Other tests offer damaged, oversized or missing
 * files and malformed extensions, and check that record and shown picture stay as they were. The
 * last tests cover the reserved files, the extension rule and the sheet with the extensions
 * switched off.
 */
#include "experts/ExpertPhoto.h"
#include "experts/RegisterHooks.h"
#include "extensions/ExtensionSwitch.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/pictures/ImageControl.h"
#include "platform/pictures/Pictures.h"
#include "tests/experts/ExpertSheet.h"
#include "tests/fuzz/JpegSamples.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// Two experts, so that tests can switch from one photo to another; one ident has 18 digits, the
// other 15.
const QString kFirst = QStringLiteral("110105197503120041");
const QString kSecond = QStringLiteral("110105750312003");

// A file that cannot be opened gives an empty array, the same as a file without content.
QByteArray bytesOf(const QString& fileName)
{
  QFile file(fileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ExpertPhotoTest : public ExpertSheetTest {
protected:
  void SetUp() override
  {
    ExpertSheetTest::SetUp();
    // A skip in the base SetUp returns from that function only. Without this check the inserts
    // below would run for a test that is already skipped.
    if (IsSkipped())
      return;
    ASSERT_TRUE(folder.isValid());
    // Stands in for the user: the dialog returns `chosen` at once, and an empty path means it was
    // cancelled. The count and the filter are kept for the tests to check.
    plat::OpenPictureDialog::setHandler([this](const plat::OpenPictureDialog& dialog) {
      ++dialogs;
      filter = dialog.filter();
      return chosen;
    });
    addExpert(kFirst, QStringLiteral("李四"));
    addExpert(kSecond, QStringLiteral("赵六"));
  }

  // A picture of its own size and colour, written by Qt in the format its extension names.
  QString picture(const QString& name, QSize size, QColor colour)
  {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = folder.filePath(name);
    // The extension is compared without regard to case, and whatever is not BMP is written as
    // JPEG. EXPECT is used because an ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(image.save(path, QFileInfo(name).suffix().toUpper() == QLatin1String("BMP") ? "BMP" : "JPG"));
    return path;
  }

  void doubleClickPhoto(Sheet* sheet)
  {
    auto* image = sheet->part<plat::ImageControl>("V_Photo");
    // The image is hidden while there is no photo, so the click then has to go to the panel that
    // shows the text in its place.
    QWidget* target =
        image->isVisible() ? static_cast<QWidget*>(image) : sheet->part<plat::Panel>("PanelPhoto");
    QTest::mouseDClick(target, Qt::LeftButton);
  }

  // Loads a photo into the stored expert and saves it.
  void storePhoto(Sheet* sheet, const QString& ident, const QString& file)
  {
    // A failed ASSERT ends this helper only; the calling test goes on with whatever has been
    // stored so far.
    ASSERT_TRUE(sheet->LoadExpert(ident));
    chosen = file;
    doubleClickPhoto(sheet);
    plat::guarded([&] { sheet->runCommand(tbSave); });
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
  }

  QString lastTemporaryFile() const
  {
    // The host records its calls, and the second argument of this one is the file the photo was
    // written to. An empty result means no such call has been made.
    const auto calls = host->callsOf(QStringLiteral("OnSaveBlobToFile"));
    return calls.empty() ? QString() : calls.back().args.at(1).toString();
  }

  QTemporaryDir folder;
  QString chosen;
  QString filter;
  int dialogs = 0;
};

TEST_P(ExpertPhotoTest, photo_is_stored_with_its_extension_and_shown_again)
{
  struct Case {
    const char* name;
    QSize size;
    QString ident;
  };
  // The cases differ in format, in size and in the case of the name. The capital letters show that
  // the extension is kept as it was written and not normalised.
  for (const Case& c : {Case{"portrait.jpg", {40, 60}, kFirst}, Case{"PORTRAIT.BMP", {50, 30}, kSecond}}) {
    const QString name = QString::fromLatin1(c.name);
    SCOPED_TRACE(c.name);
    const QString file = picture(name, c.size, Qt::darkCyan);
    Sheet* sheet = openSheet(kEditor, c.ident);
    EXPECT_FALSE(sheet->part<plat::ImageControl>("V_Photo")->isVisible());
    EXPECT_EQ(sheet->part<plat::Panel>("PanelPhoto")->text(), QStringLiteral("没有照片"));

    chosen = file;
    doubleClickPhoto(sheet);
    EXPECT_EQ(filter,
              QStringLiteral("All (*.jpg;*.jpeg;*.bmp)|*.jpg;*.jpeg;*.bmp|JPEG Image File (*.jpg)|*.jpg|"
                             "JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp"));
    // Choosing a picture alone puts the record into edit state and offers Save and Cancel, without
    // any typing.
    EXPECT_EQ(sheet->data()->state(), plat::DataSetState::Edit);
    EXPECT_TRUE(host->toolState(sheet, tbSave));
    EXPECT_TRUE(host->toolState(sheet, tbCancel));
    EXPECT_TRUE(sheet->part<plat::ImageControl>("V_Photo")->isVisible());
    plat::guarded([&] { sheet->runCommand(tbSave); });
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

    const auto rows = db().select(
        QStringLiteral("SELECT PictureExt, Photo FROM TEN_EXPERT WHERE Ident = '%1'").arg(c.ident));
    // The extension is stored with its dot, .jpg and .BMP here. The bytes must equal the file's,
    // so the photo is not encoded anew on its way in.
    EXPECT_EQ(rows.at(0).at(0).toString(), QLatin1Char('.') + QFileInfo(name).suffix());
    EXPECT_EQ(rows.at(0).at(1).toByteArray(), bytesOf(file));

    // A fresh sheet with viewer rights has nothing of the first one's picture, so what it shows
    // was read from the database.
    Sheet* again = openSheet(kViewer, c.ident);
    auto* shown = again->part<plat::ImageControl>("V_Photo");
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->picture().size(), c.size);
    const QString temporary = lastTemporaryFile();
    EXPECT_TRUE(temporary.endsWith(QLatin1Char('.') + QFileInfo(name).suffix())) << temporary.toStdString();
    EXPECT_FALSE(temporary.startsWith(QCoreApplication::applicationDirPath()));
    EXPECT_FALSE(QFileInfo::exists(temporary));
  }
}

TEST_P(ExpertPhotoTest, each_photo_goes_through_a_private_file_of_its_own_removed_once_read)
{
  Sheet* sheet = openSheet(kEditor, {});
  storePhoto(sheet, kFirst, picture(QStringLiteral("first.jpg"), {30, 40}, Qt::red));
  storePhoto(sheet, kSecond, picture(QStringLiteral("second.jpg"), {70, 20}, Qt::blue));

  const QString folderPath = expertphoto::privateFolder();
  ASSERT_FALSE(folderPath.isEmpty());
  // Qt reports the current user's rights beside the owner's. They are masked out, so exactly read,
  // write and execute for the owner must remain; a single group or other bit fails the comparison.
  EXPECT_EQ(QFileInfo(folderPath).permissions() &
                ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  ASSERT_TRUE(sheet->LoadExpert(kFirst));
  const QString first = lastTemporaryFile();
  EXPECT_EQ(sheet->part<plat::ImageControl>("V_Photo")->picture().size(), QSize(30, 40));
  ASSERT_TRUE(sheet->LoadExpert(kSecond));
  const QString second = lastTemporaryFile();
  EXPECT_NE(second, first);
  EXPECT_EQ(sheet->part<plat::ImageControl>("V_Photo")->picture().size(), QSize(70, 20));
  for (const QString& used : {first, second}) {
    EXPECT_EQ(QFileInfo(used).path(), folderPath);
    EXPECT_FALSE(QFileInfo::exists(used));
  }
  // Checked before the test reserves files of its own, which would otherwise stand in the folder.
  EXPECT_TRUE(QDir(folderPath).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

  // Reserved files are new, the user's alone, and exclusive.
  const std::optional<QString> reserved = expertphoto::reserveFile(QStringLiteral(".jpg"));
  ASSERT_TRUE(reserved);
  EXPECT_EQ(QFileInfo(*reserved).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const std::optional<QString> next = expertphoto::reserveFile(QStringLiteral(".jpg"));
  ASSERT_TRUE(next);
  EXPECT_NE(*next, *reserved);
  // An extension with a slash would lead out of the folder, so no file is reserved and the result
  // is empty.
  EXPECT_FALSE(expertphoto::reserveFile(QStringLiteral("/x")));
  // Reserving creates the file, and the caller has to remove it.
  QFile::remove(*reserved);
  QFile::remove(*next);
}

TEST_P(ExpertPhotoTest, undecodable_file_leaves_the_record_as_it_was)
{
  Sheet* sheet = openSheet(kEditor, {});
  const QString good = picture(QStringLiteral("good.jpg"), {30, 40}, Qt::red);
  storePhoto(sheet, kFirst, good);

  // A JPEG cut short, bytes that are no picture at all, and a file far too big for a photo
  const QByteArray jpeg = bytesOf(good);
  // The third case starts with a whole JPEG and adds 20 MiB of zeros, so its size is what sets it
  // apart from the good one.
  const std::pair<QString, QByteArray> bad[] = {
      {QStringLiteral("damaged.jpg"), jpeg.left(jpeg.size() / 2)},
      {QStringLiteral("text.bmp"), QByteArray("not a bitmap")},
      {QStringLiteral("huge.jpg"), jpeg + QByteArray(20 * 1024 * 1024, '\0')},
  };
  for (const auto& [name, bytes] : bad) {
    SCOPED_TRACE(name.toStdString());
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    ASSERT_TRUE(sheet->LoadExpert(kFirst));
    errors.clear();
    // The calls recorded so far are dropped, so the check below speaks of this double click alone.
    // No call at all means the file was turned down before it reached the photo field.
    host->clearCalls();
    chosen = file.fileName();
    doubleClickPhoto(sheet);
    EXPECT_EQ(errors.size(), 1) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(sheet->data()->state(), plat::DataSetState::Browse);
    EXPECT_TRUE(host->callsOf(QStringLiteral("OnLoadBlobFromFile")).empty());
    EXPECT_EQ(sheet->value("PictureExt"), QStringLiteral(".jpg"));
    EXPECT_EQ(sheet->data()->fieldByName(QStringLiteral("Photo")).asBytes(), jpeg);
    EXPECT_EQ(sheet->part<plat::ImageControl>("V_Photo")->picture().size(), QSize(30, 40));
  }
}

TEST_P(ExpertPhotoTest, picture_bomb_is_refused_with_its_size_and_the_stored_photo_stays)
{
  Sheet* sheet = openSheet(kEditor, {});
  const QString good = picture(QStringLiteral("good.jpg"), {30, 40}, Qt::red);
  storePhoto(sheet, kFirst, good);

  // A few hundred bytes claiming 30,000 by 30,000 pixels, and a bitmap claiming 8,000 by 7,000
  QByteArray bitmap = bytesOf(picture(QStringLiteral("small.bmp"), {4, 4}, Qt::blue));
  // A bitmap header keeps its width at byte 18 and its height at byte 22, each in four bytes with
  // the lowest first. 8000 is 0x1F40 and becomes 40 1F 00 00; 7000 is 0x1B58 and becomes 58 1B 00
  // 00. The pixel data stays that of a 4 by 4 picture.
  for (int i = 0; i < 4; ++i) {
    bitmap[18 + i] = static_cast<char>((8000 >> (8 * i)) & 0xff);
    bitmap[22 + i] = static_cast<char>((7000 >> (8 * i)) & 0xff);
  }
  const std::pair<QString, QByteArray> bombs[] = {
      {QStringLiteral("bomb.jpg"), samples::jpegBomb(30000, 30000)},
      {QStringLiteral("bomb.bmp"), bitmap},
  };
  for (const auto& [name, bytes] : bombs) {
    SCOPED_TRACE(name.toStdString());
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    ASSERT_TRUE(sheet->LoadExpert(kFirst));
    errors.clear();
    chosen = file.fileName();
    doubleClickPhoto(sheet);
    // An ASSERT, because errors.at(0) is read on the next line.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.at(0).contains(QStringLiteral("图片太大"))) << errors.at(0).toStdString();
    EXPECT_EQ(sheet->data()->state(), plat::DataSetState::Browse);
    EXPECT_EQ(sheet->data()->fieldByName(QStringLiteral("Photo")).asBytes(), bytesOf(good));
    EXPECT_EQ(sheet->part<plat::ImageControl>("V_Photo")->picture().size(), QSize(30, 40));
  }
  errors.clear();
}

TEST_P(ExpertPhotoTest, large_photo_is_stored_whole_and_decoded_for_its_panel)
{
  const QString large = folder.filePath(QStringLiteral("large.jpg"));
  // An eighth of 2400 by 3200 is 300 by 400, the size expected below.
  ASSERT_TRUE(samples::writeJpeg(large, {.width = 2400, .height = 3200}));
  Sheet* sheet = openSheet(kEditor, {});
  storePhoto(sheet, kFirst, large);
  // An eighth of the photo still covers the panel of 105 by 145
  EXPECT_EQ(sheet->part<plat::ImageControl>("V_Photo")->picture().size(), QSize(300, 400));
  const auto rows =
      db().select(QStringLiteral("SELECT Photo FROM TEN_EXPERT WHERE Ident = '%1'").arg(kFirst));
  // The reduction concerns the shown picture only; the database holds the file byte for byte.
  EXPECT_EQ(rows.at(0).at(0).toByteArray(), bytesOf(large));

  Sheet* again = openSheet(kViewer, kFirst);
  EXPECT_TRUE(again->part<plat::ImageControl>("V_Photo")->isVisible());
  EXPECT_EQ(again->part<plat::ImageControl>("V_Photo")->picture().size(), QSize(300, 400));
}

TEST_P(ExpertPhotoTest, cancel_after_loading_a_photo_restores_the_stored_one)
{
  Sheet* sheet = openSheet(kEditor, {});
  const QString stored = picture(QStringLiteral("stored.jpg"), {30, 40}, Qt::red);
  storePhoto(sheet, kFirst, stored);
  ASSERT_TRUE(sheet->LoadExpert(kFirst));
  // Size and extension both differ from the stored photo, so each later check can tell which of
  // the two it is looking at.
  chosen = picture(QStringLiteral("other.BMP"), {80, 10}, Qt::green);
  doubleClickPhoto(sheet);
  EXPECT_EQ(sheet->value("PictureExt"), QStringLiteral(".BMP"));
  plat::guarded([&] { sheet->runCommand(tbCancel); });
  EXPECT_EQ(sheet->data()->state(), plat::DataSetState::Browse);
  EXPECT_EQ(sheet->value("PictureExt"), QStringLiteral(".jpg"));
  EXPECT_EQ(sheet->data()->fieldByName(QStringLiteral("Photo")).asBytes(), bytesOf(stored));
  // The image keeps the discarded photo until the next load
  EXPECT_EQ(sheet->part<plat::ImageControl>("V_Photo")->picture().size(), QSize(80, 10));
  ASSERT_TRUE(sheet->LoadExpert(kFirst));
  EXPECT_EQ(sheet->part<plat::ImageControl>("V_Photo")->picture().size(), QSize(30, 40));
}

TEST_P(ExpertPhotoTest, cancel_and_missing_file_change_nothing)
{
  Sheet* sheet = openSheet(kEditor, kFirst);
  // An empty answer is a cancelled dialog, the other a path that does not exist. Neither may open
  // the record for editing or report an error.
  for (const QString& answer : {QString(), folder.filePath(QStringLiteral("missing.jpg"))}) {
    chosen = answer;
    doubleClickPhoto(sheet);
    EXPECT_EQ(sheet->data()->state(), plat::DataSetState::Browse);
    EXPECT_FALSE(sheet->part<plat::ImageControl>("V_Photo")->isVisible());
  }
  // Shows that both double clicks really reached the dialog; otherwise the checks above would hold
  // for no reason.
  EXPECT_EQ(dialogs, 2);
  EXPECT_TRUE(errors.isEmpty());
}

TEST_P(ExpertPhotoTest, stored_extension_with_a_path_shows_nothing_and_writes_nothing)
{
  Sheet* sheet = openSheet(kEditor, {});
  storePhoto(sheet, kFirst, picture(QStringLiteral("good.jpg"), {30, 40}, Qt::red));
  const QDir program(QCoreApplication::applicationDirPath());
  for (const QString& extension : {QStringLiteral("../x"), QStringLiteral("/x"), QStringLiteral(".a/b"),
                                   QStringLiteral(".c:d"), QStringLiteral("x")}) {
    SCOPED_TRACE(extension.toStdString());
    // The value is written straight into the row, past the sheet, which takes its extensions from
    // file names.
    db().exec(
        QStringLiteral("UPDATE TEN_EXPERT SET PictureExt = '%1' WHERE Ident = '%2'").arg(extension, kFirst));
    // The path that would result from gluing the extension to a fixed name in the program folder.
    // A leftover is removed first, so a file found afterwards could only come from this load.
    const QString unwanted = program.filePath(QStringLiteral("Temp/ExpertPhoto") + extension);
    QFile::remove(unwanted);
    host->clearCalls();
    ASSERT_TRUE(sheet->LoadExpert(kFirst));
    EXPECT_FALSE(sheet->part<plat::ImageControl>("V_Photo")->isVisible());
    EXPECT_TRUE(host->callsOf(QStringLiteral("OnSaveBlobToFile")).empty());
    EXPECT_FALSE(QFileInfo::exists(unwanted));
  }
  EXPECT_TRUE(errors.isEmpty());
}

TEST_P(ExpertPhotoTest, a_photo_is_decoded_once_for_the_same_bytes)
{
  int decodes = 0;
  auto& registry = plat::PictureRegistry::instance();
  // Replaces the decoder for jpg with one that counts and then does the same work.
  registry.add(QStringLiteral("jpg"), [&decodes](const QByteArray& bytes, QSize bound) {
    ++decodes;
    return plat::decodeJpeg(bytes, bound);
  });
  // The registry is shared by the whole process and the counting decoder refers to a local
  // variable, so the plain decoder must be back before the test returns.
  const auto restore = qScopeGuard([&registry] { registry.add(QStringLiteral("jpg"), plat::decodeJpeg); });
  Sheet* sheet = openSheet(kEditor, {});
  // Chosen, then shown again by the save's reload: one decode.
  storePhoto(sheet, kFirst, picture(QStringLiteral("first.jpg"), {30, 40}, Qt::red));
  EXPECT_EQ(decodes, 1);
  ASSERT_TRUE(sheet->LoadExpert(kFirst));
  EXPECT_EQ(decodes, 1);
  EXPECT_EQ(sheet->part<plat::ImageControl>("V_Photo")->picture().size(), QSize(30, 40));
  // Other bytes are decoded.
  storePhoto(sheet, kSecond, picture(QStringLiteral("second.jpg"), {70, 20}, Qt::blue));
  // Loading the second expert adds nothing, as he has no photo yet; his chosen file is the second
  // decode.
  EXPECT_EQ(decodes, 2);
  ASSERT_TRUE(sheet->LoadExpert(kFirst));
  // The first photo has to be decoded again after the second was shown, so its earlier result was
  // not kept beside the newer one.
  EXPECT_EQ(decodes, 3);
  EXPECT_EQ(sheet->part<plat::ImageControl>("V_Photo")->picture().size(), QSize(30, 40));
}

INSTANTIATE_TEST_SUITE_P(Backends, ExpertPhotoTest, allBackends(), backendName);

TEST(ExpertPhotoFile, photos_never_go_to_the_program_folder_even_where_it_can_be_written)
{
  const QString program = QCoreApplication::applicationDirPath();
  // The check below means something only where the program folder could have taken the file, so
  // the test insists on that first.
  ASSERT_TRUE(QFileInfo(program).isWritable());
  const std::optional<QString> reserved = expertphoto::reserveFile(QStringLiteral(".JPG"));
  ASSERT_TRUE(reserved);
  EXPECT_FALSE(reserved->startsWith(program)) << reserved->toStdString();
  EXPECT_TRUE(reserved->endsWith(QLatin1String(".JPG")));
  EXPECT_EQ(QFileInfo(*reserved).path(), expertphoto::privateFolder());
  QFile::remove(*reserved);
}

TEST(ExpertPhotoFile, only_plain_extensions_are_used)
{
  // The rule is a dot followed by at least one character, with no slash, backslash or colon; by
  // that rule \"..\" passes too. The empty string and a lone dot are too short, and jpg lacks its
  // dot.
  for (const char* plain : {".jpg", ".JPEG", ".bmp", ".."})
    EXPECT_TRUE(expertphoto::isPlainExtension(QString::fromLatin1(plain))) << plain;
  for (const char* other : {"", ".", "jpg", "../x", "/x", ".a/b", ".a\\b", ".c:d"})
    EXPECT_FALSE(expertphoto::isPlainExtension(QString::fromLatin1(other))) << other;
}

} // namespace

// This test follows the instantiation above and still runs on each backend, since GoogleTest
// combines the two only when the program starts its tests.
TEST_P(ExpertPhotoTest, without_the_extensions_the_sheet_adds_no_control_of_theirs)
{
  // The register's extension is linked and installed; only the host's switch is missing.
  ASSERT_FALSE(ext::extensionsOn());
  // With the hooks known to be installed, the missing controls below can be put down to the switch
  // and not to an extension that was never there.
  ASSERT_NE(RegisterHooks::installed(), nullptr);
  Sheet* sheet = openSheet(kEditor, {});
  storePhoto(sheet, kFirst, picture(QStringLiteral("stored.jpg"), {30, 40}, Qt::red));
  ASSERT_TRUE(sheet->LoadExpert(kFirst));
  ASSERT_TRUE(sheet->part<plat::ImageControl>("V_Photo")->isVisible());
  // A photo is loaded and visible by now, so a button for removing it would have had its occasion
  // to appear.
  for (const char* name : {"PanelStatus", "StatusLine", "BtnSuspend", "BtnUnavailable", "BtnRemovePhoto"})
    EXPECT_EQ(sheet->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
  EXPECT_EQ(host->callsOf(QStringLiteral("OnTableExists")).size(), 0u) << "no extension table is asked for";
}
