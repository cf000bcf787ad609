/*
 * Exercises the path from a picture file to a QImage. The registry chooses how to decode by the
 * file's extension, the JPEG decoder refuses oversized pictures from their header and may decode
 * at a reduced scale, and failures arrive as a PictureError, whose text names the file when the
 * load went through the registry. The registry entries and the JPEG limits are shared by the whole
 * process, so the fixture and a scope guard put them back when a test ends. Peak memory is
 * measured in a forked child, which reports to the test through a pipe.
 */
#include "platform/pictures/Pictures.h"

#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/pictures/ImageControl.h"
#include "tests/fuzz/JpegSamples.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace plat;

namespace {

// Left half red, right half blue: easy to check after a lossy round trip.
QImage twoColours(int width = 64, int height = 48)
{
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::red);
  QPainter painter(&image);
  // Taking width - width / 2 covers odd widths too: a width of 5 gives 2 red columns and 3 blue
  // ones.
  painter.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
  return image;
}

// Busy content, so that most of the file is image data: a cut lands inside it.
QImage detailed()
{
  QImage image(200, 150, QImage::Format_RGB32);
  // The fixed seed gives the same noise on every run, so the cuts and damage made further down
  // fall on similar data each time.
  std::mt19937 random(3);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, qRgb(x, y, static_cast<int>(random() & 0xff)));
  }
  return image;
}

// Allows each channel to be off by up to 23, which leaves room for JPEG loss but still tells red,
// blue and grey apart.
bool near(const QColor& a, const QColor& b)
{
  return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
         std::abs(a.blue() - b.blue()) < 24;
}

// Saves the image into memory through a QBuffer, at quality 90 for formats that use one. A failed
// save is recorded as a test failure, and the caller still gets whatever bytes were written.
QByteArray encoded(const QImage& image, const char* format)
{
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format, 90));
  return bytes;
}

// Registers the JPEG decoder under both extensions for the length of one test. The registry is a
// single shared instance, so entries left behind would change what later tests see.
class Pictures : public ::testing::Test {
protected:
  void SetUp() override
  {
    // A fatal failure here makes GoogleTest skip the test body, so no test tries to write files
    // without a folder.
    ASSERT_TRUE(dir.isValid());
    PictureRegistry::instance().add("jpeg", decodeJpeg);
    PictureRegistry::instance().add("jpg", decodeJpeg);
  }
  void TearDown() override
  {
    PictureRegistry::instance().remove("jpeg");
    PictureRegistry::instance().remove("jpg");
  }

  // Returns the full path, which the error tests look for in the message. The file is closed when
  // the function returns, so the bytes are on hand for the load that follows.
  QString write(const QString& name, const QByteArray& bytes)
  {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }

  QTemporaryDir dir;
};

} // namespace

TEST_F(Pictures, jpeg_is_decoded_by_libjpeg)
{
  const QString path = write("photo.jpg", encoded(twoColours(), "JPG"));
  const QImage image = PictureRegistry::instance().load(path);
  ASSERT_EQ(image.size(), QSize(64, 48));
  // Both points lie 24 pixels from the colour border at x = 32, well clear of the blending JPEG
  // causes there.
  EXPECT_TRUE(near(image.pixelColor(8, 24), Qt::red));
  EXPECT_TRUE(near(image.pixelColor(56, 24), Qt::blue));
}

TEST_F(Pictures, grey_jpeg_comes_out_as_grey_rgb)
{
  QImage grey(32, 32, QImage::Format_Grayscale8);
  grey.fill(QColor(100, 100, 100));
  const QImage image = decodeJpeg(encoded(grey, "JPG"));
  ASSERT_EQ(image.size(), QSize(32, 32));
  const QColor pixel = image.pixelColor(16, 16);
  EXPECT_TRUE(near(pixel, QColor(100, 100, 100)));
  // Closeness is not enough for grey: red and blue have to be equal, or the pixel would carry a
  // tint.
  EXPECT_EQ(pixel.red(), pixel.blue());
}

