#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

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

// This process's own folder for photos: made once, only its user may enter it, removed with
// everything in it at exit. Empty when it cannot be made.
QString privateFolder();

// A new, empty file in the private folder whose name no other file had, ending in the extension,
// readable by its user only; none for an extension that is not plain. The caller removes it
// once the photo has been read.
std::optional<QString> reserveFile(const QString& extension);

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
