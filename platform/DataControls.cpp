/*
 * Ties Qt widgets to one field of a dataset's current record. Each control joins a widget with
 * DataControl, which follows the dataset's signals through a DataSource and calls the control's
 * showValue, controlValue and applyReadOnly. Typing goes the other way: userEdited marks the
 * control modified and puts the dataset into edit mode, and updateData later writes the value to
 * the field, on focus loss, on a choice or when the dataset asks for it. Two flags keep the
 * directions apart: loading_ while a value is being shown, modified_ while the user's input is
 * unsaved.
 */
#include "DataControls.h"

#include "DataSet.h"
#include "ErrorBoundary.h"
#include "FieldValues.h"

#include <QKeyEvent>
#include <QSignalBlocker>

namespace plat {

// DataSource

DataSource::DataSource(QObject* parent) : QObject(parent) {}

void DataSource::setDataSet(DataSet* dataSet)
{
  // Setting the same dataset again emits nothing, so the controls keep their links and unsaved
  // input.
  if (dataSet_ == dataSet)
    return;
  dataSet_ = dataSet;
  Q_EMIT dataSetReplaced();
}

// DataControl

DataControl::~DataControl()
{
  // The connected lambdas capture this, and Qt would drop them only with the context object, which
  // may outlive this part of the control.
  for (const auto& link : links_)
    QObject::disconnect(link);
}

// The controls call this in their constructors, because relink ends in virtual calls that need the
// derived class in place. Without a context relink connects nothing.
void DataControl::bind(QObject* context)
{
  context_ = context;
  relink();
}

void DataControl::setDataSource(DataSource* source)
{
  source_ = source;
  relink();
}

void DataControl::setDataField(const QString& name)
{
  fieldName_ = name;
  // Unsaved input belonged to the previous field and must not be written to the new one.
  modified_ = false;
  refresh();
}

// Looks the field up at each use instead of keeping a pointer, so a dataset that was closed or
// replaced yields null here.
Field* DataControl::field() const
{
  if (!source_ || !source_->dataSet() || !source_->dataSet()->active() || fieldName_.isEmpty())
    return nullptr;
  return source_->dataSet()->findField(fieldName_);
}

void DataControl::setControlReadOnly(bool readOnly)
{
  readOnly_ = readOnly;
  refresh();
}

bool DataControl::dataReadOnly() const
{
  const Field* shown = field();
  return readOnly_ || !shown || !shown->dataSet().canModify();
}

// Safe to repeat: the old connections go first, so no signal is handled twice. Any unsaved input
// is dropped, as it belonged to the earlier link.
void DataControl::relink()
{
  for (const auto& link : links_)
    QObject::disconnect(link);
  links_.clear();
  if (!context_)
    return;
  if (source_) {
    links_.push_back(QObject::connect(source_, &DataSource::dataSetReplaced, context_,
                                      [this] { relink(); }));
    if (DataSet* dataSet = source_->dataSet()) {
      auto reload = [this] {
        modified_ = false;
        refresh();
      };
      links_.push_back(QObject::connect(dataSet, &DataSet::dataSetChanged, context_, reload));
      links_.push_back(QObject::connect(dataSet, &DataSet::currentChanged, context_, reload));
      links_.push_back(QObject::connect(dataSet, &DataSet::stateChanged, context_, [this, dataSet] {
        // Entering edit keeps what the user is typing; leaving it shows the record again.
        if (!dataSet->editing())
          modified_ = false;
        if (modified_)
          applyReadOnly(dataReadOnly());
        else
          refresh();
      }));
      // A new value in this control's own field replaces unsaved input; changes to other columns
      // leave it alone.
      links_.push_back(QObject::connect(dataSet, &DataSet::fieldChanged, context_, [this](int column) {
        const Field* shown = field();
        if (shown && shown->index() == column) {
          modified_ = false;
          refresh();
        }
      }));
      links_.push_back(QObject::connect(dataSet, &DataSet::updateRecordRequested, context_, [this, dataSet] {
        // Exceptions must not pass through a Qt signal emission, so a refused value is handed to
        // the dataset as an exception pointer.
        try {
          updateData();
        } catch (...) {
          dataSet->refuseUpdate(std::current_exception());
        }
      }));
    }
  }
  modified_ = false;
  refresh();
}

// Showing a value can fire the widget's change signals, as with the memo and the number box. While
// loading_ is set userEdited ignores them; otherwise merely moving to another record would start
// an edit.
void DataControl::refresh()
{
  if (loading_)
    return;
  const Field* shown = field();
  if (shown && shown->dataSet().controlsDisabled())
    return;
  loading_ = true;
  showValue(shown ? shown->value() : QVariant(), shown != nullptr);
  applyReadOnly(dataReadOnly());
  loading_ = false;
}

void DataControl::revert()
{
  modified_ = false;
  refresh();
}

void DataControl::userEdited()
{
  if (loading_)
    return;
  Field* shown = field();
  if (!shown)
    return;
  if (dataReadOnly()) {
    // Refused quietly: the control shows the record again.
    revert();
    return;
  }
  // Must come before edit(): the state change that edit() causes would otherwise refresh the
  // control and wipe out what was just typed.
  modified_ = true;
  DataSet& dataSet = shown->dataSet();
  if (!dataSet.editing())
    guarded([&dataSet] { dataSet.edit(); });
}

// Does nothing without unsaved input, so repeated calls from focus loss and from the dataset write
// a value only once.
void DataControl::updateData()
{
  if (!modified_)
    return;
  Field* shown = field();
  if (!shown) {
    modified_ = false;
    return;
  }
  if (OnUpdateData)
    OnUpdateData();
  // The hook may have moved or closed the dataset.
  shown = field();
  if (!shown || !modified_)
    return;
  // Read before the flag is cleared: if the text can't be converted and this throws, the input
  // still counts as unsaved. The flag is cleared before setValue, whose change signal may refresh
  // the control.
  const QVariant value = controlValue();
  modified_ = false;
  shown->setValue(value);
}

// DBEdit

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent)
{
  // textEdited fires for the user's typing but not for setText, so showing a record doesn't count
  // as an edit.
  connect(this, &QLineEdit::textEdited, this, [this] { userEdited(); });
  bind(this);
}