TEST_F(Pictures, bitmap_is_decoded_by_qt_and_extensions_ignore_letter_case)
{
  const QImage original = twoColours(10, 7);
  const QString path = write("photo.BMP", encoded(original, "BMP"));
  const QImage image = PictureRegistry::instance().load(path);
  ASSERT_EQ(image.size(), QSize(10, 7));
  // BMP loses nothing, so the colours are compared exactly. With a width of 10, columns 0 to 4 are
  // red and 5 to 9 blue.
  EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(9, 6), QColor(Qt::blue));

  EXPECT_TRUE(PictureRegistry::instance().knows("JPG"));
  EXPECT_TRUE(PictureRegistry::instance().knows(".Jpeg"));
  EXPECT_FALSE(PictureRegistry::instance().knows("png"));
  const QString upper = write("PHOTO.JPG", encoded(twoColours(), "JPG"));
  EXPECT_EQ(PictureRegistry::instance().load(upper).size(), QSize(64, 48));
}

TEST_F(Pictures, unregistered_jpeg_is_an_unknown_format)
{
  const QString path = write("photo.jpg", encoded(twoColours(), "JPG"));
  // TearDown removes this name a second time, so remove has to accept a name that is already gone.
  PictureRegistry::instance().remove("jpg");
  EXPECT_THROW(PictureRegistry::instance().load(path), PictureError);
}

// One way to spoil a picture. The name serves as file name, and so selects the decoder by its
// extension, and also as the source of the test's name. The function gets a good JPEG and returns
// the bytes to write, which need not be derived from it.
struct BadPicture {
  const char* name;
  QByteArray (*bytes)(const QByteArray& goodJpeg);
};

class DamagedPictures : public Pictures, public ::testing::WithParamInterface<BadPicture> {};

// The last entry holds valid PNG data; it is refused because its extension is not registered.
const BadPicture badPictures[] = {
    // libjpeg only warns about a file cut short in its image data and pads it with grey.
    {"truncated.jpg", [](const QByteArray& good) { return good.left(good.size() * 6 / 10); }},
    {"header_only.jpg", [](const QByteArray& good) { return good.left(40); }},
    {"scrambled.jpg",
     [](const QByteArray& good) {
       QByteArray bad = good;
       std::mt19937 random(7);
       // Only the second half is overwritten, so the headers stay readable, and the last two
       // bytes, the end marker, are kept: the damage is in the image data and not a missing end.
       for (qsizetype i = bad.size() / 2; i < bad.size() - 2; ++i)
         bad[i] = static_cast<char>(random() & 0xff);
       return bad;
     }},
    {"zero_height.jpg",
     [](const QByteArray& good) {
       QByteArray bad = good;
       // FF C0 opens the baseline frame header. Two length bytes and one precision byte follow it,
       // so the height sits at offsets 5 and 6 from the marker.
       const qsizetype frame = bad.indexOf(QByteArray("\xff\xc0", 2));
       bad[frame + 5] = 0;
       bad[frame + 6] = 0;
       return bad;
     }},
    {"text.jpg", [](const QByteArray&) { return QByteArray("this is not a picture\n"); }},
    {"empty.jpg", [](const QByteArray&) { return QByteArray(); }},
    {"text.bmp", [](const QByteArray&) { return QByteArray("BM but not really a bitmap"); }},
    {"photo.png", [](const QByteArray&) { return encoded(twoColours(), "PNG"); }},
};

TEST_P(DamagedPictures, raise_a_picture_error_naming_the_file)
{
  const QByteArray good = encoded(detailed(), "JPG");
  // Shows that the undamaged picture decodes, so a refusal below is due to the damage.
  ASSERT_EQ(decodeJpeg(good).size(), QSize(200, 150));
  const QString path = write(GetParam().name, GetParam().bytes(good));
  try {
    PictureRegistry::instance().load(path);
    ADD_FAILURE() << GetParam().name << " was accepted";
  } catch (const PictureError& error) {
    // The decoder sees only bytes, so the path can get into the text only if load adds it.
    EXPECT_TRUE(error.text().contains(path)) << error.text().toStdString();
  }
}

