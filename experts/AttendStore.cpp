/*
 * Reads and replaces one expert's rows in TEN_ATTEND. Every change takes one path: enter a
 * transaction, lock the expert's row, read the stored rows again, compare them with what the
 * caller loaded, delete them, then run the step that differs between writing and erasing. All
 * statements share one query object, so each helper closes it on leaving, before the next sets its
 * own SQL. Lists are compared element by element, which makes their sort order part of the
 * contract.
 */
#include "experts/AttendStore.h"

#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/data/Transaction.h"

#include <QScopeGuard>

#include <algorithm>
#include <set>
#include <stdexcept>

AttendStore::Attends AttendStore::rowsOf(const QStringList& audited, const QStringList& applied)
{
  Attends rows;
  // The audited list is walked first, so its entry is the one kept: audited {A} and applied {A, B}
  // give (A, true), (B, false). A code repeated within one list is dropped too. The result follows
  // the lists' order and is not sorted.
  std::set<QString> taken;
  for (const auto& [ids, auditing] : {std::pair{&audited, true}, std::pair{&applied, false}})
    for (const QString& id : *ids)
      if (taken.insert(id).second)
        rows.emplace_back(id, auditing);
  return rows;
}

AttendStore::AttendStore(plat::Query& query, int inc, Opener open, BooleanReader asBoolean)
    : query_(query), inc_(inc), open_(std::move(open)), asBoolean_(std::move(asBoolean))
{
}

QString AttendStore::incText() const
{
  return QString::number(inc_);
}

std::optional<std::vector<AttendStore::Shown>> AttendStore::show(const QString& ident)
{
  // The guard closes the query on each way out, a failed open or an exception included.
  const auto closeQuery = qScopeGuard([this] { query_.close(); });
  query_.clearSql();
  query_.addSql(QStringLiteral(
      "SELECT TEN_ATTEND.Category, TEN_CATEGORY.Name, TEN_CATEGORY.IsClass, TEN_ATTEND.Auditing"));
  query_.addSql(QStringLiteral("FROM TEN_ATTEND INNER JOIN TEN_CATEGORY"));
  query_.addSql(
      QStringLiteral("ON TEN_CATEGORY.Inc = TEN_ATTEND.Inc AND TEN_CATEGORY.Id = TEN_ATTEND.Category"));
  query_.addSql(QStringLiteral("WHERE TEN_ATTEND.Inc = ") + incText() +
                QStringLiteral(" AND TEN_ATTEND.Expert = :Expert"));
  query_.addSql(QStringLiteral("ORDER BY TEN_ATTEND.Category"));
  query_.setParam(QStringLiteral("Expert"), ident);
  if (!open_(&query_))
    return std::nullopt;
  std::vector<Shown> shown;
  const plat::Field& category = query_.fieldByName(QStringLiteral("Category"));
  const plat::Field& name = query_.fieldByName(QStringLiteral("Name"));
  const plat::Field& isClass = query_.fieldByName(QStringLiteral("IsClass"));
  const plat::Field& auditing = query_.fieldByName(QStringLiteral("Auditing"));
  for (query_.first(); !query_.eof(); query_.next())
    shown.push_back({category.asString(), name.asString(), asBoolean_(isClass), asBoolean_(auditing)});
  return shown;
}

AttendStore::Attends AttendStore::attendsOf(const std::vector<Shown>& shown)
{
  Attends attends;
  for (const Shown& entry : shown)
    attends.emplace_back(entry.category, entry.auditing);
  // The database's collation may order codes differently from QString. Sorting here as read() does
  // keeps an unchanged list from looking changed when change() compares the two.
  std::sort(attends.begin(), attends.end());
  return attends;
}

std::optional<AttendStore::Attends> AttendStore::read(const QString& ident)
{
  const auto closeQuery = qScopeGuard([this] { query_.close(); });
  query_.clearSql();
  query_.addSql(QStringLiteral("SELECT Category, Auditing FROM TEN_ATTEND"));
  query_.addSql(QStringLiteral("WHERE Inc = ") + incText() + QStringLiteral(" AND Expert = :Expert"));
  query_.setParam(QStringLiteral("Expert"), ident);
  if (!open_(&query_))
    return std::nullopt;
  Attends stored;
  const plat::Field& category = query_.fieldByName(QStringLiteral("Category"));
  const plat::Field& auditing = query_.fieldByName(QStringLiteral("Auditing"));
  for (query_.first(); !query_.eof(); query_.next())
    stored.emplace_back(category.asString(), asBoolean_(auditing));
  std::sort(stored.begin(), stored.end());
  return stored;
}

// The return value tells whether the statement ran, and found whether the row exists; found is
// left alone on failure. It must run inside a transaction, since a row lock lasts no longer than
// that.
bool AttendStore::lockExpert(const QString& ident, bool& found)
{
  // A second writer of this expert waits here until the first one's lists are in.
  const auto closeQuery = qScopeGuard([this] { query_.close(); });
  const plat::Connection& connection = plat::Connection::forString(query_.connectionString());
  query_.clearSql();
  query_.addSql(QStringLiteral("SELECT Ident FROM TEN_EXPERT"));
  query_.addSql(QStringLiteral("WHERE Inc = ") + incText() + QStringLiteral(" AND Ident = :Ident") +
                connection.dialect().lockRowsClause());
  query_.setParam(QStringLiteral("Ident"), ident);
  if (!open_(&query_))
    return false;
  found = !query_.isEmpty();
  return true;
}

