/*
 * Reads one setting as text; a value a, b that arrives as two strings leaves as "a, b" again.
 */
#include "desk/session/SettingText.h"

#include <QSettings>
#include <QStringList>

namespace desk {

QString settingText(const QSettings& settings, const QString& key, const QString& fallback)
{
  const QVariant value = settings.value(key, fallback);
  if (value.metaType().id() == QMetaType::QStringList)
    return value.toStringList().join(QStringLiteral(", "));
  return value.toString();
}

} // namespace desk
