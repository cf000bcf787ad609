#pragma once

#include "desk/session/HostUi.h"
#include "host/ModuleExports.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <vector>

class QLabel;
class QMdiArea;
class QProgressDialog;

namespace desk {

class HelpWindow;
class HostSession;
class HostToolBar;
class ModuleLoader;

// The host's MDI frame: the module's menus, the toolbar of the active form, and the creation
// handler that fills the services of every module form.
class MainWindow final : public QMainWindow, public HostUi {
  Q_OBJECT
public:
  // Throws std::runtime_error when the module does not announce its menus.
  MainWindow(HostSession& session, const ModuleLoader& module);
  ~MainWindow() override;

  QMdiArea* mdiArea() const { return mdi_; }
  HostToolBar* hostToolBar() const { return toolBar_; }

  // Closes every module window and frees every module form: before the module is unloaded.
  void closeForms();

  // Opens a module window as its menu item does. Empty when it opened, else why not.
  QString openExport(const QString& exportName);

  // The active window's print command, written to a PDF file instead of a printer.
  void printToPdf(const QString& fileName);

  // What the about box says: program, version, database, licences.
  QString aboutText() const;
  void showAbout();

  // The manual at the chapter of the window with these class names, most derived first, over
  // the window asking; F1 asks it for the window it was pressed in, "帮助 → 使用说明" for none.
  HelpWindow* showManual(const QStringList& classNames, QWidget* window);
  HelpWindow* helpWindow() const;
  static QStringList classNamesOf(const QObject* window);

  // The status bar's mark of a database that allows no change, shown when read-only.
  QLabel* readOnlyMark() const { return readOnlyMark_; }
  void setReadOnly(bool readOnly);

  // The database's own words after a refused statement, under a sentence saying what failed.
  void showError(const QString& text, const QString& detail) override;
  void progress(QObject* sender, int value) override;
  void addUserButton(TUserForm* form, QAbstractButton* button) override;
  void setToolState(TUserForm* form, QObject* sender, TUserToolBar command, bool enabled) override;
  QString toolCaption(TUserToolBar command) const override;
  void printGrid(plat::DBGrid* grid, const QString& title, const QString& subtitle, bool preview) override;
  void printDocument(const plat::PrintDocument& document, bool preview) override;

protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // A module window's splitters are kept when it closes.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void formCreated(QObject* sender);
  void openForm(const QString& exportName, TFormExport formExport);
  void activated();
  void buildFileMenu();
  void buildWindowMenu();
  void buildHelpMenu();
  void restorePlace();
  void fitIntoScreen();
  void savePlace();
  void restoreSplitters(QWidget* form);
  void saveSplitters(QWidget* form);
  void choosePdf();
  void backupRegister();
  void restoreRegister();
  QObject* formOf(QWidget* widget);

  HostSession& session_;
  const ModuleLoader& module_;
  int framePolls_ = 0; // checks left for the window manager's frame
  QMdiArea* mdi_;
  HostToolBar* toolBar_;
  QLabel* readOnlyMark_;
  QPointer<QProgressDialog> progress_;
  std::vector<QPointer<TUserForm>> forms_;
  QStringList menuExports_;
  QPointer<HelpWindow> help_;
  QString pdfFile_;                      // set while a print command writes a PDF
  bool placedByDefault_ = false;         // no place remembered: sized to the screen once it is shown
  QHash<QString, QString> menuCaptions_; // export name -> its menu item's caption
  QString creatingCaption_;              // given to the window an export is creating
};

} // namespace desk
