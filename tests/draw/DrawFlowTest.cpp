/*
 * Drives a draw from the expert browser to the stored record with key presses and mouse clicks,
 * once per database backend. A test queues one handler per expected dialog in steps, then calls
 * drawFromBrowser. The modal runner set in SetUp takes the front handler when a dialog opens, so
 * the queue must follow the order in which dialogs appear. Random numbers come from script, while
 * messages and errors are gathered in lists. TearDown fails the test if a queued dialog did not
 * come or an error was reported.
 */
#include "extensions/draw/DrawSchema.h"
#include "extensions/draw/DrawStore.h"
#include "extensions/draw/ReportPreview.h"
#include "extensions/register/ExpertStatus.h"
#include "module/ModuleExports.h"
#include "platform/controls/NumberBox.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/views/ListView.h"
#include "platform/views/TreeView.h"
#include "query/Selectattends.h"
#include "tests/draw/DrawFixture.h"
#include "tests/support/Register.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <deque>
#include <functional>
#include <set>

using draw::DrawRecord;
using draw::DrawStore;

// Lets a failed comparison print the text itself. GoogleTest finds it through the namespace of
// QString, so it has to stay at global scope and not move into the unnamed namespace below.
static void PrintTo(const QString& text, std::ostream* os)
{
  *os << '"' << text.toStdString() << '"';
}

