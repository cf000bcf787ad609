#include "platform/data/DataSet.h"

#include "platform/data/FieldValues.h"

#include <QCollator>
#include <QHash>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>

namespace plat {

// RowCache

void RowCache::setTypes(const std::vector<FieldType>& types)
{
  columns_.assign(types.size(), Column());
  for (size_t i = 0; i < types.size(); ++i)
    columns_[i].type = types[i];
  rows_ = 0;
}

void RowCache::clear()
{
  columns_.clear();
  rows_ = 0;
}

// Runs the action on every per-row store of the column: its null bits and its values.
template <class Action>
void RowCache::eachStore(Column& column, Action action)
{
  action(column.nulls);
  switch (column.type) {
  case FieldType::Integer:
  case FieldType::Boolean:
    action(column.numbers);
    break;
  case FieldType::Float:
    action(column.reals);
    break;
  case FieldType::DateTime:
    action(column.times);
    break;
  case FieldType::Blob:
    action(column.blobs);
    break;
  case FieldType::String:
  case FieldType::Memo:
    action(column.spans);
    break;
  }
}

void RowCache::put(Column& column, size_t row, const QVariant& value)
{
  const bool null = value.isNull();
  // A posted row keeps the texts it did not change where they are.
  if (!null && !column.nulls[row] && (column.type == FieldType::String || column.type == FieldType::Memo)
      && cell(column, row) == value)
    return;
  column.nulls[row] = null;
  switch (column.type) {
  case FieldType::Integer:
  case FieldType::Boolean:
    column.numbers[row] = null ? 0 : value.toInt();
    break;
  case FieldType::Float:
    column.reals[row] = null ? 0.0 : value.toDouble();
    break;
  case FieldType::DateTime:
    column.times[row] = null ? QDateTime() : value.toDateTime();
    break;
  case FieldType::Blob:
    column.blobs[row] = null ? QByteArray() : value.toByteArray();
    break;
  case FieldType::String:
  case FieldType::Memo: {
    if (null) {
      column.spans[row] = Span();
      break;
    }
    const QString text = value.toString();
    if (column.text.size() + static_cast<size_t>(text.size()) > std::numeric_limits<quint32>::max())
      throw DatabaseError(QStringLiteral("the rows read hold more text than one dataset can keep"));
    column.spans[row] = {static_cast<quint32>(column.text.size()), static_cast<quint32>(text.size())};
    column.text.insert(column.text.end(), text.utf16(), text.utf16() + text.size());
    break;
  }
  }
}

QVariant RowCache::cell(size_t row, size_t column) const
{
  return cell(columns_[column], row);
}

QVariant RowCache::cell(const Column& stored, size_t row)
{
  if (stored.nulls[row])
    return {};
  switch (stored.type) {
  case FieldType::Integer:
  case FieldType::Boolean:
    return QVariant(stored.numbers[row]);
  case FieldType::Float:
    return QVariant(stored.reals[row]);
  case FieldType::DateTime:
    return QVariant(stored.times[row]);
  case FieldType::Blob:
    return QVariant(stored.blobs[row]);
  case FieldType::String:
  case FieldType::Memo: {
    const Span span = stored.spans[row];
    // An empty text is no null: it goes into statements as '' again.
    if (span.length == 0)
      return QVariant(QString(QLatin1String("")));
    return QVariant(QString(reinterpret_cast<const QChar*>(stored.text.data() + span.start),
                            static_cast<qsizetype>(span.length)));
  }
  }
  return {};
}

std::vector<QVariant> RowCache::row(size_t row) const
{
  std::vector<QVariant> values;
  values.reserve(columns_.size());
  for (size_t column = 0; column < columns_.size(); ++column)
    values.push_back(cell(row, column));
  return values;
}

void RowCache::append(const std::vector<QVariant>& values)
{
  insert(rows_);
  assign(rows_ - 1, values);
}

void RowCache::insert(size_t row)
{
  for (Column& column : columns_) {
    eachStore(column, [row](auto& store) {
      store.insert(store.begin() + static_cast<std::ptrdiff_t>(row), typename std::decay_t<decltype(store)>::value_type());
    });
    column.nulls[row] = true;
  }
  ++rows_;
}

void RowCache::assign(size_t row, const std::vector<QVariant>& values)
{
  for (size_t column = 0; column < columns_.size(); ++column)
    put(columns_[column], row, values[column]);
}

void RowCache::erase(size_t row)
{
  for (Column& column : columns_)
    eachStore(column, [row](auto& store) { store.erase(store.begin() + static_cast<std::ptrdiff_t>(row)); });
  --rows_;
}

void RowCache::reorder(const std::vector<int>& order)
{
  for (Column& column : columns_) {
    eachStore(column, [&order](auto& store) {
      std::decay_t<decltype(store)> sorted;
      sorted.reserve(order.size());
      for (const int from : order)
        sorted.push_back(std::move(store[static_cast<size_t>(from)]));
      store = std::move(sorted);
    });
  }
}

void RowCache::squeeze()
{
  for (Column& column : columns_) {
    eachStore(column, [](auto& store) { store.shrink_to_fit(); });
    column.text.shrink_to_fit();
  }
}

struct DataSet::Private {
  RowCache rows;
  std::vector<int> origin;        // each row's place in fetch order, so sorts do not depend on earlier ones
  int nextOrigin = 0;
  std::vector<QVariant> buffer;   // the current record while editing or inserting
  std::vector<bool> assigned;     // columns given a value since the insert began
  QHash<QString, int> byName;     // lower-case field name to index
  bool refreshPending = false;    // something changed while the controls were suspended
  std::exception_ptr updateError; // the first control that could not write its edit
  // Collation keys of the last text column sorted, by origin: sorting it again the other way
  // round needs no new keys. A posted row drops its key; opening or closing drops them all.
  int keyColumn = -1;
  std::vector<std::optional<QCollatorSortKey>> keys;
  // The place of each origin's key among all keys (equal keys share one), so that sorting the
  // same column again compares integers. Any new or changed key makes them all stale.
  std::vector<int> ranks;
};

DataSet::DataSet(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {}

DataSet::~DataSet() = default;

void DataSet::setConnectionString(const QString& connectionString)
{
  connectionString_ = connectionString;
}

Connection& DataSet::connection() const
{
  if (connectionString_.isEmpty())
    throw DatabaseError(QStringLiteral("dataset %1 has no database connection").arg(objectName()));
  return Connection::forString(connectionString_);
}

template <class Emit>
void DataSet::notify(Emit emitSignal)
{
  if (disabled_ > 0) {
    d->refreshPending = true;
    return;
  }
  emitSignal();
  Q_EMIT changesEnded();
}

void DataSet::checkActive() const
{
  if (!active())
    throw DatabaseError(QStringLiteral("dataset %1 is not open").arg(objectName()));
}

void DataSet::checkModify() const
{
  checkActive();
  if (readOnly_)
    throw DatabaseError(QStringLiteral("dataset %1 is read-only: its records cannot be changed")
                            .arg(objectName()));
  if (updateTable().isEmpty())
    throw DatabaseError(QStringLiteral("dataset %1 reads more than one table: its records cannot "
                                       "be changed")
                            .arg(objectName()));
}

// Open and close

void DataSet::open()
{
  load(true);
}

void DataSet::run()
{
  load(false);
}

bool DataSet::load(bool requireRows)
{
  if (active())
    return true;
  Fetched fetched = fetch(connection());
  if (!fetched.hasRows) {
    if (requireRows)
      throw DatabaseError(QStringLiteral("the statement of %1 returns no rows").arg(objectName()));
    return false;
  }
  fields_.clear();
  d->byName.clear();
  for (size_t i = 0; i < fetched.names.size(); ++i) {
    const int index = static_cast<int>(i);
    fields_.push_back(std::make_unique<Field>(*this, index, fetched.names[i], fetched.types[i]));
    // The first of two equal names wins, as a look-up by name finds the first column.
    d->byName.insert(lowerName(fetched.names[i]), index);
  }
  d->rows = std::move(fetched.rows);
  d->keyColumn = -1;
  d->keys.clear();
  d->ranks.clear();
  d->origin.resize(d->rows.size());
  std::iota(d->origin.begin(), d->origin.end(), 0);
  d->nextOrigin = recordCount();
  d->buffer.clear();
  state_ = DataSetState::Browse;
  current_ = d->rows.empty() ? -1 : 0;
  bof_ = true;
  eof_ = d->rows.empty();
  if (!sortField_.isEmpty() && findField(sortField_))
    applySort();
  notify([this] {
    Q_EMIT dataSetChanged();
    Q_EMIT stateChanged();
    Q_EMIT currentChanged(current_);
  });
  if (AfterOpen)
    AfterOpen(*this);
  return true;
}

void DataSet::close()
{
  if (!active())
    return;
  // A pending edit or new record is dropped, as closing always does.
  state_ = DataSetState::Inactive;
  d->rows.clear();
  d->keyColumn = -1;
  d->keys.clear();
  d->ranks.clear();
  d->origin.clear();
  d->buffer.clear();
  d->assigned.clear();
  d->byName.clear();
  fields_.clear();
  current_ = -1;
  bof_ = eof_ = true;
  notify([this] {
    Q_EMIT dataSetChanged();
    Q_EMIT stateChanged();
    Q_EMIT currentChanged(current_);
  });
  if (AfterClose)
    AfterClose(*this);
}

// Navigation

int DataSet::recordCount() const
{
  return static_cast<int>(d->rows.size());
}

void DataSet::moveTo(int row)
{
  if (row == current_)
    return;
  current_ = row;
  notify([this] { Q_EMIT currentChanged(current_); });
}

void DataSet::setRecNo(int row)
{
  checkActive();
  if (d->rows.empty())
    return;
  row = std::clamp(row, 0, recordCount() - 1);
  if (row == current_)
    return;
  // An aborted post drops a pending new row, which moves the rows after it up by one.
  const int pending = current_;
  const int count = recordCount();
  post();
  if (recordCount() < count && pending < row)
    --row;
  row = std::clamp(row, 0, recordCount() - 1);
  bof_ = eof_ = false;
  moveTo(d->rows.empty() ? -1 : row);
}

void DataSet::first()
{
  checkActive();
  post();
  bof_ = true;
  eof_ = d->rows.empty();
  moveTo(d->rows.empty() ? -1 : 0);
}

void DataSet::last()
{
  checkActive();
  post();
  eof_ = true;
  bof_ = d->rows.empty();
  moveTo(recordCount() - 1);
}

void DataSet::next()
{
  checkActive();
  post();
  if (current_ + 1 < recordCount()) {
    bof_ = eof_ = false;
    moveTo(current_ + 1);
  } else {
    eof_ = true;
  }
}

void DataSet::prior()
{
  checkActive();
  post();
  if (current_ > 0) {
    bof_ = eof_ = false;
    moveTo(current_ - 1);
  } else {
    bof_ = true;
  }
}

// Editing

void DataSet::setReadOnly(bool readOnly)
{
  if (readOnly_ == readOnly)
    return;
  readOnly_ = readOnly;
  // Controls show and enforce the new state at once.
  notify([this] { Q_EMIT stateChanged(); });
}

bool DataSet::canModify() const
{
  return active() && !readOnly_ && !updateTable().isEmpty();
}

void DataSet::append()
{
  checkModify();
  post();
  startInsert(recordCount());
}

void DataSet::insert()
{
  checkModify();
  post();
  startInsert(std::max(current_, 0));
}

void DataSet::startInsert(int row)
{
  // The new row stands in the cache at its place, so views show it while it is typed.
  d->rows.insert(static_cast<size_t>(row));
  d->origin.insert(d->origin.begin() + row, d->nextOrigin++);
  d->buffer.assign(fields_.size(), QVariant());
  d->assigned.assign(fields_.size(), false);
  current_ = row;
  bof_ = eof_ = false;
  state_ = DataSetState::Insert;
  notify([this, row] {
    Q_EMIT rowInserted(row);
    Q_EMIT currentChanged(row);
    Q_EMIT stateChanged();
  });
  if (AfterInsert)
    AfterInsert(*this);
}

void DataSet::edit()
{
  checkModify();
  if (editing())
    return;
  if (d->rows.empty()) {
    append();
    return;
  }
  d->buffer = d->rows.row(static_cast<size_t>(current_));
  d->assigned.assign(fields_.size(), false);
  state_ = DataSetState::Edit;
  notify([this] { Q_EMIT stateChanged(); });
  if (AfterEdit)
    AfterEdit(*this);
}

void DataSet::post()
{
  if (!editing())
    return;
  updateRecord();
  if (BeforePost)
    BeforePost(*this);
  if (!editing())
    return;
  try {
    write();
  } catch (const DatabaseError& error) {
    if (OnPostError && OnPostError(*this, error) == PostErrorAction::Abort) {
      cancel();
      return;
    }
    throw;
  }
  const int row = current_;
  d->rows.assign(static_cast<size_t>(row), d->buffer);
  if (const auto origin = static_cast<size_t>(d->origin[static_cast<size_t>(row)]); origin < d->keys.size()) {
    d->keys[origin].reset();
    d->ranks.clear();
  }
  d->buffer.clear();
  d->assigned.clear();
  state_ = DataSetState::Browse;
  notify([this, row] {
    Q_EMIT rowChanged(row);
    Q_EMIT stateChanged();
  });
  if (AfterPost)
    AfterPost(*this);
}

void DataSet::cancel()
{
  if (!editing())
    return;
  const int row = current_;
  const bool inserted = state_ == DataSetState::Insert;
  d->buffer.clear();
  d->assigned.clear();
  state_ = DataSetState::Browse;
  if (inserted) {
    removeCurrentRow();
  } else {
    notify([this, row] {
      Q_EMIT rowChanged(row);
      Q_EMIT stateChanged();
    });
  }
  if (AfterCancel)
    AfterCancel(*this);
}

void DataSet::deleteRecord()
{
  checkActive();
  if (state_ == DataSetState::Insert) {
    cancel();
    return;
  }
  checkModify();
  if (d->rows.empty())
    throw DatabaseError(QStringLiteral("dataset %1 is empty: there is no record to delete")
                            .arg(objectName()));
  if (BeforeDelete)
    BeforeDelete(*this);

  Connection& connection = this->connection();
  const QString table = updateTable();
  const QStringList& key = connection.primaryKey(table);
  const std::vector<QVariant> original = d->rows.row(static_cast<size_t>(current_));
  QStringList conditions;
  QVariantList values;
  for (const QString& column : key) {
    const Field* keyField = findField(column);
    if (!keyField)
      throw DatabaseError(QStringLiteral("dataset %1 does not read column %2, a key of table %3")
                              .arg(objectName(), column, table));
    const QVariant& value = original[static_cast<size_t>(keyField->index())];
    conditions << (value.isNull() ? column + QStringLiteral(" IS NULL")
                                  : column + QStringLiteral(" = :k%1").arg(values.size()));
    if (!value.isNull())
      values << boundValue(value);
  }
  QSqlQuery query(connection.database());
  connection.prepare(query, QStringLiteral("DELETE FROM %1 WHERE %2")
                                .arg(table, conditions.join(QStringLiteral(" AND "))));
  for (int i = 0; i < values.size(); ++i)
    query.bindValue(QStringLiteral(":k%1").arg(i), values[i]);
  connection.run(query);
  if (query.numRowsAffected() == 0)
    throw DatabaseError(recordChangedText());

  // A pending edit of the record goes with it.
  d->buffer.clear();
  d->assigned.clear();
  state_ = DataSetState::Browse;
  removeCurrentRow();
  if (AfterDelete)
    AfterDelete(*this);
}

void DataSet::removeCurrentRow()
{
  const int row = current_;
  d->rows.erase(static_cast<size_t>(row));
  d->origin.erase(d->origin.begin() + row);
  current_ = std::min(row, recordCount() - 1);
  eof_ = bof_ = d->rows.empty();
  notify([this, row] {
    Q_EMIT rowRemoved(row);
    Q_EMIT currentChanged(current_);
    Q_EMIT stateChanged();
  });
}

// Writes the current record: INSERT of the assigned columns, or UPDATE of the changed ones keyed
// by the primary key and the original values, then rereads the row for defaults.
void DataSet::write()
{
  Connection& connection = this->connection();
  const QString table = updateTable();
  const auto& types = connection.columnTypes(table);
  const QStringList& key = connection.primaryKey(table);
  auto inTable = [&types](const Field& field) {
    return types.count(lowerName(field.fieldName())) > 0;
  };
  std::vector<int> keyFields;
  for (const QString& column : key) {
    const Field* keyField = findField(column);
    if (!keyField)
      throw DatabaseError(QStringLiteral("dataset %1 does not read column %2, a key of table %3")
                              .arg(objectName(), column, table));
    keyFields.push_back(keyField->index());
  }

  QSqlQuery query(connection.database());
  QVariantList values;
  auto placeholder = [&values](const QVariant& value) {
    values << boundValue(value);
    return QStringLiteral(":v%1").arg(values.size() - 1);
  };
  if (state_ == DataSetState::Insert) {
    QStringList columns, placeholders;
    for (const auto& field : fields_) {
      const auto index = static_cast<size_t>(field->index());
      if (d->assigned[index] && inTable(*field)) {
        columns << field->fieldName();
        placeholders << placeholder(d->buffer[index]);
      }
    }
    const QString text = columns.isEmpty()
        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
              .arg(table, columns.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", ")));
    connection.prepare(query, text);
  } else {
    const std::vector<QVariant> original = d->rows.row(static_cast<size_t>(current_));
    QStringList assignments, conditions;
    for (const auto& field : fields_) {
      const auto index = static_cast<size_t>(field->index());
      if (inTable(*field) && d->buffer[index] != original[index])
        assignments << field->fieldName() + QStringLiteral(" = ") + placeholder(d->buffer[index]);
    }
    if (assignments.isEmpty())
      return;
    auto condition = [&](const Field& field) {
      const QVariant& value = original[static_cast<size_t>(field.index())];
      conditions << (value.isNull() ? field.fieldName() + QStringLiteral(" IS NULL")
                                    : field.fieldName() + QStringLiteral(" = ") + placeholder(value));
    };
    for (const int index : keyFields)
      condition(*fields_[static_cast<size_t>(index)]);
    // The original values of the changed columns catch another user's change; memo and blob
    // columns are left out of the comparison.
    for (const auto& field : fields_) {
      const auto index = static_cast<size_t>(field->index());
      const bool isKey = std::find(keyFields.begin(), keyFields.end(), field->index()) != keyFields.end();
      if (!isKey && inTable(*field) && field->dataType() != FieldType::Blob
          && field->dataType() != FieldType::Memo && d->buffer[index] != original[index])
        condition(*field);
    }
    connection.prepare(query, QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                  .arg(table, assignments.join(QStringLiteral(", ")),
                                       conditions.join(QStringLiteral(" AND "))));
  }
  for (int i = 0; i < values.size(); ++i)
    query.bindValue(QStringLiteral(":v%1").arg(i), values[i]);
  connection.run(query);
  if (state_ == DataSetState::Edit && query.numRowsAffected() == 0)
    throw DatabaseError(recordChangedText());
  query.finish();

