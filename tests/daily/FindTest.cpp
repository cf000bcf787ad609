/*
 * Tests the search boxes of the expert browser and the open dialog on each database backend, and
 * the name readings they rely on. The fixture fills a small register and rebuilds the readings; a
 * browser test then types a text, lets pending events run and compares the names in the grid.
 * Where a modal window would wait for a user, a modal runner answers instead. The later tests save
 * and rename experts and check that records and readings change together.
 */
#include "experts/Expertedits.h"
#include "experts/Expertopens.h"
#include "experts/Tenexperts.h"
#include "extensions/register/NameKeys.h"
#include "module/ModuleExports.h"
#include "platform/controls/DataControls.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/data/Transaction.h"
#include "platform/forms/Form.h"
#include "platform/grid/DBGrid.h"
#include "platform/views/ListView.h"
#include "platform/views/TreeView.h"
#include "tests/daily/DailyFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

namespace {

class Find : public DailyTest {
protected:
  void SetUp() override
  {
    DailyTest::SetUp();
    if (IsSkipped())
      return;
    fillRegister(reg());
    maintain();
  }
  void TearDown() override
  {
    // Removes the runner first, since its lambda refers to locals of a test that has ended. The
    // browser goes before the base takes the host down; it is null in tests that open none.
    plat::setModalRunner({});
    delete browser;
    DailyTest::TearDown();
  }

  void openBrowser()
  {
    browser = ExpertQueryForm(&host());
    ASSERT_NE(browser, nullptr);
    box = browser->findChild<QLineEdit*>(QStringLiteral("FindBox"));
    grid = browser->findChild<plat::DBGrid*>(QStringLiteral("DataGrid"));
    tree = browser->findChild<plat::TreeView*>(QStringLiteral("ItemTree"));
    ASSERT_TRUE(box && grid && tree);
  }

  // Reads what the grid displays, sorted so that the order of the rows doesn't matter; expected
  // lists of several names have to be sorted too.
  QStringList names() const
  {
    QStringList texts;
    const int column = grid->columnByField(QStringLiteral("Name"));
    for (int row = 0; row < grid->rowCount(); ++row)
      texts << grid->displayText(row, column);
    texts.sort();
    return texts;
  }

  void selectNode(const QString& caption)
  {
    plat::TreeNode* found = nullptr;
    tree->forEachNode([&](plat::TreeNode* node) {
      if (node->text() == caption)
        found = node;
    });
    ASSERT_NE(found, nullptr) << caption.toStdString();
    tree->select(found);
  }

  void setBox(const char* name, bool on)
  {
    auto* check = browser->findChild<QCheckBox*>(QString::fromLatin1(name));
    ASSERT_NE(check, nullptr) << name;
    // A click toggles, so it is made only when the state differs. Unlike setChecked, it also emits
    // the clicked signal, as a user's click would.
    if (check->isChecked() != on)
      check->click();
  }

  // Typed anew, so the same text twice is looked up twice
  QStringList find(const QString& text)
  {
    box->clear();
    box->setText(text);
    QApplication::processEvents();
    return names();
  }

  TUserForm* browser = nullptr;
  QLineEdit* box = nullptr;
  plat::DBGrid* grid = nullptr;
  plat::TreeView* tree = nullptr;
};

// A sheet with every right, whose applied list the test fills as the picker would.
class ListedSheet final : public TTenExpert {
public:
  using TTenExpert::TTenExpert;
  void grant() { FEditRight = FUpdateRight = FDeleteRight = true; }
  // Adds the category with its Id as the first sub-item and marks the lists as changed by hand, so
  // that saving also writes a row to TEN_ATTEND.
  void apply(const QString& id, const QString& name)
  {
    findChild<plat::ListView*>(QStringLiteral("CategoryList"))->add({name, {id}, 0});
    FCategoriesChanged = true;
    UpdateSaveState();
  }
};

// 单 can be read shan or dan, and 曾 zeng or ceng, so these two experts must answer to two spellings
// each.
const QString wang = QStringLiteral("王建国");
const QString shan = QStringLiteral("单田芳");
const QString zeng = QStringLiteral("曾国强");
const QString li = QStringLiteral("李明");

} // namespace

INSTANTIATE_TEST_SUITE_P(Databases, Find, allBackends(), backendName);

