#pragma once

#include "platform/data/Dialect.h"
#include "platform/data/FieldType.h"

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
  // The same for a value as read, compared as it is stored: a date and time another tool wrote
  // (microseconds, an ISO "T") matches itself though it is shown and held to the millisecond.
  QString matches(const Dialect& dialect, const QString& column, FieldType type, const QVariant& value,
                  int microseconds);
  void bindTo(Statement& statement) const;

private:
  QVariantList values_;
};

} // namespace plat
