/*
 * Creates folders and files that only their owner can use, and finds existing ones that are open
 * to others. Creation leaves anything already there untouched; the check merely builds advice from
 * the permission bits, with a shell command the user can paste.
 */
#include "desk/database/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace desk::privatefiles {

namespace {

constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                             QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                             QFileDevice::WriteOther | QFileDevice::ExeOther;

// Makes a path one shell word for the chmod advice: a quote inside closes the string, adds an
// escaped quote and reopens it, so it's becomes 'it'\''s'.
QString quoted(const QString& path)
{
  QString text = path;
  return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

} // namespace

bool makeFolder(const QString& path)
{
  if (QFileInfo(path).isDir())
    return true;
  if (!QDir().mkpath(path))
    return false;
  return QFile::setPermissions(path,
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool makeFile(const QString& path)
{
  // The mode is given at creation, so the file is at no moment wider than 0600. O_EXCL makes an
  // existing file fail with EEXIST, which counts as success and keeps its content and mode.
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0)
    return errno == EEXIST;
  ::close(fd);
  return true;
}

void narrow(const QString& path)
{
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QStringList widerThanPrivate(const QStringList& files, const QStringList& folders)
{
  QStringList sentences;
  auto check = [&sentences](const QString& path, const char* mode) {
    const QFileInfo info(path);
    // One group or other bit is enough to be reported; paths that do not exist are skipped.
    if (info.exists() && (info.permissions() & kOthers))
      sentences << QStringLiteral("%1 本机其他用户也能读取; 可执行 chmod %2 %3 只让自己读写。")
                       .arg(path, QLatin1String(mode), quoted(path));
  };
  for (const QString& folder : folders)
    check(folder, "700");
  for (const QString& file : files)
    check(file, "600");
  return sentences;
}

} // namespace desk::privatefiles