  // Reread the stored row, so defaults and conversions of the database show.
  QStringList columns, conditions;
  std::vector<int> reread;
  QVariantList keyValues;
  for (const auto& field : fields_) {
    if (inTable(*field)) {
      columns << field->fieldName();
      reread.push_back(field->index());
    }
  }
  for (const int index : keyFields) {
    const QVariant& value = d->buffer[static_cast<size_t>(index)];
    if (value.isNull())
      return;
    conditions << fields_[static_cast<size_t>(index)]->fieldName() + QStringLiteral(" = :k%1").arg(keyValues.size());
    keyValues << boundValue(value);
  }
  CachedQuery select = connection.prepared(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                               .arg(columns.join(QStringLiteral(", ")), table,
                                                    conditions.join(QStringLiteral(" AND "))));
  for (int i = 0; i < keyValues.size(); ++i)
    select->bindValue(QStringLiteral(":k%1").arg(i), keyValues[i]);
  connection.run(*select);
  if (select->next()) {
    for (size_t i = 0; i < reread.size(); ++i) {
      const Field& field = *fields_[static_cast<size_t>(reread[i])];
      d->buffer[static_cast<size_t>(field.index())] =
          loadedValue(select->value(static_cast<int>(i)), field.dataType());
    }
  }
}

// Bound controls

