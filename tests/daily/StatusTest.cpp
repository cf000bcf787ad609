/*
 * Drives the commands that suspend an expert, resume him or set and clear his date through the
 * browser and editor forms, then compares what the draw offers, what TEN_EXPERT stores and what
 * EXT_EXPERT_STATUS records. The fixture puts a stub in place of the status dialog, which logs the
 * title and returns a prepared answer; onDialog takes the stub away and works the real dialog from
 * a timer. The handlers are set through free functions and refer to the running test, so TearDown
 * has to clear them. The photo tests use the same editor, with the message handler answering its
 * question.
 */
#include "experts/Expertedits.h"
#include "extensions/register/ExpertStatus.h"
#include "extensions/register/StatusDialog.h"
#include "module/ModuleExports.h"
#include "platform/data/DataSet.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Form.h"
#include "platform/grid/DBGrid.h"
#include "platform/views/ListView.h"
#include "query/Selectattends.h"
#include "tests/daily/DailyFixture.h"
#include "tests/fuzz/JpegSamples.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

// The only candidate for category A.1. in the freshly filled register, so taking him out of the
// draw shows as an empty list.
const QString wangIdent = QStringLiteral("110101197503120011");

class Status : public DailyTest {
protected:
  void SetUp() override
  {
    DailyTest::SetUp();
    // A skip in the base SetUp only returns from that function, so it has to be checked here
    // before the register is filled.
    if (IsSkipped())
      return;
    fillRegister(reg());
    // The stub captures this fixture and so must not outlive it. Without a prepared answer it
    // returns nullopt, which stands for a dialog the user called off.
    statusdialog::setHandler(
        [this](const statusdialog::Request& request) -> std::optional<statusdialog::Answer> {
          asked << request.title;
          if (!answer)
            return std::nullopt;
          return answer;
        });
  }
  void TearDown() override
  {
    // The timer goes first because its callback refers to this fixture and often to locals of the
    // finished test. The browser is deleted before the base TearDown, since it was created from
    // the fixture's host. This also runs after a skipped SetUp, where the pointers are still null
    // and the deletion does nothing.
    dialogTimer.reset();
    statusdialog::setHandler({});
    plat::setMessageHandler({});
    plat::setModalRunner({});
    delete browser;
    DailyTest::TearDown();
  }

  // grid and data point to children of the browser, which owns them: they are valid only as long
  // as the browser is.
  void openBrowser()
  {
    browser = ExpertQueryForm(&host());
    ASSERT_NE(browser, nullptr);
    grid = browser->findChild<plat::DBGrid*>(QStringLiteral("DataGrid"));
    data = browser->findChild<plat::Query*>(QStringLiteral("DataQuery"));
    ASSERT_TRUE(grid && data);
  }

  // Looks the row up by its displayed text at each use, so that callers do not depend on the row
  // order or on a row number from before a refresh. A missing expert fails the test and gives -1.
  int rowOf(const QString& ident) const
  {
    const int column = grid->columnByField(QStringLiteral("Ident"));
    for (int row = 0; row < grid->rowCount(); ++row)
      if (grid->displayText(row, column) == ident)
        return row;
    ADD_FAILURE() << "no row " << ident.toStdString();
    return -1;
  }

