/*
 * Holds what forms ask of the host during one run: connection, tenant, images, colours, rights and
 * message texts. Style and palette are read in the constructor, so a QApplication must exist by
 * then.
 */
#include "desk/HostSession.h"

#include "desk/HostImages.h"
#include "desk/SettingText.h"
#include "platform/forms/ImageList.h"

#include <QApplication>
#include <QSettings>
#include <QStringList>

HostSession::HostSession(QSettings& settings, QString connectionString, QString databaseKind, int inc)
    : settings_(settings)
    , connectionString_(std::move(connectionString))
    , kind_(std::move(databaseKind))
    , inc_(inc)
    , images_(makeHostImages(*QApplication::style()))
    , colors_(QApplication::palette())
{
}

HostSession::~HostSession() = default;

bool HostSession::checkRight(const QString& key) const
{
  const QString setting = QStringLiteral("rights/") + key;
  // A stored right decides, even when it is false. Without one, SQLITE grants the four listed
  // rights and other databases grant none: rights/Delete=false refuses Delete on SQLITE, while an
  // unset Delete is granted.
  if (settings_.contains(setting))
    return settings_.value(setting).toBool();
  static const QStringList moduleRights = {QStringLiteral("Edit"), QStringLiteral("Update"),
                                           QStringLiteral("Delete"), QStringLiteral("Auditing")};
  return kind_ == QLatin1String("SQLITE") && moduleRights.contains(key);
}

QString HostSession::messageText(const QString& key, const QString& defaultText) const
{
  return settingText(settings_, QStringLiteral("messages/") + key, defaultText);
}
