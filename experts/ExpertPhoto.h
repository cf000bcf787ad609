#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

class QFileInfo;

namespace plat {
class DataSet;
class ImageControl;
class OpenPictureDialog;
} // namespace plat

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

// The host's services that move a blob field to and from a file.
using BlobLoader = std::function<void(plat::DataSet* dataSet, const QString& field, const QString& fileName)>;
using BlobSaver = std::function<bool(plat::DataSet* dataSet, const QString& field, const QString& fileName)>;

// The photo the user picks in dialog, put in the record's Photo and PictureExt and shown in
// control; false when none was taken. Throws plat::PictureError for a file it cannot show.
bool choose(plat::DataSet& record, plat::ImageControl& control, plat::OpenPictureDialog& dialog,
            const BlobLoader& load);

// The record's stored photo, shown in control through its file. Shows nothing without one;
// a picture the loader refuses is reported, and the sheet opens without it.
void showStored(plat::DataSet& record, plat::ImageControl& control, const BlobSaver& save);

} // namespace expertphoto
