/*
 * Runs the main window around the forms of a loaded module. A menu item leads to openForm(), which
 * calls the module's export; the application then reports the new form to formCreated(), which
 * gives it its services and database connection and keeps it in forms_. Activating a subwindow
 * points the toolbar at its form, and what that form prints comes back through printDocument().
 * Window place and splitter positions go through the session's settings. Forms have to be gone
 * before the window's members are, so the destructor starts with closeForms().
 */
#include "desk/window/MainWindow.h"

#include "desk/database/Database.h"
#include "desk/database/RegisterBackup.h"
#include "desk/printing/GridPrinter.h"
#include "desk/session/FormServices.h"
#include "desk/session/HostSession.h"
#include "desk/session/ModuleLoader.h"
#include "desk/window/DeskSetup.h"
#include "desk/window/HelpWindow.h"
#include "desk/window/HostToolBar.h"
#include "desk/window/MenuBuilder.h"
#include "desk/window/TileWindows.h"
#include "platform/forms/Application.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/forms/Form.h"
#include "platform/printing/PrintDocument.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPrinter>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace desk {

namespace {

// Places are stored under these keys, so changing one makes the window forget what users have
// saved under it.
const QString geometryKey = QStringLiteral("window/geometry");
const QString stateKey = QStringLiteral("window/state");
const QSize preferredSize(1100, 720);

// Forms of one class share their positions. A splitter without an object name goes by its index
// among the form's splitters: the second one in a class TSample is stored as
// "splitters/TSample/1", and adding a splitter before it shifts that number.
QString splitterKey(const QWidget* form, const QSplitter* splitter, int index)
{
  const QString name = splitter->objectName().isEmpty() ? QString::number(index) : splitter->objectName();
  return QStringLiteral("splitters/%1/%2").arg(QLatin1String(form->metaObject()->className()), name);
}

} // namespace

// Throws when the module lacks its menu export, since there would be no window to open. The menu
// bar takes its order from the calls here: file, the module's menus, window, help.
MainWindow::MainWindow(HostSession& session, const ModuleLoader& module)
    : session_(session), module_(module), mdi_(new QMdiArea(this)), toolBar_(new HostToolBar(this)),
      readOnlyMark_(new QLabel(QStringLiteral("只读"), this))
{
  setWindowTitle(setup::programName());
  setWindowIcon(setup::programIcon());
  mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(mdi_);
  addToolBar(toolBar_);

  // Needs the toolbar to exist, as the menu shares its print and preview actions.
  buildFileMenu();
  // The module's menus, from its menu lines.
  const auto invoke = module.function<TInvokeInterfaceV10>("InvokeInterfaceV10");
  if (!invoke)
    throw std::runtime_error(
        QStringLiteral("模块 %1 没有导出 InvokeInterfaceV10").arg(module.path()).toStdString());
  MenuBuilder menus(session_.settings());
  QStringList menuLines = menus.collect(invoke);
  // The extensions' items come after the module's own, in the same menus.
  if (const auto extensions = module.function<TExtensionInterface>("ExtensionInterface");
      extensions && module.extensionsOn())
    menuLines += menus.collect(extensions);
  const std::vector<MenuLine> lines = MenuBuilder::parse(menuLines);
  // Separators have no export. The names kept here are the ones openExport() accepts, and the
  // captions serve openForm().
  for (const MenuLine& line : lines)
    if (!line.separator) {
      menuExports_.append(line.exportName);
      menuCaptions_.insert(line.exportName, line.item);
    }
  MenuBuilder::build(
      *menuBar(), lines,
      [&module](const QString& name) { return module.function<TFormExport>(name.toUtf8().constData()); },
      [this](const QString& name, TFormExport formExport) { openForm(name, formExport); });
  buildWindowMenu();
  buildHelpMenu();
  // Filtering at the application lets eventFilter() see keys pressed in any window, not just in
  // children of this one.
  qApp->installEventFilter(this);

  // Where the user works: the database (never its password) and the tenant.
  statusBar()->addPermanentWidget(
      new QLabel(QStringLiteral("数据库: %1").arg(Database::displayName(session_.connectionString())), this));
  statusBar()->addPermanentWidget(new QLabel(
      QStringLiteral("单位: %1 %2").arg(session_.inc()).arg(session_.tenantName()).trimmed(), this));
  readOnlyMark_->setObjectName(QStringLiteral("ReadOnlyMark"));
  readOnlyMark_->setToolTip(QStringLiteral("数据库或您的权限不允许修改数据"));
  statusBar()->addPermanentWidget(readOnlyMark_);
  setReadOnly(session_.readOnly());

  // restoreState() finds toolbars by object name, so the toolbar has to be added and named before
  // this.
  restorePlace();

  connect(mdi_, &QMdiArea::subWindowActivated, this, &MainWindow::activated);

  plat::Application& application = plat::Application::instance();
  application.setMainWindow(this, mdi_);
  // Forms get their services, database connection and saved splitters through this handler, so it
  // must be in place before the first one is opened.
  application.setMainCreationHandler([this](QObject* sender) { formCreated(sender); });
}