TEST_P(Find, each_kind_of_key_finds_its_experts_and_only_this_tenants)
{
  openBrowser();
  // The keys cover initials, full readings, parts of the name, the Ident, the firm and the phone.
  // 002x finds an Ident ending in 002X, so letter case is ignored. The characters %, _ and ' must
  // count as plain text: as a wildcard, % would find all four experts. Blanks alone list everyone,
  // and 10000 characters find nobody. A hit from tenant 2 would show up as a repeated name.
  const struct {
    QString text;
    QStringList expected;
  } cases[] = {
      {QStringLiteral("wjg"), {wang}},         {QStringLiteral("WangJianGuo"), {wang}},
      {QStringLiteral("jian guo"), {wang}},    {QStringLiteral("stf"), {shan}},
      {QStringLiteral("dantianfang"), {shan}}, {QStringLiteral("cgq"), {zeng}},
      {QStringLiteral("zengguo"), {zeng}},     {QStringLiteral("建国"), {wang}},
      {QStringLiteral("19750312"), {wang}},    {QStringLiteral("002x"), {shan}},
      {QStringLiteral("建工"), {wang, li}},    {QStringLiteral("6688"), {shan}},
      {QStringLiteral("O'Brien"), {zeng}},     {QStringLiteral("'"), {zeng}},
      {QStringLiteral("%"), {shan}},           {QStringLiteral("_"), {shan}},
      {QStringLiteral("50%_"), {shan}},        {QStringLiteral("nobody"), {}},
      {QString(10000, QChar(0x738B)), {}},     {QStringLiteral("  "), {li, shan, wang, zeng}},
  };
  for (const auto& c : cases) {
    QStringList expected = c.expected;
    expected.sort();
    EXPECT_EQ(find(c.text), expected) << c.text.left(20).toStdString();
  }
}

TEST_P(Find, the_search_combines_with_the_node_and_each_box)
{
  openBrowser();
  selectNode(QStringLiteral("A.1. 土建"));
  EXPECT_EQ(find(QStringLiteral("建工")), QStringList{wang}) << "李明 holds only B.";
  setBox("Auditing", true);
  EXPECT_EQ(find(QStringLiteral("dtf")), QStringList{}) << "单田芳 only applied";
  EXPECT_EQ(find(QStringLiteral("zgq")), QStringList{zeng});
  setBox("HideSuspended", true);
  EXPECT_EQ(find(QStringLiteral("zgq")), QStringList{}) << "曾国强 is suspended";
  // Both boxes are cleared so that NotSub is tried alone. With it off, the node A. also lists
  // those who hold A.1.; with it on, only those who hold A. itself, and there are none.
  setBox("HideSuspended", false);
  setBox("Auditing", false);
  selectNode(QStringLiteral("A. 工程"));
  setBox("NotSub", true);
  EXPECT_EQ(find(QStringLiteral("wjg")), QStringList{}) << "nobody holds the class itself";
  setBox("NotSub", false);
  EXPECT_EQ(find(QStringLiteral("wjg")), QStringList{wang});
}

TEST_P(Find, enter_opens_the_sheet_of_the_first_hit)
{
  openBrowser();
  box->setText(QStringLiteral("建工"));
  QApplication::processEvents();
  // Two experts match, so the expected name is taken from the first row rather than assumed.
  const QString first = grid->displayText(0, grid->columnByField(QStringLiteral("Name")));
  QString caption;
  // Takes the place of the modal loop: it notes the title and cancels the sheet. If no sheet
  // opened, caption would stay empty and the comparison would fail.
  plat::setModalRunner([&](QDialog& dialog) {
    caption = dialog.windowTitle();
    dialog.done(plat::mrCancel);
    return int(plat::mrCancel);
  });
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(caption, QStringLiteral("专家登记表  -  ") + first);
}

