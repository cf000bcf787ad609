/*
 * Gives module forms the host's services without a user at the screen. The constructor sets up a
 * session over settings in a temporary folder, makes its window the application's main window and
 * installs a handler that fills each TUserForm as it is created; errors are collected for the
 * caller to read.
 */
#include "bench/BenchHost.h"

#include "desk/session/FormServices.h"
#include "desk/window/HostToolBar.h"
#include "host/Userforms.h"
#include "platform/forms/Application.h"

#include <QMdiArea>

BenchHost::BenchHost(QString connectionString, QString databaseKind)
    : settings_(folder_.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat),
      session_(settings_, std::move(connectionString), std::move(databaseKind), 1),
      window_(std::make_unique<QMainWindow>())
{
  for (const char* right : {"Edit", "Update", "Delete", "Auditing"})
    settings_.setValue(QStringLiteral("rights/") + QLatin1String(right), true);
  auto* mdi = new QMdiArea(window_.get());
  window_->setCentralWidget(mdi);
  window_->resize(1024, 768);

  plat::Application& application = plat::Application::instance();
  application.setMainWindow(window_.get(), mdi);
  // The handler captures this object, so the destructor must take it away again.
  application.setMainCreationHandler([this](QObject* sender) {
    if (auto* form = qobject_cast<TUserForm*>(sender)) {
      desk::fillFormServices(*form, session_, *this);
      desk::connectDataSets(*form, session_.connectionString());
    }
  });
}

BenchHost::~BenchHost()
{
  plat::Application& application = plat::Application::instance();
  // Only if this window is still the main one: a host made later may have put its own window and
  // handler in place, and those must stay.
  if (application.mainWindow() == window_.get()) {
    application.setMainCreationHandler({});
    application.setMainWindow(nullptr, nullptr);
  }
}

void BenchHost::fillServices(TUserForm& form)
{
  desk::fillFormServices(form, session_, *this);
}

void BenchHost::showError(const QString&, const QString& detail)
{
  // Only the detail is kept; BenchFill puts it into its exception when table maintenance fails.
  errors_ << detail;
}

void BenchHost::progress(QObject*, int) {}

void BenchHost::addUserButton(TUserForm*, QAbstractButton*) {}

void BenchHost::setToolState(TUserForm*, QObject*, TUserToolBar, bool) {}

QString BenchHost::toolCaption(TUserToolBar command) const
{
  return desk::HostToolBar::caption(command);
}

void BenchHost::printGrid(plat::DBGrid*, const QString&, const QString&, bool) {}

void BenchHost::printDocument(const plat::PrintDocument&, bool) {}
