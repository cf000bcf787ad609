/*
 * Ties Qt widgets to one field of a dataset each. DataControl holds the shared state, while the
 * widget classes supply showValue, controlValue and applyReadOnly and call bind last in their
 * constructors. Dataset signals only mark what must be shown again, and changesEnded then shows it
 * once. In the other direction a user's change reaches userEdited, which marks the control
 * modified and puts the dataset into edit; updateData later writes the value into the field, when
 * focus leaves, at once after a pick or click, or when the dataset asks for it.
 */
#include "platform/controls/DataControls.h"

#include "platform/controls/TypedText.h"
#include "platform/data/DataSet.h"
#include "platform/data/FieldValues.h"
#include "platform/forms/ErrorBoundary.h"

#include <QKeyEvent>
#include <QSignalBlocker>

#include <algorithm>
#include <utility>

namespace plat {

// DataSource

DataSource::DataSource(QObject* parent) : QObject(parent) {}

void DataSource::setDataSet(DataSet* dataSet)
{
  // Setting the same dataset again must stay silent: the signal makes every linked control relink,
  // which drops its pending edit.
  if (dataSet_ == dataSet)
    return;
  dataSet_ = dataSet;
  Q_EMIT dataSetReplaced();
}

// DataControl

DataControl::~DataControl()
{
  // The widget base outlives this part of the object, since bases are destroyed in reverse order.
  // A signal arriving in between would run a lambda on a dead DataControl, so the links are cut
  // here and not left to QObject.
  for (const auto& link : links_)
    QObject::disconnect(link);
}

void DataControl::bind(QObject* context)
{
  // Must come from the subclass constructor: relink ends in refresh, which calls the pure virtuals
  // that do not exist yet while DataControl itself is being built.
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
  // A pending edit belonged to the former field, so it is dropped and not written into the new
  // one.
  modified_ = false;
  refresh();
}

Field* DataControl::field() const
{
  // Looked up by name on each call, so no Field pointer is held while the dataset closes, reopens
  // or is replaced.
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
  // A control without a field counts as read-only, which keeps the user from typing into nothing.
  return readOnly_ || !shown || !shown->dataSet().canModify();
}

void DataControl::relink()
{
  // Also runs from its own dataSetReplaced link. Without cutting the old links first, the control
  // would go on following the former dataset and answer repeated signals more than once.
  for (const auto& link : links_)
    QObject::disconnect(link);
  links_.clear();
  if (!context_)
    return;
  if (source_) {
    links_.push_back(QObject::connect(source_, &DataSource::dataSetReplaced, context_, [this] { relink(); }));
    if (DataSet* dataSet = source_->dataSet()) {
      // Each signal settles what the control holds at once; what it shows waits for the end of
      // the change, so that one change is shown once however many signals it sends.
      auto reload = [this] {
        // Cleared at the signal and not at changesEnded, so that an update asked for in between
        // cannot write text typed for one record into another.
        modified_ = false;
        pending_ = Pending::Value;
      };
      links_.push_back(QObject::connect(dataSet, &DataSet::dataSetChanged, context_, reload));
      links_.push_back(QObject::connect(dataSet, &DataSet::currentChanged, context_, reload));
      links_.push_back(QObject::connect(dataSet, &DataSet::stateChanged, context_, [this, dataSet] {
        // Entering edit keeps what the user is typing; leaving it shows the record again.
        if (!dataSet->editing())
          modified_ = false;
        // When typing starts the edit, modified_ is already set, so only the read-only state is
        // applied and the text stays. A waiting Value is not lowered to ReadOnly, because refresh
        // applies the read-only state as well.
        if (!modified_)
          pending_ = Pending::Value;
        else if (pending_ == Pending::Nothing)
          pending_ = Pending::ReadOnly;
      }));
      links_.push_back(QObject::connect(dataSet, &DataSet::fieldChanged, context_, [this](int column) {
        // A new value in this control's own field wins over text typed but not yet stored; changes
        // in other columns leave the edit alone.
        const Field* shown = field();
        if (shown && shown->index() == column) {
          modified_ = false;
          pending_ = Pending::Value;
        }
      }));
      links_.push_back(
          QObject::connect(dataSet, &DataSet::changesEnded, context_, [this] { showPending(); }));
      links_.push_back(QObject::connect(dataSet, &DataSet::updateRecordRequested, context_, [this, dataSet] {
        // updateData can throw, as DBDateEdit does on text that is no date. An exception must not
        // travel through Qt's signal code, so it is handed to the dataset instead.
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

void DataControl::showPending()
{
  // The mark is taken before anything is shown, so a change that starts during the showing leaves
  // its own mark for the next round.
  switch (std::exchange(pending_, Pending::Nothing)) {
  case Pending::Nothing:
    break;
  case Pending::ReadOnly:
    applyReadOnly(dataReadOnly());
    break;
  case Pending::Value:
    refresh();
    break;
  }
}

void DataControl::refresh()
{
  if (loading_)
    return;
  const Field* shown = field();
  // Suspension is asked of the field's dataset; a control without a field is emptied in any case.
  if (shown && shown->dataSet().controlsDisabled())
    return;
  // Filling a widget can emit the same signals as typing, such as textChanged in DBMemo or
  // valueChanged in DBNumberBox. While loading_ is set, userEdited ignores them.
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
  // Some widgets still let a change through while read-only, such as DBKeyCombo, whose
  // applyReadOnly does nothing; this is where it is stopped.
  if (dataReadOnly()) {
    // Refused quietly: the control shows the record again.
    revert();
    return;
  }
  // Set before edit(): the state change would otherwise find no pending edit and show the old
  // value over what was just typed.
  modified_ = true;
  DataSet& dataSet = shown->dataSet();
  if (!dataSet.editing())
    guarded([&dataSet] { dataSet.edit(); });
}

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
  // If a signal caused by the hook has cleared modified_, the edit is already settled and nothing
  // is left to write.
  if (!shown || !modified_)
    return;
  // Read before the mark is cleared, so when controlValue throws the edit stays pending and can be
  // corrected. The mark is cleared before setValue, so signals raised by the write find nothing
  // pending.
  const QVariant value = controlValue();
  modified_ = false;
  shown->setValue(value);
}

void DataControl::gainFocus()
{
  // Taken while the widgets are whole, as windowGoing needs their full types to compare with. The
  // QPointers turn null for those destroyed since.
  around_.clear();
  for (QWidget* widget = this->widget(); widget; widget = widget->parentWidget())
    around_.emplace_back(widget, widget->metaObject());
}

void DataControl::loseFocus()
{
  if (!windowGoing())
    guarded([this] { updateData(); });
}

// Focus leaves a control when its window hides in its destructor: what it holds then is no edit.
// QWidget's own destructor takes the widget out of the focus chain first; a subclass destructor
// that has begun leaves a shallower type behind than the one that had the focus.
bool DataControl::windowGoing()
{
  for (const QWidget* widget = this->widget(); widget; widget = widget->parentWidget())
    if (!widget->nextInFocusChain())
      return true;
  // A form class derived from QDialog, for example, reports QDialog as its type once its own
  // destructor body has finished. The inherits test accepts only such a step towards a base class.
  for (const auto& [widget, type] : around_)
    if (widget && widget->metaObject() != type && type->inherits(widget->metaObject()))
      return true;
  return false;
}

// DBEdit

qsizetype characterCount(const QString& text)
{
  // A letter followed by an emoji is three units but counts 2. A surrogate without its partner
  // counts as one.
  qsizetype count = 0;
  for (qsizetype i = 0; i < text.size(); ++i, ++count)
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
      ++i;
  return count;
}

// A limit of 10 gives the line edit room for 20 units. 16383 is the last count whose double,
// 32766, stays within 32767.
void limitCharacters(QLineEdit& edit, int characters)
{
  // Room for every character to take two units; what is typed, committed by an input method
  // or pasted beyond the count is cut to it. (A validator would not stop an input method.)
  edit.QLineEdit::setMaxLength(characters > 16383 ? 32767 : characters * 2);
  // The property doubles as the sign that the handler is connected: a later call changes only the
  // number, which the handler reads afresh at each edit.
  const bool limited = edit.property("characterLimit").isValid();
  edit.setProperty("characterLimit", characters);
  if (!limited)
    QObject::connect(&edit, &QLineEdit::textEdited, &edit, [&edit](const QString& text) {
      const int limit = edit.property("characterLimit").toInt();
      if (characterCount(text) <= limit)
        return;
      qsizetype units = 0;
      // Counts the units of the first limit characters without splitting a pair: with limit 2, a
      // letter, an emoji and a letter give 1, then 3, and the last letter is cut.
      for (int i = 0; i < limit && units < text.size(); ++i)
        units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
      // Read before setText, which moves the cursor to the end. setText emits no textEdited, so
      // the handler does not call itself.
      const int cursor = edit.cursorPosition();
      edit.setText(text.left(units));
      edit.setCursorPosition(std::min(cursor, static_cast<int>(units)));
    });
  if (auto* shown = qobject_cast<DBEdit*>(&edit))
    shown->maxCharacters_ = characters;
}

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent)
{
  connect(this, &QLineEdit::textEdited, this, [this] {
    mendTyped(*this);
    userEdited();
  });
  bind(this);
}

void DBEdit::focusInEvent(QFocusEvent* event)
{
  QLineEdit::focusInEvent(event);
  gainFocus();
}

void DBEdit::focusOutEvent(QFocusEvent* event)
{
  QLineEdit::focusOutEvent(event);
  loseFocus();
}

void DBEdit::keyPressEvent(QKeyEvent* event)
{
  // Escape is consumed only when there is an edit to drop; otherwise it goes on, so that a dialog
  // around the edit can still close on it.
  if (event->key() == Qt::Key_Escape && modified()) {
    revert();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void DBEdit::showValue(const QVariant&, bool hasField)
{
  const QString shown = hasField ? field()->asString() : QString();
  // Setting even the same text would move the cursor to the end and clear the undo history.
  if (shown != text())
    setText(shown);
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
  // Otherwise Enter would add the typed text to the suggestions.
  setInsertPolicy(QComboBox::NoInsert);
  connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
    mendTyped(*lineEdit());
    userEdited();
  });
  connect(this, &QComboBox::activated, this, [this] {
    if (leaving_)
      return;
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

void DBComboBox::focusInEvent(QFocusEvent* event)
{
  QComboBox::focusInEvent(event);
  gainFocus();
}

void DBComboBox::focusOutEvent(QFocusEvent* event)
{
  // Leaving, Qt makes an item whose text matches the current one and reports it as activated.
  leaving_ = true;
  QComboBox::focusOutEvent(event);
  leaving_ = false;
  loseFocus();
}

void DBComboBox::showValue(const QVariant&, bool hasField)
{
  const QString shown = hasField ? field()->asString() : QString();
  if (shown == currentText())
    return;
  const QSignalBlocker blocker(this);
  // The current index may go on pointing at another item; only the text counts, and controlValue
  // reads that.
  setEditText(shown);
}

QVariant DBComboBox::controlValue() const
{
  return currentText();
}

void DBComboBox::applyReadOnly(bool readOnly)
{
  // The list still opens, but userEdited refuses a pick and puts the field's text back.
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

void DBKeyCombo::setItems(const QStringList& texts, const QStringList& keys)
{
  {
    // Adding to an empty combo makes the first item current; the blocker hides that, and refresh
    // then selects by the field.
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
  // keys_ runs parallel to the texts: with keys 0 and 1, a field holding 1 selects the second
  // text. A value that is not among the keys gives -1, no selection, just like null.
  setCurrentIndex(hasField && !value.isNull() ? static_cast<int>(keys_.indexOf(value.toString())) : -1);
}

QVariant DBKeyCombo::controlValue() const
{
  const int index = currentIndex();
  return index >= 0 && index < keys_.size() ? QVariant(keys_[index]) : QVariant();
}

void DBKeyCombo::applyReadOnly(bool) {}

// DBDateEdit

DBDateEdit::DBDateEdit(QWidget* parent) : QLineEdit(parent)
{
  connect(this, &QLineEdit::textEdited, this, [this] {
    mendTyped(*this);
    userEdited();
  });
  bind(this);
}

void DBDateEdit::setDisplayFormat(const QString& format)
{
  format_ = format;
  // Text being typed is left as it is, and is read by the new format from then on.
  if (!modified())
    refresh();
}

QDate DBDateEdit::date() const
{
  return parseDate(text(), format_).value_or(QDate());
}

void DBDateEdit::focusInEvent(QFocusEvent* event)
{
  QLineEdit::focusInEvent(event);
  gainFocus();
}

void DBDateEdit::focusOutEvent(QFocusEvent* event)
{
  QLineEdit::focusOutEvent(event);
  loseFocus();
}

void DBDateEdit::showValue(const QVariant&, bool hasField)
{
  const QString shown = hasField ? formatDateTime(field()->asDateTime(), format_) : QString();
  if (shown != text())
    setText(shown);
}

QVariant DBDateEdit::controlValue() const
{
  // Three results: no value means the text is not a date and is refused, a null date means the
  // edit is empty and stores null, and a real date is stored as its midnight.
  const auto date = parseDate(text(), format_);
  if (!date)
    throw DatabaseError(QStringLiteral("“%1”不是有效的日期（年份须在 1 到 9999 之间），请按“%2”的格式输入")
                            .arg(text(), format_));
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
  // A check box has no read-only mode of its own. Letting the mouse through and refusing focus
  // shuts out both clicks and keys without the greyed look of a disabled box.
  setAttribute(Qt::WA_TransparentForMouseEvents, readOnly);
  setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
}

// DBMemo

DBMemo::DBMemo(QWidget* parent) : QPlainTextEdit(parent)
{
  setTabChangesFocus(true);
  // Before textChanged: what the control reports as edited is mended already.
  connect(document(), &QTextDocument::contentsChange, this,
          [this](int position, int, int added) { mendTyped(*document(), position, added); });
  // Also emitted by setPlainText in showValue, where loading_ keeps it from counting as an edit.
  connect(this, &QPlainTextEdit::textChanged, this, [this] { userEdited(); });
  bind(this);
}

void DBMemo::focusInEvent(QFocusEvent* event)
{
  QPlainTextEdit::focusInEvent(event);
  gainFocus();
}

void DBMemo::focusOutEvent(QFocusEvent* event)
{
  QPlainTextEdit::focusOutEvent(event);
  loseFocus();
}

void DBMemo::showValue(const QVariant&, bool hasField)
{
  // Setting a text lays the whole document out again, even the same text.
  const QString shown = hasField ? field()->asString() : QString();
  if (shown != toPlainText())
    setPlainText(shown);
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
  // Not reached through updateData, since nothing here calls userEdited and modified_ stays false.
  return text();
}

void DBText::applyReadOnly(bool) {}

// DBNumberBox

DBNumberBox::DBNumberBox(QWidget* parent) : NumberBox(parent)
{
  connect(this, &QSpinBox::valueChanged, this, [this] { userEdited(); });
  bind(this);
}

void DBNumberBox::focusInEvent(QFocusEvent* event)
{
  NumberBox::focusInEvent(event);
  gainFocus();
}

void DBNumberBox::focusOutEvent(QFocusEvent* event)
{
  NumberBox::focusOutEvent(event);
  loseFocus();
}

void DBNumberBox::showValue(const QVariant&, bool hasField)
{
  const Field* shown = hasField ? field() : nullptr;
  // A number outside the range shows as the nearest limit, 120 as 99 in a box of 0 to 99, while
  // the field keeps its own value.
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
