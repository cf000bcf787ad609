#pragma once

#include "desk/session/HostColors.h"

#include <QString>

#include <memory>

class QSettings;

namespace plat {
class ImageList;
}

namespace desk {

// What every service answers from: the database, the tenant, the user's settings, the shared
// images and colours.
class HostSession final {
public:
  HostSession(QSettings& settings, QString connectionString, QString databaseKind, int inc);
  ~HostSession();

  QSettings& settings() const { return settings_; }
  const QString& connectionString() const { return connectionString_; }
  const QString& databaseKind() const { return kind_; }
  int inc() const { return inc_; }
  plat::ImageList* images() const { return images_.get(); }
  const HostColors& colors() const { return colors_; }

  // A setting "rights/<key>"; without one the embedded local database grants the four rights
  // of the module and a shared database grants nothing. A database that cannot be written
  // grants no right at all.
  bool checkRight(const QString& key) const;
  // A setting "messages/<key>", else the module's default, which is then written to the file
  // so the user finds the key.
  QString messageText(const QString& key, const QString& defaultText) const;

  const QString& tenantName() const { return tenantName_; } // SYS_INC's name of the tenant
  void setTenantName(const QString& name) { tenantName_ = name; }

  // On the first start (no key "rights/…" in the file yet): writes the four rights at what they
  // grant now, and returns what to tell the user once when one of them is refused: which rights
  // they hold and where they are set. Empty otherwise.
  QString firstRightsNotice();

  bool readOnly() const { return readOnly_; }
  void setReadOnly(bool readOnly) { readOnly_ = readOnly; }

  // The settings that could not be read when the session began (colours, rights), each naming
  // its key and value.
  const QStringList& settingProblems() const { return problems_; }

private:
  bool defaultRight(const QString& key) const;
  QSettings& settings_;
  QString connectionString_;
  QString kind_;
  int inc_;
  std::unique_ptr<plat::ImageList> images_;
  HostColors colors_;
  QStringList problems_;
  bool readOnly_ = false;
  QString tenantName_;
};

} // namespace desk
