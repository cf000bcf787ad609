#include "experts/ExpertPhoto.h"

#include "platform/data/DataSet.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/pictures/ImageControl.h"
#include "platform/pictures/Pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace expertphoto {

namespace {

// A photo beyond this size is refused before it is read: no registration photo comes near it,
// and the blob would travel with every load of the expert.
constexpr qint64 kMaxPhotoBytes = 10 * 1024 * 1024;

bool writableFolder(const QString& path)
{
  const QFileInfo info(path);
  return info.isDir() && info.isWritable();
}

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

QString folder(const QString& programDir, const QString& privateDir)
{
  // The host creates Temp when it is missing, so the program folder itself must take it then.
  const QString temp = QDir(programDir).filePath(QStringLiteral("Temp"));
  const bool usable = QFileInfo::exists(temp) ? writableFolder(temp) : writableFolder(programDir);
  return usable ? programDir : privateDir;
}

QString fileName(const QString& extension)
{
  const QString base = folder(QCoreApplication::applicationDirPath(),
                              QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
  return QDir(base).filePath(QStringLiteral("Temp/ExpertPhoto") + extension);
}

QString storedFile(const QString& extension)
{
  return isPlainExtension(extension) ? fileName(extension) : QString();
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
  record.fieldByName(QStringLiteral("PictureExt")).setValue(QLatin1Char('.') + info.suffix());
  control.show();
  return true;
}

void showStored(plat::DataSet& record, plat::ImageControl& control, const BlobSaver& save)
{
  if (record.fieldByName(QStringLiteral("Photo")).isNull())
    return;
  // A stored extension that could lead the file out of its folder shows no photo
  const QString file = storedFile(record.fieldByName(QStringLiteral("PictureExt")).asString());
  if (file.isEmpty() || !save(&record, QStringLiteral("Photo"), file))
    return;
  try {
    control.loadFromFile(file);
    control.show();
  } catch (const plat::PictureError&) {
    // The sheet still opens; the user learns why the photo is missing
    plat::reportError(std::current_exception());
  }
}

} // namespace expertphoto
