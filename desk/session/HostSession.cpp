/*
 * Answers questions on rights and messages straight from a QSettings object that it only refers
 * to, so that object must outlive the session. The constructor checks the stored colours and
 * rights once and collects bad values in problems_; checkRight later falls back silently.
 * setReadOnly has to come before firstRightsNotice and checkRight for their answers to reflect it.
 */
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
  // The group is closed before the loop, because the loop uses full keys: inside the group,
  // rights/Edit would be looked up as rights/rights/Edit.
  settings_.beginGroup(QStringLiteral("rights"));
  const QStringList rights = settings_.childKeys();
  settings_.endGroup();
  // Only the reports matter here; checkRight reads the values again when asked.
  for (const QString& key : rights)
    hostsettings::boolValue(settings_, QStringLiteral("rights/") + key, defaultRight(key), &problems_);
}

// Defined here, where ImageList is a complete type, as the unique_ptr needs to delete it.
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
  // The names must match the table in firstRightsNotice. For SQLITE, Edit gives true and an
  // unlisted name such as Print gives false; for another kind each name gives false.
  static const QStringList moduleRights = {QStringLiteral("Edit"), QStringLiteral("Update"),
                                           QStringLiteral("Delete"), QStringLiteral("Auditing")};
  return kind_ == QLatin1String("SQLITE") && moduleRights.contains(key);
}

QString HostSession::firstRightsNotice()
{
  settings_.beginGroup(QStringLiteral("rights"));
  const bool written = !settings_.childKeys().isEmpty();
  settings_.endGroup();
  if (written)
    return {};
  static const std::pair<const char*, const char*> rights[] = {
      {"Edit", "编辑"}, {"Update", "修改"}, {"Delete", "删除"}, {"Auditing", "审核"}};
  QStringList held;
  QStringList refused;
  for (const auto& [key, caption] : rights) {
    // defaultRight is stored, not checkRight: a read-only database would otherwise leave false in
    // the file for later starts.
    const bool granted = defaultRight(QLatin1String(key));
    settings_.setValue(QStringLiteral("rights/") + QLatin1String(key), granted);
    (granted ? held : refused)
        << QStringLiteral("%1 (rights/%2)").arg(QString::fromUtf8(caption), QLatin1String(key));
  }
  settings_.sync();
  if (refused.isEmpty() || readOnly_)
    return {};
  return QStringLiteral("您在这个数据库上%1。没有的权限: %2。\n权限在设置文件 %3 的 [rights] 一节中设置 "
                        "(值为 true 或 false), 改好后重新启动本程序。")
      .arg(held.isEmpty() ? QStringLiteral("没有任何权限, 只能查看")
                          : QStringLiteral("有这些权限: ") + held.join(QStringLiteral(", ")),
           refused.join(QStringLiteral(", ")), settings_.fileName());
}

QString HostSession::messageText(const QString& key, const QString& defaultText) const
{
  const QString setting = QStringLiteral("messages/") + key;
  // A key that is present but empty is kept, so a user can blank a message.
  if (!settings_.contains(setting))
    settings_.setValue(setting, defaultText);
  return settingText(settings_, setting, defaultText);
}

} // namespace desk