  // A right click on the expert's row, then the menu's action: which actions were enabled.
  QStringList contextCommand(const QString& ident, const char* action)
  {
    // The texts are collected before the action is triggered, so the result describes the menu as
    // the user found it, not as the command leaves it. An empty list means that no action was
    // enabled.
    QStringList enabled;
    const QRect rect = grid->visualRect(grid->model()->index(rowOf(ident), 0));
    // Queued before the signal is sent, so that it can fire while the menu is open and is the
    // active popup. It holds locals by reference and therefore has to run before this method
    // returns.
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) {
        ADD_FAILURE() << "no menu";
        return;
      }
      for (QAction* each : menu->actions())
        if (each->isEnabled())
          enabled << each->text();
      // A disabled action is not triggered, so a command without the right leaves asked empty.
      if (QAction* chosen = menu->findChild<QAction*>(QString::fromLatin1(action));
          chosen && chosen->isEnabled())
        chosen->trigger();
      menu->close();
    });
    emit grid->customContextMenuRequested(rect.center());
    QApplication::processEvents();
    return enabled;
  }

  // The candidates the draw lists for a category, by Ident.
  QStringList candidates(const QString& category)
  {
    // A new form for each call, so the list reflects what the database holds now and not what an
    // earlier draw had loaded.
    std::unique_ptr<TSelectAttend> draw(plat::create<TSelectAttend>(&host()));
    draw->LoadCategory(category);
    auto* list = draw->findChild<plat::ListView*>(QStringLiteral("ExpertList"));
    QStringList idents;
    for (int i = 0; list && i < list->count(); ++i)
      idents << list->subItem(i, 1);
    // Sorted so that the comparison does not depend on the order in which the draw lists its
    // candidates.
    idents.sort();
    return idents;
  }

  std::vector<QVariantList> records()
  {
    // The tests address these columns by position: 0 to 4 are the expert, the kind, both values
    // and the reason, 5 is the user and 6 the time. Ordering by Seq puts the latest change at the
    // back.
    return db().select(QStringLiteral("SELECT Ident, Kind, OldValue, NewValue, Reason, UserName, Changed "
                                      "FROM EXT_EXPERT_STATUS ORDER BY Seq"));
  }

  // Stores his date, or clears it, as an earlier change with its record.
  void setCanAttend(const QString& ident, std::optional<QDate> until)
  {
    // A bare form without a window, used only to carry the host's services to the expertstatus
    // functions.
    TUserForm form(nullptr, 0);
    host().fillServices(&form);
    // Setting a date writes a record of its own, so a test that counts records takes its baseline
    // after this call or allows for that row.
    expertstatus::apply(form, ident, {false, false, until, QStringLiteral("登记")});
  }

  // Reads the column past all forms. A null result means that no date is stored; a missing expert
  // row makes at() throw.
  QVariant storedCanAttend(const QString& ident)
  {
    return db()
        .select(QStringLiteral("SELECT CanAttend FROM TEN_EXPERT WHERE Inc = 1 AND Ident = '") + ident +
                QLatin1Char('\''))
        .at(0)
        .at(0);
  }

  // The real dialog answers: act runs on it once it shows, inside its own loop; a dialog act
  // leaves open is called off. dialogShown tells whether it came at all.
  void onDialog(std::function<void(QDialog&)> act)
  {
    // Must be called before the command, because the dialog's own loop keeps the caller waiting
    // until it closes. What act captures by reference has to live until the command returns. The
    // stub stays removed afterwards, so later commands in the same test open the real dialog too.
    statusdialog::setHandler({});
    dialogShown = false;
    dialogTimer = std::make_unique<QTimer>();
    // The timer repeats because the dialog does not exist yet when it starts; each tick without a
    // visible modal dialog does nothing.
    dialogTimer->setInterval(10);
    QObject::connect(dialogTimer.get(), &QTimer::timeout, [this, act = std::move(act)] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible())
        return;
      // Stopped before act runs, since act may process events itself and a further tick would run
      // it a second time on the same dialog.
      dialogTimer->stop();
      dialogShown = true;
      act(*dialog);
      // Closes the dialog even when act gave up early at a failed assertion; otherwise the command
      // would never return and the test would hang.
      if (dialog->isVisible())
        dialog->reject();
    });
    dialogTimer->start();
  }

  static QPushButton* okOf(QDialog& dialog)
  {
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    return buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
  }

  // Ticks the clearing, gives the reason and confirms, checking the dialog on the way.
  static void clearIn(QDialog& dialog, const QString& reason)
  {
    auto* clear = dialog.findChild<QCheckBox*>(QStringLiteral("ClearDate"));
    auto* until = dialog.findChild<QDateEdit*>(QStringLiteral("UntilDate"));
    auto* reasonEdit = dialog.findChild<QLineEdit*>(QStringLiteral("Reason"));
    QPushButton* ok = okOf(dialog);
    // A failed assertion leaves only this helper. The dialog is then still open and onDialog
    // rejects it.
    ASSERT_TRUE(clear && until && reasonEdit && ok) << "no way to clear the date";
    ASSERT_TRUE(clear->isVisibleTo(&dialog));
    clear->click();
    EXPECT_FALSE(until->isEnabled()) << "a cleared date is not also set";
    // Two blanks are typed to show that a reason made of blanks alone does not count; setText
    // below replaces them with the real one.
    QTest::keyClicks(reasonEdit, QStringLiteral("  "));
    EXPECT_FALSE(ok->isEnabled()) << "the reason stays required";
    reasonEdit->setText(reason);
    ASSERT_TRUE(ok->isEnabled());
    ok->click();
  }

  // Owned by the fixture and null in tests that never open it. A test that deletes it earlier has
  // to set it to null, because TearDown deletes it again.
  TUserForm* browser = nullptr;
  plat::DBGrid* grid = nullptr;
  plat::Query* data = nullptr;
  // The titles of the dialogs the stub was asked for, in order. Dialogs handled through onDialog
  // do not appear here.
  QStringList asked;
  // Stays in force for every following command until it is replaced or reset; while it is empty,
  // each dialog counts as called off.
  std::optional<statusdialog::Answer> answer;
  std::unique_ptr<QTimer> dialogTimer;
  bool dialogShown = false;
};

} // namespace