namespace {

// Pads to four digits, so identOf(3) is 110105197501010003 and sorting the numbers as text sorts
// them by n. Below ten, the last digit gives n back, which several tests use.
QString identOf(int n)
{
  return QStringLiteral("11010519750101%1").arg(n, 4, 10, QLatin1Char('0'));
}

// The cast is unchecked, so the dialog must be a plat::Form. A result of mrNone means the dialog
// is still open.
int resultOf(QDialog& dialog)
{
  return static_cast<plat::Form&>(dialog).modalResult();
}

// A missing control is recorded as a failure and null is returned, since a fatal assertion cannot
// be used in a function that returns a value. Check the result before using it directly; click and
// type do so themselves.
template <class T> T* child(QWidget& parent, const char* name)
{
  T* found = parent.findChild<T*>(QLatin1String(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

void click(QAbstractButton* button)
{
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
}

// Chinese comes through the input method, committed a phrase at a time, as a user's IME sends it.
void type(QWidget* edit, const QString& text)
{
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  QInputMethodEvent commit;
  commit.setCommitString(text);
  QApplication::sendEvent(edit, &commit);
}

// Lines into a plain-text box, Return between them, as a user types or pastes them.
void typeLines(QPlainTextEdit* edit, const QStringList& lines)
{
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  for (const QString& line : lines) {
    type(edit, line);
    // Return follows the last line too, so the box ends with an empty line that must not become a
    // bidder or a person.
    QTest::keyClick(edit, Qt::Key_Return);
  }
}

// Subitem 1 holds the identity number in the expert lists. A missing list gives an empty result,
// so the comparison fails instead of the test crashing.
QStringList idents(const plat::ListView* list)
{
  QStringList result;
  for (int i = 0; list && i < list->count(); ++i)
    result << list->subItem(i, 1);
  return result;
}

void clickItem(plat::ListView* list, int index)
{
  QAbstractItemView* view = list->view();
  const QModelIndex cell = view->model()->index(index, 0);
  // The rectangle is in viewport coordinates, so the row has to be scrolled into view before its
  // position is asked for and clicked.
  view->scrollTo(cell);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
}

// What projectStep types into the project dialog. A test sets just the values it is about. An
// entry of persons is one line: the identity number, a blank, then the reason.
struct Project {
  QString name = QStringLiteral("城南污水处理厂改造工程");
  QString tenderer = QStringLiteral("城南水务有限公司");
  QStringList bidders;
  QStringList persons;
  int alternates = 2; // as the dialog starts
  bool onePerEmployer = true;
};

// The helpers expert, projectStep, reason, drawStep and reportStep only prepare: they write rows
// or queue handlers. No dialog opens until drawFromBrowser, so whatever the handlers capture by
// reference must live until that call returns.
class DrawFlow : public DrawDatabaseTest {
protected:
  void SetUp() override
  {
    DrawDatabaseTest::SetUp();
    if (IsSkipped())
      return;
    // The class the draws are made from. drawFromBrowser looks for it by the tree's text, the
    // code, a blank and the name: 01. 工程类.
    reg.category(QStringLiteral("01."), QStringLiteral("工程类"), false, 1, QStringLiteral("."));
    plat::setErrorReport([this](const QString& text) { errors << text; });
    // Answers message boxes with OK without showing a window, which would otherwise wait for a
    // user.
    plat::setMessageHandler([this](const plat::MessageRequest& request) {
      messages << request.text;
      return int(plat::mbOk);
    });
    plat::setModalRunner([this](QDialog& dialog) {
      // A dialog nobody planned for fails the test and is cancelled, so the run goes on instead of
      // waiting.
      if (steps.empty()) {
        ADD_FAILURE() << "an unexpected dialog: " << dialog.windowTitle().toStdString();
        return int(plat::mrCancel);
      }
      auto step = std::move(steps.front());
      // Removed before it runs, because a handler may open a further dialog and come back into
      // this runner. With draw, reason and report queued, the reason is at the front while the
      // draw's handler is still at work.
      steps.pop_front();
      shown << dialog.windowTitle();
      return step(dialog);
    });
    // The count passed in is how many candidates can still be picked and must be above zero for
    // the remainder. It is noted for the test, and a used-up script gives index 0. The remainder
    // keeps a script value in range: 5 with 4 candidates becomes 1.
    TSelectAttend::setIndexSource([this](int count) {
      counts.push_back(count);
      const int index = script.empty() ? 0 : script.front();
      if (!script.empty())
        script.pop_front();
      return index % count;
    });
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
  }

  void TearDown() override
  {
    // These hooks are global and hold this fixture, so they must be taken out before it goes.
    TSelectAttend::setIndexSource({});
    plat::setModalRunner({});
    plat::setMessageHandler({});
    // Deleted while the error report is still connected, so that an error raised on closing is
    // caught by the check below.
    delete browser;
    plat::setErrorReport({});
    EXPECT_TRUE(steps.empty()) << steps.size() << " dialogs never came";
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    DrawDatabaseTest::TearDown();
  }

  void expert(int n, const QString& organise)
  {
    // Both values go in with one arg call, so a % in an employer's name is not taken for a
    // placeholder. The contact is 电话 and the number, which the recorded picks are compared with.
    reg.expert(identOf(n), QStringLiteral("专家%1").arg(n), 1, QStringLiteral("Organise, CallOn"),
               QStringLiteral("%1, %2").arg(quoted(organise), quoted(QStringLiteral("电话%1").arg(n))));
    reg.holds(identOf(n), QStringLiteral("01."), true);
  }

  // The project step filled by keys, then "确定".
  void projectStep(const Project& p)
  {
    // The project is copied into the handler, which runs long after this function has returned.
    steps.push_back([p](QDialog& d) {
      type(child<QLineEdit>(d, "ProjectName"), p.name);
      type(child<QLineEdit>(d, "ProjectNo"), QStringLiteral("ZB-2026-017"));
      type(child<QLineEdit>(d, "Tenderer"), p.tenderer);
      type(child<QLineEdit>(d, "EvalTime"), QStringLiteral("2026-12-28 09:00"));
      type(child<QLineEdit>(d, "EvalPlace"), QStringLiteral("交易中心 3 楼"));
      typeLines(child<QPlainTextEdit>(d, "Bidders"), p.bidders);
      typeLines(child<QPlainTextEdit>(d, "NamedPersons"), p.persons);
      auto* alternates = child<QSpinBox>(d, "Alternates");
      alternates->setFocus();
      // Steps by key until the number is reached, so the wanted value must lie within the box's
      // range or the loop does not end.
      while (alternates->value() < p.alternates)
        QTest::keyClick(alternates, Qt::Key_Up);
      while (alternates->value() > p.alternates)
        QTest::keyClick(alternates, Qt::Key_Down);
      auto* one = child<QCheckBox>(d, "OnePerEmployer");
      // Toggles only when the state differs. The click goes near the left edge, where the box is,
      // as the middle of a wide check box may lie beyond its label and have no effect.
      if (one->isChecked() != p.onePerEmployer)
        QTest::mouseClick(one, Qt::LeftButton, {}, QPoint(8, one->height() / 2));
      click(child<QPushButton>(d, "BtnOk"));
      return resultOf(d);
    });
  }

  // The reason dialog answered with a text.
  void reason(const QString& text)
  {
    steps.push_back([text](QDialog& d) {
      type(child<QLineEdit>(d, "Reason"), text);
      click(child<QPushButton>(d, "BtnOk"));
      return resultOf(d);
    });
  }

  // The draw dialog, handed to the test as it is shown.
  void drawStep(std::function<void(TSelectAttend& dialog)> act)
  {
    steps.push_back([act](QDialog& d) {
      auto* dialog = qobject_cast<TSelectAttend*>(&d);
      EXPECT_NE(dialog, nullptr);
      // If another dialog turns up in this place, the queue and the program disagree. The failure
      // is noted and the dialog cancelled, without calling the test's function.
      if (!dialog)
        return int(plat::mrCancel);
      act(*dialog);
      return resultOf(d);
    });
  }

  // The report offered once the panel is kept, closed after the test has looked at it.
  void reportStep(std::function<void(QDialog& report)> look = {})
  {
    steps.push_back([look](QDialog& d) {
      // The record's number follows in the title, as in 抽取报告 第 1 号, so just the beginning is
      // compared.
      EXPECT_TRUE(d.windowTitle().startsWith(QStringLiteral("抽取报告")));
      if (look)
        look(d);
      click(child<QPushButton>(d, "BtnClose"));
      return resultOf(d);
    });
  }

  // The browser on the class, and a click on "抽取".
  void drawFromBrowser()
  {
    // Kept in the member so that TearDown deletes it. A test that draws twice has to delete it and
    // reset the pointer in between.
    browser = ExpertQueryForm(host.get());
    ASSERT_NE(browser, nullptr);
    auto* tree = browser->findChild<plat::TreeView*>(QStringLiteral("ItemTree"));
    plat::TreeNode* node = nullptr;
    tree->forEachNode([&](plat::TreeNode* each) {
      if (each->text() == QStringLiteral("01. 工程类"))
        node = each;
    });
    ASSERT_NE(node, nullptr);
    tree->scrollToItem(node);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
    auto* readin = browser->findChild<QAbstractButton*>(QStringLiteral("BtnReadin"));
    // The host is asked for the button's state after the class is selected, and its answer is set
    // by hand. If it says no, the click does nothing and the queued dialogs are reported in
    // TearDown.
    readin->setEnabled(host->toolState(readin, tbUserButton));
    // The whole chain of dialogs runs inside this click, since the modal runner calls the handlers
    // directly. When it returns, the record can be read.
    click(readin);
    QApplication::processEvents();
  }

  // Takes the connection string the host holds at the time of the call, so a test that changes it
  // must restore it first.
  DrawStore store() const { return DrawStore(host->connectionString, 1); }

  Register reg{[this](const QString& sql) { db().exec(sql); }};
  TUserForm* browser = nullptr;
  std::deque<std::function<int(QDialog&)>> steps;
  // Indexes handed out from the front, one per random pick, into the candidates left at that
  // moment.
  std::deque<int> script;
  // The number of candidates at each random pick, in order.
  std::vector<int> counts;
  QStringList shown;
  QStringList messages;
  QStringList errors;
};

TEST_P(DrawFlow, leaves_out_exactly_the_matching_experts_and_cancel_writes_nothing)
{
  struct Row {
    const char* organise;
    bool leftOut;
  };
  // Eight of the twelve are left out, the number the label must show: six by employer, one
  // confirmed question, and the last row, whose position 11 is the number named below.
  const Row rows[] = {
      {"华信建设有限公司", true},
      {"华信 建设", true},
      {"华信建设股份有限公司", true},
      {"ＡＢＣ工程有限公司", true},
      {"abc工程", true},
      {"城南水务公司", true},
      {"北京华信建设有限公司", true}, // only contains: confirmed below
      {"华信建设集团工程部", false},  // only contains: cleared below
      {"华兴建设有限公司", false},
      {"城北水务有限公司", false},
      {"", false},
      {"丁院", true}, // named
  };
  for (int i = 0; i < int(std::size(rows)); ++i)
    expert(i, QString::fromUtf8(rows[i].organise));
  Project p;
  p.bidders = {QStringLiteral("华信建设有限公司"), QStringLiteral("ABC工程"),
               QStringLiteral("O'Brien 100% _x_")};
  p.persons = {identOf(11) + QStringLiteral(" 投标人法定代表人的配偶")};
  projectStep(p);
  steps.push_back([](QDialog& d) {
    auto* list = child<QTreeWidget>(d, "ExclusionList");
    // Both questions are ticked at first; the second is cleared.
    std::vector<QTreeWidgetItem*> questions;
    // A check state is present only on entries that ask a question, which tells them from the
    // settled ones.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      if (list->topLevelItem(i)->data(0, Qt::CheckStateRole).isValid())
        questions.push_back(list->topLevelItem(i));
    EXPECT_EQ(questions.size(), 2u);
    for (QTreeWidgetItem* q : questions) {
      EXPECT_EQ(q->checkState(0), Qt::Checked);
      if (q->text(1) == QStringLiteral("华信建设集团工程部")) {
        const QRect box = list->visualItemRect(q);
        list->scrollToItem(q);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(box.left() + 10, box.center().y()));
        if (q->checkState(0) == Qt::Checked) // the box sits where the style puts it
          q->setCheckState(0, Qt::Unchecked);
      }
    }
    click(child<QPushButton>(d, "BtnOk"));
    return resultOf(d);
  });
  drawStep([&](TSelectAttend& d) {
    QStringList expected;
    for (int i = 0; i < int(std::size(rows)); ++i)
      if (!rows[i].leftOut)
        expected << identOf(i);
    // Sorted because the display order is not what is tested here. The expected numbers are built
    // in rising order already.
    QStringList listed = idents(child<plat::ListView>(d, "ExpertList"));
    listed.sort();
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(child<QLabel>(d, "TenderName")->text(), p.name);
    EXPECT_TRUE(child<QLabel>(d, "ExclusionInfo")->text().startsWith(QStringLiteral("回避 8 人")))
        << child<QLabel>(d, "ExclusionInfo")->text().toStdString();
    // Drawing comes before Cancel, so the empty tables below show that pressing the draw button
    // alone stores nothing.
    click(child<QPushButton>(d, "BtnRandom"));
    click(child<QPushButton>(d, "BtnCancel"));
  });
  drawFromBrowser();
  EXPECT_EQ(count(QStringLiteral("TEN_DRAW")), 0);
  for (const QString& table : draw::DrawSchema::tableNames())
    EXPECT_EQ(count(table), 0) << table.toStdString();
}

TEST_P(DrawFlow, the_exclusion_list_shows_who_is_left_out_and_why_and_an_unknown_number_is_told_and_kept)
{
  // Experts 0 and 1 work for the bidder and expert 5 is named, so three are left out and seven of
  // ten remain. The unknown number adds a fourth entry to the record but not to the label's count.
  for (int i = 0; i < 10; ++i)
    expert(i, i < 2 ? QStringLiteral("华信建设有限公司") : QStringLiteral("单位%1").arg(i));
  Project p;
  p.bidders = {QStringLiteral("华信建设")};
  const QString unknown = QStringLiteral("110105198001010019"); // no expert has it
  p.persons = {identOf(5) + QStringLiteral(" 投标人的亲属"), unknown + QStringLiteral(" 招标人的员工")};
  projectStep(p);
  QStringList listed;
  drawStep([&](TSelectAttend& d) {
    // The message about the unknown number has been given by the time the draw dialog opens.
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.value(0).contains(unknown)) << messages.value(0).toStdString();
    EXPECT_TRUE(messages.value(0).contains(QStringLiteral("不在专家库中")));
    EXPECT_TRUE(child<QLabel>(d, "ExclusionInfo")->text().startsWith(QStringLiteral("回避 3 人")))
        << child<QLabel>(d, "ExclusionInfo")->text().toStdString();
    // The report's handler is already waiting in the queue. The exclusion list opens from inside
    // the draw and so has to go in front of it.
    steps.push_front([&](QDialog& list) {
      EXPECT_EQ(list.windowTitle(), QStringLiteral("回避名单"));
      auto* tree = child<QTreeWidget>(list, "ExclusionList");
      for (int i = 0; tree && i < tree->topLevelItemCount(); ++i)
        listed << tree->topLevelItem(i)->text(0) + QLatin1Char('|') + tree->topLevelItem(i)->text(1) +
                      QLatin1Char('|') + tree->topLevelItem(i)->text(2);
      click(child<QPushButton>(list, "BtnOk"));
      return resultOf(list);
    });
    click(child<QPushButton>(d, "BtnExclusions"));
    EXPECT_EQ(idents(child<plat::ListView>(d, "ExpertList")).size(), 7);
    click(child<QPushButton>(d, "BtnRandom"));
    click(child<QPushButton>(d, "BtnOk"));
  });
  reportStep();
  drawFromBrowser();
  // After sorting, the unknown number comes first, as digits sort before Chinese characters. It
  // stands in the name column, with the employer left empty.
  listed.sort();
  EXPECT_EQ(listed,
            (QStringList{unknown + QStringLiteral("||指定回避：招标人的员工（身份证号码不在专家库中）"),
                         QStringLiteral("专家0|华信建设有限公司|投标单位：华信建设"),
                         QStringLiteral("专家1|华信建设有限公司|投标单位：华信建设"),
                         QStringLiteral("专家5|单位5|指定回避：投标人的亲属")}));

  const auto r = store().read(1);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->exclusions.size(), 4u);
  const auto& last = r->exclusions.back();
  EXPECT_EQ(last.rule, DrawRecord::Exclusion::Rule::Unregistered);
  EXPECT_EQ(last.ident, unknown);
  EXPECT_TRUE(last.reason.contains(QStringLiteral("招标人的员工")));
  EXPECT_TRUE(store().check({}).ok);
}

TEST_P(DrawFlow, a_draw_with_alternates_and_one_absent_member_is_recorded_as_it_went)
{
  for (int i = 0; i < 10; ++i)
    expert(i, QStringLiteral("单位%1").arg(i));
  Project p;
  p.bidders = {QStringLiteral("华信建设有限公司"), QStringLiteral("\"蓝天\"环保集团")};
  projectStep(p);
  // The values are below the 10, 9, 8, 7, 6, 5 and 4 candidates present in turn, so they are used
  // unchanged.
  script = {3, 0, 5, 1, 0, 2, 1}; // five members, then two alternates
  QStringList members, alternates;
  drawStep([&](TSelectAttend& d) {
    auto* panel = child<plat::ListView>(d, "AttendList");
    auto* spare = child<plat::ListView>(d, "AlternateList");
    click(child<QPushButton>(d, "BtnRandom"));
    EXPECT_EQ(panel->count(), 5);
    EXPECT_EQ(spare->count(), 2);
    members = idents(panel);
    alternates = idents(spare);
    // Row 1 is the second member. The first alternate must take that very row, leaving one
    // alternate.
    clickItem(panel, 1);
    click(child<QPushButton>(d, "BtnNoAttend"));
    EXPECT_EQ(panel->count(), 5);
    EXPECT_EQ(panel->subItem(1, 1), alternates[0]); // in the absent member's seat
    EXPECT_EQ(idents(spare), QStringList{alternates[1]});
    click(child<QPushButton>(d, "BtnOk"));
  });
  reason(QStringLiteral("出差在外")); // asked from inside the draw
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
  // Replaces the file dialog for the whole program, so it is reset once the flow is over. The
  // suggested name carries the number of the record.
  draw::ReportPreview::setFileChooser([&](QWidget*, const QString& suggested) {
    EXPECT_EQ(suggested, QStringLiteral("抽取报告-1.pdf"));
    return pdf;
  });
  reportStep([](QDialog& d) { click(child<QPushButton>(d, "BtnPdf")); });
  drawFromBrowser();
  draw::ReportPreview::setFileChooser({});
  EXPECT_EQ(shown, (QStringList{QStringLiteral("抽取项目"), QStringLiteral("评标专家抽取"),
                                QStringLiteral("无法出席"), QStringLiteral("抽取报告 第 1 号")}));
  // One fewer with each pick: the employers all differ, so nobody else drops out with a member.
  // There is no eighth entry, as the replacement comes from the alternates without another random
  // pick.
  EXPECT_EQ(counts, (std::vector<int>{10, 9, 8, 7, 6, 5, 4}));

  ASSERT_EQ(count(QStringLiteral("TEN_DRAW")), 1);
  const auto r = store().read(1);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->project.name, p.name);
  EXPECT_EQ(r->project.number, QStringLiteral("ZB-2026-017"));
  EXPECT_EQ(r->project.tenderer, p.tenderer);
  EXPECT_EQ(r->project.evalTime, QStringLiteral("2026-12-28 09:00"));
  EXPECT_EQ(r->project.evalPlace, QStringLiteral("交易中心 3 楼"));
  EXPECT_EQ(r->project.bidders, p.bidders);
  EXPECT_FALSE(r->osUser.isEmpty());
  EXPECT_EQ(r->category, QStringLiteral("01."));
  EXPECT_EQ(r->categoryName, QStringLiteral("工程类"));
  EXPECT_EQ(r->panelSize, 5);
  EXPECT_EQ(r->alternates, 2);
  EXPECT_TRUE(r->onePerEmployer);
  ASSERT_EQ(r->candidates.size(), 10u);
  EXPECT_EQ(r->candidates[3].organise, QStringLiteral("单位%1").arg(r->candidates[3].ident.right(1)));
  ASSERT_EQ(r->picks.size(), 7u);
  // Repeated here because the script has been emptied by the draw.
  const int drawn[] = {3, 0, 5, 1, 0, 2, 1};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const auto& pick = r->picks[size_t(i)];
    EXPECT_EQ(pick.role, i < 5 ? DrawRecord::Pick::Role::Member : DrawRecord::Pick::Role::Alternate);
    EXPECT_EQ(pick.index, drawn[i]);
    EXPECT_EQ(pick.candidates, 10 - i);
    EXPECT_EQ(pick.ident, i < 5 ? members[i] : alternates[i - 5]);
    EXPECT_EQ(pick.callOn, QStringLiteral("电话") + pick.ident.right(1));
  }
  // The first pick is the fourth candidate as listed.
  EXPECT_EQ(r->picks[0].ident, r->candidates[3].ident);
  // Picks stay in the order drawn, while seats show the final panel. The second pick was absent
  // and has 0, the first alternate holds seat 2 instead, and the unused alternate has 0.
  const int seats[] = {1, 0, 3, 4, 5, 2, 0};
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(r->picks[size_t(i)].seat, seats[i]) << i;
  ASSERT_EQ(r->absences.size(), 1u);
  EXPECT_EQ(r->absences[0].ident, members[1]);
  EXPECT_EQ(r->absences[0].reason, QStringLiteral("出差在外"));
  EXPECT_EQ(r->absences[0].replacement, alternates[0]);
  EXPECT_TRUE(r->exclusions.empty());
  EXPECT_TRUE(store().check().ok);

  // The PDF saved from the report names every member and carries the hash.
  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
    GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  QProcess text;
  text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(30000));
  // Blanks and line breaks are removed because the page may wrap a name or the hash. Texts looked
  // for must therefore contain no blanks themselves.
  const QString printed =
      QString::fromUtf8(text.readAllStandardOutput()).remove(QRegularExpression(QStringLiteral("\\s")));
  for (const auto* member : r->panel())
    EXPECT_TRUE(printed.contains(member->name)) << member->name.toStdString();
  EXPECT_TRUE(printed.contains(r->hash)) << printed.toStdString();
  EXPECT_TRUE(printed.contains(QStringLiteral("出差在外")));
}