// GoogleTest allows only letters, digits and underscores in these names, hence the replaced dot.
// The extension stays part of the name, which keeps text_jpg and text_bmp distinct.
INSTANTIATE_TEST_SUITE_P(Files, DamagedPictures, ::testing::ValuesIn(badPictures), [](const auto& info) {
  std::string name = info.param.name;
  std::replace(name.begin(), name.end(), '.', '_');
  return name;
});

TEST_F(Pictures, missing_file_raises_a_picture_error)
{
  const QString path = dir.filePath("none.jpg");
  try {
    PictureRegistry::instance().load(path);
    ADD_FAILURE() << "a missing file was accepted";
  } catch (const PictureError& error) {
    EXPECT_TRUE(error.text().contains(path));
  }
}

TEST_F(Pictures, bytes_that_are_no_jpeg_are_said_in_chinese_with_the_decoders_words_apart)
{
  const QString path = write("notes.jpg", QByteArray("no picture at all"));
  std::exception_ptr caught;
  try {
    PictureRegistry::instance().load(path);
    ADD_FAILURE() << "text was accepted as a JPEG";
  } catch (const PictureError& error) {
    // Keeps the exception alive past the catch block, so that the same one can be handed to
    // reportError.
    caught = std::current_exception();
    EXPECT_EQ(error.text(), QStringLiteral("无法载入图片文件 %1: 不是有效的 JPEG 图片").arg(path));
    // 0x6e and 0x6f are the letters "n" and "o" that begin the file's text.
    EXPECT_EQ(error.detail(), QStringLiteral("Not a JPEG file: starts with 0x6e 0x6f"));
  }
  ASSERT_TRUE(caught);

  // The box shows the words apart, as its details
  std::vector<plat::MessageRequest> shown;
  // Stands in for the message box: it records the request and answers OK at once, so the test does
  // not wait for a user. It refers to a local vector, so it has to be taken out again before the
  // test ends.
  plat::setMessageHandler([&](const plat::MessageRequest& request) {
    shown.push_back(request);
    return int(plat::mbOk);
  });
  plat::reportError(caught);
  plat::setMessageHandler({});
  // Stops the test here if nothing was shown, as the lines below read the first element.
  ASSERT_EQ(shown.size(), 1U);
  EXPECT_FALSE(shown[0].text.contains(QStringLiteral("Not a JPEG"))) << shown[0].text.toStdString();
  EXPECT_EQ(shown[0].detail, QStringLiteral("Not a JPEG file: starts with 0x6e 0x6f"));

  // A JPEG cut short is damaged rather than no JPEG
  const QByteArray good = encoded(detailed(), "JPG");
  try {
    decodeJpeg(good.left(good.size() / 2));
    ADD_FAILURE() << "a JPEG cut short was accepted";
  } catch (const PictureError& error) {
    EXPECT_EQ(error.text(), QStringLiteral("JPEG 图片已损坏或无法解码"));
    EXPECT_FALSE(error.detail().isEmpty());
  }
}

TEST_F(Pictures, image_control_draws_the_picture_centred_and_scaled_to_fit)
{
  QWidget back;
  back.setAutoFillBackground(true);
  QPalette palette = back.palette();
  palette.setColor(QPalette::Window, Qt::white);
  back.setPalette(palette);
  back.resize(200, 100);
  ImageControl control(&back);
  control.setGeometry(0, 0, 200, 100);
  QImage square(10, 10, QImage::Format_RGB32);
  square.fill(Qt::green);
  control.setPicture(square);
  // Renders the parent together with its child, so the shot shows what lies beside the picture as
  // well.
  const QImage shot = back.grab().toImage();
  EXPECT_EQ(shot.pixelColor(100, 50), QColor(Qt::green));
  // The factor is the smaller of 200 / 10 and 100 / 10, so 10. The square becomes 100 x 100 and,
  // centred, spans x from 50 to 149: 55 and 145 fall inside, 20 and 180 outside.
  EXPECT_EQ(shot.pixelColor(55, 5), QColor(Qt::green)); // scaled up to 100 x 100
  EXPECT_EQ(shot.pixelColor(145, 95), QColor(Qt::green));
  EXPECT_EQ(shot.pixelColor(20, 50), QColor(Qt::white)); // the background shows beside it
  EXPECT_EQ(shot.pixelColor(180, 50), QColor(Qt::white));

  const QString bad = write("bad.jpg", "garbage");
  EXPECT_THROW(control.loadFromFile(bad), PictureError);
  // A failed load has to leave the previous picture in place.
  EXPECT_EQ(control.picture().size(), QSize(10, 10));
  const QString good = write("good.jpg", encoded(twoColours(), "JPG"));
  control.loadFromFile(good);
  EXPECT_EQ(control.picture().size(), QSize(64, 48));
}

