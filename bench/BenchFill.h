#pragma once

#include "bench/BenchCase.h"

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace bench {

// The register every benchmark reads, one per database and scale: tenant 1 with the module's
// tables as table maintenance makes them, the host's indexes, a category "A." holding a
// level of 5,000 categories (every tenth with a child of its own), and the scale's experts with
// five specialties each, spread over the level, the first of them audited. Filled in the database
// itself, then its statistics updated, as the host does after bulk work.
//
// A fill is kept for later runs: SQLite files in the folder EXPERT_BENCH_DATA names (else a
// temporary folder of this process), PostgreSQL databases named expert_bench_<experts> on the
// server; a fill that is incomplete or of an older layout is made again.
class BenchFill final {
public:
  static constexpr int LevelSize = 5000;
  static constexpr int Specialties = 5;

  // Made (or found) on first use; throws std::runtime_error when the database refuses.
  explicit BenchFill(const Target& target);
  ~BenchFill();
  BenchFill(const BenchFill&) = delete;
  BenchFill& operator=(const BenchFill&) = delete;

  // The fill of a target, shared by the benchmarks of this process.
  static BenchFill& of(const Target& target) { return shared<BenchFill>(target); }
  // Removes the kept PostgreSQL databases of these scales (SQLite files go with their folder).
  static void dropKept(const std::vector<int>& scales);

  const Target& target() const { return target_; }
  const QString& connectionString() const { return connectionString_; }
  QString kind() const;                               // "SQLITE" or "POSTGRESQL"
  double fillSeconds() const { return fillSeconds_; } // 0 when an earlier run's fill was found

  // A connection of the floors' own, apart from the platform's, opened on first use.
  QSqlDatabase raw();

  static QString identOf(int expert);      // the n-th expert's Ident
  static QString levelCategory(int index); // the level's n-th category, from 0: "A.0001."
  // The experts a run looks up, spread over the whole register.
  QString identFor(int64_t iteration) const;

private:
  bool complete();
  void fill();
  void exec(const QString& statement);

  Target target_;
  std::optional<QTemporaryDir> folder_;
  QString connectionString_;
  QString rawName_;
  double fillSeconds_ = 0;
};

} // namespace bench