TEST_P(DrawFlow, suspended_and_unavailable_experts_of_the_level_are_listed_with_their_reasons_and_sealed)
{
  using Rule = DrawRecord::Exclusion::Rule;
  reg.category(QStringLiteral("02."), QStringLiteral("货物类"), false, 1, QStringLiteral("."));
  for (int i = 0; i < 12; ++i)
    expert(i, QStringLiteral("单位%1").arg(i));
  const QDate until = QDate::currentDate().addDays(30);
  expertstatus::apply(*form, identOf(1), {true, true, {}, QStringLiteral("出国考察")});
  expertstatus::apply(*form, identOf(2), {false, false, until, QStringLiteral("住院治疗")});
  // Set without a recorded change, as another program would.
  db().exec(QStringLiteral("UPDATE TEN_EXPERT SET Disabled = 1 WHERE Ident = '%1'").arg(identOf(3)));
  // The last day still counts: until today keeps expert 4 out, while until yesterday, set next,
  // leaves expert 5 free.
  expertstatus::apply(*form, identOf(4), {false, false, QDate::currentDate(), QStringLiteral("开会")});
  expertstatus::apply(*form, identOf(5),
                      {false, false, QDate::currentDate().addDays(-1), QStringLiteral("已过")});
  // Suspended, but of another level: not this draw's business.
  reg.expert(identOf(20), QStringLiteral("专家20"), 1, QStringLiteral("Disabled"), QStringLiteral("1"));
  reg.holds(identOf(20), QStringLiteral("02."), true);
  // Left out for a conflict already: listed once, for that.
  Project p;
  p.bidders = {QStringLiteral("单位6")};
  projectStep(p);
  // The project dialog has merely been queued so far, so this status is in place before the draw
  // begins.
  expertstatus::apply(*form, identOf(6), {true, true, {}, QStringLiteral("另有原因")});

  QStringList listed;
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
  drawStep([&](TSelectAttend& d) {
    QStringList free = idents(child<plat::ListView>(d, "ExpertList"));
    free.sort();
    // Twelve experts less 1, 2, 3, 4 and 6. Expert 20 belongs to the other class and does not
    // appear.
    EXPECT_EQ(free, (QStringList{identOf(0), identOf(5), identOf(7), identOf(8), identOf(9), identOf(10),
                                 identOf(11)}));
    const QString info = child<QLabel>(d, "ExclusionInfo")->text();
    EXPECT_TRUE(info.contains(QStringLiteral("回避 1 人"))) << info.toStdString();
    // Experts 1 and 3 are suspended, 2 and 4 unavailable. Expert 6 is suspended as well but is
    // counted once, under the conflict.
    EXPECT_TRUE(info.contains(QStringLiteral("暂停抽取 2 人，暂不能出席 2 人"))) << info.toStdString();
    steps.push_front([&](QDialog& list) {
      auto* tree = child<QTreeWidget>(list, "ExclusionList");
      for (int i = 0; tree && i < tree->topLevelItemCount(); ++i)
        listed << tree->topLevelItem(i)->text(0) + QLatin1Char('|') + tree->topLevelItem(i)->text(2);
      click(child<QPushButton>(list, "BtnOk"));
      return resultOf(list);
    });
    click(child<QPushButton>(d, "BtnExclusions"));
    click(child<QPushButton>(d, "BtnRandom"));
    click(child<QPushButton>(d, "BtnOk"));
  });
  draw::ReportPreview::setFileChooser([&](QWidget*, const QString&) { return pdf; });
  reportStep([](QDialog& d) { click(child<QPushButton>(d, "BtnPdf")); });
  drawFromBrowser();
  draw::ReportPreview::setFileChooser({});

  const QString day = until.toString(QStringLiteral("yyyy-MM-dd"));
  const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
  // Not sorted, since the order matters here: the conflict first, then the others by number.
  // Expert 3 has no recorded reason, so the bare rule is shown.
  EXPECT_EQ(listed,
            (QStringList{QStringLiteral("专家6|投标单位：单位6"), QStringLiteral("专家1|暂停抽取：出国考察"),
                         QStringLiteral("专家2|暂不能出席至 ") + day + QStringLiteral("：住院治疗"),
                         QStringLiteral("专家3|暂停抽取"),
                         QStringLiteral("专家4|暂不能出席至 ") + today + QStringLiteral("：开会")}));
  const auto r = store().read(1);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->exclusions.size(), 5u);
  // Expected entries in stored order, used for the record and again for the printed report.
  const struct {
    Rule rule;
    int expert;
    QString reason;
  } sealed[] = {{Rule::Employer, 6, QStringLiteral("投标单位：单位6")},
                {Rule::Suspended, 1, QStringLiteral("暂停抽取：出国考察")},
                {Rule::Unavailable, 2, QStringLiteral("暂不能出席至 ") + day + QStringLiteral("：住院治疗")},
                {Rule::Suspended, 3, QStringLiteral("暂停抽取")},
                {Rule::Unavailable, 4, QStringLiteral("暂不能出席至 ") + today + QStringLiteral("：开会")}};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r->exclusions[i].rule, sealed[i].rule);
    EXPECT_EQ(r->exclusions[i].ident, identOf(sealed[i].expert));
    EXPECT_EQ(r->exclusions[i].name, QStringLiteral("专家%1").arg(sealed[i].expert));
    EXPECT_EQ(r->exclusions[i].organise, QStringLiteral("单位%1").arg(sealed[i].expert));
    EXPECT_EQ(r->exclusions[i].reason, sealed[i].reason);
  }
  EXPECT_TRUE(store().check().ok);

  if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString printed =
        QString::fromUtf8(text.readAllStandardOutput()).remove(QRegularExpression(QStringLiteral("\\s")));
    // Conflicts are counted there; the suspended and unavailable are named with their reasons.
    for (const auto& each : sealed) {
      if (each.rule == Rule::Employer)
        continue;
      EXPECT_TRUE(printed.contains(QString(each.reason).remove(QLatin1Char(' '))))
          << each.reason.toStdString();
      EXPECT_TRUE(printed.contains(QStringLiteral("专家%1").arg(each.expert))) << each.expert;
    }
  }

  // The reasons are sealed with the rest.
  tamper(
      QStringLiteral("UPDATE TEN_DRAW_EXCLUDE SET Reason = '暂停抽取' WHERE Ident = '%1'").arg(identOf(1)));
  // Shortening one stored reason must be enough to make the check fail and point to record 1.
  const auto check = store().check();
  EXPECT_FALSE(check.ok);
  EXPECT_EQ(check.firstBad, 1);
}