// The forms go first, while the toolbar, the settings and the session can still be used. The
// handler captures this window and must not outlive it.
MainWindow::~MainWindow()
{
  closeForms();
  plat::Application& application = plat::Application::instance();
  application.setMainCreationHandler({});
  application.setMainWindow(nullptr, nullptr);
}

// Deletes without asking about changes; closeEvent() is where forms may refuse. No Close event
// comes this way, so the splitters are saved by hand.
void MainWindow::closeForms()
{
  toolBar_->setActiveForm(nullptr);
  for (const QPointer<TUserForm>& form : forms_)
    if (form)
      saveSplitters(form);
  // Deleting a subwindow deletes the form inside it and empties its QPointer. The loop after this
  // then deletes only forms that stood in no subwindow, as deleting null does nothing.
  for (QMdiSubWindow* sub : mdi_->subWindowList())
    delete sub;
  for (const QPointer<TUserForm>& form : forms_)
    delete form.data();
  forms_.clear();
}

// Each form may refuse to close. If one subwindow remains, the main window stays open and its
// place is not yet saved.
void MainWindow::closeEvent(QCloseEvent* event)
{
  mdi_->closeAllSubWindows();
  if (!mdi_->subWindowList().isEmpty()) {
    event->ignore();
    return;
  }
  savePlace();
  event->accept();
}

void MainWindow::showEvent(QShowEvent* event)
{
  QMainWindow::showEvent(event);
  // The window manager tells the frame's size only once the window is mapped.
  QTimer::singleShot(0, this, &MainWindow::fitIntoScreen);
  // A poll is still running from an earlier show, and one is enough.
  if (framePolls_ > 0)
    return;
  // Until it has framed the window, the title bar may lie above the screen: fit the frame once
  // the window manager has reported it, however late. Screens without one never report a frame.
  framePolls_ = 100;
  auto* poll = new QTimer(this);
  connect(poll, &QTimer::timeout, this, [this, poll] {
    // A frame shows as a difference between the outer and inner rectangles; while the two are
    // equal there is nothing to fit yet.
    const bool framed = frameGeometry() != geometry();
    if (framed && !screen()->availableGeometry().contains(frameGeometry()))
      fitIntoScreen();
    if ((framed && screen()->availableGeometry().contains(frameGeometry())) || --framePolls_ <= 0) {
      // Back at zero, the next show may start a new poll.
      framePolls_ = 0;
      poll->deleteLater();
    } else {
      poll->start();
    }
  });
  poll->setSingleShot(true);
  poll->start(50);
}

// With no saved geometry restoreGeometry() fails and the window is centred instead. The resize
// comes first because rect() supplies half the size: on a free area of 1920 by 1080 the centre
// (959, 539) less (549, 359) puts the window at (410, 180).
void MainWindow::restorePlace()
{
  QSettings& settings = session_.settings();
  if (!restoreGeometry(settings.value(geometryKey).toByteArray())) {
    placedByDefault_ = true;
    resize(preferredSize);
    move(screen()->availableGeometry().center() - rect().center());
  }
  restoreState(settings.value(stateKey).toByteArray());
  fitIntoScreen();
}

