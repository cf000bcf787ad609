#pragma once

#include <QString>
#include <QVariantList>

namespace plat {

class Statement;

// The values of one statement's placeholders (:p0, :p1, ...), each in the one form every value
// takes on its way into a statement.
class Parameters final {
public:
  QString add(const QVariant& value); // the placeholder that stands for the value
  // The condition that a column holds a value as read: "column IS NULL" for a null, else
  // "column = :pN". Keys, filters and the original values of an update are all found this way.
  QString equals(const QString& column, const QVariant& value);
  void bindTo(Statement& statement) const;

private:
  QVariantList values_;
};

} // namespace plat
