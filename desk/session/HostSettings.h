#pragma once

#include "platform/data/ServerLimits.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class QSettings;

// The keys of the settings file, their defaults and how a value is read. A value that cannot be
// read is named with its key and left for the default.
namespace desk::hostsettings {

// The message texts the module asks for, with its own wording.
struct MessageDefault {
  const char* key;
  const char* text;
};
const std::vector<MessageDefault>& messageDefaults();

// Writes every key the file lacks at its default, so that a user finds them all in one place.
// Not the rights: their default depends on the kind of database, and a value written on a
// first start with the local file would grant them on a shared register later.
void writeDefaults(QSettings& settings, const QString& connectionString,
                   const std::vector<std::pair<QString, QColor>>& colors);

// A setting's value, or the fallback when it is missing or cannot be read; a value that cannot
// be read is added to problems. Booleans are true, false, 1 or 0; colours #rrggbb or a name.
bool boolValue(const QSettings& settings, const QString& key, bool fallback, QStringList* problems);
QColor colorValue(const QSettings& settings, const QString& key, const QColor& fallback,
                  QStringList* problems);
int positiveValue(const QSettings& settings, const QString& key, int fallback, QStringList* problems);

// The time limits of PostgreSQL connections (server/...), each at its default when missing or bad.
plat::ServerLimits serverLimits(const QSettings& settings, QStringList* problems);

// The sentence that names a bad value and what is used instead.
QString badValue(const QString& key, const QString& value, const QString& used);

} // namespace desk::hostsettings
