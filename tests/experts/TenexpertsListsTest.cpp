/*
 * Drives the expert sheet's two specialty lists, audited and applied, against stored rows on the
 * backends under test. A test stores an expert and his specialties with the fixture's helpers,
 * opens a sheet, then moves, adds or deletes entries and saves through the sheet's own command. It
 * then compares the lists, the stored rows and the toolbar buttons. Later tests let the database
 * refuse a list row or the commit, or let another session change the rows first, and check that
 * record and lists are stored together or not at all. Failures of a save gather in `errors`, which
 * tells a refused save from a completed one.
 */
#include "platform/data/Connection.h"
#include "platform/data/Transaction.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "tests/experts/ExpertSheet.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// The one expert of most tests. The refused-write test builds idents of its own ending in 0001 to
// 0004, since its cases share one database.
const QString kIdent = QStringLiteral("110105197503120041");
using Rows = std::vector<std::pair<QString, int>>;

// One line of a list as the user sees it, with the category code taken from the first sub-item.
// Equality covers all three fields, so a wrong image fails a comparison just as a wrong code does.
struct Entry {
  QString caption;
  QString id;
  int image;
  bool operator==(const Entry&) const = default;
};

// GoogleTest uses this to print entries when a comparison fails; without it the message would show
// raw bytes. It has to stay in the namespace of Entry to be found.
std::ostream& operator<<(std::ostream& out, const Entry& entry)
{
  return out << entry.caption.toStdString() << " " << entry.id.toStdString() << " #" << entry.image;
}

// Copies the rows in display order, so comparing two results checks the order as well, and a copy
// taken before a save can be held against the list after it.
std::vector<Entry> entries(const plat::ListView* list)
{
  std::vector<Entry> found;
  for (int i = 0; i < list->count(); ++i)
    found.push_back({list->caption(i), list->subItem(i, 0), list->imageIndex(i)});
  return found;
}

// Gives the first row with this code, or -1 when the list has none. The tests also pass -1 to
// selectOnly to clear the selection, so a mistyped code leads to a move with nothing selected.
int indexOf(const plat::ListView* list, const QString& id)
{
  for (int i = 0; i < list->count(); ++i)
    if (list->subItem(i, 0) == id)
      return i;
  return -1;
}

// Saves as the toolbar does. The guard turns a failure into an entry in `errors`, so the test goes
// on after a refused save and can look at what the sheet kept.
void save(Sheet* sheet)
{
  plat::guarded([&] { sheet->runCommand(tbSave); });
}

// An expert with four specialties, stored out of code order, one of them audited; the sheet is
// opened by an auditor, so both lists are draggable.
class ExpertLists : public ExpertSheetTest {
protected:
  // Leaves one audited entry, 01., and three applied ones, 01.01., 01.02. and 02.; the counts in
  // the tests below start from 1 and 3.
  Sheet* openAudited(Rights rights = kEditor)
  {
    // The last argument is an SQL literal and brings its own quotes; the stored value is 北京大学
    // without them.
    addExpert(kIdent, QStringLiteral("李四"), QStringLiteral("Organise"), QStringLiteral("'北京大学'"));
    addAttend(kIdent, QStringLiteral("02."), false);
    addAttend(kIdent, QStringLiteral("01.02."), false);
    addAttend(kIdent, QStringLiteral("01."), true);
    addAttend(kIdent, QStringLiteral("01.01."), false);
    // The sheet is opened after the rows are stored, because opening it with an ident is what
    // fills the lists.
    Sheet* sheet = openSheet(rights, kIdent);
    // Dragging is switched on directly, so the moves below do not depend on the rights passed in.
    sheet->audited()->setDragEnabled(true);
    sheet->applied()->setDragEnabled(true);
    return sheet;
  }
  // Moves a single entry by code: selectOnly drops any earlier selection, then the drop carries
  // what is selected. dropOnto takes the target first and the source second. Passing one list as
  // both is allowed and is what the same-list test does.
  void move(plat::ListView* from, plat::ListView* to, const QString& id)
  {
    from->selectOnly(indexOf(from, id));
    dropOnto(to, from);
  }
};

