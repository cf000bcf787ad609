#pragma once

#include <QString>

// Where the sheet writes a stored photo so the picture loader can read it back.
namespace expertphoto {

// A dot followed by characters that can neither leave the folder nor name a drive.
bool isPlainExtension(const QString& extension);

// The folder that holds Temp: the program's own when it can be written, else the private one.
QString folder(const QString& programDir, const QString& privateDir);

// "Temp/ExpertPhoto" plus the extension, inside folder(application folder, user cache).
QString fileName(const QString& extension);

} // namespace expertphoto
