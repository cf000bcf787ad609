/*
 * Writes default settings to the file and reads settings back with checks. The readers follow one
 * path: a missing key gives the fallback silently, a present value goes through settingText and
 * trimming, and one that fails its check gives the fallback and adds a badValue sentence to
 * problems. A null problems keeps them silent.
 */
#include "desk/session/HostSettings.h"

#include "desk/session/SettingText.h"

#include <QSettings>

namespace desk::hostsettings {

const std::vector<MessageDefault>& messageDefaults()
{
  static const std::vector<MessageDefault> list = {
      {"Msg.Title", "信息"},
      {"Msg.NoDelete", "记录已被引用，无法删除!"},
  };
  return list;
}

void writeDefaults(QSettings& settings, const QString& connectionString,
                   const std::vector<std::pair<QString, QColor>>& colors)
{
  // A key already present is left alone, even if its value is bad or empty, so calling this again
  // keeps the user's edits.
  auto fill = [&settings](const QString& key, const QVariant& value) {
    if (!settings.contains(key))
      settings.setValue(key, value);
  };
  fill(QStringLiteral("database/connection"), connectionString);
  fill(QStringLiteral("database/tenant"), 1);
  for (const MessageDefault& message : messageDefaults())
    fill(QStringLiteral("messages/") + QLatin1String(message.key), QString::fromUtf8(message.text));
  // name() gives #rrggbb, a form colorValue reads back; an alpha part is not kept.
  for (const auto& [name, color] : colors)
    fill(QStringLiteral("colors/") + name, color.name());
  // A default-built ServerLimits supplies the numbers both here and in serverLimits, so the file
  // shows what a missing key would give.
  const plat::ServerLimits limits;
  fill(QStringLiteral("server/connectTimeout"), limits.connectSeconds);
  fill(QStringLiteral("server/keepalive"), limits.keepaliveSeconds);
  fill(QStringLiteral("server/lockTimeout"), limits.lockMilliseconds);
  fill(QStringLiteral("server/statementTimeout"), limits.statementMilliseconds);
  settings.sync();
}

QString badValue(const QString& key, const QString& value, const QString& used)
{
  // The three-argument arg fills the places in one pass, so a %3 inside the user's value is
  // printed as it stands.
  return QStringLiteral("设置 %1 的值 \"%2\" 无效, 改用 %3").arg(key, value, used);
}

bool boolValue(const QSettings& settings, const QString& key, bool fallback, QStringList* problems)
{
  if (!settings.contains(key))
    return fallback;
  // "TRUE" and "1" give true, while "yes" or an empty value is reported and gives the fallback.
  const QString text = settingText(settings, key, {}).trimmed();
  if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1"))
    return true;
  if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0"))
    return false;
  if (problems)
    problems->append(badValue(key, text, fallback ? QStringLiteral("true") : QStringLiteral("false")));
  return fallback;
}

QColor colorValue(const QSettings& settings, const QString& key, const QColor& fallback,
                  QStringList* problems)
{
  if (!settings.contains(key))
    return fallback;
  const QString text = settingText(settings, key, {}).trimmed();
  const QColor color = QColor::fromString(text);
  if (color.isValid())
    return color;
  if (problems)
    problems->append(badValue(key, text, fallback.name()));
  return fallback;
}

int positiveValue(const QSettings& settings, const QString& key, int fallback, QStringList* problems)
{
  if (!settings.contains(key))
    return fallback;
  const QString text = settingText(settings, key, {}).trimmed();
  bool ok = false;
  // toInt fails on "30s" and on numbers beyond int such as 3000000000; 0 and -5 parse but are not
  // positive. All four give the fallback.
  const int value = text.toInt(&ok);
  if (ok && value > 0)
    return value;
  if (problems)
    problems->append(badValue(key, text, QString::number(fallback)));
  return fallback;
}

plat::ServerLimits serverLimits(const QSettings& settings, QStringList* problems)
{
  plat::ServerLimits limits;
  // Each field still holds its default when it is passed as the fallback, so one bad key does not
  // affect the other limits.
  limits.connectSeconds =
      positiveValue(settings, QStringLiteral("server/connectTimeout"), limits.connectSeconds, problems);
  limits.keepaliveSeconds =
      positiveValue(settings, QStringLiteral("server/keepalive"), limits.keepaliveSeconds, problems);
  limits.lockMilliseconds =
      positiveValue(settings, QStringLiteral("server/lockTimeout"), limits.lockMilliseconds, problems);
  limits.statementMilliseconds = positiveValue(settings, QStringLiteral("server/statementTimeout"),
                                               limits.statementMilliseconds, problems);
  return limits;
}

} // namespace desk::hostsettings
