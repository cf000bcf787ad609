#pragma once

#include "platform/Export.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

namespace plat {

// A picture that cannot be read: unknown extension, damaged or missing file.
class PLAT_API PictureError : public std::runtime_error {
public:
  explicit PictureError(const QString& text);
  QString text() const { return QString::fromUtf8(what()); }
};

// Decodes a whole file's bytes; throws PictureError when the data are not a sound picture.
using PictureDecoder = std::function<QImage(const QByteArray& bytes)>;

// Decoders chosen by file extension (without the dot, letter case ignored). bmp is built in.
class PLAT_API PictureRegistry final {
public:
  static PictureRegistry& instance();
  void add(const QString& extension, PictureDecoder decoder);
  void remove(const QString& extension);
  bool knows(const QString& extension) const;

  QImage decode(const QString& extension, const QByteArray& bytes) const;
  QImage load(const QString& fileName) const; // by the file name's extension

private:
  PictureRegistry();
  ~PictureRegistry();
  struct Private;
  std::unique_ptr<Private> d;
};

// libjpeg through our own error manager: never exits, and a picture with warnings is damaged.
PLAT_API QImage decodeJpeg(const QByteArray& bytes);

} // namespace plat
