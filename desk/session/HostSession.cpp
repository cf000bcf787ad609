#include "desk/session/HostSession.h"

#include "desk/session/HostImages.h"
#include "desk/session/HostSettings.h"
#include "desk/session/SettingText.h"
#include "platform/forms/ImageList.h"

#include <QApplication>
#include <QSettings>
#include <QStringList>

namespace desk {

HostSession::HostSession(QSettings& settings, QString connectionString, QString databaseKind, int inc)
    : settings_(settings), connectionString_(std::move(connectionString)), kind_(std::move(databaseKind)),
      inc_(inc), images_(makeHostImages(*QApplication::style())), colors_(QApplication::palette())
{
  colors_.applySettings(settings_, &problems_);
  settings_.beginGroup(QStringLiteral("rights"));
  const QStringList rights = settings_.childKeys();
  settings_.endGroup();
  for (const QString& key : rights)
    hostsettings::boolValue(settings_, QStringLiteral("rights/") + key, defaultRight(key), &problems_);
}

HostSession::~HostSession() = default;

bool HostSession::checkRight(const QString& key) const
{
  if (readOnly_)
    return false;
  // A value that cannot be read was reported at the start; it grants what the default grants.
  return hostsettings::boolValue(settings_, QStringLiteral("rights/") + key, defaultRight(key), nullptr);
}

bool HostSession::defaultRight(const QString& key) const
{
  static const QStringList moduleRights = {QStringLiteral("Edit"), QStringLiteral("Update"),
                                           QStringLiteral("Delete"), QStringLiteral("Auditing")};
  return kind_ == QLatin1String("SQLITE") && moduleRights.contains(key);
}

QString HostSession::messageText(const QString& key, const QString& defaultText) const
{
  const QString setting = QStringLiteral("messages/") + key;
  if (!settings_.contains(setting))
    settings_.setValue(setting, defaultText);
  return settingText(settings_, setting, defaultText);
}

} // namespace desk
