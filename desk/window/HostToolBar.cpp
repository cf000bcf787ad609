/*
 * Shows the host's commands as toolbar actions and passes a chosen one to the form that is active.
 * The enabled flags a form asks for are kept in states_ under its address, so they outlast a
 * switch to another form, and showStates() joins them with the active form and the read-only lock.
 * Buttons a form hands over become actions that click the hidden original. The maps hold bare
 * pointers, so watch() must see a form before it enters one, and forget() takes it out when it is
 * destroyed.
 */
#include "desk/window/HostToolBar.h"

#include "desk/window/CommandQuestion.h"
#include "platform/forms/ErrorBoundary.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QKeySequence>
#include <QStyle>

namespace desk {

namespace {

// Captions are UTF-8 and theme names Latin-1, as the constructor and caption() decode them. The
// fallback is the style's own picture, used where the icon theme has none of that name.
struct Command {
  const char* caption;
  const char* themeIcon;
  QStyle::StandardPixmap fallback;
  QKeySequence shortcut;
};

// The position in the list is the command's TUserToolBar value, so the rows must stay in the order
// of that enum. The list is built on first use because standard keys such as QKeySequence::Open
// depend on the platform the application runs on.
const std::array<Command, HostToolBar::commandCount>& commands()
{
  // Every command has a key, and its tooltip names it: people look there first.
  static const std::array<Command, HostToolBar::commandCount> list = {{
      {"打开", "document-open", QStyle::SP_DialogOpenButton, QKeySequence::Open},
      {"保存", "document-save", QStyle::SP_DialogSaveButton, QKeySequence::Save},
      {"删除", "edit-delete", QStyle::SP_TrashIcon, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete)},
      {"刷新", "view-refresh", QStyle::SP_BrowserReload, QKeySequence(Qt::Key_F5)},
      {"追加", "list-add", QStyle::SP_FileDialogNewFolder, QKeySequence(Qt::CTRL | Qt::Key_N)},
      {"插入", "insert-object", QStyle::SP_ArrowDown, QKeySequence(Qt::CTRL | Qt::Key_I)},
      {"取消", "edit-undo", QStyle::SP_DialogCancelButton,
       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backspace)},
      {"删除记录", "list-remove", QStyle::SP_DialogDiscardButton, QKeySequence(Qt::CTRL | Qt::Key_Delete)},
      {"打印", "document-print", QStyle::SP_DialogYesButton, QKeySequence(Qt::CTRL | Qt::Key_P)},
      {"预览", "document-print-preview", QStyle::SP_FileDialogContentsView,
       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)},
      {"字体", "preferences-desktop-font", QStyle::SP_FileDialogDetailedView,
       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)},
  }};
  return list;
}

} // namespace

// Both arguments go into one arg() call, so a text that itself holds "%2" is not filled in a
// second time.
QString withShortcut(const QString& text, const QKeySequence& shortcut)
{
  if (shortcut.isEmpty())
    return text;
  return QStringLiteral("%1 (%2)").arg(text, shortcut.toString(QKeySequence::NativeText));
}

HostToolBar::HostToolBar(QWidget* parent) : QToolBar(QStringLiteral("工具栏"), parent)
{
  setObjectName(QStringLiteral("HostToolBar"));
  setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  // Goes through the commands in enum order, because showStates() and action() find an action by
  // its command's number.
  for (int i = 0; i < commandCount; ++i) {
    const Command& command = commands().at(static_cast<size_t>(i));
    const auto id = static_cast<TUserToolBar>(i);
    QAction* action =
        addAction(QIcon::fromTheme(QLatin1String(command.themeIcon), style()->standardIcon(command.fallback)),
                  caption(id));
    action->setShortcut(command.shortcut);
    action->setToolTip(withShortcut(caption(id), command.shortcut));
    // No form is active yet, and a form's flags count as false until it sets them.
    action->setEnabled(false);
    connect(action, &QAction::triggered, this, [this, id] { choose(id); });
    actions_.at(static_cast<size_t>(i)) = action;
    if (id == tbCancel || id == tbDelete || id == tbPreview)
      addSeparator();
  }
}

// Qt would cut these connections only in the QObject base destructor, after the maps that forget()
// works on are gone.
HostToolBar::~HostToolBar()
{
  for (auto& [form, connection] : watched_)
    disconnect(connection);
}

QString HostToolBar::caption(TUserToolBar command)
{
  if (command < 0 || command >= commandCount)
    return {};
  return QString::fromUtf8(commands().at(static_cast<size_t>(command)).caption);
}

void HostToolBar::setActiveForm(TUserForm* form)
{
  active_ = form;
  showStates();
}