TEST_P(ExpertLists, load_in_code_order_with_names_and_images)
{
  Sheet* sheet = openAudited();
  EXPECT_EQ(entries(sheet->audited()),
            (std::vector<Entry>{{QStringLiteral("工程类"), QStringLiteral("01."), folderImage()}}));
  // Stored as 02., 01.02., 01.01., the rows must come out sorted by code. In this data the
  // one-part codes 01. and 02. carry the folder image and the two-part codes the item image.
  EXPECT_EQ(entries(sheet->applied()),
            (std::vector<Entry>{{QStringLiteral("土建"), QStringLiteral("01.01."), itemImage()},
                                {QStringLiteral("安装"), QStringLiteral("01.02."), itemImage()},
                                {QStringLiteral("货物"), QStringLiteral("02."), folderImage()}}));
  // Filling the lists while loading must not count as a change, or Save would be offered on an
  // untouched sheet.
  EXPECT_FALSE(sheet->categoriesChanged());
  EXPECT_FALSE(host->toolState(sheet, tbDelete));
  // Delete follows the selection in the list: on with a row selected, off again once -1 clears it.
  sheet->applied()->selectOnly(1);
  EXPECT_TRUE(host->toolState(sheet, tbDelete));
  sheet->applied()->selectOnly(-1);
  EXPECT_FALSE(host->toolState(sheet, tbDelete));
}

TEST_P(ExpertLists, drop_on_the_same_list_changes_nothing)
{
  Sheet* sheet = openAudited();
  const auto before = entries(sheet->applied());
  // 01.01. is the first of three entries, so a drop that took it out and appended it again would
  // show as 01.02., 02., 01.01. and fail the comparison, although the count would still be right.
  move(sheet->applied(), sheet->applied(), QStringLiteral("01.01."));
  EXPECT_EQ(entries(sheet->applied()), before);
  EXPECT_EQ(sheet->audited()->count(), 1);
  EXPECT_FALSE(sheet->categoriesChanged());
  EXPECT_FALSE(host->toolState(sheet, tbSave));
}

TEST_P(ExpertLists, move_to_audited_list_is_stored_as_audited_and_leaves_the_expert_row_alone)
{
  Sheet* sheet = openAudited();
  // Another user changes the row meanwhile: a write of the expert's row would meet it
  db().exec(QStringLiteral("UPDATE TEN_EXPERT SET Organise = '清华大学' WHERE Ident = '%1'").arg(kIdent));

  // One entry changes sides: the audited list grows from 1 to 2 and the applied list shrinks from
  // 3 to 2. Save is offered on the strength of the lists alone, as no field of the record was
  // edited.
  move(sheet->applied(), sheet->audited(), QStringLiteral("01.01."));
  EXPECT_EQ(entries(sheet->audited()),
            (std::vector<Entry>{{QStringLiteral("工程类"), QStringLiteral("01."), folderImage()},
                                {QStringLiteral("土建"), QStringLiteral("01.01."), itemImage()}}));
  EXPECT_EQ(sheet->applied()->count(), 2);
  EXPECT_TRUE(sheet->categoriesChanged());
  EXPECT_TRUE(host->toolState(sheet, tbSave));

  save(sheet);
  EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
  // attends gives the expert's rows in code order with 1 for audited. Just 01.01. has gone from 0
  // to 1; the other three keep the flag they were stored with.
  EXPECT_EQ(attends(kIdent), (std::vector<std::pair<QString, int>>{{QStringLiteral("01."), 1},
                                                                   {QStringLiteral("01.01."), 1},
                                                                   {QStringLiteral("01.02."), 0},
                                                                   {QStringLiteral("02."), 0}}));
  // The other user's value is still there. Had the save written the record too, it would either
  // have run into the changed row or put the older 北京大学 back over it.
  EXPECT_EQ(db().select(QStringLiteral("SELECT Organise FROM TEN_EXPERT")).at(0).at(0).toString(),
            QStringLiteral("清华大学"));
  EXPECT_FALSE(sheet->categoriesChanged());
  EXPECT_FALSE(host->toolState(sheet, tbSave));
}

