/*
 * Drives the category picker dialog through its real controls on each backend. The fixture fills
 * TEN_CATEGORY, puts an owner form on a TestHost that supplies and records the services, and
 * creates TSelectCategory on that form. Choosing a class in the combo box refills the icon list,
 * and the tests compare the codes offered, the icons, the layout, the modal result and the queries
 * sent. Rows and host settings have to be in place before openPicker, because the picker queries
 * as it is created.
 */
#include "categories/Selectcategorys.h"
#include "platform/data/DataSet.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/forms/Form.h"
#include "platform/forms/ImageList.h"
#include "platform/views/ListView.h"
#include "tests/support/Databases.h"
#include "tests/support/TestHost.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLayout>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <stdexcept>

namespace {

// The control pointers are borrowed from the current picker: openPicker must run before a helper
// uses them, and they dangle once the picker is replaced or reset.
class SelectCategory : public DatabaseTest {
protected:
  void SetUp() override
  {
    DatabaseTest::SetUp();
    if (IsSkipped())
      return;
    db().createSchema();
    // Reported errors are only collected here; TearDown turns them into a failure, so a test
    // passes only if nothing was reported.
    plat::setErrorReport([this](const QString& text) { errors << text; });
    // The host gets the same connection string as db(), so the picker reads the rows that
    // category() inserts.
    host = std::make_unique<TestHost>(db().connectionString());
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    owner = plat::create<TUserForm>(host.get());
  }

  // Runs after a skipped SetUp too, when both pointers are still null. The picker goes before the
  // host its owner was created on. The modal runner and the error report are cleared because their
  // lambdas capture the fixture or a test's locals, which do not outlive the test.
  void TearDown() override
  {
    picker.reset();
    host.reset();
    plat::setModalRunner({});
    plat::setErrorReport({});
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    DatabaseTest::TearDown();
  }

  // Parent is '.' on every row, even for "1.1.", so nesting shows in the code alone. Id and name
  // go in through one arg call, which substitutes in a single pass; an id may hold a percent sign
  // as long as no digit follows it, because the last arg call scans the finished text again.
  void category(const QString& id, const QString& name, bool isClass = false, int inc = 1)
  {
    db().exec(QStringLiteral("INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts) "
                             "VALUES (%1, %2, 'x', %3, '.', %4, 5)")
                  .arg(inc)
                  .arg(quoted(id), quoted(name))
                  .arg(isClass ? 1 : 0));
  }

  // The new picker is built before the old one is destroyed, and the pointers are looked up again
  // each time. A failed assertion here leaves only this helper, not the test that called it.
  void openPicker(plat::ListView* assigned = nullptr)
  {
    picker.reset(plat::create<TSelectCategory>(owner, assigned));
    classes = picker->findChild<QComboBox*>(QStringLiteral("ClassList"));
    list = picker->findChild<plat::ListView*>(QStringLiteral("CategoryList"));
    ok = picker->findChild<QPushButton*>(QStringLiteral("BtnOk"));
    ASSERT_TRUE(classes && list && ok);
  }

  // The code is the item's first sub-item, the caption being the name. Ids come in display order,
  // so comparing them checks the sorting as well.
  QStringList offeredIds() const
  {
    QStringList ids;
    for (int i = 0; i < list->count(); ++i)
      ids << list->subItem(i, 0);
    return ids;
  }

  QStringList classTexts() const
  {
    QStringList texts;
    for (int i = 0; i < classes->count(); ++i)
      texts << classes->itemText(i);
    return texts;
  }

  // Qt signals a change only when the index really moves, so choosing the entry that is already
  // current does not refill the list.
  void chooseClass(const QString& text)
  {
    const int index = classes->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    classes->setCurrentIndex(index);
  }

  // A click on an item, with Ctrl to add it to the selection.
  void clickItem(int index, Qt::KeyboardModifiers modifiers = {})
  {
    // Item views take mouse events on their viewport, and visualRect answers in viewport
    // coordinates, so the click is sent there and not to the list itself.
    QAbstractItemView* view = list->view();
    const QRect rect = view->visualRect(view->model()->index(index, 0));
    ASSERT_TRUE(rect.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, rect.center());
  }

