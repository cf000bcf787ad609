/*
 * Shows the module's forms in an MDI area and acts as the host they call back. The constructor
 * turns the module's menu lines into menus and registers a creation handler with
 * plat::Application; a menu choice or openExport calls the module's form export, and formCreated
 * then equips the new form with services and data connections. Activating a sub-window points the
 * shared toolbar at its form. Forms run module code, so the window has to be destroyed while the
 * module is still loaded.
 */
#include "desk/MainWindow.h"

#include "platform/forms/Application.h"
#include "platform/grid/DBGrid.h"
#include "desk/Database.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "desk/FormServices.h"
#include "desk/GridPrinter.h"
#include "desk/HostSession.h"
#include "desk/HostToolBar.h"
#include "desk/MenuBuilder.h"
#include "desk/ModuleLoader.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QStatusBar>
#include <algorithm>
#include <stdexcept>

MainWindow::MainWindow(HostSession& session, const ModuleLoader& module)
    : session_(session)
    , module_(module)
    , mdi_(new QMdiArea(this))
    , toolBar_(new HostToolBar(this))
{
  setWindowTitle(QStringLiteral("专家库"));
  resize(1100, 720);
  mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(mdi_);
  addToolBar(toolBar_);

  // The module's menus, from its menu lines.
  const auto invoke = module.function<TInvokeInterfaceV10>("InvokeInterfaceV10");
  // Without this export there are no menu lines and so no way to open a form; construction stops
  // here.
  if (!invoke)
    throw std::runtime_error(
        QStringLiteral("模块 %1 没有导出 InvokeInterfaceV10").arg(module.path()).toStdString());
  MenuBuilder menus(session_.settings());
  const std::vector<MenuLine> lines = MenuBuilder::parse(menus.collect(invoke));
  for (const MenuLine& line : lines)
    if (!line.separator) {
      // Records which exports the menus offer; openExport accepts no others. The captions serve
      // openForm.
      menuExports_.append(line.exportName);
      menuCaptions_.insert(line.exportName, line.item);
    }
  MenuBuilder::build(
      *menuBar(), lines,
      [&module](const QString& name) { return module.function<TFormExport>(name.toUtf8().constData()); },
      [this](const QString& name, TFormExport formExport) { openForm(name, formExport); });
  // Built after the module's menus so that it stands behind them in the menu bar.
  buildWindowMenu();

  statusBar()->addPermanentWidget(new QLabel(QStringLiteral("数据库: %1    单位: %2")
                                                 .arg(Database::displayName(session_.connectionString()))
                                                 .arg(session_.inc())));

  connect(mdi_, &QMdiArea::subWindowActivated, this, &MainWindow::activated);

  plat::Application& application = plat::Application::instance();
  application.setMainWindow(this, mdi_);
  // The handler captures this window, so the destructor has to clear it before the window is gone.
  application.setMainCreationHandler([this](QObject* sender) { formCreated(sender); });
}

MainWindow::~MainWindow()
{
  // Forms go first, while the application still knows this window and its MDI area.
  closeForms();
  plat::Application& application = plat::Application::instance();
  application.setMainCreationHandler({});
  application.setMainWindow(nullptr, nullptr);
}

void MainWindow::closeForms()
{
  // The toolbar lets go of its form before that form is deleted.
  toolBar_->setActiveForm(nullptr);
  for (QMdiSubWindow* sub : mdi_->subWindowList())
    delete sub;
  // Deleting a sub-window also deletes the form inside it, which turns its QPointer null. This
  // loop then removes forms that had no sub-window, and deleting null does nothing.
  for (const QPointer<TUserForm>& form : forms_)
    delete form.data();
  forms_.clear();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
  mdi_->closeAllSubWindows();
  // A form can refuse to close, for instance over unsaved input. If one sub-window remains, the
  // main window stays open too.
  if (!mdi_->subWindowList().isEmpty()) {
    event->ignore();
    return;
  }
  event->accept();
}

void MainWindow::buildWindowMenu()
{
  QMenu* menu = menuBar()->addMenu(QStringLiteral("窗口(&W)"));
  menu->addAction(QStringLiteral("层叠(&C)"), mdi_, &QMdiArea::cascadeSubWindows);
  menu->addAction(QStringLiteral("平铺(&T)"), mdi_, &QMdiArea::tileSubWindows);
  menu->addAction(QStringLiteral("下一个(&N)"), QKeySequence::NextChild, mdi_, &QMdiArea::activateNextSubWindow);
  menu->addAction(QStringLiteral("全部关闭(&A)"), mdi_, &QMdiArea::closeAllSubWindows);
  menu->addSeparator();
  menu->addAction(QStringLiteral("退出(&X)"), QKeySequence::Quit, this, &QWidget::close);
}