TEST_P(ExpertLists, removed_and_doubled_entries_are_stored_as_shown)
{
  Sheet* sheet = openAudited();
  // The same category in both lists ends as one audited row
  sheet->addSpecialty(true, {QStringLiteral("安装"), {QStringLiteral("01.02.")}, itemImage()});
  // At this point 01.02. stands in both lists. Deleting 02. leaves 01.01. and 01.02. applied,
  // hence the count of 2.
  sheet->applied()->selectOnly(indexOf(sheet->applied(), QStringLiteral("02.")));
  plat::guarded([&] { sheet->runCommand(tbDelete); });
  EXPECT_EQ(sheet->applied()->count(), 2);
  EXPECT_TRUE(host->toolState(sheet, tbSave));
  save(sheet);
  EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(attends(kIdent),
            (std::vector<std::pair<QString, int>>{
                {QStringLiteral("01."), 1}, {QStringLiteral("01.01."), 0}, {QStringLiteral("01.02."), 1}}));

  // Removing the last applied specialties leaves no unaudited row
  while (sheet->applied()->count() > 0) {
    // Row 0 is selected anew on each pass, because the rows below move up after a deletion. The
    // loop ends only if Delete really shortens the list.
    sheet->applied()->selectOnly(0);
    plat::guarded([&] { sheet->runCommand(tbDelete); });
  }
  save(sheet);
  // 01.01. disappears with its applied entry, whereas 01.02. stays because the audited list still
  // holds it.
  EXPECT_EQ(attends(kIdent), (std::vector<std::pair<QString, int>>{{QStringLiteral("01."), 1},
                                                                   {QStringLiteral("01.02."), 1}}));
}

TEST_P(ExpertLists, erase_is_offered_after_a_save_only_without_audited_entries)
{
  Sheet* sheet = openAudited();
  // The stored 01. is audited, which is enough to withhold Erase.
  EXPECT_FALSE(host->toolState(sheet, tbErase));
  // With its one audited entry moved away the expert has none left. The button is read after the
  // save, since it goes by the specialties as stored and not as shown.
  move(sheet->audited(), sheet->applied(), QStringLiteral("01."));
  save(sheet);
  EXPECT_TRUE(host->toolState(sheet, tbErase));
  // front and back lean on the code order of attends: 01. is the lowest code here and 02., checked
  // at the end, the highest.
  EXPECT_EQ(attends(kIdent).front(), std::make_pair(QStringLiteral("01."), 0));

  // The opposite move with another category: one audited row among four is enough to take Erase
  // away again.
  move(sheet->applied(), sheet->audited(), QStringLiteral("02."));
  save(sheet);
  EXPECT_FALSE(host->toolState(sheet, tbErase));
  EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(attends(kIdent).back(), std::make_pair(QStringLiteral("02."), 1));
}

TEST_P(ExpertLists, refused_list_query_shows_no_record_rather_than_empty_lists)
{
  addExpert(kIdent, QStringLiteral("李四"));
  addAttend(kIdent, QStringLiteral("01."), true);
  // Opened without an ident, so the sheet starts with no record and the first load is the one the
  // test makes itself.
  Sheet* sheet = openSheet(kEditor, {});
  // Set after the sheet is open, so the failure strikes inside LoadExpert. It holds for one open
  // only; the second load below succeeds without a reset.
  host->failNextOpen = true;
  EXPECT_FALSE(sheet->LoadExpert(kIdent));
  EXPECT_EQ(host->openErrors.size(), 1);
  // The record must be closed together with the lists. An open record over two empty lists would
  // look like an expert who has no specialties, although 01. is still stored.
  EXPECT_FALSE(sheet->data()->active());
  EXPECT_EQ(sheet->audited()->count(), 0);
  EXPECT_EQ(sheet->caption(), QStringLiteral("专家登记表  -  [未打开]"));
  EXPECT_FALSE(host->toolState(sheet, tbSave));
  EXPECT_FALSE(host->toolState(sheet, tbErase));

  // Read again, he is shown whole
  ASSERT_TRUE(sheet->LoadExpert(kIdent));
  // The audited row is back, so the failed load changed nothing in the database.
  EXPECT_EQ(sheet->audited()->count(), 1);
  EXPECT_EQ(sheet->caption(), QStringLiteral("专家登记表  -  李四"));
}

