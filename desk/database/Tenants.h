#pragma once

#include <QString>

namespace desk {

// The host's tenants, kept in SYS_INC: a key Inc and a name.
class Tenants final {
public:
  static constexpr int maxNameLength = 64; // SYS_INC.Name is VARCHAR(64)

  explicit Tenants(QString connectionString);

  // Why the name cannot be a new tenant's (empty, too long, already used), or empty when it can.
  QString refusal(const QString& name) const;

  // Adds a tenant under the next key, in one transaction, and returns the key. Throws
  // std::runtime_error with refusal() for a name that cannot be used, plat::DatabaseError when
  // the database refuses (nothing is then written).
  int add(const QString& name);

  QString name(int inc) const; // empty for an unknown tenant

private:
  QString connectionString_;
};

} // namespace desk