void DataSet::disableControls()
{
  ++disabled_;
}

void DataSet::enableControls()
{
  if (disabled_ == 0)
    return;
  if (--disabled_ > 0 || !d->refreshPending)
    return;
  d->refreshPending = false;
  Q_EMIT dataSetChanged();
  Q_EMIT stateChanged();
  Q_EMIT currentChanged(current_);
  Q_EMIT changesEnded();
}

void DataSet::updateRecord()
{
  // Pending edits are written even while the controls are suspended: nothing typed is lost.
  if (!editing())
    return;
  d->updateError = nullptr;
  Q_EMIT updateRecordRequested();
  if (const std::exception_ptr error = std::exchange(d->updateError, nullptr))
    std::rethrow_exception(error);
}

void DataSet::refuseUpdate(std::exception_ptr error)
{
  if (!d->updateError)
    d->updateError = std::move(error);
}

// Fields

Field* DataSet::findField(const QString& name) const
{
  const auto found = d->byName.constFind(lowerName(name));
  return found == d->byName.constEnd() ? nullptr : fields_[static_cast<size_t>(*found)].get();
}

Field& DataSet::fieldByName(const QString& name) const
{
  if (Field* field = findField(name))
    return *field;
  throw DatabaseError(QStringLiteral("dataset %1 has no field %2").arg(objectName(), name));
}