// Shrinks and shifts the window until it lies, frame included, in the free area of its screen. A
// maximized or full-screen window is left to the window manager.
void MainWindow::fitIntoScreen()
{
  if (isMaximized() || isFullScreen())
    return;
  const QRect available = screen()->availableGeometry();
  const QRect outer = frameGeometry();
  const QRect inner = geometry();
  QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                 outer.bottom() - inner.bottom());
  // Until the window manager has framed the window, leave room for a title bar and borders: a
  // window placed at the screen's top before that has its title bar pushed above it. Offscreen
  // there never is a frame.
  const bool neverFramed = QGuiApplication::platformName() == QLatin1String("offscreen") ||
                           QGuiApplication::platformName() == QLatin1String("minimal");
  if (frame.isNull() && (!isVisible() || !neverFramed))
    frame = QMargins(8, 40, 8, 8);
  // Room for the inside of the window. A free area of 1280 by 720 with the assumed margins leaves
  // 1264 by 672 starting at (8, 40), so a first start gets 1100 by 672.
  const QRect room = available.marginsRemoved(frame);
  // A first start takes the room the screen has, up to the size the windows were laid out for.
  const QSize size = (placedByDefault_ ? preferredSize : inner.size()).boundedTo(room.size());
  // The preferred size counts until one run with the window visible; after that the size the user
  // gives it is kept. The run from restorePlace() comes before the window is shown and leaves the
  // flag set.
  if (isVisible())
    placedByDefault_ = false;
  if (size != inner.size())
    resize(size);
  // QRect::right() is the last pixel inside, hence the + 1. As the size was bounded to the room,
  // the upper limit never falls below the lower one, which std::clamp requires. In the 1280 by 720
  // example the left edge may lie between 8 and 172.
  const QPoint place(std::clamp(inner.left(), room.left(), room.right() - size.width() + 1),
                     std::clamp(inner.top(), room.top(), room.bottom() - size.height() + 1));
  if (place != inner.topLeft())
    move(place - QPoint(frame.left(), frame.top())); // move() places the frame
}

void MainWindow::savePlace()
{
  session_.settings().setValue(geometryKey, saveGeometry());
  session_.settings().setValue(stateKey, saveState());
}

// Keys are built exactly as in saveSplitters(), by the same search order. A splitter with nothing
// saved keeps the position its form gave it.
void MainWindow::restoreSplitters(QWidget* form)
{
  const QList<QSplitter*> splitters = form->findChildren<QSplitter*>();
  for (int i = 0; i < splitters.size(); ++i) {
    const QByteArray state = session_.settings().value(splitterKey(form, splitters.at(i), i)).toByteArray();
    if (!state.isEmpty())
      splitters.at(i)->restoreState(state);
  }
}

void MainWindow::saveSplitters(QWidget* form)
{
  const QList<QSplitter*> splitters = form->findChildren<QSplitter*>();
  for (int i = 0; i < splitters.size(); ++i)
    session_.settings().setValue(splitterKey(form, splitters.at(i), i), splitters.at(i)->saveState());
}

// Returning true for F1 keeps the key from the widget that has the focus. Inside the manual the
// key is swallowed too, so the chapter being read stays.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
  // F1 anywhere, a modal dialog included: a shortcut of this window would be blocked by one.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
      auto* widget = static_cast<QWidget*>(watched);
      if (!help_ || (widget != help_.data() && !help_->isAncestorOf(widget)))
        showManual(classNamesOf(formOf(widget)), widget->window());
      return true;
    }
  }
  // The splitters are read while the form is still whole, before it handles the close.
  if (event->type() == QEvent::Close)
    if (auto* form = qobject_cast<TUserForm*>(watched))
      saveSplitters(form);
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::buildFileMenu()
{
  QMenu* menu = menuBar()->addMenu(QStringLiteral("文件(&F)"));
  menu->setObjectName(QStringLiteral("FileMenu"));
  // The toolbar's own commands, so a menu item is enabled exactly when its button is.
  menu->addAction(toolBar_->action(tbPrinter));
  menu->addAction(toolBar_->action(tbPreview));
  QAction* pdf = menu->addAction(QStringLiteral("打印到 PDF(&D)…"), this, &MainWindow::choosePdf);
  pdf->setObjectName(QStringLiteral("PrintToPdf"));
  // The item follows the print action by its change signal alone, so it must start in the same
  // state, disabled.
  pdf->setEnabled(false);
  connect(toolBar_->action(tbPrinter), &QAction::enabledChanged, pdf, &QAction::setEnabled);
  menu->addSeparator();
  QAction* backup = menu->addAction(QStringLiteral("备份数据库(&B)…"), this, &MainWindow::backupRegister);
  backup->setObjectName(QStringLiteral("BackupRegister"));
  QAction* restore = menu->addAction(QStringLiteral("恢复(&R)…"), this, &MainWindow::restoreRegister);
  restore->setObjectName(QStringLiteral("RestoreRegister"));
  menu->addSeparator();
  QAction* quit = menu->addAction(QStringLiteral("退出(&X)"), QKeySequence::Quit, this, &QWidget::close);
  quit->setObjectName(QStringLiteral("Quit"));
}

