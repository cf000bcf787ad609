/*
 * Drives the running program through its windows with synthetic mouse and key events and saves a
 * picture of the whole screen at each stop. A timer waits until the main window is up inside the
 * host's event loop, then the stops run one after another; a typical stop opens its window from a
 * menu, waits until it is drawn, takes the picture and closes the window again. A modal window can
 * hold up the very click that opens it, so such windows are handled from a timer or a modal runner
 * while that click is still under way. A failure is printed and remembered, and the tour moves on.
 */
#include "tests/screenshots/ScreenshotTour.h"

#include "desk/window/HostToolBar.h"
#include "desk/window/MainWindow.h"
#include "host/Userforms.h"
#include "platform/forms/Form.h"
#include "platform/views/ListView.h"
#include "platform/views/TreeView.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>

#include <cstdio>

namespace {

void say(const QString& text)
{
  std::fputs(("expert-screenshots: " + text + '\n').toLocal8Bit().constData(), stdout);
  // Flushed line by line, so progress is visible at once even when stdout is a pipe.
  std::fflush(stdout);
}

// A menu's text as shown, without the mark of its access key: "帮助(&H)" reads "帮助(H)".
QString shownText(const QAction* action)
{
  return QString(action->text()).remove(QLatin1Char('&'));
}

// Lets every posted paint, layout and reply from the display server be handled.
void eventRounds()
{
  // Handling one event can post further ones, so several passes are made; the fixed count keeps
  // the wait bounded when a window never stops posting.
  for (int round = 0; round < 5; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

QImage grabScreen()
{
  return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

} // namespace

ScreenshotTour::ScreenshotTour(const QDir& folder) : folder_(folder) {}

void ScreenshotTour::startWhenReady()
{
  // The host runs its maintenance and may show a progress dialog before its event loop; the
  // tour starts in that loop, with nothing modal in the way.
  auto* poll = new QTimer(qApp);
  poll->setInterval(20);
  QObject::connect(poll, &QTimer::timeout, [this, poll] {
    // The level is 1 only directly inside the outermost loop: it is 0 while startup code pumps
    // events by hand and 2 inside a dialog's exec. Until then the timer simply tries again 20 ms
    // later.
    if (QThread::currentThread()->loopLevel() != 1 || QApplication::activeModalWidget())
      return;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* window = qobject_cast<desk::MainWindow*>(widget); window && window->isVisible())
        window_ = window;
    if (!window_)
      return;
    // Stopped before the tour starts, because the tour pumps events at this same loop level and
    // another tick would start it a second time. Deletion is deferred since the timer is still
    // emitting its signal.
    poll->stop();
    poll->deleteLater();
    run();
  });
  poll->start();
}

void ScreenshotTour::run()
{
  if (!waitDrawn(window_)) {
    fail("the main window was not shown");
  } else {
    mainWindow();
    about();
    categories();
    editor();
    query();
    statistics();
    manual();
  }
  if (!window_)
    return;
  window_->close();
  // A window can refuse to close. The event loop is then ended with exit code 1, so the process
  // does not hang on a window left open.
  if (window_->isVisible()) {
    fail("the main window did not close");
    QCoreApplication::exit(1);
  }
}

void ScreenshotTour::mainWindow()
{
  shoot("main");
}

void ScreenshotTour::about()
{
  // If the item is missing no box opens, so the second message follows the first after
  // whileModal's timeout.
  const bool shown = whileModal(
      [this] {
        if (!chooseMenuItem("帮助(H)", "关于(A)"))
          fail("the menu 帮助(H) has no item 关于(A)");
      },
      [this](QWidget& box) {
        shoot("about");
        QTest::keyClick(&box, Qt::Key_Return);
      });
  if (!shown)
    fail("the about box did not open");
}

void ScreenshotTour::categories()
{
  if (!chooseMenuItem("专家库", "专业分类")) {
    fail("the menu 专家库 has no item 专业分类");
    return;
  }
  TUserForm* form = activeForm();
  if (!form || !waitDrawn(form)) {
    fail("the category window did not open");
    return;
  }
  shoot("categories");
  closeForm(form);
}

void ScreenshotTour::editor()
{
  if (!chooseMenuItem("专家库", "评标专家登记表")) {
    fail("the menu 专家库 has no item 评标专家登记表");
    return;
  }
  TUserForm* form = activeForm();
  if (!form || !waitDrawn(form)) {
    fail("the expert editor did not open");
    return;
  }
  // The toolbar's open button, as a user opens an expert: the dialog runs through the runner.
  QWidget* open = window_->hostToolBar()->widgetForAction(window_->hostToolBar()->action(tbOpen));
  if (!open || !open->isEnabled()) {
    fail("the editor offers no open button");
    closeForm(form);
    return;
  }
  // Stays mrNone if the click opens no dialog, so the check below covers that case as well as a
  // cancelled choice.
  int result = plat::mrNone;
  plat::setModalRunner([&](QDialog& dialog) { return result = chooseExpert(dialog); });
  QTest::mouseClick(open, Qt::LeftButton);
  // The runner refers to a local variable of this method, so it must be removed before the method
  // returns.
  plat::setModalRunner({});
  if (result != plat::mrOk) {
    fail("no expert was chosen in the open dialog");
  } else {
    waitDrawn(form);
    shoot("editor");
  }
  closeForm(form);
}

int ScreenshotTour::chooseExpert(QDialog& dialog)
{
  if (!waitDrawn(&dialog))
    return plat::mrCancel;
  auto* experts = dialog.findChild<plat::ListView*>("ExpertList");
  auto* ok = dialog.findChild<QPushButton*>("BtnOk");
  if (!experts || !ok || experts->count() == 0) {
    fail("the open dialog lists no expert");
    return plat::mrCancel;
  }
  QAbstractItemView* view = experts->view();
  const QModelIndex first = view->model()->index(0, 0);
  // visualRect is relative to the viewport, so the row has to be scrolled into view before its
  // centre can be clicked.
  view->scrollTo(first);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(first).center());
  eventRounds();
  if (experts->selectedIndex() != 0 || !ok->isEnabled()) {
    fail("a click on the first expert did not select it");
    return plat::mrCancel;
  }
  say("opening " + experts->caption(0));
  QTest::mouseClick(ok, Qt::LeftButton);
  // The click is delivered synchronously, so the button's handler has already set the result.
  return dialog.result();
}

void ScreenshotTour::query()
{
  // The browser comes with a later module; without it there is nothing to show yet.
  if (const QString refusal = window_->openExport("ExpertQueryForm"); !refusal.isEmpty()) {
    say("query.png skipped: " + refusal);
    return;
  }
  TUserForm* form = activeForm();
  if (!form || !waitDrawn(form)) {
    fail("the query browser did not open");
    return;
  }
  auto* tree = form->findChild<plat::TreeView*>("ItemTree");
  if (!tree) {
    fail("the query browser has no tree ItemTree");
    closeForm(form);
    return;
  }
  // The first category with categories below it: the root "全部专业" is the only top node.
  plat::TreeNode* chosen = nullptr;
  // The walk visits further nodes after a match, so the test on chosen keeps the first one. A root
  // is passed over for having no parent, a leaf for having no children.
  tree->forEachNode([&](plat::TreeNode* node) {
    if (!chosen && node->parentNode() && node->hasChildren())
      chosen = node;
  });
  if (!chosen) {
    fail("the query browser's tree has no category with children");
    closeForm(form);
    return;
  }
  // Through the tree's own selection, so the browser lists the subtree's experts.
  tree->select(chosen);
  tree->expandNode(chosen);
  waitDrawn(form);
  shoot("query");

  // The draw for the chosen category: its project step, then the draw with a panel drawn at
  // random. Both are modal, one after the other, within the click.
  auto* readin = form->findChild<QAbstractButton*>("BtnReadin");
  if (!readin || !readin->isEnabled()) {
    fail("the query browser offers no enabled 抽取 for " + chosen->text());
    closeForm(form);
    return;
  }
  bool drawShown = false;
  QTimer poll;
  poll.setInterval(20);
  QPointer<QWidget> project;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !waitDrawn(modal))
      return;
    // The first modal window met is remembered as the project step. Ticks that still find it
    // active do nothing more, so the name is typed once.
    if (!project) {
      project = modal;
      shoot("draw-project");
      if (auto* name = modal->findChild<QLineEdit*>("ProjectName"))
        name->insert(QStringLiteral("办公楼改造工程"));
      if (auto* ok = modal->findChild<QPushButton*>("BtnOk"))
        QTest::mouseClick(ok, Qt::LeftButton);
      else
        modal->close();
    } else if (modal != project) {
      poll.stop();
      drawShown = true;
      if (auto* random = modal->findChild<QPushButton*>("BtnRandom"))
        QTest::mouseClick(random, Qt::LeftButton);
      waitDrawn(modal);
      shoot("draw");
      // Closing the draw lets the click on the 抽取 button return.
      QTest::keyClick(modal, Qt::Key_Escape);
    }
  });
  // Started before the click, which may not return until both dialogs are closed. The wait after
  // it ends at once if the draw was already seen, and otherwise allows 5 seconds more.
  poll.start();
  QTest::mouseClick(readin, Qt::LeftButton);
  const bool reached = QTest::qWaitFor([&] { return drawShown; }, 5000);
  poll.stop();
  if (!reached)
    fail("the draw did not open");
  eventRounds();
  closeForm(form);
}

