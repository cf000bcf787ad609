#include "platform/data/DataSet.h"

#include "platform/data/FieldValues.h"
#include "platform/data/LocalSort.h"
#include "platform/data/Transaction.h"
#include "platform/data/sql/Parameters.h"
#include "platform/data/sql/RowReader.h"
#include "platform/data/sql/SqlSession.h"

#include <QHash>
#include <QPointer>

#include <algorithm>
#include <numeric>
#include <utility>

namespace plat {

struct DataSet::Private {
  RowCache rows;
  std::vector<int> origin; // each row's place in fetch order, so sorts do not depend on earlier ones
  int nextOrigin = 0;
  std::vector<QVariant> buffer;   // the current record while editing or inserting
  std::vector<bool> assigned;     // columns given a value since the insert began
  QHash<QString, int> byName;     // lower-case field name to index
  bool refreshPending = false;    // something changed while the controls were suspended
  std::exception_ptr updateError; // the first control that could not write its edit
  LocalSort sort;                 // a posted row drops its key; opening or closing drops them all
  int loads = 0;                  // opened or closed so often: a rollback's undo finds its rows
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

template <class Emit> void DataSet::notify(Emit emitSignal)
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
    throw DatabaseError(
        QStringLiteral("dataset %1 is read-only: its records cannot be changed").arg(objectName()));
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
  ++d->loads;
  Connection& connection = this->connection();
  Fetched fetched;
  try {
    fetched = fetch(connection);
  } catch (const DatabaseError& lost) {
    // A read that met a lost connection runs once more on the reopened one; a write, or a read
    // inside a transaction that died with the connection, is only reported.
    if (!lost.isConnectionLost() || !readsOnly() || Transaction::isOpen(connection))
      throw;
    try {
      connection.ensureOpen();
    } catch (const DatabaseError&) {
      throw lost;
    }
    fetched = fetch(connection);
  }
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
  d->sort.clear();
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
  ++d->loads;
  // A pending edit or new record is dropped, as closing always does.
  state_ = DataSetState::Inactive;
  d->rows.clear();
  d->sort.clear();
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
  // Posted inside the caller's transaction: a rollback brings the record back into edit with
  // what was typed, so the post can be tried again.
  if (Transaction::isOpen(connection())) {
    Transaction::onRollback(connection(), [self = QPointer<DataSet>(this), loads = d->loads, row,
                                           state = state_, typed = d->buffer, assigned = d->assigned,
                                           stored = d->rows.row(static_cast<size_t>(row))] {
      if (self)
        self->takeBackPost(loads, row, state, typed, assigned, stored);
    });
  }
  d->rows.assign(static_cast<size_t>(row), d->buffer);
  d->sort.forget(d->origin[static_cast<size_t>(row)]);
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

void DataSet::takeBackPost(int loads, int row, DataSetState state, const std::vector<QVariant>& typed,
                           const std::vector<bool>& assigned, const std::vector<QVariant>& stored)
{
  // Only the record as the post left it: reopened, moved or edited since, it is another one.
  if (loads != d->loads || state_ != DataSetState::Browse || current_ != row || row >= recordCount())
    return;
  d->rows.assign(static_cast<size_t>(row), stored);
  d->buffer = typed;
  d->assigned = assigned;
  state_ = state;
  notify([this, row] {
    Q_EMIT rowChanged(row);
    Q_EMIT stateChanged();
  });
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
    throw DatabaseError(
        QStringLiteral("dataset %1 is empty: there is no record to delete").arg(objectName()));
  if (BeforeDelete)
    BeforeDelete(*this);

  Connection& connection = this->connection();
  const QString table = updateTable();
  const QStringList& key = connection.primaryKey(table);
  const std::vector<QVariant> original = d->rows.row(static_cast<size_t>(current_));
  QStringList conditions;
  Parameters values;
  const auto row = static_cast<size_t>(current_);
  auto matches = [&](const Field& field) {
    const auto index = static_cast<size_t>(field.index());
    return values.matches(connection.dialect(), field.fieldName(), field.dataType(), original[index],
                          d->rows.microseconds(row, index));
  };
  for (const QString& column : key) {
    const Field* keyField = findField(column);
    if (!keyField)
      throw DatabaseError(QStringLiteral("dataset %1 does not read column %2, a key of table %3")
                              .arg(objectName(), column, table));
    conditions << matches(*keyField);
  }
  // A record another user changed since it was read is not deleted unseen: every column read
  // must still hold its value as read.
  const auto& types = connection.columnTypes(table);
  for (const auto& field : fields_) {
    if (key.contains(field->fieldName(), Qt::CaseInsensitive) || !types.count(lowerName(field->fieldName())))
      continue;
    conditions << matches(*field);
  }
  SqlSession& session = connection.session();
  const std::unique_ptr<Statement> statement = session.statement(
      QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, conditions.join(QStringLiteral(" AND "))));
  values.bindTo(*statement);
  session.run(*statement);
  if (statement->rowsAffected() == 0)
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
  auto inTable = [&types](const Field& field) { return types.count(lowerName(field.fieldName())) > 0; };
  std::vector<int> keyFields;
  for (const QString& column : key) {
    const Field* keyField = findField(column);
    if (!keyField)
      throw DatabaseError(QStringLiteral("dataset %1 does not read column %2, a key of table %3")
                              .arg(objectName(), column, table));
    keyFields.push_back(keyField->index());
  }

