/*
 * Turns image bytes into a QImage through a table of decoder functions keyed by file extension.
 * load() reads a file and hands its bytes to decode(), which looks up the decoder and calls it; an
 * unknown extension or a missing file ends in a PictureError. Every access to the table first
 * brings the extension to one form, so registration and lookup agree however the caller spells it.
 */
#include "platform/pictures/Pictures.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <map>

namespace plat {

namespace {

QString normalExtension(const QString& extension)
{
  // " .BMP" becomes "bmp". One leading dot is dropped, so both a suffix and a dotted extension
  // find the same entry.
  QString key = extension.trimmed().toLower();
  if (key.startsWith(QLatin1Char('.')))
    key.remove(0, 1);
  return key;
}

// Qt's bitmap reader has no scaled decoding; only its header is checked before the pixels.
QImage decodeBmp(const QByteArray& bytes, QSize)
{
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "BMP");
  const QSize size = reader.size();
  // An invalid size leaves nothing to check; the outcome then rests on read(), which reports
  // failure as a null image.
  if (size.isValid())
    checkPictureSize(size.width(), size.height());
  QImage image = reader.read();
  if (image.isNull())
    throw PictureError(QStringLiteral("位图数据无法解码"));
  return image;
}

} // namespace

PictureError::PictureError(const QString& text, const QString& detail) : DetailedError(text, detail) {}

void checkPictureSize(qint64 width, qint64 height)
{
  // The product is taken in 64 bits, so two int dimensions cannot overflow it. 10000 × 5000 is
  // exactly the limit and passes; 10000 × 5001 throws.
  if (width * height <= kMaxPicturePixels)
    return;
  throw PictureError(QStringLiteral("图片太大: %1 × %2 像素, 最多 %3 万像素, 未载入。")
                         .arg(width)
                         .arg(height)
                         .arg(kMaxPicturePixels / 10000));
}

struct PictureRegistry::Private {
  std::map<QString, PictureDecoder> decoders;
};

PictureRegistry::PictureRegistry() : d(std::make_unique<Private>())
{
  add(QStringLiteral("bmp"), decodeBmp);
}

PictureRegistry::~PictureRegistry() = default;

PictureRegistry& PictureRegistry::instance()
{
  static PictureRegistry registry;
  return registry;
}

void PictureRegistry::add(const QString& extension, PictureDecoder decoder)
{
  // An extension that is already registered gets the new decoder in place of the old one, bmp
  // included.
  d->decoders[normalExtension(extension)] = std::move(decoder);
}

void PictureRegistry::remove(const QString& extension)
{
  d->decoders.erase(normalExtension(extension));
}

bool PictureRegistry::knows(const QString& extension) const
{
  return d->decoders.count(normalExtension(extension)) > 0;
}

QImage PictureRegistry::decode(const QString& extension, const QByteArray& bytes, QSize bound) const
{
  const auto found = d->decoders.find(normalExtension(extension));
  if (found == d->decoders.end())
    throw PictureError(QStringLiteral("不支持的图片格式: \"%1\"").arg(extension));
  return found->second(bytes, bound);
}

QImage PictureRegistry::load(const QString& fileName, QSize bound) const
{
  const QFileInfo info(fileName);
  if (!info.isFile())
    throw PictureError(QStringLiteral("图片文件不存在: %1").arg(fileName));
  const QString extension = info.suffix();
  // Asked before the file is opened, so an unsupported file is not read into memory and the
  // message can name it.
  if (!knows(extension))
    throw PictureError(QStringLiteral("不支持的图片格式 \"%1\": %2").arg(extension, fileName));

  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw PictureError(QStringLiteral("无法读取图片文件 %1: %2").arg(fileName, file.errorString()));
  const QByteArray bytes = file.readAll();
  try {
    return decode(extension, bytes, bound);
  } catch (const PictureError& error) {
    // Puts the file name in front of the decoder's text and carries the detail over unchanged.
    // Exceptions of other types pass through as they are.
    throw PictureError(QStringLiteral("无法载入图片文件 %1: %2").arg(fileName, error.text()), error.detail());
  }
}

} // namespace plat