  std::unique_ptr<TestHost> host;
  TUserForm* owner = nullptr;
  // Declared after host, so it is destroyed first even if TearDown did not reset it.
  std::unique_ptr<TSelectCategory> picker;
  QComboBox* classes = nullptr;
  plat::ListView* list = nullptr;
  QPushButton* ok = nullptr;
  QStringList errors;
};

TEST_P(SelectCategory, all_offers_every_category_of_the_tenant_but_those_held)
{
  category(QStringLiteral("2."), QStringLiteral("土建"), true);
  category(QStringLiteral("1."), QStringLiteral("工程"), true);
  category(QStringLiteral("1.1."), QStringLiteral("道路"));
  category(QStringLiteral("1.2."), QStringLiteral("桥梁"), true);
  category(QStringLiteral("10."), QStringLiteral("水利"));
  // Belongs to tenant 2 and is a class, so it would show up in both the combo box and the list if
  // either query ignored Inc.
  category(QStringLiteral("3."), QStringLiteral("他人"), true, 2);
  plat::ListView held;
  held.add({QStringLiteral("道路"), {QStringLiteral("1.1.")}, 0});

  for (plat::ListView* assigned : {static_cast<plat::ListView*>(nullptr), &held}) {
    SCOPED_TRACE(assigned ? "with held categories" : "without an assigned list");
    openPicker(assigned);
    // Only classes get an entry, so "1.1." and "10." are missing here although the list offers
    // them.
    EXPECT_EQ(classTexts(), (QStringList{QStringLiteral("全部"), QStringLiteral("1. 工程"),
                                         QStringLiteral("1.2. 桥梁"), QStringLiteral("2. 土建")}));
    EXPECT_EQ(classes->currentIndex(), 0);
    EXPECT_FALSE(classes->isEditable());
    // Codes sort as text: '.' comes before '0', so "1.2." precedes "10.", which in turn precedes
    // "2.".
    QStringList expected = {QStringLiteral("1."), QStringLiteral("1.1."), QStringLiteral("1.2."),
                            QStringLiteral("10."), QStringLiteral("2.")};
    if (assigned)
      expected.removeAll(QStringLiteral("1.1."));
    EXPECT_EQ(offeredIds(), expected);
    EXPECT_EQ(list->caption(0), QStringLiteral("工程"));
    EXPECT_EQ(list->imageIndex(0), host->images->indexOf(QStringLiteral("Folder")));
    // The row is looked up because it moves: "10." is at index 3 normally and at 2 once "1.1." is
    // left out.
    EXPECT_EQ(list->imageIndex(offeredIds().indexOf(QStringLiteral("10."))),
              host->images->indexOf(QStringLiteral("Item")));
    EXPECT_EQ(list->smallImages(), host->images.get());
    EXPECT_EQ(list->viewStyle(), plat::ViewStyle::SmallIcon);
    EXPECT_TRUE(list->multiSelect());
    EXPECT_FALSE(ok->isEnabled());
  }
  // The held list is the caller's and stays as it was.
  EXPECT_EQ(held.count(), 1);
}

TEST_P(SelectCategory, a_class_offers_itself_and_everything_below_it_only)
{
  category(QStringLiteral("1."), QStringLiteral("工程"), true);
  category(QStringLiteral("1.1."), QStringLiteral("道路"));
  category(QStringLiteral("1.1.1."), QStringLiteral("高速"));
  category(QStringLiteral("10."), QStringLiteral("水利"), true);
  category(QStringLiteral("11."), QStringLiteral("电力"));
  // Lies below "1." by its code but belongs to tenant 2, so the class filter must not replace the
  // tenant filter.
  category(QStringLiteral("1.5."), QStringLiteral("他人"), false, 2);
  openPicker();

  chooseClass(QStringLiteral("1. 工程"));
  EXPECT_EQ(offeredIds(),
            (QStringList{QStringLiteral("1."), QStringLiteral("1.1."), QStringLiteral("1.1.1.")}));
  chooseClass(QStringLiteral("10. 水利"));
  EXPECT_EQ(offeredIds(), QStringList{QStringLiteral("10.")});
  chooseClass(QStringLiteral("全部"));
  // Back at all, the five rows of tenant 1 return, among them "11.", which is neither a class nor
  // below one.
  EXPECT_EQ(offeredIds().size(), 5);
}

TEST_P(SelectCategory, a_held_category_is_left_out_under_a_class_too)
{
  category(QStringLiteral("1."), QStringLiteral("工程"), true);
  category(QStringLiteral("1.1."), QStringLiteral("道路"));
  category(QStringLiteral("1.1.1."), QStringLiteral("高速"));
  plat::ListView held;
  held.add({QStringLiteral("道路"), {QStringLiteral("1.1.")}, 0});
  openPicker(&held);

  chooseClass(QStringLiteral("1. 工程"));
  // Holding "1.1." removes that code alone; "1.1.1." below it is still offered.
  EXPECT_EQ(offeredIds(), (QStringList{QStringLiteral("1."), QStringLiteral("1.1.1.")}));
}

TEST_P(SelectCategory, class_flags_are_read_through_the_owners_service)
{
  category(QStringLiteral("1."), QStringLiteral("工程"), true);
  category(QStringLiteral("2."), QStringLiteral("建筑"));
  // The owner's service answers the opposite of what is stored; the picker takes its copy at
  // creation, so a later change of the owner's does not reach it.
  owner->OnFieldAsBoolean = [](const plat::Field& field) { return field.asInteger() == 0; };
  openPicker();
  owner->OnFieldAsBoolean = [](const plat::Field&) { return false; };
  const int folder = host->images->indexOf(QStringLiteral("Folder"));
  const int item = host->images->indexOf(QStringLiteral("Item"));
  ASSERT_EQ(offeredIds(), (QStringList{QStringLiteral("1."), QStringLiteral("2.")}));
  // "1." is stored as 1, so the inverted service answers false and it gets the item icon; "2." is
  // stored as 0 and gets the folder.
  EXPECT_EQ(list->imageIndex(0), item);
  EXPECT_EQ(list->imageIndex(1), folder);
  // "1." is still in the combo box despite the inverted answer, because the class query filters on
  // the stored IsClass in SQL and does not ask the service.
  chooseClass(QStringLiteral("1. 工程"));
  EXPECT_EQ(list->imageIndex(0), item);
}

TEST_P(SelectCategory, client_area_fits_its_panels_and_the_framed_window_keeps_its_minimum)
{
  category(QStringLiteral("1."), QStringLiteral("工程"));
  openPicker();
  EXPECT_EQ(picker->size(), QSize(452, 219));
  // Laid out on that client area, the panels keep their heights and the list takes the rest.
  picker->layout()->setGeometry(QRect(0, 0, 452, 219));
  // Despite its name, PanelTop is the strip at the bottom and Panel1 the one at the top. Their 41
  // and 33 pixels leave the list 145 of the 219.
  auto* top = picker->findChild<QWidget*>(QStringLiteral("Panel1"));
  auto* bottom = picker->findChild<QWidget*>(QStringLiteral("PanelTop"));
  ASSERT_TRUE(top && bottom);
  EXPECT_EQ(top->geometry(), QRect(0, 0, 452, 33));
  EXPECT_EQ(list->geometry(), QRect(0, 33, 452, 219 - 33 - 41));
  EXPECT_EQ(bottom->geometry(), QRect(0, 219 - 41, 452, 41));

  picker->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(picker.get()));
  EXPECT_EQ(ok->height(), 27);
  // The frame's size is known only once the window is exposed. The minimum of 360 by 240 counts
  // the frame in, so the client minimum is smaller by the margins.
  const QMargins frame = picker->windowHandle()->frameMargins();
  EXPECT_EQ(picker->minimumSize(),
            QSize(360 - frame.left() - frame.right(), 240 - frame.top() - frame.bottom()));
  // Far below the minimum, so the resize is clamped and the framed window ends at exactly 360 by
  // 240.
  picker->resize(100, 100);
  EXPECT_EQ(picker->frameGeometry().size(), QSize(360, 240));
}