QVariant DataSet::value(int column) const
{
  if (current_ < 0)
    return {};
  const auto index = static_cast<size_t>(column);
  return editing() ? d->buffer.at(index) : d->rows.cell(static_cast<size_t>(current_), index);
}

QVariant DataSet::oldValue(int column) const
{
  if (current_ < 0 || state_ == DataSetState::Insert)
    return {};
  return d->rows.cell(static_cast<size_t>(current_), static_cast<size_t>(column));
}

void DataSet::setValue(int column, const QVariant& value)
{
  checkActive();
  const Field& field = this->field(column);
  const QVariant converted = assignedValue(value, field.dataType());
  if (!editing())
    edit();
  const auto index = static_cast<size_t>(column);
  d->buffer[index] = converted;
  d->assigned[index] = true;
  notify([this, column] {
    Q_EMIT fieldChanged(column);
    Q_EMIT rowChanged(current_);
  });
}

QVariant DataSet::cell(int row, int column) const
{
  if (row < 0 || row >= recordCount() || column < 0 || column >= fieldCount())
    return {};
  const auto index = static_cast<size_t>(column);
  if (row == current_ && editing())
    return d->buffer[index];
  return d->rows.cell(static_cast<size_t>(row), index);
}

// Local sort

void DataSet::sortBy(const QString& fieldName, bool ascending)
{
  if (active() && !findField(fieldName))
    throw DatabaseError(QStringLiteral("dataset %1 has no field %2").arg(objectName(), fieldName));
  sortField_ = fieldName;
  sortAscending_ = ascending;
  if (!active())
    return;
  post();
  applySort();
  notify([this] {
    Q_EMIT dataSetChanged();
    Q_EMIT currentChanged(current_);
  });
}

