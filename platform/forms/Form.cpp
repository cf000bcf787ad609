#include "platform/forms/Form.h"

#include "platform/forms/Application.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"

#include <QCloseEvent>
#include <QFont>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopedValueRollback>
#include <QShowEvent>

#include <algorithm>

namespace plat {

namespace {

ModalRunner& installedRunner()
{
  static ModalRunner runner;
  return runner;
}

// Modal dialogs centre over their owner's window; other owners give no Qt parent.
QWidget* dialogParent(QObject* owner)
{
  auto* widget = qobject_cast<QWidget*>(owner);
  return widget ? widget->window() : nullptr;
}

// The forms' layout font, Tahoma 12 pixels high; where Tahoma is missing the CJK font draws it,
// so Chinese captions render in the same face as the rest.
QFont layoutFont()
{
  static const bool substituted = [] {
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("WenQuanYi Micro Hei"));
    return true;
  }();
  Q_UNUSED(substituted);
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(12);
  return font;
}

} // namespace

// Lives as a child of the owner, so the owner's destruction frees the form.
class Form::OwnerLink final : public QObject {
public:
  OwnerLink(QObject* owner, Form* form) : QObject(owner), form_(form) {}

  ~OwnerLink() override
  {
    if (!form_)
      return;
    Form* form = form_;
    form_ = nullptr;
    form->ownerLink_ = nullptr;
    delete form;
  }

  Form* form_;
};

void setModalRunner(ModalRunner runner)
{
  installedRunner() = std::move(runner);
}

int runModal(QDialog& dialog)
{
  if (!installedRunner())
    return dialog.exec();
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.show();
  const int result = installedRunner()(dialog);
  if (dialog.isVisible())
    dialog.done(result);
  return result;
}

Form::Form(QObject* owner) : QDialog(dialogParent(owner)), owner_(owner)
{
  setFont(layoutFont());
  if (owner)
    ownerLink_ = new OwnerLink(owner, this);
}

Form::~Form()
{
  if (ownerLink_) {
    ownerLink_->form_ = nullptr;
    delete ownerLink_;
  }
  // A form freed on its own must not leave an empty frame in the MDI area; a frame that is
  // itself being destroyed is no longer a QMdiSubWindow.
  if (QMdiSubWindow* frame = subWindow())
    frame->deleteLater();
}

void Form::showForm()
{
  QMdiArea* area = Application::instance().mdiArea();
  if (style_ == FormStyle::MdiChild && area) {
    QMdiSubWindow* frame = subWindow();
    if (!frame) {
      const QSize client = size(); // the layout's client area; the frame grows around it
      frame = area->addSubWindow(this);
      frame->setAttribute(Qt::WA_DeleteOnClose);
      // done() only hides the dialog; the frame around it has to close as well.
      connect(this, &QDialog::finished, frame, &QMdiSubWindow::close);
      sub_ = frame;
      frame->show();
      frame->resize(client + (frame->size() - size()));
      // The area places a frame by the size it had before; grown, it may hang out of view.
      const QRect view = area->viewport()->rect();
      const QSize fitted = frame->size().boundedTo(view.size()).expandedTo(frame->minimumSizeHint());
      const QPoint place(std::max(view.left(), std::min(frame->x(), view.right() - fitted.width() + 1)),
                         std::max(view.top(), std::min(frame->y(), view.bottom() - fitted.height() + 1)));
      frame->setGeometry(QRect(place, fitted));
    }
    frame->show();
    area->setActiveSubWindow(frame);
    return;
  }
  show();
  raise();
  activateWindow();
}

int Form::showModal()
{
  modalResult_ = mrNone;
  const int result = runModal(*this);
  modalResult_ = result;
  return result;
}

void Form::setModalResult(int result)
{
  modalResult_ = result;
  if (result != mrNone)
    done(result);
}

void Form::done(int result)
{
  modalResult_ = result;
  // The frame closes from inside done(): the form has decided to go and asks nothing.
  const QScopedValueRollback<bool> leaving(leaving_, true);
  QDialog::done(result);
}

void Form::reject()
{
  done(mrCancel);
}

void Form::doCreate()
{
  if (!OnCreate)
    return;
  try {
    OnCreate();
  } catch (...) {
    if (!handleCreateException(std::current_exception()))
      throw;
  }
}

bool Form::handleCreateException(std::exception_ptr)
{
  return false;
}

void Form::showEvent(QShowEvent* event)
{
  QDialog::showEvent(event);
  if (!event->spontaneous() && OnShow)
    guarded(OnShow);
}

bool Form::confirmLeave()
{
  if (!hasPendingChanges())
    return true;
  switch (askSaveChanges(this, caption())) {
  case mbSave:
    return savePendingChanges();
  case mbDiscard:
    discardPendingChanges();
    return true;
  default:
    return false;
  }
}

void Form::closeEvent(QCloseEvent* event)
{
  // A form ended by done() is leaving by its own decision; a hidden one, inside a minimized
  // frame for instance, still holds its work.
  bool leave = true;
  if (!leaving_)
    guarded([&] { leave = confirmLeave(); });
  if (!leave) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void Form::keyPressEvent(QKeyEvent* event)
{
  // A window inside the main window is closed by its frame, never by an Esc nothing else took.
  if (style_ == FormStyle::MdiChild && event->key() == Qt::Key_Escape &&
      event->modifiers() == Qt::NoModifier) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void Form::runDestroy()
{
  if (destroyRan_)
    return;
  destroyRan_ = true;
  if (OnDestroy)
    guarded(OnDestroy);
}

} // namespace plat
