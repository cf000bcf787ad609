#include "platform/forms/Keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace plat {

namespace {

void postTabTo(QWidget* target)
{
  // An empty text: an edit that takes Tab as input ignores it, so it travels up and moves focus.
  QCoreApplication::postEvent(target,
                              new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QString()));
  QCoreApplication::postEvent(target,
                              new QKeyEvent(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier, QString()));
}

bool isEnter(const QKeyEvent* key)
{
  return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
         !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// Watches the application's key presses for the widgets of one form: a child that ignores the
// Return passes it on to its parents, so a filter on the form alone would miss those that a
// child keeps (a memo's line break).
class EnterAsTab final : public QObject {
public:
  static constexpr const char* objectNameText = "plat_EnterAsTab";

  explicit EnterAsTab(QWidget* form) : QObject(form), form_(form)
  {
    setObjectName(QLatin1String(objectNameText));
    qApp->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || !form_)
      return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget != form_ && !form_->isAncestorOf(widget))
      return false;
    if (!isEnter(static_cast<QKeyEvent*>(event)))
      return false;
    // The first delivery goes to the focus widget; the Tab follows once the Return is done.
    if (widget == QApplication::focusWidget())
      postTabTo(widget);
    // Reaching the form itself, the Return would press the default button.
    return widget == form_;
  }

private:
  QPointer<QWidget> form_;
};

} // namespace

void installEnterAsTab(QWidget* form)
{
  // Installed once per form: a second filter would post a second Tab.
  if (form &&
      !form->findChild<QObject*>(QLatin1String(EnterAsTab::objectNameText), Qt::FindDirectChildrenOnly))
    new EnterAsTab(form);
}

void postTab(QWidget* form)
{
  if (!form)
    return;
  QWidget* target = QApplication::focusWidget();
  if (!target || (target != form && !form->isAncestorOf(target)))
    target = form->focusWidget();
  postTabTo(target ? target : form);
}

} // namespace plat
