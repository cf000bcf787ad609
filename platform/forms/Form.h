#pragma once

#include "platform/Export.h"

#include <QDialog>
#include <QMdiSubWindow>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace plat {

enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2 };

enum class FormStyle { Normal, MdiChild };

// Runs a shown modal dialog and returns its modal result. The default runs QDialog::exec();
// tests install a runner that acts on the dialog and calls done().
using ModalRunner = std::function<int(QDialog& dialog)>;
PLAT_API void setModalRunner(ModalRunner runner); // empty restores the default
PLAT_API int runModal(QDialog& dialog);

// The form base: a QDialog that is freed with its owner, opens as an MDI child of the main
// window or runs modally, and has its creation hook run by create<>() after construction.
class PLAT_API Form : public QDialog {
  Q_OBJECT
public:
  explicit Form(QObject* owner);
  ~Form() override;

  QObject* owner() const { return owner_; }

  FormStyle formStyle() const { return style_; }
  void setFormStyle(FormStyle style) { style_ = style; }

  // Shows the form; an MDI child goes into the main window's QMdiArea.
  void showForm();
  QMdiSubWindow* subWindow() const { return qobject_cast<QMdiSubWindow*>(sub_.data()); }

  // Runs the form through the modal runner and returns the modal result.
  int showModal();
  int modalResult() const { return modalResult_; }
  void setModalResult(int result); // closes the form (done) when not mrNone

  // Every way of closing records the modal result; closing without a result means Cancel.
  void done(int result) override;
  void reject() override;

  QString caption() const { return windowTitle(); }
  void setCaption(const QString& caption) { setWindowTitle(caption); }

  // Events of the form, set by subclasses as a layout wires them.
  std::function<void()> OnCreate;
  std::function<void()> OnShow;
  std::function<void()> OnDestroy; // run by the subclass destructor through runDestroy()

  // The creation hook; create<>() runs it once the constructors have finished.
  virtual void doCreate();

  // Create-exception handling: true means the error of OnCreate was handled and creation goes on.
  virtual bool handleCreateException(std::exception_ptr error);

  // Unsaved work. A form that holds some answers true, and saves it (false when the save was
  // refused; the form says why itself) or drops it on request.
  virtual bool hasPendingChanges() const { return false; }
  virtual bool savePendingChanges() { return true; }
  virtual void discardPendingChanges() {}

  // Before the form closes or its work is replaced: with unsaved work, asks whether to save,
  // discard or stay, and does it. True when the form may go on.
  bool confirmLeave();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void runDestroy(); // call from the most derived destructor that set OnDestroy

private:
  class OwnerLink;
  QPointer<QObject> owner_;
  OwnerLink* ownerLink_ = nullptr; // a child of the owner; it frees the form with the owner
  QPointer<QWidget> sub_; // the MDI frame; a QWidget pointer stays sound while the frame is destroyed
  FormStyle style_ = FormStyle::Normal;
  int modalResult_ = mrNone;
  bool destroyRan_ = false;
  bool leaving_ = false; // inside done()
};

// Constructs a form and runs its creation hook. When the hook fails the form is freed and the
// error goes on to the caller.
template <class T, class... Args> T* create(Args&&... args)
{
  auto form = std::make_unique<T>(std::forward<Args>(args)...);
  form->doCreate();
  return form.release();
}

} // namespace plat