namespace {

// A bitmap whose header claims a size its few bytes do not hold.
QByteArray bitmapBomb(qint32 width, qint32 height)
{
  QByteArray bytes = encoded(twoColours(4, 4), "BMP");
  // A BMP header stores width at offset 18 and height at 22, each as four bytes with the lowest
  // first. A width of 8000, or 0x1F40, becomes 40 1F 00 00.
  for (int i = 0; i < 4; ++i) {
    bytes[18 + i] = static_cast<char>((width >> (8 * i)) & 0xff);
    bytes[22 + i] = static_cast<char>((height >> (8 * i)) & 0xff);
  }
  return bytes;
}

} // namespace

TEST_F(Pictures, pictures_beyond_the_pixel_limit_are_refused_from_their_header)
{
  const QByteArray bomb = samples::jpegBomb(30000, 30000);
  // A file this small cannot hold the pixels, so the size claimed in its header is all there is to
  // judge by.
  EXPECT_LT(bomb.size(), 400);
  // The limit lies at 50 million pixels: 8000 x 7000 is 56 million and 10001 x 5000 is 50,005,000,
  // just over, while the 10000 x 5000 used further down meets it exactly.
  const std::pair<QString, QByteArray> bombs[] = {
      {QStringLiteral("bomb.jpg"), bomb},
      {QStringLiteral("bomb.bmp"), bitmapBomb(8000, 7000)}, // within what Qt itself would allocate
      {QStringLiteral("wide.jpg"), samples::jpegBomb(10001, 5000)},
  };
  for (const auto& [name, bytes] : bombs) {
    SCOPED_TRACE(name.toStdString());
    const QString path = write(name, bytes);
    try {
      PictureRegistry::instance().load(path, QSize(105, 145));
      ADD_FAILURE() << "the picture was accepted";
    } catch (const PictureError& error) {
      EXPECT_TRUE(error.text().contains(QStringLiteral("图片太大"))) << error.text().toStdString();
      EXPECT_TRUE(error.text().contains(path));
    }
  }
  // Right at the limit the header passes, and the missing data is what is refused
  try {
    decodeJpeg(samples::jpegBomb(10000, 5000), QSize(105, 145));
    ADD_FAILURE() << "a picture without its data was accepted";
  } catch (const PictureError& error) {
    EXPECT_FALSE(error.text().contains(QStringLiteral("图片太大"))) << error.text().toStdString();
  }
}

TEST_F(Pictures, large_jpeg_is_decoded_at_a_scale_that_still_covers_where_it_is_shown)
{
  const QByteArray bytes = samples::encodeJpeg({.width = 800, .height = 600});
  // Pairs the area a picture is shown in with the size it should be decoded at. 400 x 300 is met
  // exactly by a half; for 402 x 302 a half falls two pixels short, so five eighths are taken, 500
  // x 375. Without a bound, or with one larger than the picture, the full size is kept.
  struct Case {
    QSize bound;
    QSize decoded;
  };
  // 800 by 600 fitted into 105 by 145 is 105 by 79: a quarter covers it, an eighth would not
  for (const Case& c : {Case{{105, 145}, {200, 150}}, Case{{}, {800, 600}}, Case{{2000, 2000}, {800, 600}},
                        Case{{400, 300}, {400, 300}}, Case{{402, 302}, {500, 375}}}) {
    SCOPED_TRACE(c.bound.width());
    const QImage image = decodeJpeg(bytes, c.bound);
    ASSERT_EQ(image.size(), c.decoded);
    // The sample points are fractions of the decoded size, so they hit the same spot of the
    // picture at every scale.
    EXPECT_TRUE(near(image.pixelColor(image.width() / 8, image.height() / 2), QColor(255, 128, 0)));
    EXPECT_TRUE(near(image.pixelColor(image.width() * 7 / 8, image.height() / 2), QColor(0, 128, 255)));
  }
}

