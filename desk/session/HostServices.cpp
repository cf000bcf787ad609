/*
 * Connects datasets, fields and files through free functions that keep no state between calls.
 * Failures leave by different routes: openDataSet hands a database refusal to a callback,
 * loadBlobFromFile throws, and saveBlobToFile returns false without a reason. Only the save
 * creates folders.
 */
#include "desk/session/HostServices.h"

#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/data/DatabaseError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <stdexcept>

namespace desk::hostservices {

namespace {

// Creates every missing folder on the way to dir, each one readable by its owner only: the
// files put there (an expert's photo) are personal data.
bool makePrivatePath(const QString& dir)
{
  // Walks up from dir to the nearest existing folder. With only /a present, /a/b/c gives the list
  // /a/b, /a/b/c: parents first, the order mkdir needs. If a mkdir fails, the folders made before
  // it stay.
  QStringList missing;
  QString path = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
  while (!QFileInfo(path).exists()) {
    missing.prepend(path);
    const QString parent = QFileInfo(path).path();
    // The root is its own parent, so the loop ends here even if nothing on the way exists.
    if (parent == path)
      return false;
    path = parent;
  }
  if (!QFileInfo(path).isDir())
    return false;
  const auto privateDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
  for (const QString& folder : missing)
    if (!QDir().mkdir(folder, privateDir))
      return false;
  return true;
}

} // namespace

QString typeName(const QString& databaseKind, int fieldTypeCode)
{
  const auto kind = databaseKind == QLatin1String("POSTGRESQL") ? plat::Dialect::Kind::PostgreSQL
                                                                : plat::Dialect::Kind::SQLite;
  return plat::Dialect(kind).typeName(fieldTypeCode);
}

bool openDataSet(plat::DataSet* dataSet,
                 const std::function<void(const QString& text, const QString& detail)>& showError)
{
  // Only DatabaseError is turned into a message; other exceptions pass through to the caller.
  try {
    dataSet->run();
    return true;
  } catch (const plat::DatabaseError& error) {
    showError(plat::refusalText(error), error.text());
    return false;
  }
}

bool fieldAsBoolean(const plat::Field& field)
{
  return field.asBoolean();
}

bool tableExists(const QString& connectionString, const QString& table)
{
  return plat::Connection::forString(connectionString).tableExists(table);
}

void loadBlobFromFile(plat::DataSet* dataSet, const QString& field, const QString& fileName)
{
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error(
        QStringLiteral("无法读取文件 %1: %2").arg(fileName, file.errorString()).toStdString());
  // The field is set only after the whole file has been read. readAll reports no error of its own,
  // so error() tells a failed read from an empty file.
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw std::runtime_error(
        QStringLiteral("无法读取文件 %1: %2").arg(fileName, file.errorString()).toStdString());
  dataSet->fieldByName(field).setValue(bytes);
}

bool saveBlobToFile(plat::DataSet* dataSet, const QString& field, const QString& fileName)
{
  if (!dataSet || !dataSet->active())
    return false;
  const plat::Field* source = dataSet->findField(field);
  if (!source || source->isNull())
    return false;
  const QByteArray bytes = source->asBytes();
  // An empty value writes nothing, and a file already at fileName stays as it was.
  if (bytes.isEmpty())
    return false;
  if (!makePrivatePath(QFileInfo(fileName).path()))
    return false;
  // QSaveFile writes to a temporary file that commit() renames to fileName. Until then an earlier
  // file is intact, and the new one gets its permissions before it appears under that name.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  // A photo is personal data: the file is the user's alone, like its folder.
  if (file.write(bytes) != bytes.size() ||
      !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

} // namespace desk::hostservices
