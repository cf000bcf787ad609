#pragma once

#include <QString>

namespace desk {

// A small sample register for a tenant: a three-level category tree, about thirty experts with
// applied and audited specialties, a few of them disabled or not available before a later date.
class DemoData final {
public:
  DemoData(QString connectionString, int inc);

  // True when the tenant already holds categories or experts.
  bool tenantHasData() const;

  // Writes the sample in one transaction. Throws std::runtime_error when the tenant already
  // holds data, plat::DatabaseError when the database refuses a row (nothing is then kept).
  void fill();

  int expertCount() const;

private:
  QString connectionString_;
  int inc_;
};

} // namespace desk