TEST_F(Pictures, jpeg_kinds_libjpeg_writes_are_all_read)
{
  using samples::JpegShape;
  // 33 x 17 is one more than 32 x 16, so the blocks at the right and bottom edges are only partly
  // filled in every shape.
  const JpegShape shapes[] = {
      {.width = 33, .height = 17, .channels = 1},
      {.width = 33, .height = 17, .progressive = true},
      {.width = 33, .height = 17, .arithmetic = true},
      {.width = 33, .height = 17, .subsampled = false, .restartRows = 1},
      {.width = 33, .height = 17, .channels = 4},
  };
  for (const JpegShape& shape : shapes) {
    // The trace packs the shape into one number: channels in the hundreds, progressive in the
    // tens, arithmetic in the units.
    SCOPED_TRACE(shape.channels * 100 + shape.progressive * 10 + shape.arithmetic);
    const QImage image = decodeJpeg(samples::encodeJpeg(shape));
    ASSERT_EQ(image.size(), QSize(33, 17));
    const QColor left = image.pixelColor(4, 8);
    const QColor right = image.pixelColor(28, 8);
    if (shape.channels == 1) {
      // 76 and 29 are the brightness of pure red and pure blue: 0.299 x 255 and 0.114 x 255.
      EXPECT_TRUE(near(left, QColor(76, 76, 76)));
      EXPECT_TRUE(near(right, QColor(29, 29, 29)));
    } else {
      EXPECT_GT(left.red(), 200);
      EXPECT_LT(left.blue(), 60);
      EXPECT_GT(right.blue(), 200);
      EXPECT_LT(right.red(), 60);
    }
  }
}

namespace {

// Decodes in a forked child and reports how far the child's peak memory rose above its own
// peak just before, so that nothing the test process did earlier hides or inflates it.
struct ChildDecode {
  QString outcome; // "WIDTHxHEIGHT" of the decoded picture, or the error's text
  // Stays at -1 if the pipe or the child failed, which is why the tests check for at least 0
  // before they trust an upper bound.
  long growthKb = -1;
};

// The peak only rises during a process's life, so the difference of two readings shows how far the
// work between them pushed it up. Linux reports it in kilobytes.
long peakKb()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Runs one load in a child process, which sends back the memory growth, a newline and the outcome.
// Any failure of the pipe or the child gives a default result.
ChildDecode decodeInChild(const QString& fileName, QSize bound)
{
  int channel[2];
  if (pipe(channel) != 0)
    return {};
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const long before = peakKb();
    QByteArray outcome;
    try {
      const QImage image = PictureRegistry::instance().load(fileName, bound);
      outcome = QByteArray::number(image.width()) + 'x' + QByteArray::number(image.height());
    } catch (const PictureError& error) {
      outcome = error.what();
    }
    const QByteArray report = QByteArray::number(peakKb() - before) + '\n' + outcome;
    // A short write counts as failure: the exit code then makes the parent drop the partial
    // report.
    const bool sent = write(channel[1], report.constData(), report.size()) == report.size();
    // Ends the child on the spot. Returning would carry on with the test in a second process and
    // let its fixture delete the temporary folder that the parent still uses.
    _exit(sent ? 0 : 1);
  }
  // The parent has to close its own writing end, or read would never see the end of the data and
  // the loop would wait forever.
  close(channel[1]);
  QByteArray report;
  char buffer[4096];
  for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, got);
  close(channel[0]);
  int status = 0;
  // Comes after the pipe is drained, so the child cannot be stuck on a full pipe while the parent
  // waits for it.
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return {};
  // Splits at the first newline only, so an error text may contain further ones.
  const qsizetype newline = report.indexOf('\n');
  return {QString::fromUtf8(report.mid(newline + 1)), report.left(newline).toLong()};
}

} // namespace

