#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace plat {
class DataSet;
class Field;
class Query;
class Transaction;
} // namespace plat

// An expert's specialty rows in TEN_ATTEND. Every change takes the expert's row first, so two
// sheets never interleave their lists, and goes only when the rows are still those the sheet
// loaded.
class AttendStore final {
public:
  // A stored specialty as (Category, Auditing), in code order.
  using Attends = std::vector<std::pair<QString, bool>>;
  // Failed has been told by the host; ExpertGone: his row is no longer there; CategoriesGone:
  // another user deleted the categories of some rows.
  enum class Outcome { Written, ChangedElsewhere, ExpertGone, Failed, CategoriesGone };
  struct Result {
    Outcome outcome;
    Attends stored;           // as now stored: written, or as another user left them
    QStringList missing = {}; // the categories no longer stored
  };
  // The host's services: opening tells the user why a statement failed.
  using Opener = std::function<bool(plat::DataSet* dataSet)>;
  using BooleanReader = std::function<bool(const plat::Field& field)>;

  // The rows that stand for these lists: a category in both is stored once, as audited.
  static Attends rowsOf(const QStringList& audited, const QStringList& applied);

  AttendStore(plat::Query& query, int inc, Opener open, BooleanReader asBoolean);

  // A specialty as the sheet shows it, with its category's name and kind.
  struct Shown {
    QString category;
    QString name;
    bool isClass;
    bool auditing;
  };
  // In code order; nothing when the query failed.
  std::optional<std::vector<Shown>> show(const QString& ident);
  static Attends attendsOf(const std::vector<Shown>& shown); // in code order
  std::optional<Attends> read(const QString& ident);         // nothing when the query failed
  // Replaces the stored rows by these, all or none.
  Result write(const QString& ident, const Attends& loaded, const Attends& rows);
  // The same inside the caller's open transaction, which alone commits or rolls back: the
  // lists then stand or fall with whatever else it writes, and any outcome but Written leaves
  // it to be rolled back. A statement the database refuses throws instead of being told, so
  // the user hears of it once nothing is held any more; Failed never comes from here.
  Result write(plat::Transaction& open, const QString& ident, const Attends& loaded, const Attends& rows);
  // Deletes the rows and, in the same transaction, whatever eraseExpert erases.
  Result erase(const QString& ident, const Attends& loaded, const std::function<void()>& eraseExpert);

private:
  Result writeRows(const QString& ident, const Attends& loaded, const Attends& rows, plat::Transaction* open);
  // In the caller's transaction when open is set, else in one of its own.
  template <class Change>
  Result change(plat::Transaction* open, const QString& ident, const Attends& loaded, Change&& apply);
  bool lockExpert(const QString& ident, bool& found);
  bool deleteRows(const QString& ident);
  QString incText() const;

  plat::Query& query_;
  int inc_;
  Opener open_;
  BooleanReader asBoolean_;
};
