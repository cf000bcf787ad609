#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class QFileInfo;

// Where the sheet writes a stored photo so the picture loader can read it back.
namespace expertphoto {

// A dot followed by characters that can neither leave the folder nor name a drive.
bool isPlainExtension(const QString& extension);

// The folder that holds Temp: the program's own when it can be written, else the private one.
QString folder(const QString& programDir, const QString& privateDir);

// "Temp/ExpertPhoto" plus the extension, inside folder(application folder, user cache).
QString fileName(const QString& extension);

// fileName(extension), or empty for an extension that is not plain.
QString storedFile(const QString& extension);

// The chosen file's picture for a control of this size; throws plat::PictureError when the
// file is too large or the loader refuses it.
QImage decodeChosen(const QFileInfo& file, QSize displaySize);

} // namespace expertphoto
