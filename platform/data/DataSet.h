#pragma once

#include "platform/Export.h"
#include "platform/data/Connection.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/RowCache.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QVariant>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace plat {

class DataSet;

enum class DataSetState { Inactive, Browse, Edit, Insert };
enum class PostErrorAction { Fail, Abort }; // Fail: the error propagates; Abort: dropped silently

// A field of a dataset's current record (the edit buffer while editing or inserting). Values are
// held in the field's declared type; booleans as int 0 or 1 in the database.
class PLAT_API Field final {
public:
  Field(DataSet& dataSet, int index, QString name, FieldType type);

  DataSet& dataSet() const { return *dataSet_; }
  int index() const { return index_; }
  const QString& fieldName() const { return name_; }
  FieldType dataType() const { return type_; }

  QVariant value() const; // null QVariant for SQL NULL
  bool isNull() const;
  QString asString() const; // empty for null
  int asInteger() const;    // 0 for null or non-numeric text
  bool asBoolean() const;   // non-zero
  QDateTime asDateTime() const;
  QByteArray asBytes() const;
  QVariant oldValue() const; // the value as fetched, before this edit

  // Assigning converts to the declared type and puts a browsing, writable dataset into edit.
  // Throws DatabaseError on a read-only or inactive dataset.
  void setValue(const QVariant& value);
  void clear() { setValue(QVariant()); }

private:
  DataSet* dataSet_;
  int index_;
  QString name_;
  FieldType type_;
};

// A client-side dataset: opening fetches every row into memory. Subclasses say how rows are
// fetched and which table posts write.
class PLAT_API DataSet : public QObject {
  Q_OBJECT
public:
  explicit DataSet(QObject* parent = nullptr);
  ~DataSet() override;

  void setConnectionString(const QString& connectionString);
  const QString& connectionString() const { return connectionString_; }

  // Open and close
  void open(); // throws DatabaseError; on failure the dataset stays inactive
  void close();
  bool active() const { return state_ != DataSetState::Inactive; }
  DataSetState state() const { return state_; }
  bool editing() const { return state_ == DataSetState::Edit || state_ == DataSetState::Insert; }
  // What the host's OnOpenDataSet does: open a statement that returns rows, execute one that
  // does not. Throws DatabaseError.
  virtual void run();

  // Navigation
  int recordCount() const;
  bool isEmpty() const { return recordCount() == 0; }
  int recNo() const { return current_; } // current row index, -1 when there is none
  void setRecNo(int row);                // posts a pending edit first, as moving does
  void first();
  void last();
  void next();
  void prior();
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }

  // Editing
  bool readOnly() const { return readOnly_; }
  void setReadOnly(bool readOnly);
  bool canModify() const; // active, not read-only and writes to a table
  void append();
  void insert(); // at the current row
  void edit();
  // Inside a transaction of the caller's the post is the transaction's: when it is rolled back,
  // the record goes back into edit (or insert) with what was typed, to be posted again.
  void post();
  void cancel();
  void deleteRecord();

  // Bound controls
  void disableControls();
  void enableControls(); // refreshes the controls once when the last suspension ends
  bool controlsDisabled() const { return disabled_ > 0; }
  void updateRecord(); // asks bound controls to write their pending edits (before a post)
  // A bound control that cannot write its edit reports it here; updateRecord then throws it,
  // so a post never goes on without what the user typed.
  void refuseUpdate(std::exception_ptr error);

  // Fields, by name ignoring letter case
  int fieldCount() const { return static_cast<int>(fields_.size()); }
  Field& field(int index) const { return *fields_.at(static_cast<size_t>(index)); }
  Field* findField(const QString& name) const;
  Field& fieldByName(const QString& name) const; // throws DatabaseError when unknown

  // Local sort of the fetched rows: stable, Chinese collation for text, nulls first. It holds
  // across reopening until cleared.
  void sortBy(const QString& fieldName, bool ascending);
  void clearSort();
  const QString& sortField() const { return sortField_; }
  bool sortAscending() const { return sortAscending_; }

  // The row cache, for views: the values of a row as shown (the edit buffer for the current
  // row while editing).
  QVariant cell(int row, int column) const;

  // Events. An event that throws ends the call that ran it, and the exception goes on to its
  // caller: a BeforePost that throws refuses the post.
  using Event = std::function<void(DataSet& dataSet)>;
  Event BeforePost, AfterPost, AfterInsert, AfterEdit, AfterCancel, AfterDelete, AfterOpen, AfterClose,
      BeforeDelete;
  std::function<PostErrorAction(DataSet& dataSet, const DatabaseError& error)> OnPostError;