TEST_P(Find, the_open_dialog_searches_too_and_enter_opens_the_first_hit)
{
  auto* editor = qobject_cast<TExpertEdit*>(EvaluateExpertForm(&host()));
  ASSERT_NE(editor, nullptr);
  TExpertOpen* dialog = editor->OpenDialog();
  auto* dialogBox = dialog->findChild<QLineEdit*>(QStringLiteral("FindBox"));
  ASSERT_NE(dialogBox, nullptr);
  dialogBox->setText(QStringLiteral("stf"));
  QApplication::processEvents();
  ASSERT_EQ(dialog->ExpertList()->count(), 1);
  EXPECT_EQ(dialog->ExpertList()->subItem(0, 0), QStringLiteral("11010119800101002X"));

  plat::setModalRunner([&](QDialog& shown) {
    EXPECT_EQ(&shown, dialog);
    // Enter must close the dialog with a result that OpenClick accepts; the editor's title then
    // ends with the name of the single hit.
    QTest::keyClick(dialogBox, Qt::Key_Return);
    return shown.result();
  });
  editor->OpenClick();
  EXPECT_TRUE(editor->caption().endsWith(shan)) << editor->caption().toStdString();
  delete editor;
}

TEST_P(Find, a_new_experts_readings_record_and_lists_go_in_together_or_not_at_all)
{
  const QString ident = QStringLiteral("110101198505050055");
  const bool pg = db().backend() == Backend::PostgreSQL;
  if (pg) {
    // A PostgreSQL trigger can only call a function, so one is created first; SQLite takes the
    // body inline.
    ASSERT_TRUE(db().tryExec(QStringLiteral("CREATE FUNCTION refuse_attend() RETURNS trigger AS $$ BEGIN "
                                            "RAISE EXCEPTION 'planted refusal'; END $$ LANGUAGE plpgsql")));
  }
  // Refuses every insert into TEN_ATTEND, so the save fails on the expert's category and whatever
  // it wrote before has to be undone.
  ASSERT_TRUE(db().tryExec(pg ? QStringLiteral("CREATE TRIGGER refuse_attend BEFORE INSERT ON TEN_ATTEND "
                                               "FOR EACH ROW EXECUTE FUNCTION refuse_attend()")
                              : QStringLiteral("CREATE TRIGGER refuse_attend BEFORE INSERT ON TEN_ATTEND "
                                               "BEGIN SELECT RAISE(ABORT, 'planted refusal'); END")));
  // The three-argument arg fills the places in one pass, so an inserted value isn't searched for
  // markers. TEN_ATTEND holds the Ident in its column Expert, hence the second parameter.
  const auto count = [&](const char* table, const char* column = "Ident") {
    return db()
        .select(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Inc = 1 AND %2 = '%3'")
                    .arg(QLatin1String(table), QLatin1String(column), ident))
        .at(0)
        .at(0)
        .toInt();
  };
  auto* sheet = plat::create<ListedSheet>(&host());
  sheet->grant();
  sheet->show();
  // The empty argument starts a new record, which is why the table is expected in the Insert state
  // further down.
  ASSERT_TRUE(sheet->LoadExpert({}));
  auto* name = sheet->findChild<plat::DBEdit*>(QStringLiteral("V_Name"));
  auto* number = sheet->findChild<plat::DBEdit*>(QStringLiteral("V_Ident"));
  ASSERT_TRUE(name && number);
  name->setFocus();
  QInputMethodEvent commit;
  // Key clicks don't suit Chinese characters, so the name arrives as an input method would commit
  // it, in the focused field.
  commit.setCommitString(QStringLiteral("解晓东"));
  QCoreApplication::sendEvent(name, &commit);
  QTest::keyClicks(number, ident);
  sheet->apply(QStringLiteral("B."), QStringLiteral("货物"));

  EXPECT_THROW(sheet->SaveClick(), plat::DatabaseError);
  EXPECT_EQ(count("TEN_EXPERT"), 0);
  EXPECT_EQ(count(namekeys::kTable), 0) << "his readings stayed without him";
  auto* data = sheet->findChild<plat::Table*>(QStringLiteral("ExpertData"));
  // The failed save must leave the record as it was typed, so that the same sheet can be saved
  // again once the trigger is gone.
  EXPECT_EQ(data->state(), plat::DataSetState::Insert);
  EXPECT_EQ(data->fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("解晓东"));

  ASSERT_TRUE(db().tryExec(pg ? QStringLiteral("DROP TRIGGER refuse_attend ON TEN_ATTEND")
                              : QStringLiteral("DROP TRIGGER refuse_attend")));
  sheet->SaveClick();
  EXPECT_EQ(count("TEN_EXPERT"), 1);
  // One name may take more than one row of readings, so only the lower bound is checked.
  EXPECT_GE(count(namekeys::kTable), 1);
  EXPECT_EQ(count("TEN_ATTEND", "Expert"), 1);
  EXPECT_TRUE(sheet->caption().endsWith(QStringLiteral("解晓东"))) << sheet->caption().toStdString();
  delete sheet;
}

