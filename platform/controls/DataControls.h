#pragma once

#include "platform/Export.h"
#include "platform/controls/NumberBox.h"
#include "platform/data/DataSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

#include <functional>

namespace plat {

// Links data-aware controls to a dataset.
class PLAT_API DataSource final : public QObject {
  Q_OBJECT
public:
  explicit DataSource(QObject* parent = nullptr);
  void setDataSet(DataSet* dataSet);
  DataSet* dataSet() const { return dataSet_; }

Q_SIGNALS:
  void dataSetReplaced();

private:
  QPointer<DataSet> dataSet_;
};

// What every data-aware control shares: its source and field, its own read-only switch, and the
// UpdateData hook that runs just before the control's value is written into the field.
class PLAT_API DataControl {
public:
  virtual ~DataControl();

  void setDataSource(DataSource* source);
  DataSource* dataSource() const { return source_; }
  void setDataField(const QString& name);
  const QString& dataField() const { return fieldName_; }
  Field* field() const; // null while the dataset is closed or lacks the field

  bool controlReadOnly() const { return readOnly_; }
  void setControlReadOnly(bool readOnly);
  // Read-only as the user meets it: the control's switch, or a dataset that cannot be modified.
  bool dataReadOnly() const;

  bool modified() const { return modified_; }
  // Writes a pending edit: runs OnUpdateData, then stores the control's value in the field.
  void updateData();

  std::function<void()> OnUpdateData;

  virtual QWidget* widget() = 0;

protected:
  DataControl() = default;
  void userEdited(); // call on the user's change: puts the dataset into edit
  void refresh();    // reloads the control from the field (not while suspended)
  void revert();     // drops the pending edit and shows the field again
  virtual void showValue(const QVariant& value, bool hasField) = 0;
  virtual QVariant controlValue() const = 0;
  virtual void applyReadOnly(bool readOnly) = 0;
  void bind(QObject* context);
  void gainFocus(); // call from focusInEvent
  void loseFocus(); // call from focusOutEvent: writes the pending edit, unless the window is going

private:
  // What the signals of one change of the dataset leave for the control to do when they end.
  enum class Pending { Nothing, ReadOnly, Value };
  void showPending();
  bool windowGoing();
  QPointer<DataSource> source_;
  QString fieldName_;
  bool readOnly_ = false;
  bool modified_ = false;
  bool loading_ = false;
  Pending pending_ = Pending::Nothing;
  // The widgets around the control and their types when it gained focus.
  std::vector<std::pair<QPointer<QWidget>, const QMetaObject*>> around_;
  QPointer<QObject> context_;
  std::vector<QMetaObject::Connection> links_;
  void relink();
};

// Limits an edit to a number of characters (code points), as the database counts them, not
// UTF-16 units: a character outside the basic plane is one, not two.
PLAT_API void limitCharacters(QLineEdit& edit, int characters);
PLAT_API qsizetype characterCount(const QString& text);

class PLAT_API DBEdit final : public QLineEdit, public DataControl {
  Q_OBJECT
public:
  explicit DBEdit(QWidget* parent = nullptr);
  QWidget* widget() override { return this; }
  // In characters; hides the line edit's own, which counts UTF-16 units.
  void setMaxLength(int characters) { limitCharacters(*this, characters); }
  int maxLength() const { return maxCharacters_; }

protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showValue(const QVariant& value, bool hasField) override;
  QVariant controlValue() const override;
  void applyReadOnly(bool readOnly) override;

private:
  friend void limitCharacters(QLineEdit& edit, int characters);
  int maxCharacters_ = 32767;
};

// Editable combo with a drop-down list of suggestions; the text is the value.
class PLAT_API DBComboBox final : public QComboBox, public DataControl {
  Q_OBJECT
public:
  explicit DBComboBox(QWidget* parent = nullptr);
  QWidget* widget() override { return this; }
  QStringList items() const;
  void addDropDownItem(const QString& text);

protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showValue(const QVariant& value, bool hasField) override;
  QVariant controlValue() const override;
  void applyReadOnly(bool readOnly) override;

private:
  bool leaving_ = false; // Qt's own choice of a matching item as focus leaves is no edit
};

// Combo of fixed texts over stored key values ("男"/"女" over 0/1).
class PLAT_API DBKeyCombo final : public QComboBox, public DataControl {
  Q_OBJECT
public:
  explicit DBKeyCombo(QWidget* parent = nullptr);
  QWidget* widget() override { return this; }
  void setItems(const QStringList& texts, const QStringList& keys);

protected:
  void showValue(const QVariant& value, bool hasField) override;
  QVariant controlValue() const override;
  void applyReadOnly(bool readOnly) override;

private:
  QStringList keys_;
};

// Date edit with a display format ("YYYY年MM月DD日") and an empty state for a null date.
class PLAT_API DBDateEdit final : public QLineEdit, public DataControl {
  Q_OBJECT
public:
  explicit DBDateEdit(QWidget* parent = nullptr);
  QWidget* widget() override { return this; }
  void setDisplayFormat(const QString& format); // YYYY, MM, DD stand for year, month, day
  QString displayFormat() const { return format_; }
  QDate date() const; // null while empty or not a date

protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showValue(const QVariant& value, bool hasField) override;
  QVariant controlValue() const override;
  void applyReadOnly(bool readOnly) override;

private:
  QString format_ = QStringLiteral("YYYY-MM-DD");
};

class PLAT_API DBCheckBox final : public QCheckBox, public DataControl {
  Q_OBJECT
public:
  explicit DBCheckBox(QWidget* parent = nullptr);
  QWidget* widget() override { return this; }

protected:
  void showValue(const QVariant& value, bool hasField) override;
  QVariant controlValue() const override;
  void applyReadOnly(bool readOnly) override;
};

class PLAT_API DBMemo final : public QPlainTextEdit, public DataControl {
  Q_OBJECT
public:
  explicit DBMemo(QWidget* parent = nullptr);
  QWidget* widget() override { return this; }

protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showValue(const QVariant& value, bool hasField) override;
  QVariant controlValue() const override;
  void applyReadOnly(bool readOnly) override;
};

// Display text of a field: never edits.
class PLAT_API DBText final : public QLabel, public DataControl {
  Q_OBJECT
public:
  explicit DBText(QWidget* parent = nullptr);
  QWidget* widget() override { return this; }

protected:
  void showValue(const QVariant& value, bool hasField) override;
  QVariant controlValue() const override;
  void applyReadOnly(bool readOnly) override;
};

class PLAT_API DBNumberBox final : public NumberBox, public DataControl {
  Q_OBJECT
public:
  explicit DBNumberBox(QWidget* parent = nullptr);
  QWidget* widget() override { return this; }

protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showValue(const QVariant& value, bool hasField) override;
  QVariant controlValue() const override;
  void applyReadOnly(bool readOnly) override;
};

} // namespace plat
