#pragma once

#include "extensions/statistics/StatTable.h"

#include <QDate>
#include <QString>

class TUserForm;

namespace ext {

// The register's figures for the form's tenant, each from grouped statements: the database
// counts, the program reads one row per group.
class RegisterStatistics final {
public:
  explicit RegisterStatistics(TUserForm& form);

  StatTable byTopClass() const;
  StatTable bySpecialty() const;
  StatTable byTitle() const;
  StatTable byAgeBand(QDate today) const;
  StatTable byOrganisation() const;
  StatTable byAvailability(QDate today) const;
  // From the kept draws, when their tables are there.
  StatTable drawsByMonth() const;
  StatTable mostDrawn() const;

  // The most groups a chart or the unit statistic shows.
  static constexpr int topCount = 20;

private:
  // Says in the table when the one it reads is missing: the database may have refused it. Each
  // look costs a round trip to a server, so only that table is looked for.
  bool drawTableThere(const QString& name, StatTable& table) const;

  TUserForm& form_;
};

} // namespace ext
