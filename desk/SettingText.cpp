/*
 * Reads a setting as text; QSettings splits unquoted commas into a list, so "a,b" comes back as
 * "a, b".
 */
#include "desk/SettingText.h"

#include <QSettings>
#include <QStringList>

QString settingText(const QSettings& settings, const QString& key, const QString& fallback)
{
  const QVariant value = settings.value(key, fallback);
  if (value.metaType().id() == QMetaType::QStringList)
    return value.toStringList().join(QStringLiteral(", "));
  return value.toString();
}
