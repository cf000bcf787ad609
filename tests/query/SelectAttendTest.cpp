/*
 * Exercises the expert-drawing dialog TSelectAttend through its real widgets, with simulated mouse
 * and keyboard input, on each database backend. A test first stores categories and experts through
 * the Register, then calls open(), which loads a dialog and returns a Draw with its controls; the
 * checks read the lists, the button states and sometimes the tables. Rows have to be stored before
 * open() or a level change, because those are the moments when candidates are read. The index
 * source, modal runner and error report are hooks shared by the whole process, so TearDown clears
 * them for the next test.
 */
#include "experts/Tenexperts.h"
#include "platform/controls/NumberBox.h"
#include "platform/data/DataSet.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/forms/Form.h"
#include "platform/forms/ImageList.h"
#include "platform/views/ListView.h"
#include "query/Selectattends.h"
#include "tests/support/Databases.h"
#include "tests/support/Register.h"
#include "tests/support/TestHost.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <set>
#include <vector>

// Failures name the texts instead of their bytes.
static void PrintTo(const QString& text, std::ostream* os)
{
  *os << '"' << text.toStdString() << '"';
}

namespace {

// The result is a finished SQL literal, quotes included, cut to whole seconds, ready to stand in a
// statement beside NULL.
QString sqlDate(const QDateTime& at)
{
  return quoted(at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

// Pads n to four digits after a fixed prefix of fourteen, so 7 gives 110105197501010007. All
// Idents have 18 characters as long as n stays below 10000, and they sort in the order of n.
QString identOf(int n)
{
  return QStringLiteral("11010519750101%1").arg(n, 4, 10, QLatin1Char('0'));
}

// An expert's row besides his name: what decides whether he may be drawn, and how to reach him.
struct ExpertRow {
  QString callOn;
  // This field and canAttend are spliced into the statement as they stand, so they must hold SQL:
  // NULL, a number or a literal from sqlDate(). callOn is plain text, which expert() quotes.
  QString disabled = QStringLiteral("NULL");
  QString canAttend = QStringLiteral("NULL");
  // Tenant number. The dialog under test lists the rows of tenant 1; rows of tenant 2 are stored
  // to prove that they stay out.
  int inc = 1;
};

// The dialog as its opener makes it, and its controls found by name.
struct Draw {
  // Owns the dialog. The pointers below are children found inside it, so they are valid just as
  // long as the form is.
  std::unique_ptr<TSelectAttend> form;
  QComboBox* levels = nullptr;
  plat::ListView* candidates = nullptr;
  plat::ListView* panel = nullptr;
  plat::NumberBox* size = nullptr;
  QPushButton* random = nullptr;
  QPushButton* direct = nullptr;
  QPushButton* noAttend = nullptr;
  QPushButton* reset = nullptr;
  QPushButton* ok = nullptr;
  QPushButton* cancel = nullptr;

  // Sub-item 0 is the contact text and sub-item 1 the Ident. Tests compare Idents, in list order,
  // since they tell experts apart where names need not.
  static QStringList idents(const plat::ListView* list)
  {
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
      result << list->subItem(i, 1);
    return result;
  }
  QStringList candidateIdents() const { return idents(candidates); }
  QStringList memberIdents() const { return idents(panel); }
  QStringList levelNames() const
  {
    QStringList names;
    for (int i = 0; i < levels->count(); ++i)
      names << levels->itemText(i);
    return names;
  }

  // Which of the five buttons are on, in the order random, direct, no attend, reset, ok.
  std::vector<bool> buttons() const
  {
    // For example {true, false, false, true, false} means that drawing at random and resetting are
    // possible and the rest is not.
    return {random->isEnabled(), direct->isEnabled(), noAttend->isEnabled(), reset->isEnabled(),
            ok->isEnabled()};
  }

  // A disabled button ignores the click, so tests also use this to show that a button which is off
  // has no effect.
  static void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  static QPoint itemCentre(plat::ListView* list, int index)
  {
    QAbstractItemView* view = list->view();
    const QModelIndex cell = view->model()->index(index, 0);
    // Scrolling comes first because visualRect() is relative to the viewport: for an item out of
    // sight it would give a point that no click on the viewport can reach.
    view->scrollTo(cell);
    return view->visualRect(cell).center();
  }
  static void clickItem(plat::ListView* list, int index)
  {
    // The event goes to the viewport, not to the list, because itemCentre() gives viewport
    // coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, itemCentre(list, index));
  }
  // What a mouse sends for a double-click: a click, then the second press as a double-click.
  static void doubleClickAt(plat::ListView* list, QPoint at)
  {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
  }
  static void doubleClickItem(plat::ListView* list, int index)
  {
    doubleClickAt(list, itemCentre(list, index));
  }
  // Below the last item, where nothing is.
  static void doubleClickEmpty(plat::ListView* list)
  {
    const QRect area = list->viewport()->rect();
    // Three pixels above the lower edge. This is empty space only while the items don't fill the
    // list, so keep the lists short in tests that use it.
    doubleClickAt(list, QPoint(area.center().x(), area.bottom() - 3));
  }

  // With the keyboard on the level box, as a user steps through it.
  void pickLevel(int index) const
  {
    // Moves one level per key, so the levels in between are selected on the way: from 2 to 0 the
    // box also stops at 1. An index equal to the current one sends no key. The index must exist in
    // the box, or the loop never ends.
    levels->setFocus();
    while (levels->currentIndex() < index)
      QTest::keyClick(levels, Qt::Key_Down);
    while (levels->currentIndex() > index)
      QTest::keyClick(levels, Qt::Key_Up);
  }

  // One step is one arrow key and moves the number by the box's single step of 2: from 5,
  // stepSize(1) gives 7 and stepSize(-1) gives 3.
  void stepSize(int steps) const
  {
    for (; steps > 0; --steps)
      QTest::keyClick(size, Qt::Key_Up);
    for (; steps < 0; ++steps)
      QTest::keyClick(size, Qt::Key_Down);
  }
  // Clears the box before typing, so an empty text leaves it empty. Focus stays in the box
  // afterwards, and the tests expect the buttons to have followed the typing already.
  void typeSize(const QString& text) const
  {
    size->setFocus();
    size->selectAll();
    QTest::keyClick(size, Qt::Key_Backspace);
    QTest::keyClicks(size, text);
  }
};

// Holds what the dialogs of one test need: the schema with a small category tree, the host window,
// and the browser form on which dialogs are created. Everything is built anew for each test and
// taken down in a fixed order.
class PanelDraw : public DatabaseTest {
protected:
  void SetUp() override
  {
    DatabaseTest::SetUp();
    // A skip in the base SetUp() ends just that function, so it has to be asked for here.
    // TearDown() still runs after a skip and must cope with a null host and no dialogs.
    if (IsSkipped())
      return;
    db().createSchema();
    // The chain 01., 01.02., 01.02.03. is the one most tests open. 01.02.07. and 01.05. branch off
    // it at different depths, and 02. lies wholly outside.
    category(QStringLiteral("01."), QStringLiteral("工程类"));
    category(QStringLiteral("01.02."), QStringLiteral("土建"));
    category(QStringLiteral("01.02.03."), QStringLiteral("道路"));
    category(QStringLiteral("01.02.07."), QStringLiteral("桥梁"));
    category(QStringLiteral("01.05."), QStringLiteral("安装"));
    category(QStringLiteral("02."), QStringLiteral("货物"));
    // The same codes under tenant 2 with other names: a query that forgot the tenant would show
    // these names in the level box or list levels twice.
    category(QStringLiteral("01."), QStringLiteral("他人工程"), 2);
    category(QStringLiteral("01.02."), QStringLiteral("他人土建"), 2);
    category(QStringLiteral("01.02.03."), QStringLiteral("他人道路"), 2);
    // Errors are collected here and judged in TearDown(), so a reported error fails a test whose
    // own checks all pass.
    plat::setErrorReport([this](const QString& text) { errors << text; });
    host = std::make_unique<TestHost>(db().connectionString());
    host->show();
    // A fatal failure in SetUp() keeps the test body from running, so no test goes on to use a
    // null browser.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    browser = plat::create<TUserForm>(host.get());
  }

  void TearDown() override
  {
    // The scripted source captures this fixture. Left in place, it would be called by a later test
    // after the fixture is gone.
    TSelectAttend::setIndexSource({});
    plat::setModalRunner({});
    // Dialogs go before the host, since they were created on the browser and the browser on the
    // host. The error report is still connected at this point, so an error raised while they are
    // destroyed is counted too.
    draws.clear();
    host.reset();
    plat::setErrorReport({});
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    DatabaseTest::TearDown();
  }

  void category(const QString& id, const QString& name, int inc = 1)
  {
    reg.category(id, name, false, inc, Register::parentOf(id));
  }

  void expert(const QString& ident, const QString& name, const ExpertRow& row = {})
  {
    // The three-argument arg() fills all markers in one pass, so a percent sign inside the contact
    // text is not taken for another marker.
    reg.expert(ident, name, row.inc, QStringLiteral("Sex, CallOn, Disabled, CanAttend"),
               QStringLiteral("0, %1, %2, %3").arg(quoted(row.callOn), row.disabled, row.canAttend));
  }

  // n experts audited for one category, numbered from first.
  QStringList auditedExperts(int n, const QString& category, int first = 0)
  {
    QStringList idents;
    // A second batch in the same test needs its own first number to avoid repeating Idents: three
    // from 0 and two from 3 give the numbers 0 to 4.
    for (int i = first; i < first + n; ++i) {
      idents << identOf(i);
      expert(identOf(i), QStringLiteral("专家%1").arg(i), {QStringLiteral("电话%1").arg(i)});
      reg.holds(identOf(i), category, true);
    }
    return idents;
  }

  // Created, captioned and loaded as the query browser opens it, then shown.
  Draw& open(const QString& id)
  {
    // Each Draw has its own allocation, so a reference returned earlier stays valid when a second
    // dialog makes the vector grow.
    auto& draw = draws.emplace_back(std::make_unique<Draw>());
    draw->form.reset(plat::create<TSelectAttend>(browser));
    TSelectAttend* form = draw->form.get();
    form->setCaption(QStringLiteral("评标专家抽取"));
    form->LoadCategory(id);
    form->show();
    draw->levels = form->findChild<QComboBox*>(QStringLiteral("ActiveCategory"));
    draw->candidates = form->findChild<plat::ListView*>(QStringLiteral("ExpertList"));
    draw->panel = form->findChild<plat::ListView*>(QStringLiteral("AttendList"));
    draw->size = form->findChild<plat::NumberBox*>(QStringLiteral("ExpertCount"));
    draw->random = form->findChild<QPushButton*>(QStringLiteral("BtnRandom"));
    draw->direct = form->findChild<QPushButton*>(QStringLiteral("BtnDirect"));
    draw->noAttend = form->findChild<QPushButton*>(QStringLiteral("BtnNoAttend"));
    draw->reset = form->findChild<QPushButton*>(QStringLiteral("BtnReset"));
    draw->ok = form->findChild<QPushButton*>(QStringLiteral("BtnOk"));
    draw->cancel = form->findChild<QPushButton*>(QStringLiteral("BtnCancel"));
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_TRUE(draw->levels && draw->candidates && draw->panel && draw->size && draw->random &&
                draw->direct && draw->noAttend && draw->reset && draw->ok && draw->cancel);
    return *draw;
  }

  // The random draw takes its indexes from this list; the counts it was asked for are kept.
  void script(std::vector<int> indexes)
  {
    // Calling this again in the middle of a test starts a new list and a new count, and it takes
    // effect for dialogs already open, because the source is shared by all of them.
    scripted = std::move(indexes);
    asked.clear();
    TSelectAttend::setIndexSource([this](int count) {
      asked.push_back(count);
      // The count was pushed just before, so with three scripted indexes the third call returns
      // scripted[2] and the fourth fails the test. It then returns 0, an index that fits any list
      // that isn't empty.
      if (asked.size() > scripted.size()) {
        ADD_FAILURE() << "more picks than scripted";
        return 0;
      }
      return scripted[asked.size() - 1];
    });
  }

  // Row counts and a checksum of every value of the module's three tables.
  QString tablesFingerprint()
  {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QString counts;
    // Sorting by the first three columns keeps the checksum from depending on the order in which a
    // backend happens to return rows. NULL gets a mark of its own, so it differs from an empty
    // text.
    for (const char* table : {"TEN_CATEGORY", "TEN_EXPERT", "TEN_ATTEND"}) {
      const auto rows =
          db().select(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2, 3").arg(QLatin1String(table)));
      // The counts stay readable in front of the checksum, so a failure shows at once which table
      // gained or lost rows.
      counts += QStringLiteral("%1=%2 ").arg(QLatin1String(table)).arg(rows.size());
      for (const auto& row : rows)
        for (const auto& value : row)
          hash.addData(value.isNull() ? QByteArray("<null>") : value.toByteArray() + '|');
    }
    return counts + QString::fromLatin1(hash.result().toHex());
  }

  // The lambda asks for db() at each statement, not when the fixture is constructed, which is
  // before SetUp() has run.
  Register reg{[this](const QString& sql) { db().exec(sql); }};
  std::unique_ptr<TestHost> host;
  TUserForm* browser = nullptr;
  std::vector<std::unique_ptr<Draw>> draws;
  std::vector<int> scripted;
  // Length of the candidate list at each pick, in order; it shows both how many picks took place
  // and that the list shrank between them.
  std::vector<int> asked;
  QStringList errors;
};

const std::vector<bool> kAllOff{false, false, false, false, false};

TEST_P(PanelDraw, level_chain_runs_from_the_top_down_to_the_chosen_category_which_is_preselected)
{
  Draw& draw = open(QStringLiteral("01.02.03."));

  EXPECT_EQ(draw.levelNames(),
            (QStringList{QStringLiteral("工程类"), QStringLiteral("土建"), QStringLiteral("道路")}));
  EXPECT_EQ(draw.levels->currentIndex(), 2);
  EXPECT_FALSE(draw.levels->isEditable());
  EXPECT_EQ(draw.form->caption(), QStringLiteral("评标专家抽取"));
  // The codes reach both statements as values, never as text of the statement
  const auto opens = host->callsOf(QStringLiteral("OnOpenDataSet"));
  // One statement reads the chain of levels, the other the candidates of the preselected level.
  ASSERT_EQ(opens.size(), 2u);
  for (const auto& call : opens) {
    QString statement;
    // All arguments are joined, so a code would be noticed in whichever line of the statement it
    // stood. The tenant number, in contrast, is expected in the text.
    for (const auto& line : call.args)
      statement += line.toString() + QLatin1Char('\n');
    EXPECT_FALSE(statement.contains(QStringLiteral("01."))) << statement.toStdString();
    EXPECT_TRUE(statement.contains(QStringLiteral("Inc = 1"))) << statement.toStdString();
  }
}

TEST_P(PanelDraw, id_without_a_row_leaves_the_box_empty_and_only_cancel_of_use)
{
  // These experts would be candidates for 01., so the empty list below comes from the unknown id
  // and not from an empty table.
  auditedExperts(3, QStringLiteral("01."));
  Draw& draw = open(QStringLiteral("09.01."));

  EXPECT_EQ(draw.levels->count(), 0);
  EXPECT_EQ(draw.candidates->count(), 0);
  EXPECT_EQ(draw.buttons(), kAllOff);
  Draw::click(draw.random);
  Draw::click(draw.ok);
  EXPECT_EQ(draw.panel->count(), 0);
  EXPECT_TRUE(draw.form->isVisible());
  EXPECT_TRUE(draw.cancel->isEnabled());
  Draw::click(draw.cancel);
  EXPECT_FALSE(draw.form->isVisible());
  EXPECT_EQ(draw.form->modalResult(), plat::mrCancel);
}

TEST_P(PanelDraw, candidates_of_each_level_are_the_audited_experts_above_at_or_below_it)
{
  const QDateTime today = QDate::currentDate().startOfDay();
  // Each row is an expert's name with his specialties: the category code and whether he is audited
  // for it. The loop below gives some of the names a Disabled or CanAttend value as well.
  const std::pair<const char*, std::vector<std::pair<const char*, bool>>> rows[] = {
      {"broad", {{"01.", true}}},
      {"middle", {{"01.02.", true}}},
      {"narrow", {{"01.02.03.", true}}},
      {"sibling", {{"01.02.07.", true}}},
      {"beside", {{"01.05.", true}}},
      {"goods", {{"02.", true}}},
      {"applicant", {{"01.02.03.", false}}},
      {"mixed", {{"01.02.03.", false}, {"01.05.", true}}},
      {"disabled", {{"01.02.", true}}},
      {"enabled", {{"01.02.03.", true}}},
      {"today", {{"01.", true}}},
      {"tomorrow", {{"01.", true}}},
      {"yesterday", {{"01.", true}}},
  };
  QMap<QString, QString> identOfName;
  int n = 0;
  for (const auto& [name, specialties] : rows) {
    const QString ident = identOf(n++);
    identOfName[QLatin1String(name)] = ident;
    ExpertRow row;
    const QString key = QLatin1String(name);
    if (key == QLatin1String("disabled"))
      row.disabled = QStringLiteral("1");
    // An explicit 0 must count the same as the NULL that the other rows have.
    if (key == QLatin1String("enabled"))
      row.disabled = QStringLiteral("0");
    // CanAttend of today at midnight still keeps an expert out, while 23:59 yesterday lets him in.
    // The two rows lie one minute apart on either side of the limit.
    if (key == QLatin1String("today"))
      row.canAttend = sqlDate(today);
    if (key == QLatin1String("tomorrow"))
      row.canAttend = sqlDate(today.addDays(1).addSecs(9 * 3600));
    if (key == QLatin1String("yesterday"))
      row.canAttend = sqlDate(today.addSecs(-60));
    expert(ident, key, row);
    for (const auto& [code, audited] : specialties)
      reg.holds(ident, QLatin1String(code), audited);
  }
  // The applicant is audited in another tenant; another tenant's own expert is audited at the top
  expert(identOfName[QStringLiteral("applicant")], QStringLiteral("applicant"),
         {{}, QStringLiteral("NULL"), QStringLiteral("NULL"), 2});
  reg.holds(identOfName[QStringLiteral("applicant")], QStringLiteral("01.02.03."), true, 2);
  expert(identOf(99), QStringLiteral("stranger"), {{}, QStringLiteral("NULL"), QStringLiteral("NULL"), 2});
  reg.holds(identOf(99), QStringLiteral("01."), true, 2);

  const auto names = [&](std::initializer_list<const char*> list) {
    std::set<QString> idents;
    for (const char* name : list)
      idents.insert(identOfName[QLatin1String(name)]);
    return idents;
  };
  // Indexed by level, 0 being the top. "mixed" counts at 01. through his audited 01.05., but not
  // at 01.02. or below, where he is a mere applicant. "sibling" drops out at 01.02.03. because
  // 01.02.07. lies neither above nor below it.
  const std::set<QString> expected[] = {
      names({"broad", "middle", "narrow", "sibling", "beside", "mixed", "enabled", "yesterday"}),
      names({"broad", "middle", "narrow", "sibling", "enabled", "yesterday"}),
      names({"broad", "middle", "narrow", "enabled", "yesterday"}),
  };

  Draw& draw = open(QStringLiteral("01.02.03."));
  // The first 2 sends no key and so checks the list as loaded at opening; the last 2 checks that
  // the narrow list comes back after the wider ones.
  for (int level : {2, 1, 0, 2}) {
    SCOPED_TRACE(level);
    draw.pickLevel(level);
    const QStringList shown = draw.candidateIdents();
    EXPECT_EQ(std::set<QString>(shown.begin(), shown.end()), expected[level]);
    EXPECT_EQ(shown.size(), qsizetype(expected[level].size())); // nobody twice
  }
  // Each item shows the name, carries the contact text and the Ident, and the expert image
  EXPECT_EQ(draw.candidates->smallImages(), host->images.get());
  EXPECT_EQ(draw.panel->smallImages(), host->images.get());
  const int broad = draw.candidateIdents().indexOf(identOfName[QStringLiteral("broad")]);
  ASSERT_GE(broad, 0);
  EXPECT_EQ(draw.candidates->caption(broad), QStringLiteral("broad"));
  EXPECT_EQ(draw.candidates->imageIndex(broad), host->images->indexOf(QStringLiteral("Logon")));
}

TEST_P(PanelDraw, an_expert_audited_for_the_top_is_a_candidate_at_every_level)
{
  category(QStringLiteral("."), QStringLiteral("全部专业"));
  const QStringList top = auditedExperts(1, QStringLiteral("."));
  const QStringList road = auditedExperts(1, QStringLiteral("01.02.03."), 1);
  Draw& draw = open(QStringLiteral("01.02.03."));

  EXPECT_EQ(draw.levelNames(), (QStringList{QStringLiteral("全部专业"), QStringLiteral("工程类"),
                                            QStringLiteral("土建"), QStringLiteral("道路")}));
  // With "." on top the indexes move down by one: 3 is 01.02.03. and 1 is 01.
  for (int level : {3, 1}) {
    draw.pickLevel(level);
    QStringList shown = draw.candidateIdents();
    shown.sort();
    EXPECT_EQ(shown, (QStringList{top[0], road[0]})) << level;
  }
  // The top itself is a level of its own: nothing else begins with "."
  draw.pickLevel(0);
  EXPECT_EQ(draw.candidateIdents(), top);
}

TEST_P(PanelDraw, codes_with_wildcards_or_other_letter_case_match_only_themselves)
{
  // As a LIKE pattern "A_." would also match "AB.", and a comparison that ignores case would match
  // "a_.". Each of the three codes has an expert below it, so either mistake would add a level or
  // a candidate.
  category(QStringLiteral("A_."), QStringLiteral("下划线"));
  category(QStringLiteral("A_.1."), QStringLiteral("其下"));
  category(QStringLiteral("AB."), QStringLiteral("字母"));
  category(QStringLiteral("AB.1."), QStringLiteral("字母其下"));
  category(QStringLiteral("a_."), QStringLiteral("小写"));
  category(QStringLiteral("a_.1."), QStringLiteral("小写其下"));
  const QStringList below = auditedExperts(1, QStringLiteral("A_.1."));
  auditedExperts(1, QStringLiteral("AB.1."), 1);
  auditedExperts(1, QStringLiteral("a_.1."), 2);

  Draw& draw = open(QStringLiteral("A_."));
  EXPECT_EQ(draw.levelNames(), QStringList{QStringLiteral("下划线")});
  EXPECT_EQ(draw.candidateIdents(), below);
}

TEST_P(PanelDraw, names_and_contact_texts_with_quotes_wildcards_and_chinese_show_unchanged)
{
  const QString name = QStringLiteral("O'Neil_50%张三");
  const QString callOn = QStringLiteral("电话 '010' 100%_x \\ \"座机\"");
  expert(identOf(1), name, {callOn});
  reg.holds(identOf(1), QStringLiteral("01.02."), true);
  script({0});
  Draw& draw = open(QStringLiteral("01.02."));
  // With one place a single member fills the panel, which is what turns OK on at the end.
  draw.typeSize(QStringLiteral("1"));
  Draw::click(draw.random);

  ASSERT_EQ(draw.panel->count(), 1);
  EXPECT_EQ(draw.panel->caption(0), name);
  EXPECT_EQ(draw.panel->subItem(0, 0), callOn);
  EXPECT_EQ(draw.panel->subItem(0, 1), identOf(1));
  EXPECT_EQ(draw.panel->imageIndex(0), host->images->indexOf(QStringLiteral("Logon")));
  EXPECT_TRUE(draw.ok->isEnabled());
}

TEST_P(PanelDraw, buttons_follow_the_lists_their_selections_and_the_panel_size)
{
  auditedExperts(3, QStringLiteral("01.02."));
  Draw& draw = open(QStringLiteral("01.02."));

  // At opening: five places, three candidates, none selected, an empty panel
  EXPECT_EQ(draw.size->number(), 5);
  EXPECT_EQ(draw.size->realMinimum(), 1);
  EXPECT_EQ(draw.size->maximum(), 15);
  // Steps of 2 from 5 stay on odd numbers, 1 to 15. Even sizes can still be typed, as other tests
  // do.
  EXPECT_EQ(draw.size->singleStep(), 2);
  EXPECT_EQ(draw.buttons(), (std::vector<bool>{true, false, false, false, false}));
  EXPECT_TRUE(draw.cancel->isEnabled());

  Draw::clickItem(draw.candidates, 1);
  // Direct needs a selected candidate and a free place; random needs just a candidate and a free
  // place.
  EXPECT_EQ(draw.buttons(), (std::vector<bool>{true, true, false, false, false}));
  Draw::click(draw.direct);
  EXPECT_EQ(draw.panel->count(), 1);
  // Direct goes off again because the selected candidate has moved to the panel. One member is
  // enough for reset, but OK waits for the full number.
  EXPECT_EQ(draw.buttons(), (std::vector<bool>{true, false, false, true, false}));
  Draw::clickItem(draw.panel, 0);
  EXPECT_EQ(draw.buttons(), (std::vector<bool>{true, false, true, true, false}));
  draw.typeSize(QStringLiteral("1"));
  // One member now equals a size of one: no place is free, so random goes off and OK comes on.
  EXPECT_EQ(draw.buttons(), (std::vector<bool>{false, false, true, true, true}));
  Draw::click(draw.noAttend);
  // Dropping the member empties the panel, which turns reset and OK off. Two candidates remain for
  // the free place, so random is on again.
  EXPECT_EQ(draw.buttons(), (std::vector<bool>{true, false, false, false, false}));
}

TEST_P(PanelDraw, five_places_and_three_candidates_move_all_three_and_leave_ok_off)
{
  auditedExperts(3, QStringLiteral("01.02.03."));
  script({2, 0, 0});
  Draw& draw = open(QStringLiteral("01.02.03."));
  const QStringList before = draw.candidateIdents();

  Draw::click(draw.random);

  // Only the three picks that found somebody asked for an index
  EXPECT_EQ(asked, (std::vector<int>{3, 2, 1}));
  // Index 2 takes the last of three; before[0] and before[1] then move up to index 0 in turn.
  EXPECT_EQ(draw.memberIdents(), (QStringList{before[2], before[0], before[1]}));
  EXPECT_EQ(draw.candidates->count(), 0);
  // Two places are still free, but nobody is left to fill them, so random is off; OK is off
  // because three members are not five.
  EXPECT_EQ(draw.buttons(), (std::vector<bool>{false, false, false, true, false}));
  // Another click has nobody to move and changes nothing
  Draw::click(draw.random);
  EXPECT_EQ(asked.size(), 3u);
  EXPECT_EQ(draw.panel->count(), 3);
}

TEST_P(PanelDraw, each_pick_takes_the_scripted_index_of_the_candidates_left_at_that_moment)
{
  auditedExperts(8, QStringLiteral("01.02."));
  const std::vector<int> indexes{5, 0, 5, 2, 1};
  script(indexes);
  Draw& draw = open(QStringLiteral("01.02."));
  QStringList left = draw.candidateIdents();
  QStringList expected;
  // takeAt() removes as it returns, as the dialog should. With eight experts in positions 0 to 7,
  // the indexes 5, 0, 5, 2, 1 take positions 5, 0, 7, 3, 2 and leave 1, 4, 6.
  for (int index : indexes)
    expected << left.takeAt(index);

  Draw::click(draw.random);

  EXPECT_EQ(asked, (std::vector<int>{8, 7, 6, 5, 4}));
  EXPECT_EQ(draw.memberIdents(), expected);
  EXPECT_EQ(draw.candidateIdents(), left);
  EXPECT_EQ(draw.buttons(), (std::vector<bool>{false, false, false, true, true}));
}

TEST_P(PanelDraw, raising_the_size_after_a_full_panel_draws_only_the_missing_members)
{
  auditedExperts(10, QStringLiteral("01.02."));
  // Five zeros fill the first panel; 3 and 1 serve the two places that open when the size goes
  // from 5 to 7.
  script({0, 0, 0, 0, 0, 3, 1});
  Draw& draw = open(QStringLiteral("01.02."));
  Draw::click(draw.random);
  const QStringList firstFive = draw.memberIdents();
  ASSERT_EQ(firstFive.size(), 5);
  const QStringList left = draw.candidateIdents();

  draw.stepSize(1);
  EXPECT_EQ(draw.size->number(), 7);
  Draw::clickItem(draw.candidates, 0);
  EXPECT_TRUE(draw.random->isEnabled());
  EXPECT_TRUE(draw.direct->isEnabled());
  EXPECT_FALSE(draw.ok->isEnabled());
  Draw::click(draw.random);

  EXPECT_EQ(asked, (std::vector<int>{10, 9, 8, 7, 6, 5, 4}));
  // left[1] stands before the removed left[3], so its index is the same for the second pick.
  EXPECT_EQ(draw.memberIdents(), (firstFive + QStringList{left[3], left[1]}));
  EXPECT_TRUE(draw.ok->isEnabled());
}

TEST_P(PanelDraw, a_size_below_the_members_or_an_emptied_box_turns_drawing_and_ok_off)
{
  auditedExperts(10, QStringLiteral("01.02."));
  script({0, 0, 0, 0, 0});
  Draw& draw = open(QStringLiteral("01.02."));
  Draw::click(draw.random);
  Draw::clickItem(draw.candidates, 0);
  // A candidate is selected here, yet direct is off: a full panel blocks it just as it blocks
  // random.
  ASSERT_EQ(draw.buttons(), (std::vector<bool>{false, false, false, true, true}));

  draw.stepSize(-1);
  EXPECT_EQ(draw.size->number(), 3);
  // Five members are more than three places. OK wants the number to match exactly, and no member
  // is removed to make it fit.
  EXPECT_EQ(draw.buttons(), (std::vector<bool>{false, false, false, true, false}));
  Draw::click(draw.random);
  EXPECT_EQ(draw.panel->count(), 5);

  draw.typeSize(QString());
  EXPECT_TRUE(draw.size->isEmpty());
  EXPECT_EQ(draw.buttons(), (std::vector<bool>{false, false, false, true, false}));
  Draw::click(draw.reset);
  EXPECT_EQ(draw.panel->count(), 0);
  EXPECT_EQ(draw.buttons(), kAllOff); // an empty size is not above an empty panel either
  EXPECT_EQ(asked.size(), 5u);
}

TEST_P(PanelDraw, the_real_source_picks_each_of_five_candidates_about_equally_often)
{
  auditedExperts(5, QStringLiteral("01.02."));
  Draw& draw = open(QStringLiteral("01.02."));
  // No script is set, so the dialog's own source picks. With one place each round is a single
  // independent pick.
  draw.typeSize(QStringLiteral("1"));
  QMap<QString, int> picked;
  for (int i = 0; i < 5000; ++i) {
    Draw::click(draw.random);
    ASSERT_EQ(draw.panel->count(), 1);
    ++picked[draw.panel->subItem(0, 1)];
    Draw::click(draw.reset);
  }
  // Expected 1,000 each, standard deviation about 28
  ASSERT_EQ(picked.size(), 5);
  // The bounds lie 200 away from the mean, about seven standard deviations, so a fair source
  // practically never fails here.
  for (auto it = picked.cbegin(); it != picked.cend(); ++it) {
    EXPECT_GE(it.value(), 800) << it.key().toStdString();
    EXPECT_LE(it.value(), 1200) << it.key().toStdString();
  }
}

TEST_P(PanelDraw, two_dialogs_drawing_in_the_same_second_draw_different_panels)
{
  auditedExperts(20, QStringLiteral("01.02."));
  Draw& first = open(QStringLiteral("01.02."));
  Draw& second = open(QStringLiteral("01.02."));
  // Starting from equal lists in equal order, two sources giving the same indexes would produce
  // the same panels, so a difference must come from the sources.
  ASSERT_EQ(first.candidateIdents(), second.candidateIdents());
  int sameSecond = 0;
  int differing = 0;
  for (int i = 0; i < 50; ++i) {
    const qint64 start = QDateTime::currentSecsSinceEpoch();
    Draw::click(first.random);
    Draw::click(second.random);
    // Rounds that cross into the next second are left out, as they say nothing about two draws
    // within one second.
    if (QDateTime::currentSecsSinceEpoch() == start) {
      ++sameSecond;
      ASSERT_EQ(first.panel->count(), 5);
      ASSERT_EQ(second.panel->count(), 5);
      if (first.memberIdents() != second.memberIdents())
        ++differing;
    }
    Draw::click(first.reset);
    Draw::click(second.reset);
  }
  // Without at least one round inside a single second the next check would have nothing to go by.
  ASSERT_GT(sameSecond, 0);
  EXPECT_GT(differing, 0);
}

TEST_P(PanelDraw, a_dropped_expert_is_not_offered_again_until_the_dialog_is_opened_anew)
{
  const QStringList three = auditedExperts(3, QStringLiteral("01.02.03."));
  // The same number with a small x is the same person to the drop list
  const QString upper = QStringLiteral("11010519750101777X");
  const QString lower = QStringLiteral("11010519750101777x");
  // Both spellings are stored as separate experts, and both are audited above 01.02.03., so the
  // dialog could offer either one.
  expert(upper, QStringLiteral("大写"));
  reg.holds(upper, QStringLiteral("01.02."), true);
  expert(lower, QStringLiteral("小写"));
  reg.holds(lower, QStringLiteral("01."), true);
  Draw& draw = open(QStringLiteral("01.02.03."));
  ASSERT_TRUE(draw.candidateIdents().contains(upper));

  for (const QString& dropped : {three[1], upper}) {
    Draw::clickItem(draw.candidates, int(draw.candidateIdents().indexOf(dropped)));
    Draw::click(draw.direct);
    Draw::clickItem(draw.panel, int(draw.memberIdents().indexOf(dropped)));
    Draw::click(draw.noAttend);
    EXPECT_FALSE(draw.memberIdents().contains(dropped));
    EXPECT_FALSE(draw.candidateIdents().contains(dropped));
  }
  // The counterpart: a member who was not dropped goes back to the candidates on reset.
  Draw::clickItem(draw.candidates, int(draw.candidateIdents().indexOf(three[0])));
  Draw::click(draw.direct);
  Draw::click(draw.reset);
  EXPECT_EQ(draw.panel->count(), 0);
  EXPECT_TRUE(draw.candidateIdents().contains(three[0]));
  EXPECT_FALSE(draw.candidateIdents().contains(three[1]));
  // Each change of level reads the candidates again, and the dropped must be left out each time.
  // Dropping the upper-case Ident has to hide the lower-case one too.
  for (int level : {1, 0, 2}) {
    draw.pickLevel(level);
    for (const QString& out : {three[1], upper, lower})
      EXPECT_FALSE(draw.candidateIdents().contains(out)) << level << " " << out.toStdString();
  }

  // The first dialog is still open with its drop list, so this also shows that the list belongs to
  // one dialog.
  Draw& again = open(QStringLiteral("01.02.03."));
  EXPECT_TRUE(again.candidateIdents().contains(three[1]));
  EXPECT_TRUE(again.candidateIdents().contains(upper));
}

TEST_P(PanelDraw, a_level_change_keeps_the_panel_and_lists_none_of_its_members)
{
  auditedExperts(3, QStringLiteral("01.02.03."));
  // Audited for 01.05., these two can be candidates at the top level but not at the two below it.
  auditedExperts(2, QStringLiteral("01.05."), 3);
  script({0, 0});
  Draw& draw = open(QStringLiteral("01.02.03."));
  draw.typeSize(QStringLiteral("2"));
  Draw::click(draw.random);
  const QStringList members = draw.memberIdents();
  ASSERT_EQ(members.size(), 2);

  draw.pickLevel(0);
  EXPECT_EQ(draw.memberIdents(), members);
  EXPECT_EQ(draw.candidates->count(), 3); // five at the top, two of them in the panel
  for (const QString& member : members)
    EXPECT_FALSE(draw.candidateIdents().contains(member));
  EXPECT_TRUE(draw.ok->isEnabled());
}

TEST_P(PanelDraw, reset_appends_the_members_to_the_candidates_in_reverse_order)
{
  auditedExperts(5, QStringLiteral("01.02."));
  Draw& draw = open(QStringLiteral("01.02."));
  const QStringList all = draw.candidateIdents();
  const QStringList picks{all[3], all[0], all[4]}; // A, B, C
  for (const QString& pick : picks) {
    // The index is looked up afresh for each pick, because every move to the panel shifts the
    // candidates behind it.
    Draw::clickItem(draw.candidates, int(draw.candidateIdents().indexOf(pick)));
    Draw::click(draw.direct);
  }
  ASSERT_EQ(draw.memberIdents(), picks);
  const QStringList rest = draw.candidateIdents();

  Draw::click(draw.reset);

  EXPECT_EQ(draw.panel->count(), 0);
  // With five experts 0 to 4 and the picks 3, 0, 4, the rest is 1, 2 and the list ends as 1, 2, 4,
  // 0, 3.
  EXPECT_EQ(draw.candidateIdents(), (rest + QStringList{picks[2], picks[1], picks[0]}));
  EXPECT_EQ(draw.candidates->imageIndex(draw.candidates->count() - 1),
            host->images->indexOf(QStringLiteral("Logon")));
  EXPECT_EQ(draw.buttons(), (std::vector<bool>{true, false, false, false, false}));
}

TEST_P(PanelDraw, a_member_not_eligible_at_the_narrower_level_chosen_later_does_not_come_back)
{
  const QStringList beside = auditedExperts(1, QStringLiteral("01.05."));     // the top only
  const QStringList road = auditedExperts(2, QStringLiteral("01.02.03."), 1); // every level
  Draw& draw = open(QStringLiteral("01.02.03."));
  draw.pickLevel(0);
  for (const QString& pick : {beside[0], road[0]}) {
    Draw::clickItem(draw.candidates, int(draw.candidateIdents().indexOf(pick)));
    Draw::click(draw.direct);
  }
  draw.pickLevel(2);
  EXPECT_EQ(draw.memberIdents(), (QStringList{beside[0], road[0]}));
  // Both members stay in the panel although one of them no longer fits the level; eligibility is
  // applied when reset sends them back.
  EXPECT_EQ(draw.candidateIdents(), QStringList{road[1]});

  Draw::click(draw.reset);
  EXPECT_EQ(draw.panel->count(), 0);
  EXPECT_EQ(draw.candidateIdents(), (QStringList{road[1], road[0]}));
  // The next random draw cannot reach him
  script({0, 0});
  draw.typeSize(QStringLiteral("2"));
  Draw::click(draw.random);
  EXPECT_FALSE(draw.memberIdents().contains(beside[0]));
  // Back at the top he is a candidate again
  Draw::click(draw.reset);
  draw.pickLevel(0);
  EXPECT_TRUE(draw.candidateIdents().contains(beside[0]));
}

TEST_P(PanelDraw, double_click_shows_the_expert_read_only_and_does_nothing_without_a_selection)
{
  const QStringList two = auditedExperts(2, QStringLiteral("01.02."));
  std::vector<QString> shown;
  // The runner stands in for the modal loop: it inspects the sheet and returns a result at once,
  // so the double-click doesn't block the test.
  plat::setModalRunner([&](QDialog& dialog) {
    auto* sheet = qobject_cast<TTenExpert*>(&dialog);
    EXPECT_TRUE(sheet);
    if (!sheet)
      return int(plat::mrCancel);
    auto* data = sheet->findChild<plat::Table*>(QStringLiteral("ExpertData"));
    EXPECT_TRUE(data && data->active() && data->readOnly());
    if (data && data->active())
      shown.push_back(data->fieldByName(QStringLiteral("Ident")).asString());
    EXPECT_TRUE(sheet->caption().startsWith(QStringLiteral("专家登记表")));
    EXPECT_TRUE(sheet->isModal());
    return int(plat::mrCancel);
  });
  Draw& draw = open(QStringLiteral("01.02."));

  Draw::doubleClickEmpty(draw.candidates);
  Draw::doubleClickEmpty(draw.panel);
  EXPECT_TRUE(shown.empty());

  const QString first = draw.candidates->subItem(0, 1);
  Draw::doubleClickItem(draw.candidates, 0);
  Draw::clickItem(draw.candidates, 1);
  // Read before the move, since the expert leaves the candidate list with the next click.
  const QString second = draw.candidates->subItem(1, 1);
  Draw::click(draw.direct);
  Draw::doubleClickEmpty(draw.panel); // the panel has a member, but none is selected
  Draw::doubleClickItem(draw.panel, 0);
  EXPECT_EQ(shown, (std::vector<QString>{first, second}));
  // Nothing in the dialog changed with the sheet
  EXPECT_EQ(draw.memberIdents(), QStringList{second});
  EXPECT_EQ(draw.candidateIdents(), QStringList{first});
}

TEST_P(PanelDraw, closing_with_ok_cancel_or_escape_leaves_every_table_unchanged)
{
  auditedExperts(6, QStringLiteral("01.02."));
  reg.holds(identOf(0), QStringLiteral("01.05."), false);
  const QString before = tablesFingerprint();

  enum class Close { Ok, Cancel, Escape, Frame };
  for (Close how : {Close::Ok, Close::Cancel, Close::Escape, Close::Frame}) {
    SCOPED_TRACE(int(how));
    Draw& draw = open(QStringLiteral("01.02."));
    // open() has already shown the dialog; it is hidden so that showModal() starts from a form
    // that isn't visible.
    draw.form->hide();
    plat::setModalRunner([&](QDialog& dialog) {
      EXPECT_EQ(&dialog, draw.form.get());
      // Six experts are just enough: five are drawn, one is dropped, and the second draw takes the
      // sixth to fill the panel again, so OK is on.
      Draw::click(draw.random);
      Draw::clickItem(draw.panel, 0);
      Draw::click(draw.noAttend);
      Draw::click(draw.random);
      EXPECT_TRUE(draw.ok->isEnabled());
      switch (how) {
      case Close::Ok:
        Draw::click(draw.ok);
        break;
      case Close::Cancel:
        Draw::click(draw.cancel);
        break;
      case Close::Escape:
        QTest::keyClick(&dialog, Qt::Key_Escape);
        break;
      case Close::Frame:
        dialog.close();
        break;
      }
      EXPECT_FALSE(dialog.isVisible());
      return draw.form->modalResult();
    });
    const int result = draw.form->showModal();
    // Escape and closing the window must give the same result as the Cancel button.
    EXPECT_EQ(result, how == Close::Ok ? plat::mrOk : plat::mrCancel);
    EXPECT_EQ(tablesFingerprint(), before);
  }
}

TEST_P(PanelDraw, a_failing_query_leaves_its_list_empty_and_the_dialog_usable)
{
  auditedExperts(3, QStringLiteral("01.02."));
  // Refuses just the next query, here the one for the levels. Without a level there are no
  // candidates to ask for, hence the single error below.
  host->failNextOpen = true;
  Draw& refused = open(QStringLiteral("01.02."));
  EXPECT_EQ(refused.levels->count(), 0);
  EXPECT_EQ(refused.buttons(), kAllOff);
  EXPECT_EQ(host->openErrors.size(), 1);
  Draw::click(refused.cancel);
  EXPECT_FALSE(refused.form->isVisible());

  Draw& draw = open(QStringLiteral("01.02."));
  ASSERT_EQ(draw.candidates->count(), 3);
  // Set after the dialog has loaded, so it hits the query of the level change. Going from 1 to 0
  // is one key step and thus one query.
  host->failNextOpen = true;
  draw.pickLevel(0);
  EXPECT_EQ(draw.candidates->count(), 0);
  // The host records the refusals itself. TearDown() still demands that nothing reached the error
  // report.
  EXPECT_EQ(host->openErrors.size(), 2);
  EXPECT_EQ(draw.buttons(), kAllOff);
  // Another level loads again
  draw.pickLevel(1);
  EXPECT_EQ(draw.candidates->count(), 3);
  EXPECT_TRUE(draw.random->isEnabled());
}

// Runs each test above once per backend, with the backend's name in the test name.
INSTANTIATE_TEST_SUITE_P(Databases, PanelDraw, allBackends(), backendName);

} // namespace