// Runs each test below once for each database backend, with the backend's name in the test name.
INSTANTIATE_TEST_SUITE_P(Databases, Status, allBackends(), backendName);

TEST_P(Status, suspend_resume_and_a_date_from_the_browser_change_the_draw_and_are_recorded)
{
  openBrowser();
  const QString shanIdent = QStringLiteral("11010119800101002X");
  // The starting point for the whole sequence: the later empty lists prove something only if he
  // could be drawn at first.
  ASSERT_EQ(candidates(QStringLiteral("A.1.")), QStringList{wangIdent}) << "单 applied, 曾 suspended";
  // The window is widened by two seconds at both ends, so a stored time cut to whole seconds still
  // falls inside it.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-2);

  answer = statusdialog::Answer{{}, QStringLiteral("出国")};
  // Both texts date from before the click, which is why the first still offers to suspend him
  // although he is suspended when the call returns.
  EXPECT_EQ(contextCommand(wangIdent, "ActSuspend"),
            (QStringList{QStringLiteral("暂停抽取"), QStringLiteral("暂不能出席至…")}));
  EXPECT_EQ(asked, QStringList{QStringLiteral("暂停抽取")});
  EXPECT_EQ(candidates(QStringLiteral("A.1.")), QStringList{});
  // The open browser must show the change without being reopened; only a filled cell is required
  // here, not a certain text.
  EXPECT_EQ(grid->displayText(rowOf(wangIdent), grid->columnByField(QStringLiteral("Disabled"))).isEmpty(),
            false);
  {
    TUserForm form(nullptr, 0);
    host().fillServices(&form);
    // The reason is the command's name joined to what the user typed. The second expert, who was
    // not touched, must have none.
    EXPECT_EQ(expertstatus::reasonOf(form, wangIdent), QStringLiteral("暂停抽取：出国"));
    EXPECT_EQ(expertstatus::reasonOf(form, shanIdent), QString());
  }

  answer = statusdialog::Answer{{}, QStringLiteral("回国")};
  // The same action now works the other way: its text had changed to the resume command because he
  // was suspended when the menu opened.
  EXPECT_EQ(contextCommand(wangIdent, "ActSuspend").value(0), QStringLiteral("恢复抽取"));
  EXPECT_EQ(candidates(QStringLiteral("A.1.")), QStringList{wangIdent});

  const QDate until = QDate::currentDate().addDays(3);
  answer = statusdialog::Answer{until, QStringLiteral("住院")};
  // This answer carries a date as well as a reason, unlike the two before it, and the date alone
  // takes him out of the draw.
  contextCommand(wangIdent, "ActUnavailable");
  EXPECT_EQ(candidates(QStringLiteral("A.1.")), QStringList{});
  {
    TUserForm form(nullptr, 0);
    host().fillServices(&form);
    EXPECT_EQ(expertstatus::reasonOf(form, wangIdent), QStringLiteral("暂不能出席至 ") +
                                                           until.toString(QStringLiteral("yyyy-MM-dd")) +
                                                           QStringLiteral("：住院"));
    // The date itself still counts as away. With today the 10th, until is the 13th: he is barred
    // up to and including the 13th and free on the 14th.
    EXPECT_EQ(expertstatus::reasonOf(form, wangIdent, until.addDays(1)), QString())
        << "free once the day has passed";
  }

  // Called off: nothing changes, nothing is recorded
  answer.reset();
  // The stub still receives the request but returns nothing, so three records are expected below
  // and not four.
  contextCommand(wangIdent, "ActSuspend");

  const auto rows = records();
  // Has to be an assertion that stops the test, since the loop uses the row number as index into
  // the three expected entries.
  ASSERT_EQ(rows.size(), 3u);
  const QString dateText = until.toString(QStringLiteral("yyyy-MM-dd"));
  // Each entry is expert, kind, old value, new value and reason. Suspending goes from 0 to 1 and
  // resuming from 1 to 0; the first date has an empty old value because none was stored.
  const QStringList expected[] = {
      {wangIdent, QStringLiteral("Disabled"), QStringLiteral("0"), QStringLiteral("1"),
       QStringLiteral("出国")},
      {wangIdent, QStringLiteral("Disabled"), QStringLiteral("1"), QStringLiteral("0"),
       QStringLiteral("回国")},
      {wangIdent, QStringLiteral("CanAttend"), QString(), dateText, QStringLiteral("住院")},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    QStringList got;
    // The first five columns are compared as text, so a backend may return them in different
    // types. User and time depend on the run and are checked apart.
    for (int c = 0; c < 5; ++c)
      got << rows[i].at(c).toString();
    EXPECT_EQ(got, expected[i]) << i;
    EXPECT_EQ(rows[i].at(5).toString(), expertstatus::userName());
    const QDateTime changed = rows[i].at(6).toDateTime();
    EXPECT_TRUE(changed >= before && changed <= QDateTime::currentDateTime().addSecs(2))
        << changed.toString(Qt::ISODate).toStdString();
  }
}