TEST_P(Find, readings_follow_a_new_expert_a_rename_and_the_maintenance)
{
  openBrowser();
  // A new expert from the sheet: his readings are in at once
  {
    auto* editor = qobject_cast<TExpertEdit*>(EvaluateExpertForm(&host()));
    ASSERT_NE(editor, nullptr);
    auto* name = editor->findChild<plat::DBEdit*>(QStringLiteral("V_Name"));
    auto* ident = editor->findChild<plat::DBEdit*>(QStringLiteral("V_Ident"));
    ASSERT_TRUE(name && ident);
    name->setFocus();
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("解晓东"));
    QCoreApplication::sendEvent(name, &commit);
    QTest::keyClicks(ident, QStringLiteral("110101198505050055"));
    editor->SaveClick();
    EXPECT_TRUE(editor->caption().endsWith(QStringLiteral("解晓东"))) << editor->caption().toStdString();
    delete editor;
  }
  // 解 reads xie or jie, and both must be found; the second key stops partway through the full
  // reading.
  EXPECT_EQ(find(QStringLiteral("xxd")), QStringList{QStringLiteral("解晓东")});
  EXPECT_EQ(find(QStringLiteral("jiexiao")), QStringList{QStringLiteral("解晓东")});

  // A rename written with its readings in one transaction; one rolled back leaves both as they were
  const auto rename = [this](const QString& to, bool commit) {
    // Without a commit the change is rolled back when the transaction object goes at the end of
    // the lambda. The query and namekeys::write use the same connection string, so both changes
    // fall within this transaction.
    plat::Transaction transaction(plat::Connection::forString(db().connectionString()));
    plat::Query update;
    update.setConnectionString(db().connectionString());
    update.setSql({QStringLiteral("UPDATE TEN_EXPERT SET Name = :Name WHERE Inc = 1 AND Ident = :Ident")});
    update.setParam(QStringLiteral("Name"), to);
    update.setParam(QStringLiteral("Ident"), QStringLiteral("110101199004040044"));
    update.execSql();
    namekeys::write(db().connectionString(), 1, QStringLiteral("110101199004040044"), to);
    if (commit)
      transaction.commit();
  };
  rename(QStringLiteral("周晓"), false);
  // The rollback must undo the readings too: the old initials still match and the new ones don't.
  EXPECT_EQ(find(QStringLiteral("lm")), QStringList{li});
  EXPECT_EQ(find(QStringLiteral("zx")), QStringList{});
  rename(QStringLiteral("周晓"), true);
  EXPECT_EQ(find(QStringLiteral("zx")), QStringList{QStringLiteral("周晓")});
  EXPECT_EQ(find(QStringLiteral("lm")), QStringList{});

  // Renamed below the program, the maintenance brings the readings up to date
  db().exec(
      QStringLiteral("UPDATE TEN_EXPERT SET Name = '仇大海' WHERE Inc = 1 AND Ident = '110101199004040044'"));
  // Removes tenant 2's expert but not his readings, which are left for the maintenance to clear.
  db().exec(QStringLiteral("DELETE FROM TEN_EXPERT WHERE Inc = 2"));
  maintain();
  // 仇 reads chou or qiu, so cdh and qdh must both match, while zx, from the earlier name, must be
  // gone.
  EXPECT_EQ(find(QStringLiteral("cdh")), QStringList{QStringLiteral("仇大海")});
  EXPECT_EQ(find(QStringLiteral("qdh")), QStringList{QStringLiteral("仇大海")});
  EXPECT_EQ(find(QStringLiteral("zx")), QStringList{});
  EXPECT_EQ(
      db().select(QStringLiteral("SELECT COUNT(*) FROM EXT_EXPERT_NAME WHERE Inc = 2")).at(0).at(0).toInt(),
      0)
      << "the readings of an expert no longer there are removed";
}
