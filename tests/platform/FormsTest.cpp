/*
 * Exercises the form, error boundary, message box, picture dialog and picture control layers
 * against live Qt widgets. The form tests build forms through `create<>`, show them as MDI
 * children, plain windows or modal dialogs, and check who frees what and which result comes back.
 * Process-wide hooks for error reports, modal loops, messages and the main window replace whatever
 * would block on a user, so they must be reset between tests; the shared fixture does this for the
 * tests that derive from it. Frees that Qt defers are forced through before a test checks that an
 * object is gone.
 */
#include "platform/forms/Application.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/forms/Form.h"
#include "platform/pictures/ImageControl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <memory>
#include <stdexcept>

using namespace plat;

namespace {

// Objects released with `deleteLater` stay alive until a deferred-delete event is delivered, and a
// plain `processEvents` call from a test body does not deliver those. They are therefore sent
// explicitly first, and the second call then handles what the deletions posted. Without this, a
// `QPointer` check right after a close would still see the object.
void flushDeletes()
{
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// Collects what reaches the default error report.
class ErrorReports : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The hook captures this fixture object, which gtest destroys after each test, so `TearDown`
    // has to remove it before the next test runs.
    setErrorReport([this](const QString& text) { reports.push_back(text); });
  }
  void TearDown() override
  {
    // An empty function takes a hook out again. These settings outlive a single test, and handlers
    // installed by test bodies capture locals that are already gone by now.
    setErrorReport({});
    setModalRunner({});
    setMessageHandler({});
    // The windows registered by the tests are locals of the test body, so the application must not
    // keep pointing at them.
    Application::instance().setMainWindow(nullptr, nullptr);
    Application::instance().setMainCreationHandler({});
  }
  std::vector<QString> reports;
};

class Forms : public ErrorReports {};

// A form whose constructor builds a widget that its creation handler uses.
class LabelledForm : public Form {
public:
  // The log is written both here and in the creation handler, so the order of the entries shows
  // which ran first. The handler reads `label`, which is only valid once this constructor has set
  // it.
  explicit LabelledForm(QObject* owner, std::vector<QString>* log) : Form(owner)
  {
    log->push_back("constructed");
    label = new QLabel(QStringLiteral("专家"), this);
    OnCreate = [this, log] { log->push_back("create:" + label->text()); };
  }
  QLabel* label = nullptr;
};

class ThrowingForm : public Form {
public:
  // `destroyed` points to a flag outside the form, because the flag has to be readable after the
  // form is gone.
  ThrowingForm(QObject* owner, bool* destroyed, bool handled)
      : Form(owner), destroyed_(destroyed), handled_(handled)
  {
    OnCreate = [] { throw std::runtime_error("表不存在"); };
  }
  ~ThrowingForm() override { *destroyed_ = true; }
  // The return value decides what happens to the creation: true keeps the form and lets `create<>`
  // return it, false frees the form and passes the exception on to the caller of `create<>`.
  bool handleCreateException(std::exception_ptr error) override
  {
    seen = describeException(error);
    return handled_;
  }
  QString seen;

private:
  bool* destroyed_;
  bool handled_;
};

} // namespace

TEST_F(Forms, form_is_freed_with_its_owner)
{
  auto owner = std::make_unique<QObject>();
  // A `QPointer` turns null when its object is destroyed, so it can be tested after the owner has
  // gone, where a raw pointer would dangle.
  QPointer<Form> form = create<Form>(owner.get());
  ASSERT_TRUE(form);
  EXPECT_EQ(form->owner(), owner.get());
  owner.reset();
  EXPECT_TRUE(form.isNull());
}

TEST_F(Forms, form_freed_first_leaves_its_owner_sound)
{
  QWidget owner;
  auto* child = new QWidget(&owner);
  QPointer<Form> form = create<Form>(child);
  // A widget owner's window is the dialog's parent, so a modal form centres over it.
  EXPECT_EQ(form->parentWidget(), &owner);
  // The form's parent widget is the window, yet the owner's own child list holds one entry on the
  // form's behalf. Deleting the form must take that entry along, so the count drops by exactly one
  // and the later deletion of `child` has nothing stale to act on.
  const int childrenWithForm = static_cast<int>(child->children().size());
  delete form.data();
  EXPECT_EQ(static_cast<int>(child->children().size()), childrenWithForm - 1);
  delete child;
}