void MainWindow::buildWindowMenu()
{
  QMenu* menu = menuBar()->addMenu(QStringLiteral("窗口(&W)"));
  menu->addAction(QStringLiteral("层叠(&C)"), mdi_, &QMdiArea::cascadeSubWindows);
  menu->addAction(QStringLiteral("平铺(&T)"), mdi_, [this] { tileWindows(*mdi_); });
  menu->addAction(QStringLiteral("下一个(&N)"), QKeySequence::NextChild, mdi_,
                  &QMdiArea::activateNextSubWindow);
  menu->addAction(QStringLiteral("全部关闭(&A)"), mdi_, &QMdiArea::closeAllSubWindows);
}

// The text after the tab is drawn in the key column without registering a shortcut. The item
// passes no class names, so the manual opens at its first chapter.
void MainWindow::buildHelpMenu()
{
  QMenu* menu = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
  menu->setObjectName(QStringLiteral("HelpMenu"));
  // F1 itself is caught for every window in eventFilter.
  menu->addAction(QStringLiteral("使用说明(&M)\tF1"), this, [this] { showManual({}, this); })
      ->setObjectName(QStringLiteral("Manual"));
  menu->addAction(QStringLiteral("关于(&A)…"), this, &MainWindow::showAbout)
      ->setObjectName(QStringLiteral("About"));
  menu->addAction(QStringLiteral("关于 Qt(&Q)…"), qApp, &QApplication::aboutQt);
}

// Lists the most derived class first and ends with QObject, so a chapter written for a base class
// can still be found. This window gives desk::MainWindow, QMainWindow, QWidget, QObject; null
// gives an empty list.
QStringList MainWindow::classNamesOf(const QObject* window)
{
  QStringList names;
  if (window)
    for (const QMetaObject* type = window->metaObject(); type; type = type->superClass())
      names << QString::fromLatin1(type->className());
  return names;
}

// Climbs from the focused widget through its parents and stops at the nearest form, so a dialog
// wins over the window that owns it.
QObject* MainWindow::formOf(QWidget* widget)
{
  // The module's window or dialog the key was pressed in; the frame itself when it was none.
  for (QWidget* each = widget; each; each = each->parentWidget())
    if (qobject_cast<plat::Form*>(each))
      return each;
  return this;
}

HelpWindow* MainWindow::helpWindow() const
{
  return help_;
}

// One manual window is used again and again and moves to a new owner when needed. If a dialog that
// owned it is destroyed, the manual goes too, help_ becomes null and the next call loads it anew.
HelpWindow* MainWindow::showManual(const QStringList& classNames, QWidget* window)
{
  // Over a modal dialog the manual must be its child, or the dialog would block it.
  QWidget* owner = window && window->isModal() ? window : this;
  if (!help_)
    help_ = new HelpWindow(Manual(Manual::folderFor(QCoreApplication::applicationDirPath())), owner);
  else if (help_->parentWidget() != owner)
    help_->setParent(owner, Qt::Window);
  help_->showChapterOf(classNames);
  help_->show();
  help_->raise();
  help_->activateWindow();
  return help_;
}

// Each arg() call fills the lowest number still open, so after the first three the tenant's number
// gets %4, the Qt version %5 and the tenant's name %6. With the name last, a percent sign in it is
// not taken for a placeholder.
QString MainWindow::aboutText() const
{
  return QStringLiteral("%1 %2\n评标专家的登记、查询与抽取。\n\n"
                        "数据库: %3\n单位: %4 %6\n\n"
                        "本程序使用 Qt %5, 依 GNU LGPL 第 3 版许可使用;\n"
                        "照片解码使用 libjpeg-turbo, 依 IJG 许可证和 BSD 许可证使用 "
                        "(This software is based in part on the work of the Independent JPEG Group).")
      .arg(setup::programName(), setup::version(), Database::displayName(session_.connectionString()))
      .arg(session_.inc())
      .arg(QLatin1String(qVersion()))
      .arg(session_.tenantName());
}

void MainWindow::showAbout()
{
  plat::messageBox({this,
                    aboutText(),
                    QStringLiteral("关于%1").arg(setup::programName()),
                    plat::mbOk,
                    plat::MessageIcon::Information,
                    {}});
}

// The label and the toolbar lock change together, so the status bar tells why the writing commands
// are disabled.
void MainWindow::setReadOnly(bool readOnly)
{
  readOnlyMark_->setVisible(readOnly);
  toolBar_->setReadOnly(readOnly);
}