void ScreenshotTour::statistics()
{
  if (!chooseMenuItem("专家库", "专家统计")) {
    fail("the menu 专家库 has no item 专家统计");
    return;
  }
  TUserForm* form = activeForm();
  if (!form || !waitDrawn(form)) {
    fail("the statistics window did not open");
    return;
  }
  shoot("statistics");
  closeForm(form);
}

void ScreenshotTour::manual()
{
  if (!chooseMenuItem("帮助(H)", "使用说明(M)")) {
    fail("the menu 帮助(H) has no item 使用说明(M)");
    return;
  }
  // Found by object name under the main window and not through activeForm, hence closed directly.
  QWidget* help = window_->findChild<QWidget*>("HelpWindow");
  if (!help || !waitDrawn(help)) {
    fail("the manual did not open");
    return;
  }
  shoot("manual");
  help->close();
  eventRounds();
}

// The menu title must match exactly, but the item only by its beginning, so "关于(A)" also finds
// "关于(A)...". True means the item was clicked, not that a window opened; callers check that
// themselves. If the item opens a modal window, this may return only after that window has closed.
bool ScreenshotTour::chooseMenuItem(const QString& menu, const QString& item)
{
  QMenuBar* bar = window_->menuBar();
  for (QAction* title : bar->actions()) {
    QMenu* popup = title->menu();
    if (!popup || shownText(title) != menu)
      continue;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
    if (!waitDrawn(popup))
      return false;
    for (QAction* entry : popup->actions())
      if (shownText(entry).startsWith(item)) {
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(entry).center());
        eventRounds();
        return true;
      }
    popup->close();
  }
  return false;
}