TEST_P(SelectCategory, class_codes_are_matched_exactly_whatever_they_hold)
{
  // Read as LIKE patterns, "a_." would also take "ab." and "5%." would take "59.1.". The combo box
  // shows code, blank and name, so "a b. 类" cut at its first blank would leave "a", which begins
  // both "a." and "ac.".
  const struct {
    const char* name;
    QString classId;
    QStringList below;  // offered with the class
    QStringList decoys; // a pattern, a folded case or a cut-off text would offer these too
  } cases[] = {
      {"underscore",
       QStringLiteral("a_."),
       {QStringLiteral("a_.1.")},
       {QStringLiteral("ab."), QStringLiteral("ab.1.")}},
      {"percent",
       QStringLiteral("5%."),
       {QStringLiteral("5%.1.")},
       {QStringLiteral("5x."), QStringLiteral("59.1.")}},
      {"quote", QStringLiteral("O'K."), {QStringLiteral("O'K.1.")}, {QStringLiteral("OK.")}},
      {"blank",
       QStringLiteral("a b."),
       {QStringLiteral("a b.1.")},
       {QStringLiteral("a."), QStringLiteral("ac.")}},
      {"letter case", QStringLiteral("A."), {QStringLiteral("A.b.")}, {QStringLiteral("a.1.")}},
  };
  for (const auto& c : cases) {
    category(c.classId, QStringLiteral("类"), true);
    for (const auto& id : c.below)
      category(id, QStringLiteral("下"));
    // An id that is already stored is passed over, so cases can share a decoy without inserting it
    // twice.
    for (const auto& id : c.decoys)
      if (db().select(QStringLiteral("SELECT Id FROM TEN_CATEGORY WHERE Id = ") + quoted(id)).empty())
        category(id, QStringLiteral("旁"));
  }
  openPicker();
  // All cases sit in the table together, so each class is also tested against the rows of the
  // others.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    chooseClass(c.classId + QStringLiteral(" 类"));
    EXPECT_EQ(offeredIds(), QStringList{c.classId} + c.below);
  }
}

