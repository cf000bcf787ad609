#pragma once

#include "platform/Export.h"

#include <QPointer>

#include <functional>

class QMdiArea;
class QObject;
class QWidget;

namespace plat {

// The one application object that host and module share: which window is the main window,
// whether it is an MDI frame, and the main window's creation handler that each new form calls.
class PLAT_API Application final {
public:
  static Application& instance();

  void setMainWindow(QWidget* window, QMdiArea* mdiArea); // mdiArea null: not an MDI frame
  QWidget* mainWindow() const;
  QMdiArea* mdiArea() const;
  bool isMdiFrame() const;

  // The main window's OnCreate: called with each new form as sender (see Form::doCreate).
  using CreationHandler = std::function<void(QObject* sender)>;
  void setMainCreationHandler(CreationHandler handler);
  const CreationHandler& mainCreationHandler() const;

private:
  Application() = default;
  QPointer<QWidget> window_;
  QPointer<QMdiArea> mdi_;
  CreationHandler onCreate_;
};

} // namespace plat