// Called for each object the application reports as created; anything but a TUserForm is left
// alone. The saved splitter positions are applied here, when the form's splitters already exist.
void MainWindow::formCreated(QObject* sender)
{
  auto* form = qobject_cast<TUserForm*>(sender);
  if (!form)
    return;
  fillFormServices(*form, session_, *this);
  connectDataSets(*form, session_.connectionString());
  restoreSplitters(form);
  form->installEventFilter(this);
  // The caption is used up by the first form created, so a further form opened along with it keeps
  // its own.
  if (!creatingCaption_.isEmpty()) {
    form->setCaption(creatingCaption_);
    creatingCaption_.clear();
  }
  // Forms that were destroyed leave null entries; clearing them here keeps the list from growing
  // with each window opened.
  forms_.erase(std::remove_if(forms_.begin(), forms_.end(), [](const auto& kept) { return kept.isNull(); }),
               forms_.end());
  forms_.emplace_back(form);
}

void MainWindow::openForm(const QString& exportName, TFormExport formExport)
{
  // The editor's own caption is its class name: users know it by its menu item.
  if (exportName == QLatin1String("EvaluateExpertForm"))
    creatingCaption_ = menuCaptions_.value(exportName);
  // Clears the caption however the call ends. If no form was created, the next one would otherwise
  // take the wrong title.
  const auto forget = qScopeGuard([this] { creatingCaption_.clear(); });
  plat::guarded([&] {
    TUserForm* form = formExport(this);
    if (!form)
      statusBar()->showMessage(QStringLiteral("%1 没有打开窗口").arg(exportName), 5000);
  });
}

// Returns an empty text once the export has been called, and otherwise what stood in the way. An
// export that gives back no form is reported in the status bar, not in the result.
QString MainWindow::openExport(const QString& exportName)
{
  // Only what the module offers as a window: any other symbol could be anything at all.
  if (!menuExports_.contains(exportName))
    return QStringLiteral("模块的菜单中没有窗口 %1; 可以打开的有: %2")
        .arg(exportName, menuExports_.join(QStringLiteral(", ")));
  const auto formExport = module_.function<TFormExport>(exportName.toUtf8().constData());
  if (!formExport)
    return QStringLiteral("模块的菜单列出了窗口 %1, 但此版本的模块没有提供它").arg(exportName);
  openForm(exportName, formExport);
  return {};
}

// No active subwindow, or one holding something other than a TUserForm, leaves the toolbar without
// a form and its commands disabled.
void MainWindow::activated()
{
  QMdiSubWindow* sub = mdi_->activeSubWindow();
  toolBar_->setActiveForm(sub ? qobject_cast<TUserForm*>(sub->widget()) : nullptr);
}

void MainWindow::showError(const QString& text, const QString& detail)
{
  plat::messageBox({this, text, QStringLiteral("数据库错误"), plat::mbOk, plat::MessageIcon::Error, detail});
}