TEST_F(Pictures, decoding_a_bomb_or_a_large_photo_for_the_panel_costs_little_memory)
{
  constexpr long kLimitKb = 100 * 1024;
  const QString bomb = write(QStringLiteral("bomb.jpg"), samples::jpegBomb(30000, 30000));
  const QString large = dir.filePath(QStringLiteral("large.jpg"));
  // 49 million pixels, just within the limit, so this picture is really decoded.
  ASSERT_TRUE(samples::writeJpeg(large, {.width = 7000, .height = 7000}));

  const ChildDecode refused = decodeInChild(bomb, QSize(105, 145));
  EXPECT_TRUE(refused.outcome.contains(QStringLiteral("图片太大"))) << refused.outcome.toStdString();
  EXPECT_GE(refused.growthKb, 0);
  EXPECT_LT(refused.growthKb, kLimitKb);

  // Within the limit, a progressive picture would keep all its coefficients: its missing data stops it early
  const QString progressive = write(QStringLiteral("progressive.jpg"), samples::jpegBomb(7000, 7000, true));
  const ChildDecode stopped = decodeInChild(progressive, QSize(105, 145));
  EXPECT_TRUE(stopped.outcome.contains(QStringLiteral("已损坏"))) << stopped.outcome.toStdString();
  EXPECT_GE(stopped.growthKb, 0);
  EXPECT_LT(stopped.growthKb, kLimitKb);

  const ChildDecode shown = decodeInChild(large, QSize(105, 145));
  // 7000 / 8 is 875: even an eighth is far larger than the panel.
  EXPECT_EQ(shown.outcome, QStringLiteral("875x875"));
  EXPECT_GE(shown.growthKb, 0);
  EXPECT_LT(shown.growthKb, kLimitKb);

  // The measure sees a decode at full size: 7000 by 7000 pixels take 147 MB
  const ChildDecode whole = decodeInChild(large, QSize());
  EXPECT_EQ(whole.outcome, QStringLiteral("7000x7000"));
  EXPECT_GT(whole.growthKb, kLimitKb);
}

TEST_F(Pictures, a_jpeg_over_the_scan_or_work_limit_is_refused_as_damaged_by_that_cause)
{
  const JpegLimits usual = jpegLimits();
  // Restores the limits on every way out, including the early return of a failed ASSERT.
  const auto restore = qScopeGuard([usual] { setJpegLimits(usual); });
  const QByteArray scans40 =
      samples::encodeJpeg({.width = 64, .height = 64, .channels = 1, .progressive = true, .scans = 40});
  ASSERT_FALSE(scans40.isEmpty());
  EXPECT_EQ(decodeJpeg(scans40).size(), QSize(64, 64)); // well under the usual limits

  // Tries each limit exactly at its edge and just beyond. The work of this picture is its scans
  // times its pixels: 40 x 64 x 64 = 163,840 still decodes, while a limit of 163,839 refuses it.
  const struct {
    const char* name;
    JpegLimits limits;
    const char* cause; // empty: decoded
  } cases[] = {
      {"at the scan limit", {40, usual.work}, ""},
      {"one scan over", {39, usual.work}, "扫描次数超过 39 次"},
      {"far over", {5, usual.work}, "扫描次数超过 5 次"},
      {"at the work limit", {usual.scans, 40 * 64 * 64}, ""},
      {"over the work limit", {usual.scans, 40 * 64 * 64 - 1}, "工作量超过上限"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setJpegLimits(c.limits);
    try {
      const QImage image = decodeJpeg(scans40);
      // Reaching this line means the picture was decoded, which is right only for cases that name
      // no cause.
      EXPECT_STREQ(c.cause, "") << "decoded";
      EXPECT_EQ(image.size(), QSize(64, 64));
    } catch (const PictureError& error) {
      EXPECT_EQ(error.text(), QStringLiteral("JPEG 图片已损坏或无法解码"));
      // Every text contains an empty one, so the check of *c.cause is needed to fail a case that
      // should have decoded.
      EXPECT_TRUE(error.detail().contains(QString::fromUtf8(c.cause)) && *c.cause)
          << error.detail().toStdString();
    }
  }
}