TEST_P(ExpertLists, a_new_expert_with_one_specialty_is_saved_in_six_statements)
{
  Sheet* sheet = openSheet(kEditor, {});
  typeInto(sheet->edit("V_Name"), QStringLiteral("张三"));
  pressEnter(sheet->edit("V_Name"));
  typeInto(sheet->edit("V_Ident"), kIdent);
  pressEnter(sheet->edit("V_Ident"));
  // The item image is given on purpose although 02. is shown with the folder image. That the list
  // has the folder image after the save proves the entries were read back from the database and
  // not just left standing.
  sheet->addSpecialty(false, {QStringLiteral("货物"), {QStringLiteral("02.")}, itemImage()});
  QStringList statements;
  // The hook belongs on the connection the sheet saves through, found by its connection string. It
  // is set just before the save, so the statements that opened the sheet are not counted.
  plat::Connection& connection = plat::Connection::forString(db().connectionString());
  // simplified() trims and joins the lines of a statement, so the startsWith test below also works
  // for SQL laid out with line breaks or indents.
  connection.setStatementHook([&](const QString& statement) { statements << statement.simplified(); });
  save(sheet);
  // The hook writes to a local list by reference. It is removed before the checks, so later
  // statements are not counted and nothing writes to the list once the test is over.
  connection.setStatementHook({});
  EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

  // The row and its read-back; the expert taken, his rows compared, the one written; the lists
  // as stored
  EXPECT_EQ(statements.size(), 6) << statements.join(QLatin1Char('\n')).toStdString();
  // The record with its photo travels once: the sheet does not open it again
  const auto photoReads = std::count_if(statements.begin(), statements.end(), [](const QString& statement) {
    // A read counts when it names the photo column or contains an asterisk. A SELECT COUNT(*)
    // would therefore count as well, which matters if the save ever gains one.
    return statement.startsWith(QLatin1String("SELECT")) &&
           (statement.contains(QLatin1String("Photo"), Qt::CaseInsensitive) ||
            statement.contains(QLatin1Char('*')));
  });
  EXPECT_EQ(photoReads, 1);
  // A new expert has no stored specialties, so there is nothing for the save to clear away first.
  EXPECT_FALSE(statements.join(QLatin1Char('\n')).contains(QLatin1String("DELETE")));
  EXPECT_EQ(attends(kIdent), (std::vector<std::pair<QString, int>>{{QStringLiteral("02."), 0}}));
  EXPECT_EQ(sheet->caption(), QStringLiteral("专家登记表  -  张三"));
  EXPECT_EQ(entries(sheet->applied()),
            (std::vector<Entry>{{QStringLiteral("货物"), QStringLiteral("02."), folderImage()}}));
  EXPECT_FALSE(sheet->categoriesChanged());
  EXPECT_FALSE(host->toolState(sheet, tbSave));
  EXPECT_TRUE(host->toolState(sheet, tbErase));
}

