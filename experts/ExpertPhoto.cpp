#include "experts/ExpertPhoto.h"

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

} // namespace expertphoto
