#pragma once

#include "platform/Export.h"
#include "platform/forms/ErrorBoundary.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace plat {

// A picture that cannot be read: unknown extension, damaged, missing or too large a file.
// The detail is the decoder's own words, when it gave any.
class PLAT_API PictureError : public DetailedError {
public:
  explicit PictureError(const QString& text, const QString& detail = {});
};

// The largest picture any decoder accepts, checked from the file's header before any pixel is
// allocated: a few hundred bytes can claim a picture of gigabytes.
inline constexpr qint64 kMaxPicturePixels = 50'000'000;

// Throws PictureError when a picture of this size is beyond kMaxPicturePixels.
PLAT_API void checkPictureSize(qint64 width, qint64 height);

// Decodes a whole file's bytes; throws PictureError when the data are not a sound picture.
// The bound is the size the picture is shown at: a decoder may hand out a smaller picture that
// still covers the bound once scaled to fit it. An empty bound asks for the full size.
using PictureDecoder = std::function<QImage(const QByteArray& bytes, QSize bound)>;

// Decoders chosen by file extension (without the dot, letter case ignored). bmp is built in.
class PLAT_API PictureRegistry final {
public:
  static PictureRegistry& instance();
  void add(const QString& extension, PictureDecoder decoder);
  void remove(const QString& extension);
  bool knows(const QString& extension) const;

  QImage decode(const QString& extension, const QByteArray& bytes, QSize bound = {}) const;
  QImage load(const QString& fileName, QSize bound = {}) const; // by the file name's extension

private:
  PictureRegistry();
  ~PictureRegistry();
  struct Private;
  std::unique_ptr<Private> d;
};

// libjpeg through our own error manager: never exits, and a picture with warnings is damaged.
// Large pictures are decoded at a reduced scale that still covers the bound.
PLAT_API QImage decodeJpeg(const QByteArray& bytes, QSize bound = {});

// What one JPEG may cost: a few kilobytes of progressive scans can make libjpeg go over a large
// picture thousands of times. A picture over either limit is refused as damaged.
struct JpegLimits {
  int scans = 200;
  // Scans times the picture's pixels: twenty passes over the largest picture allowed.
  qint64 work = 20 * kMaxPicturePixels;
};
PLAT_API JpegLimits jpegLimits();
PLAT_API void setJpegLimits(const JpegLimits& limits);

} // namespace plat
