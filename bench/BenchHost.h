#pragma once

#include "desk/session/HostSession.h"
#include "desk/session/HostUi.h"

#include <QMainWindow>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The reference host's services over one database, filled into every new module form by an MDI
// main window, as users of tenant 1 get them. The window has no toolbar and no progress dialog,
// so those services do nothing; the settings are a file of its own, as on a first start, except
// that the module's four rights are granted on every database, so each benchmark does the same
// work on SQLite and PostgreSQL.
// While it lives its window is the application's main window; the forms it filled must be freed
// with or before that window.
class BenchHost final : public desk::HostUi {
public:
  BenchHost(QString connectionString, QString databaseKind);
  ~BenchHost() override;

  QMainWindow& window() const { return *window_; }

  // The services of a form made outside the main window (table maintenance, for one).
  void fillServices(TUserForm& form);

  // Kept instead of shown: a message box would wait for a click.
  const QStringList& errors() const { return errors_; }

  void showError(const QString& text, const QString& detail) override;
  void progress(QObject* sender, int value) override;
  void addUserButton(TUserForm* form, QAbstractButton* button) override;
  void setToolState(TUserForm* form, QObject* sender, TUserToolBar command, bool enabled) override;
  QString toolCaption(TUserToolBar command) const override;
  void printGrid(plat::DBGrid* grid, const QString& title, const QString& subtitle, bool preview) override;
  void printDocument(const plat::PrintDocument& document, bool preview) override;

private:
  QTemporaryDir folder_;
  QSettings settings_;
  desk::HostSession session_;
  QStringList errors_;
  // Last, so the forms it owns go while the services they call are still whole.
  std::unique_ptr<QMainWindow> window_;
};