// A save whose lists the database refuses halfway: nothing of it is stored, the sheet keeps the
// record and the lists as typed, and once the cause is gone the same Save stores both.
TEST_P(ExpertLists, a_refused_list_write_takes_the_record_back_and_keeps_what_was_typed)
{
  // The two refusals reach the user differently. With Trigger the database raises an error, which
  // ends in `errors`; with CategoryGone the sheet puts a question that names the missing category,
  // and `errors` stays empty.
  enum class Refusal { Trigger, CategoryGone };
  struct Case {
    const char* name;
    bool newExpert;
    Refusal refusal;
  };
  const Case cases[] = {
      {"a stored expert, a trigger refuses the row", false, Refusal::Trigger},
      {"a new expert, a trigger refuses the row", true, Refusal::Trigger},
      {"a stored expert, its category deleted by another session", false, Refusal::CategoryGone},
      {"a new expert, its category deleted by another session", true, Refusal::CategoryGone},
  };
  // PostgreSQL needs a function behind the trigger. It is created once and takes the refused
  // category as its argument, so each case only creates and drops a trigger. SQLite carries the
  // whole body in the trigger.
  const bool pg = db().backend() == Backend::PostgreSQL;
  if (pg) {
    ASSERT_TRUE(db().tryExec(QStringLiteral(
        "CREATE FUNCTION refuse_attend() RETURNS trigger AS $$ BEGIN "
        "IF NEW.Category = TG_ARGV[0] THEN RAISE EXCEPTION 'planted refusal'; END IF; RETURN NEW; "
        "END $$ LANGUAGE plpgsql")));
  }
  // Refuses the insert of one category and lets the others through, so a save may already have
  // written 01.02. when it fails. SQLite's ABORT undoes just the failing statement and leaves the
  // transaction open, so earlier writes vanish only if the save rolls back.
  const auto plant = [&](const QString& category) {
    return db().tryExec(
        (pg ? QStringLiteral("CREATE TRIGGER refuse_attend BEFORE INSERT ON TEN_ATTEND "
                             "FOR EACH ROW EXECUTE FUNCTION refuse_attend('%1')")
            : QStringLiteral("CREATE TRIGGER refuse_attend BEFORE INSERT ON TEN_ATTEND "
                             "WHEN NEW.Category = '%1' BEGIN SELECT RAISE(ABORT, 'planted refusal'); END"))
            .arg(category));
  };
  // Serves twice: to create the case's category before the sheet uses it, and to put the same code
  // back after CategoryGone deleted it. The item is the code without its dot, 06 for 06.
  const auto addCategory = [this](const QString& id) {
    db().exec(QStringLiteral("INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts) "
                             "VALUES (1, '%1', '%2', '服务', '.', 0, 5)")
                  .arg(id, id.left(2)));
  };
  QStringList questions;
  // Records each question and answers No, so the save stops there and the sheet can be examined in
  // its refused state.
  plat::setMessageHandler([&](const plat::MessageRequest& request) {
    questions << request.text;
    return int(plat::mbNo);
  });
  // The handler refers to the local `questions`. The guard takes it down on every way out,
  // including the early return of a failed ASSERT.
  const auto resetHandler = qScopeGuard([] { plat::setMessageHandler({}); });
  // What a stored expert has before the save; a new one has no rows, so his expected state is an
  // empty list.
  const Rows before{{QStringLiteral("01.01."), 0}};
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    questions.clear();
    // The counter is padded to four digits: the first case gets 110105197503120001, the fourth
    // 110105197503120004.
    const QString ident = QStringLiteral("11010519750312%1").arg(++number, 4, 10, QLatin1Char('0'));
    // A category of the case's own, the one refused
    const QString refused = QStringLiteral("0%1.").arg(number + 5);
    // Cases 1 to 4 get the codes 06. to 09. A fifth case would produce 010. and break the
    // two-digit form that the item and the sort order rely on.
    addCategory(refused);
    Sheet* sheet = nullptr;
    if (c.newExpert) {
      sheet = openSheet(kEditor, {});
      typeInto(sheet->edit("V_Name"), QStringLiteral("张三"));
      pressEnter(sheet->edit("V_Name"));
      typeInto(sheet->edit("V_Ident"), ident);
      pressEnter(sheet->edit("V_Ident"));
    } else {
      addExpert(ident, QStringLiteral("李四"), QStringLiteral("Organise"), QStringLiteral("'北京大学'"));
      addAttend(ident, QStringLiteral("01.01."), false);
      sheet = openSheet(kEditor, ident);
    }
    typeInto(sheet->edit("V_Organise"), QStringLiteral("分校"));
    sheet->addSpecialty(true, {QStringLiteral("安装"), {QStringLiteral("01.02.")}, itemImage()});
    sheet->addSpecialty(false, {QStringLiteral("服务"), {refused}, itemImage()});
    // typeInto adds to the text already in the edit: a new expert starts empty and gets 分校, the
    // stored one has 北京大学 and ends with 北京大学分校.
    const QString organise = c.newExpert ? QStringLiteral("分校") : QStringLiteral("北京大学分校");
    // The lists are copied before the save, as the user built them, to be compared with what the
    // refused save leaves.
    const std::vector<Entry> audited = entries(sheet->audited());
    const std::vector<Entry> applied = entries(sheet->applied());
    // The obstacle is put in place only now, with the lists complete, so it meets the save and not
    // the opening of the sheet or the adding of entries.
    if (c.refusal == Refusal::Trigger)
      ASSERT_TRUE(plant(refused));
    else
      db().exec(QStringLiteral("DELETE FROM TEN_CATEGORY WHERE Inc = 1 AND Id = '%1'").arg(refused));

    save(sheet);
    // Nothing of the save is stored
    const auto stored = db().select(
        QStringLiteral("SELECT Organise FROM TEN_EXPERT WHERE Inc = 1 AND Ident = '%1'").arg(ident));
    if (c.newExpert)
      EXPECT_TRUE(stored.empty()) << "the new expert was stored without his lists";
    else
      EXPECT_EQ(stored.at(0).at(0).toString(), QStringLiteral("北京大学"));
    // Not even the row for 01.02. may remain, although nothing refused that one.
    EXPECT_EQ(attends(ident), c.newExpert ? Rows{} : before);
    // The reason told, once nothing is held
    if (c.refusal == Refusal::Trigger) {
      EXPECT_EQ(errors.size(), 1) << errors.join(QLatin1Char('\n')).toStdString();
      // The emptiness check guards errors[0], because the failed size expectation above does not
      // stop the test. For the same reason the question is read with value(0), which gives an
      // empty string when there is none.
      EXPECT_TRUE(!errors.isEmpty() && errors[0].contains(QRegularExpression(QStringLiteral("\\p{Han}"))) &&
                  !errors[0].contains(QLatin1String("planted")))
          << "the reason in Chinese, the database's words in the details: "
          << errors.join(QLatin1Char('\n')).toStdString();
      EXPECT_TRUE(questions.isEmpty());
    } else {
      EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
      EXPECT_EQ(questions.size(), 1);
      EXPECT_TRUE(questions.value(0).contains(QStringLiteral("“服务”"))) << questions.value(0).toStdString();
    }
    // ... and the sheet holds everything the user typed, to be saved again
    EXPECT_EQ(sheet->data()->state(), c.newExpert ? plat::DataSetState::Insert : plat::DataSetState::Edit);
    // Field and edit are checked apart, since either could have fallen back to the stored 北京大学
    // while the other kept the typed text.
    EXPECT_EQ(sheet->value("Organise"), organise);
    EXPECT_EQ(sheet->edit("V_Organise")->text(), organise);
    EXPECT_EQ(sheet->value("Ident"), ident);
    if (c.newExpert) {
      EXPECT_EQ(sheet->value("Name"), QStringLiteral("张三"));
      EXPECT_TRUE(sheet->edit("V_Name")->isVisible());
    }
    EXPECT_EQ(entries(sheet->audited()), audited);
    EXPECT_EQ(entries(sheet->applied()), applied);
    // The sheet must still know that its lists differ from the stored ones, or the next Save would
    // leave them out.
    EXPECT_TRUE(sheet->categoriesChanged());
    EXPECT_TRUE(host->toolState(sheet, tbSave));
    EXPECT_TRUE(host->toolState(sheet, tbCancel));

    // The cause gone, Save stores the record and the lists together
    errors.clear();
    if (c.refusal == Refusal::Trigger)
      ASSERT_TRUE(db().tryExec(pg ? QStringLiteral("DROP TRIGGER refuse_attend ON TEN_ATTEND")
                                  : QStringLiteral("DROP TRIGGER refuse_attend")));
    else
      addCategory(refused);
    // Nothing is typed again in between: the second save works from what the sheet kept.
    save(sheet);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(
        db().select(
                QStringLiteral("SELECT Organise FROM TEN_EXPERT WHERE Inc = 1 AND Ident = '%1'").arg(ident))
            .at(0)
            .at(0)
            .toString(),
        organise);
    // The new rows go behind the old ones, which is also code order: the first case expects 01.01.
    // with 0, 01.02. with 1 and 06. with 0. A new expert has just the last two.
    Rows written = c.newExpert ? Rows{} : before;
    written.insert(written.end(), {{QStringLiteral("01.02."), 1}, {refused, 0}});
    EXPECT_EQ(attends(ident), written);
    EXPECT_EQ(sheet->data()->state(), plat::DataSetState::Browse);
    EXPECT_FALSE(sheet->categoriesChanged());
    EXPECT_FALSE(host->toolState(sheet, tbSave));
    EXPECT_EQ(sheet->caption(), QStringLiteral("专家登记表  -  ") +
                                    (c.newExpert ? QStringLiteral("张三") : QStringLiteral("李四")));
    delete sheet;
  }
}