TEST_P(Status, the_box_hides_suspended_experts)
{
  openBrowser();
  // Counted before the box is ticked, as the baseline from which exactly one row must disappear.
  const int all = grid->rowCount();
  auto* hide = browser->findChild<QCheckBox*>(QStringLiteral("HideSuspended"));
  ASSERT_NE(hide, nullptr);
  hide->click();
  // Lets a refresh that the click has queued run before the rows are counted.
  QApplication::processEvents();
  EXPECT_EQ(grid->rowCount(), all - 1) << "曾国强 is suspended";
}

TEST_P(Status, without_update_the_commands_are_disabled)
{
  // Withdrawn before either form is created, so that both open without the right.
  host().rights[QStringLiteral("Update")] = false;
  openBrowser();
  // An empty list shows that neither command was enabled, so nothing was triggered and the stub
  // was not asked.
  EXPECT_EQ(contextCommand(wangIdent, "ActSuspend"), QStringList{});
  EXPECT_TRUE(asked.isEmpty());

  auto* editor = qobject_cast<TExpertEdit*>(EvaluateExpertForm(&host()));
  ASSERT_NE(editor, nullptr);
  editor->LoadExpert(wangIdent);
  auto* suspend = editor->findChild<QPushButton*>(QStringLiteral("BtnSuspend"));
  auto* unavailable = editor->findChild<QPushButton*>(QStringLiteral("BtnUnavailable"));
  ASSERT_TRUE(suspend && unavailable);
  // Without the right, the editor's buttons stay visible but disabled. The plain sheet differs:
  // there they are hidden.
  EXPECT_TRUE(suspend->isVisibleTo(editor) && unavailable->isVisibleTo(editor));
  EXPECT_FALSE(suspend->isEnabled());
  EXPECT_FALSE(unavailable->isEnabled());
  delete editor;
  EXPECT_EQ(records().size(), 0u);
}