TEST_P(SelectCategory, ok_follows_the_selection_and_returns_every_chosen_item)
{
  category(QStringLiteral("1."), QStringLiteral("工程"), true);
  category(QStringLiteral("1.1."), QStringLiteral("道路"));
  category(QStringLiteral("2."), QStringLiteral("建筑"));
  openPicker();
  picker->setCaption(QStringLiteral("专家 - 选择参评专业"));

  // The runner acts as the user while the dialog is open, and the value it returns is what
  // showModal hands back.
  plat::setModalRunner([this](QDialog&) {
    EXPECT_FALSE(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(picker->isVisible()) << "a disabled OK closed the dialog";
    clickItem(2);
    EXPECT_TRUE(ok->isEnabled());
    // Ctrl on the only selected item takes it out again, so OK has to go back to disabled.
    clickItem(2, Qt::ControlModifier);
    EXPECT_FALSE(ok->isEnabled());
    // A plain click starts a new selection and Ctrl adds to it: rows 0 and 2 are chosen, with
    // "1.1." between them left out.
    clickItem(0);
    clickItem(2, Qt::ControlModifier);
    EXPECT_TRUE(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
    return picker->modalResult();
  });
  ASSERT_EQ(picker->showModal(), int(plat::mrOk));

  // Read after the dialog has closed; this works because the picker object lives on until it is
  // reset. The items come in list order with caption, code and icon.
  const auto chosen = picker->SelectedItems();
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(chosen[0].caption, QStringLiteral("工程"));
  EXPECT_EQ(chosen[0].subItems.value(0), QStringLiteral("1."));
  EXPECT_EQ(chosen[0].imageIndex, host->images->indexOf(QStringLiteral("Folder")));
  EXPECT_EQ(chosen[1].caption, QStringLiteral("建筑"));
  EXPECT_EQ(chosen[1].subItems.value(0), QStringLiteral("2."));
  EXPECT_EQ(chosen[1].imageIndex, host->images->indexOf(QStringLiteral("Item")));
}

TEST_P(SelectCategory, cancel_and_escape_close_without_a_choice)
{
  category(QStringLiteral("1."), QStringLiteral("工程"));
  openPicker();
  auto* cancel = picker->findChild<QPushButton*>(QStringLiteral("BtnCancel"));
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
  EXPECT_EQ(ok->text(), QStringLiteral("确定"));

  // An item is selected first, so OK is available and the result still has to be mrCancel.
  plat::setModalRunner([&](QDialog&) {
    clickItem(0);
    QTest::mouseClick(cancel, Qt::LeftButton);
    return picker->modalResult();
  });
  EXPECT_EQ(picker->showModal(), int(plat::mrCancel));
  plat::setModalRunner([&](QDialog& dialog) {
    QTest::keyClick(&dialog, Qt::Key_Escape);
    return picker->modalResult();
  });
  EXPECT_EQ(picker->showModal(), int(plat::mrCancel));
}

TEST_P(SelectCategory, icons_are_laid_out_again_only_when_the_column_count_changes)
{
  category(QStringLiteral("1."), QStringLiteral("工程"));
  openPicker();
  picker->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(picker.get()));
  auto* icons = qobject_cast<QListView*>(list->view());
  ASSERT_NE(icons, nullptr);

  // The steps depend on their order, as each is judged against the column count left by the one
  // before: 340 to 350 stays at 3, 451 to 452 goes from 3 to 4, 115 to 50 stays at 0. The first
  // expects a new layout, so the count left by showing the dialog must not be 3.
  const struct {
    int width;
    int columns;
    bool laidOut;
  } steps[] = {{340, 3, true}, {350, 3, false}, {451, 3, false},
               {452, 4, true}, {115, 0, true},  {50, 0, false}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.width);
    // A flow set behind the list's back survives unless the icons are laid out again.
    icons->setFlow(QListView::TopToBottom);
    list->resize(step.width, 150);
    // The list's tag holds the column count of the last layout, which is what a resize is compared
    // with.
    EXPECT_EQ(list->tag(), step.columns);
    EXPECT_EQ(icons->flow() == QListView::LeftToRight, step.laidOut);
    EXPECT_EQ(list->viewStyle(), plat::ViewStyle::SmallIcon);
  }
}

