#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace plat {
class Dialect;
class Query;
} // namespace plat

// How category codes nest: a code is its parent's code, its own segment and "."; the top level
// hangs from the root marker. Every window asks these rules instead of comparing codes itself.
namespace categoryrules {

// The Parent of a top-level category. A row stored with it as its code (before codes were
// checked) is no category of the tree, or it would be its own child.
QString rootMarker();
bool isRootMarker(const QString& id);

// The root marker, then every leading part of code that closes a level, top first: the codes
// of the category's ancestors and its own (when code itself closes a level).
QStringList chainOf(const QString& code);

// Whether code is ancestor or lies anywhere below it: exact, case-sensitive, no wildcards.
bool liesUnder(const QString& code, const QString& ancestor);

// The least text above every text that begins with prefix, in code-point order; empty when
// there is none.
QString prefixEnd(const QString& prefix);

// A condition for a WHERE clause with the values it binds.
struct Condition {
  QString text;
  std::vector<std::pair<QString, QString>> params;
  void bindTo(plat::Query& query) const;
};

// "column lies under code" as a range in byte order, so an index on the column in that order
// can be sought. The code is bound to :param, the end of its range to :paramEnd.
Condition subtree(const QString& column, const QString& param, const QString& code,
                  const plat::Dialect& dialect);

// The same rows by a comparison of the leading characters, which no index serves, bound to
// :param. For a statement that must read every row it finds anyway: there a range sought in
// the index costs one more lookup per row, and a broad class gets slower than a plain scan.
Condition leadingPart(const QString& column, const QString& param, const QString& code);

} // namespace categoryrules