Q_SIGNALS:
  void dataSetChanged(); // opened, closed, sorted: views reread everything
  void rowInserted(int row);
  void rowRemoved(int row);
  void rowChanged(int row);
  void fieldChanged(int column); // a field of the current record was assigned
  void currentChanged(int row);
  void stateChanged();
  void updateRecordRequested(); // bound controls write their pending edits now
  // The signals of one change have all been sent: bound controls show the record now, once.
  void changesEnded();

protected:
  using Fetched = FetchedRows;
  virtual Fetched fetch(Connection& connection) = 0; // runs the statement, reads every row
  virtual QString updateTable() const = 0;           // empty when posts cannot write
  virtual bool readsOnly() const { return false; }   // the statement changes nothing: it may run again
  Connection& connection() const;

  friend class Field;
  QVariant value(int column) const;
  // The current row as stored, without a QVariant per read: a list fills from thousands of rows.
  bool storedNull(int column) const;
  QString storedText(int column) const;
  QVariant oldValue(int column) const;
  void setValue(int column, const QVariant& value);

private:
  bool load(bool requireRows);
  void startInsert(int row); // the new row's place in the cache
  void removeCurrentRow();   // a cancelled new row, or a deleted one
  void checkActive() const;
  void checkModify() const;
  void moveTo(int row);
  void write();
  void takeBackPost(int loads, int row, DataSetState state, const std::vector<QVariant>& typed,
                    const std::vector<bool>& assigned, const std::vector<QVariant>& stored);
  void applySort();
  template <class Emit> void notify(Emit emitSignal);
  struct Private;
  std::unique_ptr<Private> d;
  QString connectionString_;
  DataSetState state_ = DataSetState::Inactive;
  std::vector<std::unique_ptr<Field>> fields_;
  int current_ = -1;
  bool eof_ = true;
  bool bof_ = true;
  bool readOnly_ = false;
  int disabled_ = 0;
  QString sortField_;
  bool sortAscending_ = true;
};

// A query dataset: the statement is a list of lines, named parameters (:Name) are bound by
// value. Over a single table it is updatable.
class PLAT_API Query : public DataSet {
  Q_OBJECT
public:
  explicit Query(QObject* parent = nullptr);

  void clearSql(); // the lines and the parameter values
  void addSql(const QString& line);
  void setSql(const QStringList& lines); // clears the parameter values
  const QStringList& sql() const { return sql_; }

  bool paramCheck() const { return paramCheck_; }
  void setParamCheck(bool parse) { paramCheck_ = parse; } // off for DDL: run as plain text
  void setParam(const QString& name, const QVariant& value);
  QVariant param(const QString& name) const;

  void execSql(); // a statement without rows; throws DatabaseError
  int rowsAffected() const { return rowsAffected_; }
  void run() override; // open when the statement returns rows, execute otherwise

protected:
  Fetched fetch(Connection& connection) override;
  QString updateTable() const override;
  bool readsOnly() const override;

private:
  void sqlChanged();
  QStringList sql_;
  std::vector<std::pair<QString, QVariant>> params_;
  bool paramCheck_ = true;
  int rowsAffected_ = -1;
  mutable std::optional<QString> updateTable_; // worked out once per statement
};

// A table dataset: a table name and a filter of field = value conditions, run in the
// database's WHERE clause with the values bound.
class PLAT_API Table : public DataSet {
  Q_OBJECT
public:
  explicit Table(QObject* parent = nullptr);

  void setTableName(const QString& name) { table_ = name; }
  const QString& tableName() const { return table_; }

  struct Condition {
    QString field;
    QVariant value;
  };
  void setFilter(std::vector<Condition> conditions) { filter_ = std::move(conditions); }
  const std::vector<Condition>& filter() const { return filter_; }
  void setFiltered(bool filtered) { filtered_ = filtered; }
  bool filtered() const { return filtered_; }

protected:
  Fetched fetch(Connection& connection) override;
  QString updateTable() const override { return table_; }
  bool readsOnly() const override { return true; }

private:
  QString table_;
  std::vector<Condition> filter_;
  bool filtered_ = false;
};

} // namespace plat