// Runs act, and runs inside on the first modal window that appears meanwhile. The result is true
// once such a window was met, even if it was never drawn and was just closed, and false if none
// came within 5 seconds after act returned.
bool ScreenshotTour::whileModal(const std::function<void()>& act, const std::function<void(QWidget&)>& inside)
{
  bool reached = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || reached)
      return;
    // Stopped first, because waiting and taking pictures pump events and could bring further
    // ticks.
    poll.stop();
    reached = true;
    if (waitDrawn(modal))
      inside(*modal);
    else
      modal->close();
  });
  poll.start();
  act();
  // A window that opened without an event loop of its own is still to be reached.
  return QTest::qWaitFor([&] { return reached; }, 5000);
}

// Gives null when no sub-window is active or the active one holds something other than a
// TUserForm. Events are handled first, so a form just opened has had the chance to become active.
TUserForm* ScreenshotTour::activeForm() const
{
  eventRounds();
  const QMdiSubWindow* sub = window_->mdiArea()->activeSubWindow();
  return sub ? qobject_cast<TUserForm*>(sub->widget()) : nullptr;
}

void ScreenshotTour::closeForm(TUserForm* form)
{
  // The enclosing sub-window is closed, not just the form, so no empty frame stays in the MDI
  // area. Callers must not use the form afterwards.
  if (QMdiSubWindow* sub = form->subWindow())
    sub->close();
  eventRounds();
}

bool ScreenshotTour::waitDrawn(QWidget* widget)
{
  // Exposure belongs to top-level windows, so for a form inside the MDI area this checks the main
  // window, and the event rounds then let the form itself paint.
  if (!widget || !QTest::qWaitForWindowExposed(widget->window()))
    return false;
  eventRounds();
  return true;
}

void ScreenshotTour::shoot(const QString& name)
{
  // The screen settles once two pictures in a row agree; late paints would differ.
  QImage picture = grabScreen();
  // With grabs A, B, B the first round replaces A by B and the second stops, saving B. If the
  // screen never settles, as with a blinking caret, the last of the 20 grabs is used. Two null
  // images compare equal, so a failed grab leaves the loop early and is caught below.
  for (int round = 0; round < 20; ++round) {
    eventRounds();
    const QImage again = grabScreen();
    if (again == picture)
      break;
    picture = again;
  }
  const QString file = folder_.filePath(name + ".png");
  if (picture.isNull() || !picture.save(file)) {
    fail("could not save " + file);
    return;
  }
  say(file);
}

void ScreenshotTour::fail(const QString& text)
{
  // Never reset here, so one failed stop marks the whole tour.
  failed_ = true;
  std::fputs(("expert-screenshots: " + text + '\n').toLocal8Bit().constData(), stderr);
}