TEST_P(Status, the_editor_suspends_and_its_sheet_shows_the_last_change)
{
  auto* editor = qobject_cast<TExpertEdit*>(EvaluateExpertForm(&host()));
  ASSERT_NE(editor, nullptr);
  editor->LoadExpert(wangIdent);
  auto* suspend = editor->findChild<QPushButton*>(QStringLiteral("BtnSuspend"));
  auto* line = editor->findChild<QLabel*>(QStringLiteral("StatusLine"));
  ASSERT_TRUE(suspend && line);
  EXPECT_TRUE(suspend->isEnabled());
  // The sheet starts with the bare status, as no change has been recorded yet; the line about the
  // last change appears only after one.
  EXPECT_EQ(line->text(), QStringLiteral("可抽取"));
  answer = statusdialog::Answer{{}, QStringLiteral("待核实")};
  // The click returns after the stub has answered, so the button and the line can be checked at
  // once without loading the expert again.
  suspend->click();
  EXPECT_EQ(suspend->text(), QStringLiteral("恢复抽取"));
  // Only the beginning and the end of the text are compared, because the part between them differs
  // from run to run.
  EXPECT_TRUE(line->text().startsWith(QStringLiteral("已暂停抽取\n最近变更：")))
      << line->text().toStdString();
  EXPECT_TRUE(line->text().endsWith(expertstatus::userName() + QStringLiteral(" 暂停抽取：待核实")))
      << line->text().toStdString();
  EXPECT_EQ(db().select(QStringLiteral("SELECT Disabled FROM TEN_EXPERT WHERE Inc = 1 AND Ident = '") +
                        wangIdent + QLatin1Char('\''))
                .at(0)
                .at(0)
                .toInt(),
            1);
  delete editor;

  // The plain sheet shows the change too, without the commands
  auto* sheet = plat::create<TTenExpert>(&host());
  sheet->LoadExpert(wangIdent);
  auto* sheetLine = sheet->findChild<QLabel*>(QStringLiteral("StatusLine"));
  ASSERT_NE(sheetLine, nullptr);
  EXPECT_TRUE(sheetLine->text().contains(QStringLiteral("待核实")));
  // The plain sheet has the button as well but hides it, so the lookup is expected to find it.
  EXPECT_FALSE(sheet->findChild<QPushButton*>(QStringLiteral("BtnSuspend"))->isVisibleTo(sheet));
  delete sheet;
}

TEST_P(Status, a_photo_is_removed_after_the_question_in_the_same_save)
{
  const QByteArray photo = samples::encodeJpeg({});
  const QString hex = QString::fromLatin1(photo.toHex());
  // The two backends write binary literals differently: SQLite takes X'...' while the other
  // decodes the hex text. The extension is stored with the photo.
  db().exec(QStringLiteral("UPDATE TEN_EXPERT SET PictureExt = '.jpg', Photo = ") +
            (db().backend() == Backend::SQLite
                 ? QStringLiteral("X'") + hex + QLatin1Char('\'')
                 : QStringLiteral("decode('") + hex + QStringLiteral("', 'hex')")) +
            QStringLiteral(" WHERE Inc = 1 AND Ident = '") + wangIdent + QLatin1Char('\''));
  // Queries the database at each call, so the same check serves before and after a save. Removed
  // means that the column is null.
  const auto stored = [this] {
    return !db().select(QStringLiteral("SELECT Photo FROM TEN_EXPERT WHERE Inc = 1 AND Ident = '") +
                        wangIdent + QLatin1Char('\''))
                .at(0)
                .at(0)
                .isNull();
  };
  // The handler holds this by reference, so assigning a new value later changes its answer without
  // installing it again.
  int reply = plat::mbNo;
  QStringList questions;
  plat::setMessageHandler([&](const plat::MessageRequest& request) {
    questions << request.text;
    return reply;
  });
  auto* editor = qobject_cast<TExpertEdit*>(EvaluateExpertForm(&host()));
  ASSERT_NE(editor, nullptr);
  editor->LoadExpert(wangIdent);
  auto* remove = editor->findChild<QToolButton*>(QStringLiteral("BtnRemovePhoto"));
  ASSERT_NE(remove, nullptr);
  ASSERT_TRUE(remove->isVisibleTo(editor));

  remove->click();
  EXPECT_EQ(questions.size(), 1);
  // Saving after the refusal shows that No left no removal pending, which an unsaved editor alone
  // would not prove.
  editor->SaveClick();
  EXPECT_TRUE(stored()) << "No keeps the photo";

  reply = plat::mbYes;
  remove->click();
  // After Yes the command vanishes at once, while the database keeps the photo until SaveClick.
  EXPECT_FALSE(remove->isVisibleTo(editor));
  EXPECT_TRUE(stored()) << "removed only when saved";
  editor->SaveClick();
  EXPECT_FALSE(stored());
  // The extension must be cleared in the same save, so that none is left behind for a photo that
  // is gone.
  EXPECT_TRUE(db().select(QStringLiteral("SELECT PictureExt FROM TEN_EXPERT WHERE Inc = 1 AND Ident = '") +
                          wangIdent + QLatin1Char('\''))
                  .at(0)
                  .at(0)
                  .isNull());
  delete editor;

  // A viewer offers no removal
  db().exec(QStringLiteral("UPDATE TEN_EXPERT SET Photo = ") +
            (db().backend() == Backend::SQLite
                 ? QStringLiteral("X'") + hex + QLatin1Char('\'')
                 : QStringLiteral("decode('") + hex + QStringLiteral("', 'hex')")) +
            QStringLiteral(", PictureExt = '.jpg' WHERE Inc = 1"));
  // The photo has been put back before this sheet is opened, so the button is not hidden for want
  // of a photo to remove.
  auto* sheet = plat::create<TTenExpert>(&host());
  sheet->LoadExpert(wangIdent);
  EXPECT_FALSE(sheet->findChild<QToolButton*>(QStringLiteral("BtnRemovePhoto"))->isVisibleTo(sheet));
  delete sheet;
}