  SqlSession& session = connection.session();
  std::unique_ptr<Statement> statement;
  Parameters values;
  if (state_ == DataSetState::Insert) {
    QStringList columns, placeholders;
    for (const auto& field : fields_) {
      const auto index = static_cast<size_t>(field->index());
      if (d->assigned[index] && inTable(*field)) {
        columns << field->fieldName();
        placeholders << values.add(d->buffer[index]);
      }
    }
    const QString text = columns.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                                           : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                 .arg(table, columns.join(QStringLiteral(", ")),
                                                      placeholders.join(QStringLiteral(", ")));
    statement = session.statement(text);
  } else {
    const std::vector<QVariant> original = d->rows.row(static_cast<size_t>(current_));
    QStringList assignments, conditions;
    for (const auto& field : fields_) {
      const auto index = static_cast<size_t>(field->index());
      if (inTable(*field) && d->buffer[index] != original[index])
        assignments << field->fieldName() + QStringLiteral(" = ") + values.add(d->buffer[index]);
    }
    if (assignments.isEmpty())
      return;
    const auto row = static_cast<size_t>(current_);
    auto matches = [&](const Field& field) {
      const auto index = static_cast<size_t>(field.index());
      return values.matches(connection.dialect(), field.fieldName(), field.dataType(), original[index],
                            d->rows.microseconds(row, index));
    };
    for (const int index : keyFields)
      conditions << matches(*fields_[static_cast<size_t>(index)]);
    // The original values of the changed columns, texts and pictures too, catch another
    // user's change.
    for (const auto& field : fields_) {
      const auto index = static_cast<size_t>(field->index());
      const bool isKey = std::find(keyFields.begin(), keyFields.end(), field->index()) != keyFields.end();
      if (!isKey && inTable(*field) && d->buffer[index] != original[index])
        conditions << matches(*field);
    }
    statement = session.statement(
        QStringLiteral("UPDATE %1 SET %2 WHERE %3")
            .arg(table, assignments.join(QStringLiteral(", ")), conditions.join(QStringLiteral(" AND "))));
  }
  values.bindTo(*statement);
  session.run(*statement);
  if (state_ == DataSetState::Edit && statement->rowsAffected() == 0)
    throw DatabaseError(recordChangedText());
  statement->finish();

  // Reread the stored row, so defaults and conversions of the database show.
  QStringList columns, conditions;
  std::vector<int> reread;
  Parameters keyValues;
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
    conditions << keyValues.equals(fields_[static_cast<size_t>(index)]->fieldName(), value);
  }
  CachedQuery select = session.prepared(
      QStringLiteral("SELECT %1 FROM %2 WHERE %3")
          .arg(columns.join(QStringLiteral(", ")), table, conditions.join(QStringLiteral(" AND "))));
  keyValues.bindTo(*select);
  session.run(*select);
  std::map<QString, FieldType> declared;
  for (const int index : reread)
    declared.emplace(lowerName(fields_[static_cast<size_t>(index)]->fieldName()),
                     fields_[static_cast<size_t>(index)]->dataType());
  const FetchedRows stored = readRows(session, *select, declared);
  if (!stored.rows.empty()) {
    for (size_t i = 0; i < reread.size(); ++i)
      d->buffer[static_cast<size_t>(reread[i])] = stored.rows.cell(0, i);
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

bool DataSet::storedNull(int column) const
{
  return current_ < 0 || d->rows.isNull(static_cast<size_t>(current_), static_cast<size_t>(column));
}

QString DataSet::storedText(int column) const
{
  return current_ < 0 ? QString() : d->rows.text(static_cast<size_t>(current_), static_cast<size_t>(column));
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
  const std::vector<int> order =
      d->sort.order(d->rows, d->origin, d->nextOrigin, static_cast<size_t>(field->index()), field->dataType(),
                    sortAscending_);
  std::vector<int> origin;
  origin.reserve(order.size());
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
  if (!dataSet_->editing())
    return dataSet_->storedNull(index_);
  return value().isNull();
}

QString Field::asString() const
{
  if (!dataSet_->editing() && (type_ == FieldType::String || type_ == FieldType::Memo))
    return dataSet_->storedText(index_);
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