TEST_F(Forms, mdi_child_is_shown_inside_the_main_windows_area)
{
  QMainWindow window;
  auto* area = new QMdiArea;
  window.setCentralWidget(area);
  Application::instance().setMainWindow(&window, area);
  window.show();

  QPointer<Form> form = create<Form>(&window);
  form->setFormStyle(FormStyle::MdiChild);
  form->showForm();
  QPointer<QMdiSubWindow> sub = form->subWindow();
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->mdiArea(), area);
  EXPECT_EQ(sub->widget(), form.data());
  EXPECT_TRUE(area->subWindowList().contains(sub.data()));
  EXPECT_TRUE(form->isVisible());

  // Closing the form closes its frame, and both are freed.
  form->setModalResult(mrOk);
  // Closing only schedules the frees, so they have to be flushed before the pointers are checked.
  flushDeletes();
  EXPECT_TRUE(sub.isNull());
  EXPECT_TRUE(form.isNull());
  EXPECT_TRUE(area->subWindowList().isEmpty());
}

TEST_F(Forms, mdi_child_freed_with_its_owner_takes_its_frame_along)
{
  QMainWindow window;
  auto* area = new QMdiArea;
  window.setCentralWidget(area);
  Application::instance().setMainWindow(&window, area);
  // The owner is separate from the main window, so it can be destroyed while the MDI area lives on
  // and can be checked for a leftover frame.
  auto owner = std::make_unique<QObject>();
  QPointer<Form> form = create<Form>(owner.get());
  form->setFormStyle(FormStyle::MdiChild);
  form->showForm();
  QPointer<QMdiSubWindow> sub = form->subWindow();
  ASSERT_TRUE(sub);
  owner.reset();
  flushDeletes();
  EXPECT_TRUE(form.isNull());
  EXPECT_TRUE(sub.isNull());
  EXPECT_TRUE(area->subWindowList().isEmpty());
}

TEST_F(Forms, normal_form_is_a_window_of_its_own)
{
  QMainWindow window;
  auto* area = new QMdiArea;
  window.setCentralWidget(area);
  Application::instance().setMainWindow(&window, area);

  auto* form = create<Form>(&window);
  form->showForm();
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->isWindow());
  EXPECT_EQ(form->subWindow(), nullptr);
  EXPECT_TRUE(area->subWindowList().isEmpty());
}

TEST_F(Forms, modal_runner_acts_on_the_shown_dialog_and_returns_its_result)
{
  QWidget owner;
  auto* form = create<Form>(&owner);
  auto* ok = new QPushButton(QStringLiteral("确定"), form);
  QObject::connect(ok, &QPushButton::clicked, form, [form] { form->setModalResult(mrOk); });

  bool sawShownModal = false;
  // The runner takes the place of the modal loop, which would otherwise wait for a user. It is
  // called with the dialog already shown; the click sets `mrOk` on the form, and the value
  // returned here is what `showModal` hands back.
  setModalRunner([&](QDialog& dialog) {
    sawShownModal = dialog.isVisible() && dialog.isModal();
    QTest::mouseClick(ok, Qt::LeftButton);
    return dialog.result();
  });
  EXPECT_EQ(form->showModal(), mrOk);
  EXPECT_TRUE(sawShownModal);
  EXPECT_EQ(form->modalResult(), mrOk);
  EXPECT_FALSE(form->isVisible());
}

TEST_F(Forms, closing_without_a_result_means_cancel)
{
  auto* form = create<Form>(nullptr);
  // With no owner nothing else frees the form. `showModal` leaves it alive, which is why
  // `modalResult` can still be read afterwards.
  std::unique_ptr<Form> freed(form);
  setModalRunner([](QDialog& dialog) {
    // Esc ends the dialog without any call to `setModalResult`, so the cancel result has to come
    // from the closing itself.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    return dialog.result();
  });
  EXPECT_EQ(form->showModal(), mrCancel);
  EXPECT_EQ(form->modalResult(), mrCancel);
}