TEST_P(Status, cancel_after_a_photo_removal_shows_the_photo_and_its_command_again)
{
  const QString hex = QString::fromLatin1(samples::encodeJpeg({}).toHex());
  db().exec(QStringLiteral("UPDATE TEN_EXPERT SET PictureExt = '.jpg', Photo = ") +
            (db().backend() == Backend::SQLite
                 ? QStringLiteral("X'") + hex + QLatin1Char('\'')
                 : QStringLiteral("decode('") + hex + QStringLiteral("', 'hex')")) +
            QStringLiteral(" WHERE Inc = 1 AND Ident = '") + wangIdent + QLatin1Char('\''));
  // Confirms every question, so the removal below is pending as soon as the button is clicked.
  plat::setMessageHandler([](const plat::MessageRequest&) { return plat::mbYes; });
  auto* editor = qobject_cast<TExpertEdit*>(EvaluateExpertForm(&host()));
  ASSERT_NE(editor, nullptr);
  editor->LoadExpert(wangIdent);
  auto* remove = editor->findChild<QToolButton*>(QStringLiteral("BtnRemovePhoto"));
  auto* photo = editor->findChild<QWidget*>(QStringLiteral("V_Photo"));
  ASSERT_TRUE(remove && photo);

  remove->click();
  EXPECT_FALSE(photo->isVisibleTo(editor));
  EXPECT_FALSE(remove->isVisibleTo(editor));
  // Cancelling must bring back the picture and its button in the open editor, without loading the
  // expert again.
  editor->CancelClick();
  EXPECT_TRUE(photo->isVisibleTo(editor)) << "the removal is undone with the rest";
  EXPECT_TRUE(remove->isVisibleTo(editor));
  // Saving after the cancel proves that the pending removal was dropped too; had only the display
  // been restored, this save would delete the photo.
  editor->SaveClick();
  EXPECT_FALSE(db().select(QStringLiteral("SELECT Photo FROM TEN_EXPERT WHERE Inc = 1 AND Ident = '") +
                           wangIdent + QLatin1Char('\''))
                   .at(0)
                   .at(0)
                   .isNull());
  delete editor;
}