void DBEdit::focusOutEvent(QFocusEvent* event)
{
  QLineEdit::focusOutEvent(event);
  guarded([this] { updateData(); });
}

void DBEdit::keyPressEvent(QKeyEvent* event)
{
  // Escape is consumed only while there is input to undo; otherwise it goes on to the normal
  // handling, where a dialog can use it.
  if (event->key() == Qt::Key_Escape && modified()) {
    revert();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void DBEdit::showValue(const QVariant&, bool hasField)
{
  setText(hasField ? field()->asString() : QString());
}

QVariant DBEdit::controlValue() const
{
  return text();
}

void DBEdit::applyReadOnly(bool readOnly)
{
  setReadOnly(readOnly);
}

// DBComboBox

DBComboBox::DBComboBox(QWidget* parent) : QComboBox(parent)
{
  setEditable(true);
  // Without this, pressing Enter would add the typed text to the drop-down list.
  setInsertPolicy(QComboBox::NoInsert);
  connect(lineEdit(), &QLineEdit::textEdited, this, [this] { userEdited(); });
  // activated fires only for a choice by the user, which is complete at once and needn't wait for
  // focus loss.
  connect(this, &QComboBox::activated, this, [this] {
    userEdited();
    guarded([this] { updateData(); });
  });
  bind(this);
}

QStringList DBComboBox::items() const
{
  QStringList texts;
  for (int i = 0; i < count(); ++i)
    texts << itemText(i);
  return texts;
}

void DBComboBox::addDropDownItem(const QString& text)
{
  // Adding the first item would make it the current text.
  const QString shown = currentText();
  const QSignalBlocker blocker(this);
  addItem(text);
  setEditText(shown);
}

void DBComboBox::focusOutEvent(QFocusEvent* event)
{
  QComboBox::focusOutEvent(event);
  guarded([this] { updateData(); });
}

void DBComboBox::showValue(const QVariant&, bool hasField)
{
  const QSignalBlocker blocker(this);
  setEditText(hasField ? field()->asString() : QString());
}

QVariant DBComboBox::controlValue() const
{
  return currentText();
}

void DBComboBox::applyReadOnly(bool readOnly)
{
  lineEdit()->setReadOnly(readOnly);
}

// DBKeyCombo

DBKeyCombo::DBKeyCombo(QWidget* parent) : QComboBox(parent)
{
  connect(this, &QComboBox::activated, this, [this] {
    userEdited();
    guarded([this] { updateData(); });
  });
  bind(this);
}

// texts and keys pair up by position. The new keys must be in place before refresh, which looks up
// the record's value in them to restore the selection lost by clear.
void DBKeyCombo::setItems(const QStringList& texts, const QStringList& keys)
{
  {
    const QSignalBlocker blocker(this);
    clear();
    addItems(texts);
  }
  keys_ = keys;
  refresh();
}

void DBKeyCombo::showValue(const QVariant& value, bool hasField)
{
  const QSignalBlocker blocker(this);
  // With keys "A" and "B", a value of "B" selects index 1, while "C" or null selects nothing.
  setCurrentIndex(hasField && !value.isNull() ? static_cast<int>(keys_.indexOf(value.toString())) : -1);
}

QVariant DBKeyCombo::controlValue() const
{
  const int index = currentIndex();
  return index >= 0 && index < keys_.size() ? QVariant(keys_[index]) : QVariant();
}

// The list can still be opened when read-only; userEdited then puts the record's value back, and
// updateData finds nothing to write.
void DBKeyCombo::applyReadOnly(bool) {}

// DBDateEdit

DBDateEdit::DBDateEdit(QWidget* parent) : QLineEdit(parent)
{
  connect(this, &QLineEdit::textEdited, this, [this] { userEdited(); });
  bind(this);
}

void DBDateEdit::setDisplayFormat(const QString& format)
{
  format_ = format;
  // Text still being typed is left alone, though it will be parsed by the new format.
  if (!modified())
    refresh();
}

QDate DBDateEdit::date() const
{
  // Unreadable text gives an invalid date here, whereas controlValue throws for it.
  return parseDate(text(), format_).value_or(QDate());
}

void DBDateEdit::focusOutEvent(QFocusEvent* event)
{
  QLineEdit::focusOutEvent(event);
  guarded([this] { updateData(); });
}

void DBDateEdit::showValue(const QVariant&, bool hasField)
{
  setText(hasField ? formatDateTime(field()->asDateTime(), format_) : QString());
}

QVariant DBDateEdit::controlValue() const
{
  const auto date = parseDate(text(), format_);
  if (!date)
    throw DatabaseError(QStringLiteral("“%1”不是有效的日期，请按“%2”的格式输入").arg(text(), format_));
  // A successful parse may still hold a null date, which is stored as null; other dates are stored
  // at midnight.
  return date->isNull() ? QVariant() : QVariant(QDateTime(*date, QTime(0, 0)));
}

void DBDateEdit::applyReadOnly(bool readOnly)
{
  setReadOnly(readOnly);
}

// DBCheckBox

DBCheckBox::DBCheckBox(QWidget* parent) : QCheckBox(parent)
{
  connect(this, &QCheckBox::clicked, this, [this] {
    userEdited();
    guarded([this] { updateData(); });
  });
  bind(this);
}

void DBCheckBox::showValue(const QVariant&, bool hasField)
{
  setChecked(hasField && field()->asBoolean());
}

QVariant DBCheckBox::controlValue() const
{
  return isChecked() ? 1 : 0;
}

void DBCheckBox::applyReadOnly(bool readOnly)
{
  // QCheckBox has no read-only mode, so mouse and keyboard focus are shut off instead, without
  // greying the box.
  setAttribute(Qt::WA_TransparentForMouseEvents, readOnly);
  setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
}

// DBMemo

DBMemo::DBMemo(QWidget* parent) : QPlainTextEdit(parent)
{
  setTabChangesFocus(true);
  // textChanged also fires for setPlainText, so this relies on the loading_ guard in refresh.
  connect(this, &QPlainTextEdit::textChanged, this, [this] { userEdited(); });
  bind(this);
}

void DBMemo::focusOutEvent(QFocusEvent* event)
{
  QPlainTextEdit::focusOutEvent(event);
  guarded([this] { updateData(); });
}

void DBMemo::showValue(const QVariant&, bool hasField)
{
  setPlainText(hasField ? field()->asString() : QString());
}

QVariant DBMemo::controlValue() const
{
  return toPlainText();
}

void DBMemo::applyReadOnly(bool readOnly)
{
  setReadOnly(readOnly);
}

// DBText

DBText::DBText(QWidget* parent) : QLabel(parent)
{
  bind(this);
}

void DBText::showValue(const QVariant&, bool hasField)
{
  setText(hasField ? field()->asString() : QString());
}

QVariant DBText::controlValue() const
{
  return text();
}

void DBText::applyReadOnly(bool) {}

// DBNumberBox

DBNumberBox::DBNumberBox(QWidget* parent) : NumberBox(parent)
{
  connect(this, &QSpinBox::valueChanged, this, [this] { userEdited(); });
  bind(this);
}

void DBNumberBox::focusOutEvent(QFocusEvent* event)
{
  NumberBox::focusOutEvent(event);
  guarded([this] { updateData(); });
}

void DBNumberBox::showValue(const QVariant&, bool hasField)
{
  const Field* shown = hasField ? field() : nullptr;
  // A null field empties the box instead of showing 0, and controlValue turns an empty box back
  // into null.
  setNumber(shown && !shown->isNull() ? std::optional<int>(shown->asInteger()) : std::nullopt);
}

QVariant DBNumberBox::controlValue() const
{
  const auto held = number();
  return held ? QVariant(*held) : QVariant();
}

void DBNumberBox::applyReadOnly(bool readOnly)
{
  setReadOnly(readOnly);
}

} // namespace plat