namespace {

// A form holding work that a test can make unsaved, and whose save a test can refuse.
class PendingForm final : public Form {
public:
  using Form::Form;
  bool hasPendingChanges() const override { return pending; }
  // A refused save is counted too, but leaves the work pending and returns false, which keeps the
  // form open.
  bool savePendingChanges() override
  {
    ++saves;
    if (saveSucceeds)
      pending = false;
    return saveSucceeds;
  }
  void discardPendingChanges() override
  {
    ++discards;
    pending = false;
  }
  bool pending = true;
  bool saveSucceeds = true;
  int saves = 0;
  int discards = 0;
};

} // namespace

TEST_F(Forms, closing_with_unsaved_work_does_what_the_user_answers)
{
  QMainWindow window;
  auto* area = new QMdiArea;
  window.setCentralWidget(area);
  Application::instance().setMainWindow(&window, area);
  window.show();
  // Each row gives the answer, whether a save works and whether work is pending, followed by the
  // expected outcome. For "save refused", `mbSave` with a failing save means one save attempt, no
  // discard and a window that stays. The last row answers cancel but still closes, since with
  // nothing pending no question is asked.
  const struct {
    const char* name;
    int answer;
    bool saveSucceeds;
    bool pending;
    bool closes;
    int saves;
    int discards;
  } cases[] = {
      {"save", mbSave, true, true, true, 1, 0},
      {"save refused", mbSave, false, true, false, 1, 0},
      {"discard", mbDiscard, true, true, true, 0, 1},
      {"stay", mbCancel, true, true, false, 0, 0},
      {"nothing unsaved", mbCancel, true, false, true, 0, 0},
  };
  // The frame's own close and the main window's closing of every frame.
  for (const bool wholeArea : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (wholeArea ? ", all frames" : ", one frame"));
      std::vector<MessageRequest> asked;
      // Installed anew for each case, since it captures that case's row and its own `asked` list.
      setMessageHandler([&](const MessageRequest& request) {
        asked.push_back(request);
        return c.answer;
      });
      QPointer<PendingForm> form = create<PendingForm>(&window);
      form->setCaption(QStringLiteral("专业分类表"));
      form->setFormStyle(FormStyle::MdiChild);
      form->pending = c.pending;
      form->saveSucceeds = c.saveSucceeds;
      form->showForm();
      QPointer<QMdiSubWindow> sub = form->subWindow();
      ASSERT_TRUE(sub);

      if (wholeArea)
        area->closeAllSubWindows();
      else
        sub->close();
      flushDeletes();

      if (c.pending) {
        // Exactly one question per close: closing the frame and closing the form inside it must
        // not each ask.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].buttons, mbSave | mbDiscard | mbCancel);
        EXPECT_EQ(asked[0].title, QStringLiteral("专业分类表"));
        EXPECT_TRUE(asked[0].text.contains(QStringLiteral("专业分类表")));
        EXPECT_TRUE(asked[0].text.contains(QStringLiteral("保存")));
      } else {
        EXPECT_TRUE(asked.empty());
      }
      EXPECT_EQ(form.isNull(), c.closes);
      EXPECT_EQ(sub.isNull(), c.closes);
      EXPECT_EQ(area->subWindowList().isEmpty(), c.closes);
      // The counters are members of the form, so they can be read only in the cases where it
      // survives.
      if (!c.closes) {
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->saves, c.saves);
        EXPECT_EQ(form->discards, c.discards);
        // A surviving form still has its pending work. Left in place, it would be asked about
        // again when the next case closes all frames, and the area would not be empty.
        delete form.data();
        flushDeletes();
      }
    }
  }
}

TEST_F(Forms, a_minimized_window_still_asks_before_its_unsaved_work_is_closed)
{
  QMainWindow window;
  auto* area = new QMdiArea;
  window.setCentralWidget(area);
  Application::instance().setMainWindow(&window, area);
  window.show();
  int asked = 0;
  setMessageHandler([&](const MessageRequest&) {
    ++asked;
    // The cast makes the lambda return `int`, the same type as the answer column of the table
    // above.
    return int(mbCancel);
  });
  QPointer<PendingForm> form = create<PendingForm>(&window);
  form->setFormStyle(FormStyle::MdiChild);
  form->showForm();
  QPointer<QMdiSubWindow> sub = form->subWindow();
  sub->showMinimized();
  // Lets the events of the minimizing run before the close is tried.
  QCoreApplication::processEvents();

  area->closeAllSubWindows();
  flushDeletes();
  EXPECT_EQ(asked, 1);
  ASSERT_FALSE(form.isNull());
  EXPECT_FALSE(sub.isNull());

  // A form that ends itself with a modal result has decided: no question.
  form->setModalResult(mrOk);
  flushDeletes();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(form.isNull());
}

