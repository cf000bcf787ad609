#pragma once

// A statement of one of the database clients, as the data layer drives it. Private to the
// platform: only the data layer's sources and the platform's own tests include this folder.

#include "platform/data/FieldType.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <string_view>
#include <vector>

namespace plat {

// How the client holds a value of the current row.
enum class ValueKind { Null, Integer, Real, Text, Blob };

class Statement {
public:
  // text is the statement as written (with :name placeholders); names are its parameters in
  // the order of their positions.
  Statement(QString text, std::vector<QString> names);
  virtual ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  const QString& text() const { return text_; }
  const std::vector<QString>& names() const { return names_; }

  // Binds a value in the one form every value takes on its way into a statement. A text that
  // holds a NUL is refused: a client would cut it there without a word.
  void bind(size_t position, const QVariant& value);
  bool bind(const QString& name, const QVariant& value); // every position of the name; false if none
  QVariant bound(const QString& name) const;             // what was bound last, null when nothing

  virtual void run() = 0; // throws DatabaseError; the cause is for the session to judge
  virtual bool returnsRows() const = 0;
  virtual int columnCount() const = 0;
  virtual QString columnName(int column) const = 0;
  // The type the client reports for a column, for columns no table declares. On SQLite that is
  // the type of the current row's value.
  virtual FieldType columnType(int column) const = 0;
  virtual bool next() = 0; // the next row; throws DatabaseError
  virtual ValueKind kind(int column) const = 0;
  virtual qint64 integer(int column) const = 0;
  virtual double real(int column) const = 0;
  // Text as UTF-8 or a blob's bytes, valid until the next row.
  virtual std::string_view bytes(int column) = 0;
  virtual qint64 rowsAffected() const = 0; // -1 when unknown
  virtual void finish() = 0;               // lets go of the rest of the result

protected:
  virtual void bindNull(int position) = 0;
  virtual void bindInteger(int position, qint64 value) = 0;
  virtual void bindReal(int position, double value) = 0;
  virtual void bindText(int position, const QByteArray& utf8) = 0;
  virtual void bindBlob(int position, const QByteArray& bytes) = 0;

private:
  QString text_;
  std::vector<QString> names_;
  std::vector<QVariant> bound_;
};

} // namespace plat
