#pragma once

#include <QDir>
#include <QPointer>
#include <QString>

#include <functional>

namespace desk {
class MainWindow;
}
class QDialog;
class QWidget;
class TUserForm;

// Walks through the host's windows as a user does, once its main window runs, and saves a
// picture of the whole screen at each stop. Closes the main window when done.
class ScreenshotTour final {
public:
  explicit ScreenshotTour(const QDir& folder);

  // Waits for the main window to be up and idle in its event loop, then takes the tour.
  void startWhenReady();
  bool failed() const { return failed_; }

private:
  void run();
  void mainWindow();
  void about();
  void categories();
  void editor();
  void query();
  void statistics();
  void manual();

  // The menu bar's menu, then its item, each clicked with the mouse. False when missing.
  bool chooseMenuItem(const QString& menu, const QString& item);
  // Runs act, which shows a modal window and waits in it; inside gets that window once it is
  // drawn and has to close it.
  bool whileModal(const std::function<void()>& act, const std::function<void(QWidget&)>& inside);
  int chooseExpert(QDialog& dialog);
  TUserForm* activeForm() const;
  void closeForm(TUserForm* form);

  bool waitDrawn(QWidget* widget);
  void shoot(const QString& name);
  void fail(const QString& text);

  QDir folder_;
  QPointer<desk::MainWindow> window_;
  bool failed_ = false;
};
