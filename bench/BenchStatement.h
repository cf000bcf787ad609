#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>
#include <vector>

namespace plat {
class Query;
}

namespace bench {

// A window's statement with its values, run directly on Qt SQL: prepared once, forward-only,
// every column of every row read into vectors. What the database alone costs for that work.
class BenchStatement final {
public:
  using Rows = std::vector<std::vector<QVariant>>;

  // The statement a dataset ran last, with the values of the parameters it names.
  static BenchStatement of(QSqlDatabase db, const plat::Query& query);
  // The parameters a dataset's statement names, with the values it holds for them.
  static std::vector<std::pair<QString, QVariant>> parameters(const plat::Query& query);
  BenchStatement(QSqlDatabase db, const QString& text, std::vector<std::pair<QString, QVariant>> values = {});

  // Throws std::runtime_error when the database refuses the statement.
  Rows read();
  int count() { return static_cast<int>(read().size()); }

private:
  QSqlQuery query_;
  std::vector<std::pair<QString, QVariant>> values_;
};

} // namespace bench