// The first flag a form sets creates its whole row as false, so commands it never mentioned stay
// disabled. Flags of a form in the background are only stored and show once it becomes active.
void HostToolBar::setToolState(QObject* form, TUserToolBar command, bool enabled)
{
  if (command < 0 || command >= commandCount)
    return;
  watch(form);
  auto [entry, added] = states_.try_emplace(form);
  if (added)
    entry->second.fill(false);
  entry->second.at(static_cast<size_t>(command)) = enabled;
  if (form == active_)
    showStates();
}

bool HostToolBar::toolState(QObject* form, TUserToolBar command) const
{
  const auto entry = states_.find(form);
  if (entry == states_.end() || command < 0 || command >= commandCount)
    return false;
  return entry->second.at(static_cast<size_t>(command));
}

void HostToolBar::setReadOnly(bool readOnly)
{
  readOnly_ = readOnly;
  showStates();
}

bool HostToolBar::writes(TUserToolBar command)
{
  return command == tbAppend || command == tbInsert || command == tbSave || command == tbDelete ||
         command == tbErase;
}

// A button that was handed over before is left alone, so a repeated call adds no second action.
void HostToolBar::addUserButton(TUserForm* form, QAbstractButton* button)
{
  if (!button || userButtonAction(button))
    return;
  watch(form);
  // The button stays the form's: the toolbar shows an action that clicks it, and the form's
  // own copy is hidden so it is not offered twice.
  QAction* action = addAction(button->icon(), button->text());
  action->setToolTip(
      withShortcut(button->toolTip().isEmpty() ? button->text() : button->toolTip(), button->shortcut()));
  action->setEnabled(button->isEnabled());
  // The action can outlive its button, as it is deleted only with the form; the QPointer turns a
  // click after that into nothing.
  QPointer<QAbstractButton> target = button;
  connect(action, &QAction::triggered, this, [target] {
    plat::guarded([&] {
      if (target && target->isEnabled())
        target->click();
    });
  });
  button->hide();
  button->installEventFilter(this);
  buttons_[form].push_back({button, action});
  showStates();
}

void HostToolBar::setUserButtonState(QAbstractButton* button, bool enabled)
{
  if (!button)
    return;
  button->setEnabled(enabled);
  if (QAction* action = userButtonAction(button))
    action->setEnabled(enabled);
}

bool HostToolBar::eventFilter(QObject* watched, QEvent* event)
{
  if (event->type() == QEvent::EnabledChange)
    if (auto* button = qobject_cast<QAbstractButton*>(watched))
      if (QAction* action = userButtonAction(button))
        action->setEnabled(button->isEnabled());
  return QToolBar::eventFilter(watched, event);
}

// The entry of a destroyed button holds null and would match a null argument, so the callers here
// rule out null first.
QAction* HostToolBar::userButtonAction(QAbstractButton* button) const
{
  for (const auto& [form, list] : buttons_)
    for (const UserButton& entry : list)
      if (entry.button == button)
        return entry.action;
  return nullptr;
}

// The connection is kept for the destructor, and its presence in the map stops a second one for
// the same form.
void HostToolBar::watch(QObject* form)
{
  if (!form || watched_.count(form))
    return;
  watched_[form] = connect(form, &QObject::destroyed, this, [this, form] { forget(form); });
}

// The form is already down to its QObject part here, so its address serves as a key and nothing is
// called on it. Deleting an action also takes it off the toolbar.
void HostToolBar::forget(QObject* form)
{
  if (active_ == form)
    active_ = nullptr;
  watched_.erase(form);
  states_.erase(form);
  const auto entry = buttons_.find(form);
  if (entry != buttons_.end()) {
    for (const UserButton& button : entry->second)
      delete button.action;
    buttons_.erase(entry);
  }
  showStates();
}

// The lock is tested here as well as in showStates(), so a writing command stops before the user
// is asked to confirm it.
void HostToolBar::choose(TUserToolBar command)
{
  TUserForm* form = activeForm();
  // A key press reaches here even for a command shown disabled only by the read-only lock.
  if (!form || (readOnly_ && writes(command)))
    return;
  plat::guarded([&] {
    if (confirmCommand(*form, command))
      form->runCommand(command);
  });
}

// With no active form the commands are disabled and the handed-over buttons hidden. With the lock
// on, a save the form has enabled still shows disabled, while its print stays enabled.
void HostToolBar::showStates()
{
  for (int i = 0; i < commandCount; ++i) {
    const auto command = static_cast<TUserToolBar>(i);
    actions_.at(static_cast<size_t>(i))
        ->setEnabled(toolState(active_, command) && !(readOnly_ && writes(command)));
  }
  for (const auto& [form, list] : buttons_)
    for (const UserButton& button : list)
      button.action->setVisible(form == active_);
}

} // namespace desk
