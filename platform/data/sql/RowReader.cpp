#include "platform/data/sql/RowReader.h"

#include "platform/data/Connection.h"
#include "platform/data/FieldValues.h"

#include <QHash>
#include <QSqlField>
#include <QSqlRecord>

namespace plat {

FetchedRows readRows(QSqlQuery& query, const std::map<QString, FieldType>& declared)
{
  FetchedRows fetched;
  if (!query.isSelect()) {
    fetched.hasRows = false;
    return fetched;
  }
  const QSqlRecord record = query.record();
  const int columns = record.count();
  // Columns no table declares take the type of their first value, as SQLite names none for them.
  std::vector<char> undeclared(static_cast<size_t>(columns));
  for (int i = 0; i < columns; ++i) {
    const QString name = record.fieldName(i);
    fetched.names.push_back(name);
    const auto found = declared.find(lowerName(name));
    undeclared[static_cast<size_t>(i)] = found == declared.end();
    fetched.types.push_back(found != declared.end() ? found->second
                                                    : typeOfDriverValue(record.field(i).metaType()));
  }
  // Stored dates repeat; making a local date-time is costly, so each text is converted once.
  QHash<QString, QVariant> dates;
  fetched.rows.setTypes(fetched.types);
  std::vector<QVariant> row(static_cast<size_t>(columns));
  while (query.next()) {
    for (int i = 0; i < columns; ++i) {
      const auto index = static_cast<size_t>(i);
      QVariant value = query.value(i);
      if (undeclared[index] && fetched.rows.empty() && !value.isNull())
        fetched.types[index] = typeOfDriverValue(value.metaType());
      if (fetched.types[index] == FieldType::DateTime && value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        auto found = dates.constFind(text);
        if (found == dates.constEnd())
          found = dates.insert(text, loadedValue(value, FieldType::DateTime));
        row[index] = *found;
        continue;
      }
      row[index] = loadedValue(value, fetched.types[index]);
    }
    // The first row settles the types of undeclared columns, and so how they are stored.
    if (fetched.rows.empty())
      fetched.rows.setTypes(fetched.types);
    fetched.rows.append(row);
  }
  query.finish();
  fetched.rows.squeeze();
  return fetched;
}

} // namespace plat