TEST_P(SelectCategory, failed_queries_leave_all_and_an_empty_list)
{
  category(QStringLiteral("1."), QStringLiteral("工程"), true);
  // Only the next open fails. The class query runs first, so the combo box is left with the all
  // entry while the list query after it succeeds.
  host->failNextOpen = true;
  openPicker();
  EXPECT_EQ(classTexts(), QStringList{QStringLiteral("全部")});
  EXPECT_EQ(offeredIds(), QStringList{QStringLiteral("1.")});

  // All is already current, and setting it again would signal nothing; leaving it first makes the
  // next line run the query. The failure is armed in between so that it hits that query.
  classes->setCurrentIndex(-1);
  host->failNextOpen = true;
  classes->setCurrentIndex(0);
  // The rows shown earlier must be gone too, not merely left unrefreshed.
  EXPECT_EQ(list->count(), 0);
  EXPECT_EQ(host->openErrors.size(), 2);
  auto* query = picker->findChild<plat::DataSet*>(QStringLiteral("ADOQuery"));
  ASSERT_NE(query, nullptr);
  EXPECT_FALSE(query->active());
}

TEST_P(SelectCategory, services_come_from_the_owner_taken_once)
{
  category(QStringLiteral("1."), QStringLiteral("一"), true, 2);
  category(QStringLiteral("2."), QStringLiteral("二"), false, 1);
  host->inc = 2;
  // Creating the owner may already have called services, so the record is emptied to leave just
  // the picker's own calls.
  host->clearCalls();
  openPicker();
  EXPECT_EQ(offeredIds(), QStringList{QStringLiteral("1.")});
  EXPECT_EQ(host->callsOf(QStringLiteral("OnGetInc")).size(), 1u);
  ASSERT_EQ(host->callsOf(QStringLiteral("OnUpdateColors")).size(), 1u);
  EXPECT_EQ(host->callsOf(QStringLiteral("OnUpdateColors"))[0].sender, picker.get());
  const auto opens = host->callsOf(QStringLiteral("OnOpenDataSet"));
  // The classes are read first, then the list. The tenant number stands in the statement itself,
  // and OnGetInc was asked once for both.
  ASSERT_EQ(opens.size(), 2u);
  EXPECT_EQ(opens[0].args, (QVariantList{QStringLiteral("SELECT Id, Name FROM TEN_CATEGORY"),
                                         QStringLiteral("WHERE Inc = 2"), QStringLiteral("AND IsClass <> 0"),
                                         QStringLiteral("ORDER BY Id")}));

  // The tenant was taken at creation: a later change of the host's answer does not move it.
  host->inc = 1;
  // Tenant 1 holds only "2.", so a picker that asked for the tenant again would find nothing under
  // this class.
  chooseClass(QStringLiteral("1. 一"));
  EXPECT_EQ(offeredIds(), QStringList{QStringLiteral("1.")});
}

TEST_P(SelectCategory, an_owner_without_host_services_is_refused_at_creation)
{
  // The host window itself is passed as the owner here, instead of the form created on it. The
  // refusal comes out of creation, so no picker is left behind.
  EXPECT_THROW(plat::create<TSelectCategory>(host.get(), nullptr), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Databases, SelectCategory, allBackends(), backendName);

} // namespace