bool AttendStore::deleteRows(const QString& ident)
{
  const auto closeQuery = qScopeGuard([this] { query_.close(); });
  query_.clearSql();
  query_.addSql(QStringLiteral("DELETE FROM TEN_ATTEND"));
  query_.addSql(QStringLiteral("WHERE Inc = ") + incText() + QStringLiteral(" AND Expert = :Expert"));
  query_.setParam(QStringLiteral("Expert"), ident);
  return open_(&query_);
}

// The shared frame of write and erase. apply runs after the old rows are deleted and returns false
// to give up, which leaves before the commit.
template <class Change>
AttendStore::Result AttendStore::change(plat::Transaction* open, const QString& ident, const Attends& loaded,
                                        Change&& apply)
{
  // All or nothing: a failure anywhere rolls back, and the sheet keeps what it would have stored.
  plat::Connection& connection = plat::Connection::forString(query_.connectionString());
  std::optional<plat::Transaction> own;
  // A borrowed transaction must be the current one of the query's connection; otherwise these
  // statements would run outside it and not be undone by its rollback.
  if (!open)
    own.emplace(connection);
  else if (plat::Transaction::current(connection) != open)
    throw std::logic_error("the specialty rows are written inside a transaction of another connection");
  bool found = false;
  if (!lockExpert(ident, found))
    return {Outcome::Failed, {}};
  if (!found)
    return {Outcome::ExpertGone, {}};
  // Read after the lock, so no other writer taking the same path can alter the rows between this
  // comparison and the delete.
  std::optional<Attends> stored = read(ident);
  if (!stored)
    return {Outcome::Failed, {}};
  // If the sheet loaded (A, true) and (B, false) has been added since, nothing is written and both
  // rows go back to the caller. loaded has to be sorted as read() sorts, or equal rows would count
  // as changed.
  if (*stored != loaded)
    return {Outcome::ChangedElsewhere, std::move(*stored)};
  // Rows that are not there need no delete: an expert saved a moment ago has none.
  if (!stored->empty() && !deleteRows(ident))
    return {Outcome::Failed, {}};
  if (!apply())
    return {Outcome::Failed, {}};
  // A borrowed transaction stays open here, as its owner may still have more to write.
  if (own)
    own->commit();
  return {Outcome::Written, {}};
}

AttendStore::Result AttendStore::write(const QString& ident, const Attends& loaded, const Attends& rows)
{
  return writeRows(ident, loaded, rows, nullptr);
}

AttendStore::Result AttendStore::write(plat::Transaction& open, const QString& ident, const Attends& loaded,
                                       const Attends& rows)
{
  // A second store over the same query, differing only in its opener: run() throws where the
  // host's opener reports the failure and returns false.
  AttendStore inside(
      query_, inc_,
      [](plat::DataSet* dataSet) {
        dataSet->run();
        return true;
      },
      asBoolean_);
  return inside.writeRows(ident, loaded, rows, &open);
}

AttendStore::Result AttendStore::writeRows(const QString& ident, const Attends& loaded, const Attends& rows,
                                           plat::Transaction* open)
{
  QStringList missing;
  Result result = change(open, ident, loaded, [&] {
    const auto closeQuery = qScopeGuard([this] { query_.close(); });
    // Each row only while its category is stored: a category another user deleted meanwhile
    // inserts nothing, and is named instead of failing on the reference.
    const plat::Dialect& dialect = plat::Connection::forString(query_.connectionString()).dialect();
    query_.clearSql();
    query_.addSql(QStringLiteral("INSERT INTO TEN_ATTEND (Inc, Expert, Category, Auditing)"));
    // A parameter in a select list has no column to take its type from, so the cast names one in
    // the dialect's own wording.
    query_.addSql(QStringLiteral("SELECT Inc, :Expert, Id, CAST(:Auditing AS ") + dialect.typeName(5) +
                  QStringLiteral(") FROM TEN_CATEGORY"));
    query_.addSql(QStringLiteral("WHERE Inc = ") + incText() + QStringLiteral(" AND Id = :Category"));
    // The SQL is set once and only the parameters change from row to row; the query is closed
    // between runs.
    for (const auto& [id, audited] : rows) {
      query_.setParam(QStringLiteral("Expert"), ident);
      query_.setParam(QStringLiteral("Category"), id);
      query_.setParam(QStringLiteral("Auditing"), audited ? 1 : 0);
      if (!open_(&query_))
        return false;
      // The loop goes on after a missing category, so the caller learns of all of them at once.
      if (query_.rowsAffected() == 0)
        missing << id;
      query_.close();
    }
    // One missing category is enough to give up the whole list, including the rows already
    // inserted.
    return missing.isEmpty();
  });
  // Sorted so that the caller can pass this list as loaded in its next change.
  if (result.outcome == Outcome::Written) {
    result.stored = rows;
    std::sort(result.stored.begin(), result.stored.end());
  }
  // change() knows a refused apply only as Failed; the collected codes tell this case apart.
  if (!missing.isEmpty())
    return {Outcome::CategoriesGone, {}, missing};
  return result;
}

// The callback returns nothing, so throwing is its only way to stop the deletion; the exception
// leaves change() before the commit.
AttendStore::Result AttendStore::erase(const QString& ident, const Attends& loaded,
                                       const std::function<void()>& eraseExpert)
{
  return change(nullptr, ident, loaded, [&] {
    eraseExpert();
    return true;
  });
}