TEST_P(Status, a_date_still_to_come_can_be_cleared_from_the_browser_and_he_is_drawn_again)
{
  // Read once, so that all the cases and the expected defaults are measured from the same day.
  const QDate today = QDate::currentDate();
  struct Case {
    const char* label;
    std::optional<QDate> stored;
    bool offered; // a date of today still keeps him out, so it too can be cleared
  };
  const Case cases[] = {
      {"no date", std::nullopt, false},
      {"yesterday", today.addDays(-1), false},
      {"today", today, true},
      {"next month", today.addMonths(1), true},
  };
  openBrowser();
  // The browser stays open through all the rounds. Each begins by overwriting the date the
  // previous one left, so the cases do not depend on each other.
  for (const Case& each : cases) {
    SCOPED_TRACE(each.label);
    setCanAttend(wangIdent, each.stored);
    // Taken after setCanAttend, which may have written a record of its own.
    const size_t before = records().size();
    // A date bars him through its own day: yesterday is before today and leaves him free, while
    // today is not before today and keeps him out.
    const bool wasFree = !each.stored || *each.stored < today;
    ASSERT_EQ(candidates(QStringLiteral("A.1.")), wasFree ? QStringList{wangIdent} : QStringList{});

    bool offered = false;
    QDate shownDate;
    // The date is read before clearIn changes the dialog. When no clearing is offered the dialog
    // is left open, and onDialog calls it off.
    onDialog([&](QDialog& dialog) {
      auto* clear = dialog.findChild<QCheckBox*>(QStringLiteral("ClearDate"));
      offered = clear && clear->isVisibleTo(&dialog);
      if (auto* until = dialog.findChild<QDateEdit*>(QStringLiteral("UntilDate")))
        shownDate = until->date();
      if (offered)
        clearIn(dialog, QStringLiteral("提前返回"));
    });
    contextCommand(wangIdent, "ActUnavailable");
    // Stops here if no dialog came, because offered and shownDate would then still hold their
    // initial values.
    ASSERT_TRUE(dialogShown);
    EXPECT_EQ(offered, each.offered);
    if (!each.offered) {
      // Holds for the case of yesterday too: a date that has passed is not suggested again, and
      // the dialog starts from today plus seven days.
      EXPECT_EQ(shownDate.toString(Qt::ISODate), today.addDays(7).toString(Qt::ISODate))
          << "the default stays a week ahead";
      EXPECT_EQ(records().size(), before) << "called off: nothing recorded";
      continue;
    }
    EXPECT_EQ(shownDate.toString(Qt::ISODate), each.stored->toString(Qt::ISODate))
        << "the dialog starts from the stored date";
    EXPECT_TRUE(storedCanAttend(wangIdent).isNull());
    const auto rows = records();
    // The clearing adds exactly one record, which is then the last one: the old value holds the
    // date and the new one is empty.
    ASSERT_EQ(rows.size(), before + 1);
    const QVariantList& last = rows.back();
    EXPECT_EQ(last.at(0).toString(), wangIdent);
    EXPECT_EQ(last.at(1).toString(), QStringLiteral("CanAttend"));
    EXPECT_EQ(last.at(2).toString(), each.stored->toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(last.at(3).toString(), QString());
    EXPECT_EQ(last.at(4).toString(), QStringLiteral("提前返回"));
    EXPECT_EQ(last.at(5).toString(), expertstatus::userName());
    EXPECT_TRUE(std::abs(last.at(6).toDateTime().secsTo(QDateTime::currentDateTime())) < 5);
    EXPECT_EQ(grid->displayText(rowOf(wangIdent), grid->columnByField(QStringLiteral("CanAttend"))),
              QString())
        << "the browser shows him free";
    // The effect is checked in the draw as well as in the stored row, since the draw is what the
    // date is meant to control.
    EXPECT_EQ(candidates(QStringLiteral("A.1.")), QStringList{wangIdent});
    TUserForm form(nullptr, 0);
    host().fillServices(&form);
    EXPECT_EQ(expertstatus::reasonOf(form, wangIdent), QString());
  }
}

TEST_P(Status, the_editor_clears_the_date_and_its_sheet_shows_him_free_with_the_change)
{
  const QDate until = QDate::currentDate().addDays(3);
  // Stored before the editor loads the expert, so that its status line starts from the date.
  setCanAttend(wangIdent, until);
  auto* editor = qobject_cast<TExpertEdit*>(EvaluateExpertForm(&host()));
  ASSERT_NE(editor, nullptr);
  editor->LoadExpert(wangIdent);
  auto* unavailable = editor->findChild<QPushButton*>(QStringLiteral("BtnUnavailable"));
  auto* line = editor->findChild<QLabel*>(QStringLiteral("StatusLine"));
  ASSERT_TRUE(unavailable && line);
  EXPECT_TRUE(
      line->text().startsWith(QStringLiteral("暂不能出席至 ") + until.toString(QStringLiteral("yyyy-MM-dd"))))
      << line->text().toStdString();

  // Armed before the click, which does not return until the dialog has been confirmed.
  onDialog([](QDialog& dialog) { clearIn(dialog, QStringLiteral("误设")); });
  unavailable->click();
  ASSERT_TRUE(dialogShown);
  EXPECT_TRUE(storedCanAttend(wangIdent).isNull());
  EXPECT_TRUE(line->text().startsWith(QStringLiteral("可抽取\n最近变更："))) << line->text().toStdString();
  EXPECT_TRUE(line->text().endsWith(expertstatus::userName() + QStringLiteral(" 恢复可以出席：误设")))
      << line->text().toStdString();

  // Free now: the dialog only offers a date again, and calling it off records nothing
  const size_t recorded = records().size();
  // Starts as true so that the check below can pass only if the dialog really came and did not
  // offer the clearing.
  bool offered = true;
  onDialog([&](QDialog& dialog) {
    auto* clear = dialog.findChild<QCheckBox*>(QStringLiteral("ClearDate"));
    offered = clear && clear->isVisibleTo(&dialog);
  });
  unavailable->click();
  EXPECT_TRUE(dialogShown);
  EXPECT_FALSE(offered);
  EXPECT_EQ(records().size(), recorded);
  delete editor;
}

TEST_P(Status, the_date_is_not_cleared_without_update_nor_over_an_unsaved_sheet)
{
  const QDate until = QDate::currentDate().addDays(3);
  setCanAttend(wangIdent, until);
  // The one expected record is the one setCanAttend wrote. The stub stays in place in this test,
  // so an empty asked proves that the command stopped before its dialog.
  const auto unchanged = [&] {
    EXPECT_EQ(storedCanAttend(wangIdent).toDate().toString(Qt::ISODate), until.toString(Qt::ISODate));
    EXPECT_EQ(records().size(), 1u);
    EXPECT_TRUE(asked.isEmpty()) << "no dialog was asked for";
  };
  // A complete answer is kept ready, so a command that wrongly got through would write and be
  // noticed instead of being called off.
  answer = statusdialog::Answer{{}, QStringLiteral("不应写入"), true};
  QStringList messages;
  plat::setMessageHandler([&](const plat::MessageRequest& request) {
    messages << request.text;
    return plat::mbOk;
  });

  {
    SCOPED_TRACE("without Update");
    host().rights[QStringLiteral("Update")] = false;
    openBrowser();
    EXPECT_EQ(contextCommand(wangIdent, "ActUnavailable"), QStringList{});
    auto* editor = qobject_cast<TExpertEdit*>(EvaluateExpertForm(&host()));
    ASSERT_NE(editor, nullptr);
    editor->LoadExpert(wangIdent);
    auto* unavailable = editor->findChild<QPushButton*>(QStringLiteral("BtnUnavailable"));
    ASSERT_NE(unavailable, nullptr);
    EXPECT_FALSE(unavailable->isEnabled());
    // Qt ignores click() on a disabled button, so neither a dialog nor a message may follow.
    unavailable->click();
    delete editor;
    unchanged();
    EXPECT_TRUE(messages.isEmpty());
    delete browser;
    // Set to null because TearDown deletes the browser again.
    browser = nullptr;
  }
  {
    SCOPED_TRACE("an unsaved sheet");
    // Given back so that the unsaved edit is the only thing left to stop the command.
    host().rights[QStringLiteral("Update")] = true;
    auto* editor = qobject_cast<TExpertEdit*>(EvaluateExpertForm(&host()));
    ASSERT_NE(editor, nullptr);
    editor->LoadExpert(wangIdent);
    auto* organise = editor->findChild<QLineEdit*>(QStringLiteral("V_Organise"));
    auto* unavailable = editor->findChild<QPushButton*>(QStringLiteral("BtnUnavailable"));
    auto* expert = editor->findChild<plat::DataSet*>(QStringLiteral("ExpertData"));
    ASSERT_TRUE(organise && unavailable && expert);
    const QString typed = organise->text() + QStringLiteral("abc");
    organise->setFocus();
    // Moves the cursor to the end without selecting, so the typed letters are appended and do not
    // replace the text. The assertion below confirms that the field accepted them.
    organise->end(false);
    QTest::keyClicks(organise, QStringLiteral("abc"));
    ASSERT_EQ(organise->text(), typed);
    // The button stays enabled over an unsaved sheet; the refusal comes as a message after the
    // click.
    ASSERT_TRUE(unavailable->isEnabled());
    unavailable->click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("请先保存或取消对登记表的修改。")});
    unchanged();
    EXPECT_EQ(organise->text(), typed) << "what the user typed stays";
    // Still editing, so the refusal has neither saved nor cancelled what the user began.
    EXPECT_TRUE(expert->editing());
    delete editor;
  }
}
