#pragma once

#include <QString>
#include <QStringList>

// The register holds identity numbers and addresses: its files are the user's alone.
namespace desk::privatefiles {

// Makes the folder (and its parents) when missing; the folder itself is made 0700.
bool makeFolder(const QString& path);

// Makes an empty file 0600 when there is none; false when it could not.
bool makeFile(const QString& path);

// Narrows a file this program has just made to 0600.
void narrow(const QString& path);

// For each existing file or folder that others may read or enter, a sentence naming it with the
// command that narrows it. What exists is left as it is.
QStringList widerThanPrivate(const QStringList& files, const QStringList& folders = {});

} // namespace desk::privatefiles
