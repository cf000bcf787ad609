#include "platform/pictures/ImageControl.h"
#include "platform/pictures/Pictures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <random>

using namespace plat;

namespace {

// Left half red, right half blue: easy to check after a lossy round trip.
QImage twoColours(int width = 64, int height = 48)
{
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::red);
  QPainter painter(&image);
  painter.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
  return image;
}

// Busy content, so that most of the file is image data: a cut lands inside it.
QImage detailed()
{
  QImage image(200, 150, QImage::Format_RGB32);
  std::mt19937 random(3);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, qRgb(x, y, static_cast<int>(random() & 0xff)));
  }
  return image;
}

bool near(const QColor& a, const QColor& b)
{
  return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
}

QByteArray encoded(const QImage& image, const char* format)
{
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format, 90));
  return bytes;
}

class Pictures : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(dir.isValid());
    PictureRegistry::instance().add("jpeg", decodeJpeg);
    PictureRegistry::instance().add("jpg", decodeJpeg);
  }
  void TearDown() override
  {
    PictureRegistry::instance().remove("jpeg");
    PictureRegistry::instance().remove("jpg");
  }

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
  EXPECT_EQ(pixel.red(), pixel.blue());
}

TEST_F(Pictures, bitmap_is_decoded_by_qt_and_extensions_ignore_letter_case)
{
  const QImage original = twoColours(10, 7);
  const QString path = write("photo.BMP", encoded(original, "BMP"));
  const QImage image = PictureRegistry::instance().load(path);
  ASSERT_EQ(image.size(), QSize(10, 7));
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
  PictureRegistry::instance().remove("jpg");
  EXPECT_THROW(PictureRegistry::instance().load(path), PictureError);
}

struct BadPicture {
  const char* name;
  QByteArray (*bytes)(const QByteArray& goodJpeg);
};

class DamagedPictures : public Pictures, public ::testing::WithParamInterface<BadPicture> {};

const BadPicture badPictures[] = {
    // libjpeg only warns about a file cut short in its image data and pads it with grey.
    {"truncated.jpg", [](const QByteArray& good) { return good.left(good.size() * 6 / 10); }},
    {"header_only.jpg", [](const QByteArray& good) { return good.left(40); }},
    {"scrambled.jpg",
     [](const QByteArray& good) {
       QByteArray bad = good;
       std::mt19937 random(7);
       for (qsizetype i = bad.size() / 2; i < bad.size() - 2; ++i)
         bad[i] = static_cast<char>(random() & 0xff);
       return bad;
     }},
    {"zero_height.jpg",
     [](const QByteArray& good) {
       QByteArray bad = good;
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
  ASSERT_EQ(decodeJpeg(good).size(), QSize(200, 150));
  const QString path = write(GetParam().name, GetParam().bytes(good));
  try {
    PictureRegistry::instance().load(path);
    ADD_FAILURE() << GetParam().name << " was accepted";
  } catch (const PictureError& error) {
    EXPECT_TRUE(error.text().contains(path)) << error.text().toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedPictures, ::testing::ValuesIn(badPictures),
                         [](const auto& info) {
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
  const QImage shot = back.grab().toImage();
  EXPECT_EQ(shot.pixelColor(100, 50), QColor(Qt::green));
  EXPECT_EQ(shot.pixelColor(55, 5), QColor(Qt::green)); // scaled up to 100 x 100
  EXPECT_EQ(shot.pixelColor(145, 95), QColor(Qt::green));
  EXPECT_EQ(shot.pixelColor(20, 50), QColor(Qt::white)); // the background shows beside it
  EXPECT_EQ(shot.pixelColor(180, 50), QColor(Qt::white));

  const QString bad = write("bad.jpg", "garbage");
  EXPECT_THROW(control.loadFromFile(bad), PictureError);
  EXPECT_EQ(control.picture().size(), QSize(10, 10));
  const QString good = write("good.jpg", encoded(twoColours(), "JPG"));
  control.loadFromFile(good);
  EXPECT_EQ(control.picture().size(), QSize(64, 48));
}