// Reached through the creation handler, also for forms that another form creates. Objects that are
// not a TUserForm are ignored.
void MainWindow::formCreated(QObject* sender)
{
  auto* form = qobject_cast<TUserForm*>(sender);
  if (!form)
    return;
  fillFormServices(*form, session_, *this);
  connectDataSets(*form, session_.connectionString());
  if (!creatingCaption_.isEmpty()) {
    form->setCaption(creatingCaption_);
    // Cleared at first use, so that further forms created during the same export call keep their
    // own captions.
    creatingCaption_.clear();
  }
  // Forms closed since the last call have left null pointers; dropping them keeps the list from
  // growing with each form opened.
  forms_.erase(std::remove_if(forms_.begin(), forms_.end(), [](const auto& kept) { return kept.isNull(); }),
               forms_.end());
  forms_.emplace_back(form);
}

void MainWindow::openForm(const QString& exportName, TFormExport formExport)
{
  // The editor's own caption is its class name: users know it by its menu item.
  if (exportName == QLatin1String("EvaluateExpertForm"))
    creatingCaption_ = menuCaptions_.value(exportName);
  // Covers an export that fails or creates no form: the caption would otherwise pass to the next
  // form created.
  const auto forget = qScopeGuard([this] { creatingCaption_.clear(); });
  plat::guarded([&] {
    TUserForm* form = formExport(this);
    if (!form)
      statusBar()->showMessage(QStringLiteral("%1 没有打开窗口").arg(exportName), 5000);
  });
}

bool MainWindow::openExport(const QString& exportName)
{
  // Only what the module offers as a window: any other symbol could be anything at all.
  if (!menuExports_.contains(exportName))
    return false;
  const auto formExport = module_.function<TFormExport>(exportName.toUtf8().constData());
  if (!formExport)
    return false;
  openForm(exportName, formExport);
  return true;
}

void MainWindow::activated()
{
  QMdiSubWindow* sub = mdi_->activeSubWindow();
  // With no active sub-window, or with one whose widget is not a TUserForm, the toolbar is left
  // without a form.
  toolBar_->setActiveForm(sub ? qobject_cast<TUserForm*>(sub->widget()) : nullptr);
}

void MainWindow::showError(const QString& text)
{
  plat::messageBox({this, text, QStringLiteral("数据库错误"), plat::mbOk, plat::MessageIcon::Error, {}});
}

// The sign of value carries the protocol: -5 starts a run of 5 steps, 3 reports step 3, and 0 ends
// the run. A new start replaces a dialog still open. Steps without a dialog are ignored.
void MainWindow::progress(QObject*, int value)
{
  if (value < 0) {
    delete progress_.data();
    progress_ = new QProgressDialog(QStringLiteral("正在检查和创建数据表…"), QString(), 0, -value, this);
    progress_->setWindowTitle(QStringLiteral("数据表维护"));
    progress_->setWindowModality(Qt::WindowModal);
    // Zero shows the dialog at once instead of after Qt's usual delay for short tasks.
    progress_->setMinimumDuration(0);
    progress_->setValue(0);
  } else if (progress_) {
    if (value > 0) {
      progress_->setValue(value);
    } else {
      progress_->setValue(progress_->maximum());
      delete progress_.data();
    }
  }
}

void MainWindow::addUserButton(TUserForm* form, QAbstractButton* button)
{
  toolBar_->addUserButton(form, button);
}

void MainWindow::setToolState(TUserForm* form, QObject* sender, TUserToolBar command, bool enabled)
{
  // A user button is found by the sender itself; the standard commands are kept by form and
  // command.
  if (command == tbUserButton)
    toolBar_->setUserButtonState(qobject_cast<QAbstractButton*>(sender), enabled);
  else
    toolBar_->setToolState(form, command, enabled);
}

QString MainWindow::toolCaption(TUserToolBar command) const
{
  return HostToolBar::caption(command);
}

void MainWindow::printGrid(plat::DBGrid* grid, const QString& title, const QString& subtitle, bool preview)
{
  if (!grid)
    return;
  const GridPrinter printer(*grid, title, subtitle);
  if (preview)
    printer.preview(this);
  else
    printer.printWithDialog(this);
}
