#pragma once

#include "host/Userforms.h"

#include <QPointer>
#include <QToolBar>

#include <array>
#include <map>
#include <vector>

class QAbstractButton;
class QAction;
class QKeySequence;

namespace desk {

// A tooltip that names the key: "保存 (Ctrl+S)".
QString withShortcut(const QString& text, const QKeySequence& shortcut);

// The host's toolbar: the eleven commands, enabled as the active form last asked, and the
// form's own buttons while that form is active.
class HostToolBar final : public QToolBar {
  Q_OBJECT
public:
  static constexpr int commandCount = tbUserButton;

  explicit HostToolBar(QWidget* parent = nullptr);
  ~HostToolBar() override;

  static QString caption(TUserToolBar command);
  QAction* action(TUserToolBar command) const { return actions_.at(static_cast<size_t>(command)); }

  void setActiveForm(TUserForm* form); // null when no form is active
  TUserForm* activeForm() const { return qobject_cast<TUserForm*>(active_.data()); }

  void setToolState(QObject* form, TUserToolBar command, bool enabled);
  bool toolState(QObject* form, TUserToolBar command) const; // false until set

  // A database that allows no change keeps the commands that write (append, insert, save,
  // delete, erase) disabled for every window, whatever the window asks.
  void setReadOnly(bool readOnly);
  static bool writes(TUserToolBar command);

  void addUserButton(TUserForm* form, QAbstractButton* button);
  void setUserButtonState(QAbstractButton* button, bool enabled);
  QAction* userButtonAction(QAbstractButton* button) const; // null when not handed over

protected:
  // A handed-over button that the form enables or disables itself is followed on the toolbar.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct UserButton {
    QPointer<QAbstractButton> button;
    QAction* action;
  };
  void watch(QObject* form);
  void forget(QObject* form);
  void choose(TUserToolBar command);
  void showStates();

  std::array<QAction*, commandCount> actions_{};
  // Held as a QObject: a form being destroyed is no TUserForm any more.
  QPointer<QObject> active_;
  std::map<QObject*, std::array<bool, commandCount>> states_;
  std::map<QObject*, std::vector<UserButton>> buttons_;
  std::map<QObject*, QMetaObject::Connection> watched_;
  bool readOnly_ = false;
};

} // namespace desk