TEST_P(DrawFlow, one_member_per_employer_unless_turned_off)
{
  // Three firms, each spelt two ways; the script would take a colleague every time.
  const char* firms[] = {"甲院有限公司", "甲院", "乙 院", "乙院集团", "丙院", "丙院公司"};
  // Gives the firm of an expert by number. Picking index 0 three times from a list in number order
  // gives experts 0, 2 and 4 with the rule, three firms, but 0, 1 and 2 without it, two firms.
  const int firmOf[] = {0, 0, 1, 1, 2, 2};
  for (int i = 0; i < 6; ++i)
    expert(i, QString::fromUtf8(firms[i]));
  for (const bool one : {true, false}) {
    SCOPED_TRACE(one);
    Project p;
    p.alternates = 0;
    p.onePerEmployer = one;
    projectStep(p);
    script = {0, 0, 0};
    QStringList members;
    drawStep([&](TSelectAttend& d) {
      auto* size = child<plat::NumberBox>(d, "ExpertCount");
      size->setFocus();
      QTest::keyClick(size, Qt::Key_Down); // 5 to 3
      click(child<QPushButton>(d, "BtnRandom"));
      members = idents(child<plat::ListView>(d, "AttendList"));
      click(child<QPushButton>(d, "BtnOk"));
    });
    reportStep();
    drawFromBrowser();
    // The next round opens a browser of its own. The pointer is cleared so that TearDown does not
    // delete this one again.
    delete browser;
    browser = nullptr;
    ASSERT_EQ(members.size(), 3);
    std::set<int> employers;
    for (const QString& ident : members)
      employers.insert(firmOf[ident.right(1).toInt()]);
    if (one)
      EXPECT_EQ(employers.size(), 3u) << members.join(' ').toStdString();
    else
      EXPECT_LT(employers.size(), 3u) << members.join(' ').toStdString();
  }
  const auto written = store().list();
  ASSERT_EQ(written.size(), 2u);
  // The round with the rule turned off came second and is therefore record 2.
  EXPECT_FALSE(store().read(2)->onePerEmployer);
  EXPECT_TRUE(store().read(1)->onePerEmployer);
}