void DataSet::clearSort()
{
  sortField_.clear();
  sortAscending_ = true;
}

void DataSet::applySort()
{
  const Field* field = findField(sortField_);
  if (!field || d->rows.size() < 2)
    return;
  const auto column = static_cast<size_t>(field->index());
  const auto& rows = d->rows;
  // Equal keys keep the fetched order, whatever was sorted before.
  std::vector<int> byOrigin(static_cast<size_t>(d->nextOrigin), -1);
  for (size_t i = 0; i < rows.size(); ++i)
    byOrigin[static_cast<size_t>(d->origin[i])] = static_cast<int>(i);
  std::vector<int> order;
  order.reserve(rows.size());
  for (const int row : byOrigin)
    if (row >= 0)
      order.push_back(row);
  std::vector<char> nulls(rows.size());
  for (size_t i = 0; i < rows.size(); ++i)
    nulls[i] = rows.isNull(i, column);
  // Nulls come first in ascending order (and last in descending, its mirror).
  auto sortWith = [&](auto less) {
    auto nullsFirst = [&](int a, int b) {
      const bool nullA = nulls[static_cast<size_t>(a)], nullB = nulls[static_cast<size_t>(b)];
      if (nullA || nullB)
        return nullA && !nullB;
      return less(a, b);
    };
    if (sortAscending_)
      std::stable_sort(order.begin(), order.end(), nullsFirst);
    else
      std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return nullsFirst(b, a); });
  };
  // Values of other types are read once, not at every comparison.
  std::vector<QVariant> values;
  if (field->dataType() != FieldType::String && field->dataType() != FieldType::Memo) {
    values.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
      values.push_back(rows.cell(i, column));
  }
  auto valueOf = [&](int row) -> const QVariant& { return values[static_cast<size_t>(row)]; };
  switch (field->dataType()) {
  case FieldType::String:
  case FieldType::Memo: {
    // Pinyin order, as users of a Chinese register expect; keys are made once per row.
    // Opening a collator costs more than sorting a few thousand rows: one serves every sort.
    static const QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    if (d->keyColumn != static_cast<int>(column)) {
      d->keys.clear();
      d->ranks.clear();
      d->keyColumn = static_cast<int>(column);
    }
    const auto origins = static_cast<size_t>(d->nextOrigin);
    if (d->ranks.size() != origins) {
      d->keys.resize(origins);
      std::vector<const QCollatorSortKey*> keys(rows.size());
      for (size_t i = 0; i < rows.size(); ++i) {
        auto& key = d->keys[static_cast<size_t>(d->origin[i])];
        if (!key)
          key.emplace(collator.sortKey(rows.cell(i, column).toString()));
        keys[i] = &*key;
      }
      std::vector<int> byKey(rows.size());
      std::iota(byKey.begin(), byKey.end(), 0);
      std::sort(byKey.begin(), byKey.end(), [&](int a, int b) {
        return keys[static_cast<size_t>(a)]->compare(*keys[static_cast<size_t>(b)]) < 0;
      });
      d->ranks.assign(origins, 0);
      int rank = 0;
      for (size_t i = 0; i < byKey.size(); ++i) {
        const auto row = static_cast<size_t>(byKey[i]);
        if (i > 0 && keys[static_cast<size_t>(byKey[i - 1])]->compare(*keys[row]) != 0)
          ++rank;
        d->ranks[static_cast<size_t>(d->origin[row])] = rank;
      }
    }
    std::vector<int> ranks(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
      ranks[i] = d->ranks[static_cast<size_t>(d->origin[i])];
    sortWith([&](int a, int b) { return ranks[static_cast<size_t>(a)] < ranks[static_cast<size_t>(b)]; });
    break;
  }
  case FieldType::Integer:
  case FieldType::Boolean:
    sortWith([&](int a, int b) { return valueOf(a).toInt() < valueOf(b).toInt(); });
    break;
  case FieldType::Float:
    sortWith([&](int a, int b) { return valueOf(a).toDouble() < valueOf(b).toDouble(); });
    break;
  case FieldType::DateTime:
    sortWith([&](int a, int b) { return valueOf(a).toDateTime() < valueOf(b).toDateTime(); });
    break;
  case FieldType::Blob:
    sortWith([&](int a, int b) { return valueOf(a).toByteArray() < valueOf(b).toByteArray(); });
    break;
  }
  std::vector<int> origin;
  origin.reserve(rows.size());
  int current = -1;
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i] == current_)
      current = static_cast<int>(i);
    origin.push_back(d->origin[static_cast<size_t>(order[i])]);
  }
  d->rows.reorder(order);
  d->origin = std::move(origin);
  current_ = current;
}

