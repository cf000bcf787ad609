#include "experts/ExpertPhoto.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace expertphoto {

namespace {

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

} // namespace expertphoto