TEST_F(Forms, esc_that_no_child_takes_never_closes_a_window_inside_the_main_window)
{
  QMainWindow window;
  auto* area = new QMdiArea;
  window.setCentralWidget(area);
  Application::instance().setMainWindow(&window, area);
  window.show();
  QPointer<Form> form = create<Form>(&window);
  // The line edit does not consume Esc, so the key travels on to the form. The second key press
  // below goes to the form directly, covering both ways it can arrive.
  auto* edit = new QLineEdit(form);
  form->setFormStyle(FormStyle::MdiChild);
  form->showForm();
  QPointer<QMdiSubWindow> sub = form->subWindow();
  ASSERT_TRUE(sub);
  edit->setFocus();

  QTest::keyClick(edit, Qt::Key_Escape);
  QTest::keyClick(form, Qt::Key_Escape);
  flushDeletes();
  ASSERT_FALSE(form.isNull());
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(sub.isNull());
  EXPECT_EQ(form->modalResult(), mrNone);

  // A form run as a dialog closes on Esc.
  auto* dialog = create<Form>(&window);
  // Declared after the window, so the dialog is destroyed before its owner.
  std::unique_ptr<Form> freed(dialog);
  setModalRunner([](QDialog& shown) {
    QTest::keyClick(&shown, Qt::Key_Escape);
    return shown.result();
  });
  EXPECT_EQ(dialog->showModal(), mrCancel);
  delete form.data();
}

TEST_F(Forms, creation_hook_runs_after_construction)
{
  std::vector<QString> log;
  QObject owner;
  auto* form = create<LabelledForm>(&owner, &log);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(log, (std::vector<QString>{"constructed", QStringLiteral("create:专家")}));
}

TEST_F(Forms, failing_creation_handler_frees_the_form_and_reaches_the_creator)
{
  QObject owner;
  bool destroyed = false;
  // A plain try block is used so that the message can be checked as well as the type, showing that
  // the original exception arrives unchanged.
  try {
    create<ThrowingForm>(&owner, &destroyed, false);
    ADD_FAILURE() << "the error of the creation handler was swallowed";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "表不存在");
  }
  EXPECT_TRUE(destroyed);
  // Neither the form nor any entry kept for it may remain with the owner.
  EXPECT_TRUE(owner.children().isEmpty());
  // The creator receives the error, so it must not be reported a second time through the hook.
  EXPECT_TRUE(reports.empty());
}

TEST_F(Forms, handled_create_exception_lets_creation_go_on)
{
  QObject owner;
  bool destroyed = false;
  ThrowingForm* form = nullptr;
  ASSERT_NO_THROW(form = create<ThrowingForm>(&owner, &destroyed, true));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->seen, QStringLiteral("表不存在"));
  EXPECT_FALSE(destroyed);
}

TEST_F(Forms, failing_show_handler_goes_to_the_error_report)
{
  auto form = std::make_unique<Form>(nullptr);
  int shows = 0;
  // The handler runs while Qt is delivering the show, where an exception must not escape. It is
  // turned into a report, and the form stays visible all the same.
  form->OnShow = [&] {
    ++shows;
    throw std::runtime_error("show failed");
  };
  form->show();
  EXPECT_EQ(shows, 1);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(reports, (std::vector<QString>{"show failed"}));
}

class Boundary : public ErrorReports {};