TEST_P(DrawFlow, an_empty_project_name_is_refused_with_its_reason)
{
  expert(0, QStringLiteral("甲院"));
  steps.push_back([this](QDialog& d) {
    click(child<QPushButton>(d, "BtnOk"));
    EXPECT_EQ(resultOf(d), plat::mrNone); // still open
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.value(0).contains(QStringLiteral("招标项目名称")));
    // A name of blanks must be refused like an empty one, which brings the second message counted
    // below.
    type(child<QLineEdit>(d, "ProjectName"), QStringLiteral("   "));
    click(child<QPushButton>(d, "BtnOk"));
    EXPECT_EQ(resultOf(d), plat::mrNone);
    // Nothing else is queued, so a draw dialog appearing after this cancel would fail the test.
    click(child<QPushButton>(d, "BtnCancel"));
    return resultOf(d);
  });
  drawFromBrowser();
  EXPECT_EQ(messages.size(), 2);
  EXPECT_EQ(count(QStringLiteral("TEN_DRAW")), 0);
}

TEST_P(DrawFlow, a_record_that_cannot_be_written_keeps_the_dialog_and_its_panel)
{
  for (int i = 0; i < 3; ++i)
    expert(i, QStringLiteral("单位%1").arg(i));
  Project p;
  p.alternates = 0;
  projectStep(p);
  // Kept so that the same dialog can save again after the failure.
  const QString good = host->connectionString;
  QStringList before;
  drawStep([&](TSelectAttend& d) {
    auto* size = child<plat::NumberBox>(d, "ExpertCount");
    size->setFocus();
    QTest::keyClick(size, Qt::Key_Down); // 5 to 3
    auto* candidates = child<plat::ListView>(d, "ExpertList");
    clickItem(candidates, 1);
    // Picks the selected expert without a random number, so the reason queued below is asked for
    // at this point. The random draw then fills the two seats left.
    click(child<QPushButton>(d, "BtnDirect"));
    click(child<QPushButton>(d, "BtnRandom"));
    before = idents(child<plat::ListView>(d, "AttendList"));
    // The database goes away: read-only on SQLite, a server that does not answer on PostgreSQL.
    host->connectionString = db().backend() == Backend::SQLite
                                 ? good + QStringLiteral("?mode=ro")
                                 : QStringLiteral("postgresql://nobody@127.0.0.1:1/none");
    click(child<QPushButton>(d, "BtnOk"));
    // The failed save must leave the dialog open with the same panel, one message and a working OK
    // button, so that the draw need not be repeated.
    EXPECT_EQ(resultOf(d), plat::mrNone);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.value(0).contains(QStringLiteral("未能保存")));
    EXPECT_EQ(idents(child<plat::ListView>(d, "AttendList")), before);
    EXPECT_TRUE(child<QPushButton>(d, "BtnOk")->isEnabled());
    // Restored before the second OK, and needed by store() below as well.
    host->connectionString = good;
    click(child<QPushButton>(d, "BtnOk"));
  });
  reason(QStringLiteral("招标人指定")); // asked from inside the draw
  reportStep();
  drawFromBrowser();
  // Exactly one record: the failed attempt left nothing behind and the second wrote once.
  ASSERT_EQ(count(QStringLiteral("TEN_DRAW")), 1);
  const auto r = store().read(1);
  ASSERT_EQ(r->picks.size(), 3u);
  // The direct pick comes first and has no index, which tells it from index 0, a real random pick.
  EXPECT_FALSE(r->picks[0].index);
  EXPECT_EQ(r->picks[0].reason, QStringLiteral("招标人指定"));
  EXPECT_EQ(r->picks[0].ident, identOf(1));
  EXPECT_EQ(r->picks[0].seat, 1);
  EXPECT_TRUE(store().check().ok);
}

// Runs each test of this fixture once per backend, with the backend in the test's name.
INSTANTIATE_TEST_SUITE_P(Databases, DrawFlow, allBackends(), backendName);

} // namespace