// A commit the database refuses comes after the lists were written: the sheet takes back what
// it had noted as stored, and Erase follows the specialties as still stored.
TEST_P(ExpertLists, a_refused_commit_leaves_the_sheet_as_before_the_save)
{
  if (db().backend() != Backend::PostgreSQL)
    GTEST_SKIP() << "SQLite has no check an independent connection can defer to the commit";
  Sheet* sheet = openAudited();
  ASSERT_FALSE(host->toolState(sheet, tbErase));
  // With 01. moved, the sheet shows no audited entry, so a successful save would turn Erase on.
  // That makes the button a test of whether the failed commit was taken back.
  move(sheet->audited(), sheet->applied(), QStringLiteral("01."));
  typeInto(sheet->edit("V_Organise"), QStringLiteral("分校"));
  ASSERT_TRUE(db().tryExec(QStringLiteral("CREATE FUNCTION refuse_at_commit() RETURNS trigger AS $$ BEGIN "
                                          "RAISE EXCEPTION 'planted refusal'; END $$ LANGUAGE plpgsql")));
  // Being initially deferred, the trigger lets the inserts succeed and raises its error at the
  // commit, when the list writes have already gone through. It fires on inserts only, so the test
  // depends on the save inserting at least one row.
  ASSERT_TRUE(
      db().tryExec(QStringLiteral("CREATE CONSTRAINT TRIGGER refuse_at_commit AFTER INSERT ON TEN_ATTEND "
                                  "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW "
                                  "EXECUTE FUNCTION refuse_at_commit()")));
  const Rows before = attends(kIdent);
  save(sheet);
  EXPECT_EQ(errors.size(), 1) << errors.join(QLatin1Char('\n')).toStdString();
  // The transaction was rolled back as a whole: 01. is still stored as audited, and the edited
  // field of the record is not stored either.
  EXPECT_EQ(attends(kIdent), before);
  EXPECT_EQ(db().select(QStringLiteral("SELECT Organise FROM TEN_EXPERT")).at(0).at(0).toString(),
            QStringLiteral("北京大学"));
  EXPECT_EQ(sheet->data()->state(), plat::DataSetState::Edit);
  EXPECT_EQ(sheet->value("Organise"), QStringLiteral("北京大学分校"));
  // The audited list stays empty as the user left it. List and database now disagree, so the
  // change flag and Save have to be on again.
  EXPECT_EQ(sheet->audited()->count(), 0);
  EXPECT_TRUE(sheet->categoriesChanged());
  EXPECT_TRUE(host->toolState(sheet, tbSave));
  EXPECT_FALSE(host->toolState(sheet, tbErase)) << "he is still stored as audited";

  errors.clear();
  ASSERT_TRUE(db().tryExec(QStringLiteral("DROP TRIGGER refuse_at_commit ON TEN_ATTEND")));
  save(sheet);
  EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
  // Now 01. has lost its audited flag and the record has its new text, both from one Save. With no
  // audited row stored, Erase is offered.
  EXPECT_EQ(attends(kIdent), (Rows{{QStringLiteral("01."), 0},
                                   {QStringLiteral("01.01."), 0},
                                   {QStringLiteral("01.02."), 0},
                                   {QStringLiteral("02."), 0}}));
  EXPECT_EQ(db().select(QStringLiteral("SELECT Organise FROM TEN_EXPERT")).at(0).at(0).toString(),
            QStringLiteral("北京大学分校"));
  EXPECT_FALSE(sheet->categoriesChanged());
  EXPECT_TRUE(host->toolState(sheet, tbErase));
}