TEST_F(Boundary, exception_in_a_connected_handler_is_reported_and_the_loop_goes_on)
{
  QPushButton button;
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, &button, boundary([&] {
    // The count goes up before the throw, so both clicks are counted: the first gives one report,
    // the second none.
    if (++clicks == 1)
      throw std::runtime_error("first click failed");
  }));
  QTest::mouseClick(&button, Qt::LeftButton);
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(reports, (std::vector<QString>{"first click failed"}));

  // A timer's failing handler does not stop the event loop from running the next one.
  QEventLoop loop;
  bool later = false;
  // Both timers are due at once and the failing one was started first. Only the second calls
  // `quit`, so the loop returns only if it survives the exception.
  QTimer::singleShot(0, &loop, boundary([] { throw std::logic_error("timer failed"); }));
  QTimer::singleShot(0, &loop, [&] {
    later = true;
    loop.quit();
  });
  loop.exec();
  EXPECT_TRUE(later);
  EXPECT_EQ(reports.back(), "timer failed");
}

TEST_F(Boundary, an_exception_of_no_standard_type_has_a_generic_text)
{
  // An `int` has no `what()` to take a text from, so the fallback text is expected.
  guarded([] { throw 42; });
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], QStringLiteral("未知错误"));
}

TEST_F(Boundary, default_report_is_a_message_box_with_the_error_text)
{
  // Removes the collector set by the fixture, so that the built-in report runs. The message
  // handler then answers in place of a real box, which would block.
  setErrorReport({});
  std::vector<MessageRequest> boxes;
  setMessageHandler([&](const MessageRequest& request) {
    boxes.push_back(request);
    return int(mbOk);
  });
  guarded([] { throw std::runtime_error("数据库连接已断开"); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, QStringLiteral("数据库连接已断开"));
  EXPECT_EQ(boxes[0].icon, MessageIcon::Error);
  EXPECT_EQ(boxes[0].buttons, int(mbOk));
}

TEST_F(Boundary, failing_report_does_not_end_the_process)
{
  setErrorReport([](const QString&) { throw std::runtime_error("report failed"); });
  // Two exceptions are involved here, the original and the one thrown by the report itself. Merely
  // reaching the next line is the check.
  guarded([] { throw std::runtime_error("original"); });
  SUCCEED();
}

TEST(Dialogs, real_message_box_returns_the_button_pressed)
{
  // `messageBox` does not return until it is answered, so the checks and the click are queued
  // beforehand and run inside the box's own event loop.
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // A fatal assertion leaves only this lambda, which keeps the following lines from using a null
    // box.
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("删除吗?"));
    EXPECT_EQ(box->icon(), QMessageBox::Question);
    EXPECT_NE(box->button(QMessageBox::Yes), nullptr);
    EXPECT_NE(box->button(QMessageBox::No), nullptr);
    EXPECT_EQ(box->button(QMessageBox::Ok), nullptr);
    box->button(QMessageBox::No)->click();
  });
  MessageRequest request;
  request.text = QStringLiteral("删除吗?");
  request.title = QStringLiteral("信息");
  request.buttons = mbYes | mbNo;
  request.icon = MessageIcon::Question;
  EXPECT_EQ(messageBox(request), int(mbNo));
}

TEST(Dialogs, picture_filter_becomes_a_qt_filter)
{
  OpenPictureDialog dialog;
  // The input alternates label and patterns, separated by `|`, so these eight parts give four
  // filters. Qt wants one string with the patterns in brackets separated by spaces and the filters
  // joined by `;;`, so "All (*.jpg;*.jpeg;*.bmp)" comes out as "All (*.jpg *.jpeg *.bmp)".
  dialog.setFilter("All (*.jpg;*.jpeg;*.bmp)|*.jpg;*.jpeg;*.bmp|JPEG Image File (*.jpg)|*.jpg|"
                   "JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp");
  EXPECT_EQ(dialog.qtFilter(), "All (*.jpg *.jpeg *.bmp);;JPEG Image File (*.jpg);;"
                               "JPEG Image File (*.jpeg);;Bitmaps (*.bmp)");
}

