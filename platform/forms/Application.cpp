/*
 * Keeps process-wide references to the main window, its MDI area and a creation callback in one
 * lazily built object.
 */
#include "platform/forms/Application.h"

#include <QMdiArea>
#include <QWidget>

namespace plat {

Application& Application::instance()
{
  static Application application;
  return application;
}

void Application::setMainWindow(QWidget* window, QMdiArea* mdiArea)
{
  window_ = window;
  mdi_ = mdiArea;
}

QWidget* Application::mainWindow() const
{
  return window_;
}

QMdiArea* Application::mdiArea() const
{
  return mdi_;
}

bool Application::isMdiFrame() const
{
  // Both members are QPointers, so this turns false by itself once either widget is destroyed.
  return window_ && mdi_;
}

void Application::setMainCreationHandler(CreationHandler handler)
{
  onCreate_ = std::move(handler);
}

const Application::CreationHandler& Application::mainCreationHandler() const
{
  return onCreate_;
}

} // namespace plat