// Reading

DataSet::Fetched DataSet::readRows(QSqlQuery& query, const std::map<QString, FieldType>& declared)
{
  Fetched fetched;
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

// Field

Field::Field(DataSet& dataSet, int index, QString name, FieldType type)
    : dataSet_(&dataSet), index_(index), name_(std::move(name)), type_(type)
{
}

QVariant Field::value() const
{
  return dataSet_->value(index_);
}

bool Field::isNull() const
{
  return value().isNull();
}

QString Field::asString() const
{
  return displayString(value(), type_);
}

int Field::asInteger() const
{
  const QVariant v = value();
  if (v.typeId() == QMetaType::QString)
    return v.toString().trimmed().toInt();
  return v.toInt();
}

bool Field::asBoolean() const
{
  const QVariant v = value();
  if (v.typeId() == QMetaType::QString)
    return loadedValue(v, FieldType::Boolean).toInt() != 0;
  return v.toInt() != 0;
}

QDateTime Field::asDateTime() const
{
  return loadedValue(value(), FieldType::DateTime).toDateTime();
}

QByteArray Field::asBytes() const
{
  return value().toByteArray();
}

QVariant Field::oldValue() const
{
  return dataSet_->oldValue(index_);
}

void Field::setValue(const QVariant& value)
{
  dataSet_->setValue(index_, value);
}

} // namespace plat