// The question about another user's lists comes once the save has let go of everything; saving
// over them is a whole save again, record and lists.
TEST_P(ExpertLists, lists_changed_elsewhere_are_asked_about_with_nothing_held_and_saved_over_on_the_answer)
{
  addExpert(kIdent, QStringLiteral("李四"), QStringLiteral("Organise"), QStringLiteral("'北京大学'"));
  addAttend(kIdent, QStringLiteral("01."), true);
  // The sheet reads the lists here, with 01. alone. The row added further down comes after that,
  // and this difference is what the save has to notice.
  Sheet* sheet = openSheet(kEditor, kIdent);
  typeInto(sheet->edit("V_Organise"), QStringLiteral("分校"));
  sheet->addSpecialty(false, {QStringLiteral("货物"), {QStringLiteral("02.")}, folderImage()});
  // Another user adds a specialty meanwhile
  addAttend(kIdent, QStringLiteral("01.02."), false);

  const bool pg = db().backend() == Backend::PostgreSQL;
  // The message handler runs while the save waits for its answer. If the save still held a lock, a
  // second connection without a limit would wait for it in vain; after 300 ms the statement fails
  // and the handler can note it.
  db().exec(pg ? QStringLiteral("SET lock_timeout = '300ms'") : QStringLiteral("PRAGMA busy_timeout = 300"));
  plat::Connection& connection = plat::Connection::forString(db().connectionString());
  // Notes taken while the question is open and checked after the save. `transaction` starts as
  // true, so a note that was never filled in cannot pass.
  struct Seen {
    bool transaction = true;
    QString locked; // what the second connection met, empty when it could write
    QString organise;
    Rows attends;
  };
  std::vector<Seen> seen;
  plat::setMessageHandler([&](const plat::MessageRequest& request) {
    Seen now;
    now.transaction = plat::Transaction::isOpen(connection);
    EXPECT_TRUE(request.text.contains(QStringLiteral("其他用户已修改了该专家的专业")))
        << request.text.toStdString();
    // A second user takes the expert's row and writes while the question is open
    const QString lockRow =
        QStringLiteral("SELECT Ident FROM TEN_EXPERT WHERE Inc = 1 AND Ident = '%1' FOR UPDATE").arg(kIdent);
    // Only PostgreSQL is asked for the row lock, as SQLite has no SELECT ... FOR UPDATE.
    if (pg && !db().tryExec(lockRow, &now.locked))
      now.locked.prepend(QStringLiteral("the row: "));
    // Setting a column to itself changes no data but still needs a write lock. SQLite allows one
    // writer for the whole database, so this table does for a lock held on any other.
    if (!db().tryExec(QStringLiteral("UPDATE TEN_CATEGORY SET Experts = Experts WHERE Inc = 1"), &now.locked))
      now.locked.prepend(QStringLiteral("a write: "));
    now.organise =
        db().select(
                QStringLiteral("SELECT Organise FROM TEN_EXPERT WHERE Inc = 1 AND Ident = '%1'").arg(kIdent))
            .at(0)
            .at(0)
            .toString();
    now.attends = attends(kIdent);
    seen.push_back(now);
    // Answering Save makes the sheet store its own lists over those of the other user.
    return int(plat::mbSave);
  });
  const auto resetHandler = qScopeGuard([] { plat::setMessageHandler({}); });
  save(sheet);

  // An ASSERT, because seen[0] is read next. The count also shows that the repeated save did not
  // ask a second time.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].transaction);
  EXPECT_EQ(seen[0].locked, QString());
  EXPECT_EQ(seen[0].organise, QStringLiteral("北京大学")) << "the record was stored before the question";
  EXPECT_EQ(seen[0].attends, (Rows{{QStringLiteral("01."), 1}, {QStringLiteral("01.02."), 0}}));
  // Saved over, knowingly: the record and the lists as the user left them
  EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(
      db().select(QStringLiteral("SELECT Organise FROM TEN_EXPERT WHERE Inc = 1")).at(0).at(0).toString(),
      QStringLiteral("北京大学分校"));
  // 01.02., added by the other user, is gone and 02. is in: the stored rows are the sheet's lists,
  // not a merge of the two.
  EXPECT_EQ(attends(kIdent), (Rows{{QStringLiteral("01."), 1}, {QStringLiteral("02."), 0}}));
  EXPECT_EQ(sheet->data()->state(), plat::DataSetState::Browse);
  EXPECT_FALSE(sheet->categoriesChanged());
  EXPECT_FALSE(host->toolState(sheet, tbSave));
}

// Runs the tests above once for each backend and puts the backend's name into the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, ExpertLists, allBackends(), backendName);

} // namespace