// The sign carries the meaning: -12 opens a dialog for 12 steps, 1 to 12 move it on, and 0 fills
// and removes it. Steps that arrive while no dialog is open are ignored.
void MainWindow::progress(QObject*, int value)
{
  if (value < 0) {
    // A run that starts before the last one ended replaces its dialog. The empty text given to the
    // new one leaves it without a cancel button.
    delete progress_.data();
    progress_ = new QProgressDialog(QStringLiteral("正在检查和创建数据表…"), QString(), 0, -value, this);
    progress_->setWindowTitle(QStringLiteral("数据表维护"));
    progress_->setWindowModality(Qt::WindowModal);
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

// For tbUserButton the sender is the button itself and the form is not needed. A sender of another
// kind becomes null in the cast, which the toolbar ignores.
void MainWindow::setToolState(TUserForm* form, QObject* sender, TUserToolBar command, bool enabled)
{
  if (command == tbUserButton)
    toolBar_->setUserButtonState(qobject_cast<QAbstractButton*>(sender), enabled);
  else
    toolBar_->setToolState(form, command, enabled);
}

QString MainWindow::toolCaption(TUserToolBar command) const
{
  return HostToolBar::caption(command);
}

// A name without the suffix gets one: "list" becomes "list.pdf", while "List.PDF" stays as typed.
// Cancelling the dialog gives an empty name and prints nothing.
void MainWindow::choosePdf()
{
  const QString fileName = QFileDialog::getSaveFileName(this, QStringLiteral("打印到 PDF"), QString(),
                                                        QStringLiteral("PDF 文件 (*.pdf)"));
  if (!fileName.isEmpty())
    printToPdf(fileName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)
                   ? fileName
                   : fileName + QStringLiteral(".pdf"));
}

// trigger() runs the form's print command before it returns, so printDocument() finds the file
// name set. Clearing it afterwards sends the next print to the printer dialog again.
void MainWindow::printToPdf(const QString& fileName)
{
  // The window prints as it always does; the host sends its pages to the file.
  pdfFile_ = fileName;
  toolBar_->action(tbPrinter)->trigger();
  pdfFile_.clear();
}

void MainWindow::printGrid(plat::DBGrid* grid, const QString& title, const QString& subtitle, bool preview)
{
  if (grid)
    printDocument(gridprinter::document(*grid, title, subtitle), preview);
}

// A preview opens on the screen even while a PDF name is set. Both ways of printing give back a
// text that is empty when there is nothing to tell the user.
void MainWindow::printDocument(const plat::PrintDocument& document, bool preview)
{
  if (preview) {
    document.preview(this);
    return;
  }
  QString refusal;
  if (!pdfFile_.isEmpty()) {
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(pdfFile_);
    // The paper size comes before setUp(), so whatever the document sets there has the last word.
    pdf.setPageSize(QPageSize(QPageSize::A4));
    document.setUp(pdf);
    refusal = document.print(pdf);
  } else {
    refusal = document.printWithDialog(this);
  }
  if (!refusal.isEmpty())
    plat::messageBox({this, refusal, QStringLiteral("打印"), plat::mbOk, plat::MessageIcon::Warning, {}});
}

// Only a database kept in a file can be copied from here; for one on a server the user gets advice
// instead. The same request is filled in again for each message.
void MainWindow::backupRegister()
{
  const RegisterBackup backup(session_.connectionString());
  plat::MessageRequest request;
  request.owner = this;
  request.title = QStringLiteral("备份数据库");
  if (!backup.onFile()) {
    request.text = backup.serverAdvice();
    request.icon = plat::MessageIcon::Information;
    plat::messageBox(request);
    return;
  }
  const QString target = QFileDialog::getSaveFileName(this, request.title, backup.defaultCopyName(),
                                                      QStringLiteral("数据库文件 (*.db)"));
  if (target.isEmpty())
    return;
  const auto outcome = backup.backup(target);
  request.text = outcome.message;
  request.icon = outcome.ok ? plat::MessageIcon::Information : plat::MessageIcon::Error;
  plat::messageBox(request);
}

// The order matters: choose the copy, confirm, close the windows, restore. Cancelling either
// question leaves the open windows as they were.
void MainWindow::restoreRegister()
{
  const RegisterBackup backup(session_.connectionString());
  plat::MessageRequest request;
  request.owner = this;
  request.title = QStringLiteral("恢复数据库");
  if (!backup.onFile()) {
    request.text = backup.serverAdvice();
    request.icon = plat::MessageIcon::Information;
    plat::messageBox(request);
    return;
  }
  const QString copy = QFileDialog::getOpenFileName(this, request.title, QFileInfo(backup.path()).path(),
                                                    QStringLiteral("数据库文件 (*.db);;所有文件 (*)"));
  if (copy.isEmpty())
    return;
  request.text = QStringLiteral("恢复会用备份替换整个数据库，所有单位的数据都恢复为备份时的状态。\n"
                                "当前数据库会先保存为 %1。\n要恢复吗？")
                     .arg(QDir::toNativeSeparators(plat::SqliteBackup::keptBeside(backup.path())));
  request.buttons = plat::mbYes | plat::mbNo;
  request.icon = plat::MessageIcon::Warning;
  if (plat::messageBox(request) != plat::mbYes)
    return;
  // The windows show what was there before: they close first, each asking about its changes
  mdi_->closeAllSubWindows();
  // The request still has the yes and no buttons of the question, and the messages from here on
  // only inform.
  request.buttons = plat::mbOk;
  // A form that refused to close may hold unsaved changes, so the database is left untouched.
  if (!mdi_->subWindowList().isEmpty()) {
    request.text = QStringLiteral("还有窗口未关闭，未恢复。");
    plat::messageBox(request);
    return;
  }
  const auto outcome = backup.restore(copy);
  request.text = outcome.message;
  request.icon = outcome.ok ? plat::MessageIcon::Information : plat::MessageIcon::Error;
  plat::messageBox(request);
}

} // namespace desk