TEST(Dialogs, open_dialog_answers_through_the_test_handler)
{
  OpenPictureDialog dialog;
  QString seenFilter;
  // The handler is static and these tests have no fixture to reset it, so it must be removed at
  // the end; it also captures a local of this test.
  OpenPictureDialog::setHandler([&](const OpenPictureDialog& shown) {
    seenFilter = shown.filter();
    return QStringLiteral("/tmp/照片.jpg");
  });
  dialog.setFilter("Bitmaps (*.bmp)|*.bmp");
  EXPECT_TRUE(dialog.execute());
  EXPECT_EQ(dialog.fileName(), QStringLiteral("/tmp/照片.jpg"));
  EXPECT_EQ(seenFilter, "Bitmaps (*.bmp)|*.bmp");

  // An empty file name stands for a cancelled dialog, and `execute` then returns false.
  OpenPictureDialog::setHandler([](const OpenPictureDialog&) { return QString(); });
  EXPECT_FALSE(dialog.execute());
  OpenPictureDialog::setHandler({});
}

TEST(Dialogs, the_picture_dialog_names_folders_in_chinese_and_shows_its_columns_whole)
{
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("照片")));
  // An empty file is enough, since only its name and type are listed. With the folder it makes the
  // two rows awaited below.
  QFile picture(folder.filePath(QStringLiteral("张三.jpg")));
  ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
  picture.close();

  const std::unique_ptr<QFileDialog> dialog =
      plat::pictureFileDialog(nullptr, QStringLiteral("JPEG (*.jpg)"));
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("打开图片"));
  dialog->setDirectory(folder.path());
  dialog->show();
  // "treeView" is the object name Qt gives the details list in its own file dialog; a native
  // system dialog would have no such child.
  auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->isVisible()) << "the list shows the details";
  // The file system model reads the folder in the background, so the rows appear some time after
  // the dialog is shown and have to be waited for.
  QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 2);
  QApplication::processEvents();

  const QAbstractItemModel* model = list->model();
  bool sawFolder = false;
  for (int row = 0; row < 2; ++row) {
    const QString name = model->index(row, 0, list->rootIndex()).data().toString();
    const QString kind = model->index(row, 2, list->rootIndex()).data().toString();
    if (name == QStringLiteral("照片")) {
      sawFolder = true;
      EXPECT_EQ(kind, QStringLiteral("文件夹"));
    }
  }
  EXPECT_TRUE(sawFolder);
  // `sizeHintForColumn` is public in `QAbstractItemView` but protected in `QTreeView`, so it is
  // called through a reference to the base class.
  const QAbstractItemView& view = *list;
  // Starts after the name column, whose width is not checked here.
  for (int column = 1; column < list->header()->count(); ++column) {
    if (list->isColumnHidden(column))
      continue;
    EXPECT_GE(list->header()->sectionSize(column), view.sizeHintForColumn(column))
        << model->headerData(column, Qt::Horizontal).toString().toStdString() << " is cut";
  }
  dialog->reject();
}

namespace {

// A window that counts the double-clicks its children let through.
class ClickCatcher final : public QWidget {
public:
  int doubleClicks = 0;

protected:
  // Qt passes an ignored mouse event on to the parent widget, so this count rises only when no
  // child in between accepted the double-click.
  void mouseDoubleClickEvent(QMouseEvent* event) override
  {
    ++doubleClicks;
    event->accept();
  }
};

} // namespace

TEST(PictureControls, double_click_on_the_picture_does_not_reach_the_panel_behind_it)
{
  ClickCatcher window;
  window.resize(200, 100);
  // The children are declared after their parents and so are destroyed first, each leaving its
  // parent's child list. In the other order a parent would delete an object that lives on the
  // stack.
  Panel panel(&window);
  panel.setGeometry(0, 0, 200, 100);
  ImageControl picture(&panel);
  // The picture covers the left half of the panel, so (50, 50) lies on the picture and (150, 50)
  // on the bare panel.
  picture.setGeometry(0, 0, 100, 100);
  int panelClicks = 0;
  int pictureClicks = 0;
  panel.OnDblClick = [&] { ++panelClicks; };
  picture.OnDblClick = [&] { ++pictureClicks; };
  window.show();

  QTest::mouseDClick(&picture, Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_EQ(pictureClicks, 1);
  EXPECT_EQ(panelClicks, 0);

  QTest::mouseDClick(&panel, Qt::LeftButton, {}, QPoint(150, 50));
  EXPECT_EQ(panelClicks, 1);
  EXPECT_EQ(pictureClicks, 1);
  // Still zero after both double-clicks, so the panel consumes its own as well.
  EXPECT_EQ(window.doubleClicks, 0);
}
