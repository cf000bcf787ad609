#include "experts/ExpertPhoto.h"

#include "platform/data/DataSet.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/pictures/ImageControl.h"
#include "platform/pictures/Pictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace expertphoto {

// The bytes of the picture a control shows, kept on the control.
constexpr const char* kShownBytes = "expertPhotoBytes";

namespace {

// A photo beyond this size is refused before it is read: no registration photo comes near it,
// and the blob would travel with every load of the expert.
constexpr qint64 kMaxPhotoBytes = 10 * 1024 * 1024;

} // namespace

bool isPlainExtension(const QString& extension)
{
  if (extension.size() < 2 || extension.front() != QLatin1Char('.'))
    return false;
  for (const QChar c : QStringView(extension).mid(1))
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.isNull())
      return false;
  return true;
}

QString privateFolder()
{
  // Photos are people's faces: no other program, tenant or user shares the folder, and nothing
  // of them is left behind. The folder is made 0700 under a random name.
  static const auto folder =
      std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("expert-photos-XXXXXX")));
  if (!folder->isValid())
    return {};
  return folder->path();
}

std::optional<QString> reserveFile(const QString& extension)
{
  const QString folder = privateFolder();
  if (folder.isEmpty() || !isPlainExtension(extension))
    return std::nullopt;
  static unsigned counter = 0;
  // Exclusive creation: a name that exists, whoever made it, is never written through.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString name = QDir(folder).filePath(QStringLiteral("ExpertPhoto-%1").arg(++counter) + extension);
    const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST)
      return std::nullopt;
  }
  return std::nullopt;
}

QImage decodeChosen(const QFileInfo& file, QSize displaySize)
{
  if (file.size() > kMaxPhotoBytes)
    throw plat::PictureError(QStringLiteral("照片文件 %1 太大（%2 MB），最多 %3 MB，未载入。")
                                 .arg(file.fileName())
                                 .arg(file.size() / (1024 * 1024))
                                 .arg(kMaxPhotoBytes / (1024 * 1024)));
  return plat::PictureRegistry::instance().load(file.filePath(), displaySize);
}

bool choose(plat::DataSet& record, plat::ImageControl& control, plat::OpenPictureDialog& dialog,
            const BlobLoader& load)
{
  if (!dialog.execute())
    return false;
  const QString file = dialog.fileName();
  const QFileInfo info(file);
  if (!info.isFile())
    return false;
  // Decode first: a file the loader refuses leaves the record as it was
  const QImage picture = decodeChosen(info, control.displaySize());
  if (!record.editing())
    record.edit();
  load(&record, QStringLiteral("Photo"), file);
  control.setPicture(picture);
  control.setProperty(kShownBytes, record.fieldByName(QStringLiteral("Photo")).asBytes());
  record.fieldByName(QStringLiteral("PictureExt")).setValue(QLatin1Char('.') + info.suffix());
  control.show();
  return true;
}

void showStored(plat::DataSet& record, plat::ImageControl& control, const BlobSaver& save)
{
  if (record.fieldByName(QStringLiteral("Photo")).isNull())
    return;
  // The bytes the control shows already are not decoded again: a reload after a save, say.
  const QByteArray bytes = record.fieldByName(QStringLiteral("Photo")).asBytes();
  if (!control.picture().isNull() && control.property(kShownBytes).toByteArray() == bytes &&
      isPlainExtension(record.fieldByName(QStringLiteral("PictureExt")).asString())) {
    control.show();
    return;
  }
  // A stored extension that could lead the file out of its folder shows no photo
  const std::optional<QString> reserved =
      reserveFile(record.fieldByName(QStringLiteral("PictureExt")).asString());
  if (!reserved)
    return;
  const QString file = *reserved;
  // Read once and gone: the photo stays on disk only while it is decoded.
  const auto remove = qScopeGuard([&file] { QFile::remove(file); });
  if (!save(&record, QStringLiteral("Photo"), file))
    return;
  try {
    control.loadFromFile(file);
    control.setProperty(kShownBytes, bytes);
    control.show();
  } catch (const plat::PictureError&) {
    // The sheet still opens; the user learns why the photo is missing
    plat::reportError(std::current_exception());
  }
}

} // namespace expertphoto
