#pragma once

#include <QString>

class QSettings;

namespace desk {

// A text setting as the user wrote it. The INI format reads an unquoted value holding a comma as
// a list; the text is then put back together.
QString settingText(const QSettings& settings, const QString& key, const QString& fallback);

} // namespace desk
