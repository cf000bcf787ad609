/*
 * Checks what happens when two sheets hold the same expert and the one that saves second works
 * from data already out of date. The usual course is to open both sheets before either saves, save
 * through the first, act on the second, then compare the database with what the second sheet still
 * shows. The fixture stores one expert with an audited and an applied category and answers message
 * boxes and the picture dialog from its members. A test therefore sets `answer` and `chosen`
 * before it acts and reads `questions` and `errors` afterwards.
 */
#include "platform/data/Connection.h"
#include "platform/data/DatabaseError.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "tests/experts/ExpertSheet.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kIdent = QStringLiteral("110105197503120041");
using Rows = std::vector<std::pair<QString, int>>;

// Gives -1 when no row has the id, so the tests ask for presence with ">= 0" and for absence with
// "< 0". Column 0 of the list is compared, which holds the category code such as "01.01.".
int indexOf(const plat::ListView* list, const QString& id)
{
  for (int i = 0; i < list->count(); ++i)
    if (list->subItem(i, 0) == id)
      return i;
  return -1;
}

// Keeps the order of the rows on screen, so comparing the result with a QStringList checks the
// order as well as the content.
QStringList ids(const plat::ListView* list)
{
  QStringList found;
  for (int i = 0; i < list->count(); ++i)
    found << list->subItem(i, 0);
  return found;
}

// Two users on one expert: each has a sheet of his own on a dataset of its own.
class TwoSheets : public ExpertSheetTest {
protected:
  // A skip in the base SetUp returns from that function alone and this one runs on, hence the
  // IsSkipped() test before the first use of the database.
  void SetUp() override
  {
    ExpertSheetTest::SetUp();
    if (IsSkipped())
      return;
    // The column names and the SQL values are two parallel lists: Organise takes the first value
    // and Resume the second. The tests type behind these texts and compare the joined result, so a
    // change here changes their expected strings.
    addExpert(kIdent, QStringLiteral("李四"), QStringLiteral("Organise, Resume"),
              QStringLiteral("'北京大学', '1990 起任教'"));
    addAttend(kIdent, QStringLiteral("01."), true);
    addAttend(kIdent, QStringLiteral("01.01."), false);
    // `answer` is read when the box comes up, not when the handler is set, so a test can say No to
    // one save and Yes to the next.
    plat::setMessageHandler([this](const plat::MessageRequest& request) {
      questions << request.text;
      return answer;
    });
    plat::OpenPictureDialog::setHandler([this](const plat::OpenPictureDialog&) { return chosen; });
  }
  void TearDown() override
  {
    // The handler captures `this`, so it has to go before the fixture is destroyed.
    plat::setMessageHandler({});
    ExpertSheetTest::TearDown();
  }

  // Each call opens one more sheet on the same expert. A test calls it twice before the first
  // save, so that both sheets start from the same stored state.
  Sheet* open()
  {
    Sheet* sheet = openSheet(kEditor, kIdent);
    sheet->audited()->setDragEnabled(true);
    sheet->applied()->setDragEnabled(true);
    return sheet;
  }
  // Saves as the toolbar button does. A refused save is then found in `errors`, and the test goes
  // on to look at the sheet and the tables.
  void save(Sheet* sheet)
  {
    plat::guarded([&] { sheet->runCommand(tbSave); });
  }
  // The delete command works on the selected row, so the row is selected first. The stored rows
  // change with a later save, not here.
  void removeApplied(Sheet* sheet, const QString& id)
  {
    sheet->applied()->selectOnly(indexOf(sheet->applied(), id));
    plat::guarded([&] { sheet->runCommand(tbDelete); });
  }
  // Reads from the database and not from a sheet, which may hold unsaved text. The column name is
  // put into the SQL as it stands, so pass a plain column name; at(0) needs the expert to be
  // there.
  QString stored(const char* column)
  {
    return db()
        .select(QStringLiteral("SELECT %1 FROM TEN_EXPERT WHERE Inc = 1").arg(QLatin1String(column)))
        .at(0)
        .at(0)
        .toString();
  }
  // JPEG is lossy, so the tests compare the bytes of the files and not the colours. Two colours
  // give two files whose bytes differ.
  QString picture(const QString& name, QColor colour)
  {
    QImage image(QSize(40, 50), QImage::Format_RGB32);
    image.fill(colour);
    const QString path = folder.filePath(name);
    EXPECT_TRUE(image.save(path, "JPG"));
    return path;
  }
  // The double click opens the picture dialog, whose handler returns `chosen` at once, so `chosen`
  // has to be set before the click.
  void choosePhoto(Sheet* sheet, const QString& file)
  {
    chosen = file;
    QTest::mouseDClick(sheet->part<plat::Panel>("PanelPhoto"), Qt::LeftButton);
  }
  static QByteArray bytesOf(const QString& file)
  {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
  }

  // Collected over the whole test and not cleared between steps: a count of 1 after a second save
  // means that the second save asked nothing.
  QStringList questions;
  int answer = plat::mbNo;
  QTemporaryDir folder;
  QString chosen;
};

// Both memos start as "1990 起任教". The first sheet stores its addition, while the second still
// compares with the text it read, finds another one stored and is refused.
TEST_P(TwoSheets, the_second_save_of_a_memo_is_refused_and_keeps_what_was_typed)
{
  Sheet* first = open();
  Sheet* second = open();
  typeInto(first->part<plat::DBMemo>("V_Resume"), QStringLiteral("，2000 起任教授"));
  save(first);
  ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

  typeInto(second->part<plat::DBMemo>("V_Resume"), QStringLiteral("，退休"));
  save(second);
  EXPECT_EQ(errors, QStringList{plat::recordChangedText()});
  // Staying in Edit with the typed text means that the user can still copy or rework it after the
  // refusal.
  EXPECT_EQ(second->data()->state(), plat::DataSetState::Edit);
  EXPECT_EQ(second->value("Resume"), QStringLiteral("1990 起任教，退休"));
  EXPECT_EQ(stored("Resume"), QStringLiteral("1990 起任教，2000 起任教授"));

  // A memo that was empty when read is checked as empty too
  db().exec(QStringLiteral("UPDATE TEN_EXPERT SET Achievement = NULL"));
  // The UPDATE above went past both sheets, so each has to read the expert again to hold the NULL
  // from which this part starts.
  ASSERT_TRUE(first->LoadExpert(kIdent));
  ASSERT_TRUE(second->LoadExpert(kIdent));
  typeInto(first->part<plat::DBMemo>("V_Achievement"), QStringLiteral("获奖"));
  save(first);
  // Drops the refusal from the first half of the test, so that the comparison below sees the one
  // new error. That the first sheet's save went through shows in the stored text at the end.
  errors.clear();
  typeInto(second->part<plat::DBMemo>("V_Achievement"), QStringLiteral("专利"));
  save(second);
  EXPECT_EQ(errors, QStringList{plat::recordChangedText()});
  EXPECT_EQ(stored("Achievement"), QStringLiteral("获奖"));
}

TEST_P(TwoSheets, the_second_save_of_a_photo_is_refused_and_keeps_the_chosen_one)
{
  ASSERT_TRUE(folder.isValid());
  Sheet* first = open();
  Sheet* second = open();
  const QString red = picture(QStringLiteral("red.jpg"), Qt::red);
  const QString blue = picture(QStringLiteral("blue.jpg"), Qt::blue);
  choosePhoto(first, red);
  save(first);
  ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

  choosePhoto(second, blue);
  save(second);
  EXPECT_EQ(errors, QStringList{plat::recordChangedText()});
  // The dataset holds the chosen file byte for byte, and the table still has the red one: the
  // refusal touches neither side.
  EXPECT_EQ(second->data()->fieldByName(QStringLiteral("Photo")).asBytes(), bytesOf(blue));
  EXPECT_TRUE(second->part<plat::ImageControl>("V_Photo")->isVisible());
  EXPECT_EQ(db().select(QStringLiteral("SELECT Photo FROM TEN_EXPERT")).at(0).at(0).toByteArray(),
            bytesOf(red));

  // Once the first photo is read again, a change of it is saved
  errors.clear();
  ASSERT_TRUE(second->LoadExpert(kIdent));
  choosePhoto(second, blue);
  save(second);
  EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(db().select(QStringLiteral("SELECT Photo FROM TEN_EXPERT")).at(0).at(0).toByteArray(),
            bytesOf(blue));
}

TEST_P(TwoSheets, lists_changed_by_another_user_are_not_replaced_and_are_reloaded_on_the_answer)
{
  Sheet* first = open();
  Sheet* second = open();
  first->addSpecialty(false, {QStringLiteral("货物"), {QStringLiteral("02.")}, itemImage()});
  save(first);
  ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
  // The expected rows come in category order with the audited flag as the number. "02." has 0
  // because addSpecialty was called with false, which means applied for.
  const Rows afterFirst{
      {QStringLiteral("01."), 1}, {QStringLiteral("01.01."), 0}, {QStringLiteral("02."), 0}};
  ASSERT_EQ(attends(kIdent), afterFirst);

  // "No": nothing is written, the user's list stays as shown, and Save is still offered
  removeApplied(second, QStringLiteral("01.01."));
  save(second);
  EXPECT_EQ(questions.size(), 1);
  EXPECT_TRUE(questions.value(0).contains(QStringLiteral("其他用户已修改了该专家的专业")))
      << questions.value(0).toStdString();
  EXPECT_EQ(attends(kIdent), afterFirst);
  // The second sheet held "01.01." alone as applied for and has just removed it. It does not show
  // "02.", which the first sheet stored later.
  EXPECT_EQ(ids(second->applied()), QStringList{});
  EXPECT_TRUE(second->categoriesChanged());
  EXPECT_TRUE(host->toolState(second, tbSave));
  // ... and the next Save stores it knowingly
  save(second);
  EXPECT_EQ(questions.size(), 1);
  // Saving replaces the stored rows with the list of this sheet. So "01.01." goes, as its user
  // wanted, and "02." of the first sheet goes too, which is what the question warned about.
  EXPECT_EQ(attends(kIdent), (Rows{{QStringLiteral("01."), 1}}));
  EXPECT_FALSE(second->categoriesChanged());

  // "Yes": the lists show what the other user stored
  first->applied()->selectOnly(-1);
  // The first sheet still shows "01.01." and "02.", both deleted by the second one's save, so its
  // own save now meets the same conflict.
  first->addSpecialty(false, {QStringLiteral("安装"), {QStringLiteral("01.02.")}, itemImage()});
  answer = plat::mbYes;
  save(first);
  EXPECT_EQ(questions.size(), 2);
  EXPECT_EQ(attends(kIdent), (Rows{{QStringLiteral("01."), 1}}));
  // With Yes the save writes nothing and the stored state takes the place of both lists. The
  // unsaved "01.02." is given up together with the two outdated rows.
  EXPECT_EQ(ids(first->audited()), QStringList{QStringLiteral("01.")});
  EXPECT_EQ(ids(first->applied()), QStringList{});
  EXPECT_FALSE(first->categoriesChanged());
  // A conflict over the lists is put as a question and does not count as an error, unlike one over
  // a field of the expert.
  EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_P(TwoSheets, an_expert_changed_by_another_user_is_not_erased)
{
  // Takes away the audited category, since erasing is not offered for an expert who has one.
  db().exec(QStringLiteral("DELETE FROM TEN_ATTEND WHERE Category = '01.'"));
  Sheet* first = open();
  Sheet* second = open();
  typeInto(first->edit("V_Organise"), QStringLiteral("分校"));
  save(first);
  ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

  plat::guarded([&] { second->runCommand(tbErase); });
  EXPECT_EQ(errors, QStringList{plat::recordChangedText()});
  EXPECT_EQ(stored("Organise"), QStringLiteral("北京大学分校"));
  // His specialties went back with him
  EXPECT_EQ(attends(kIdent), (Rows{{QStringLiteral("01.01."), 0}}));

  // Read again, he is erased with his specialties
  errors.clear();
  // Reading again gives the sheet the changed Organise, so the erase no longer finds a difference.
  ASSERT_TRUE(second->LoadExpert(kIdent));
  plat::guarded([&] { second->runCommand(tbErase); });
  EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(db().select(QStringLiteral("SELECT Ident FROM TEN_EXPERT")).empty());
  EXPECT_TRUE(attends(kIdent).empty());
}

// Here the first sheet changes the categories and not a field of the expert. The second sheet must
// notice it at the moment of erasing, though its button was enabled before.
TEST_P(TwoSheets, an_expert_audited_by_another_user_meanwhile_is_not_erased)
{
  db().exec(QStringLiteral("DELETE FROM TEN_ATTEND WHERE Category = '01.'"));
  Sheet* first = open();
  Sheet* second = open();
  ASSERT_TRUE(host->toolState(second, tbErase));
  first->addSpecialty(true, {QStringLiteral("工程类"), {QStringLiteral("01.")}, folderImage()});
  save(first);
  ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

  plat::guarded([&] { second->runCommand(tbErase); });
  // One message explains that nothing was deleted; the recordChangedText() error of the test above
  // does not appear in this case.
  ASSERT_EQ(questions.size(), 1);
  EXPECT_TRUE(questions[0].contains(QStringLiteral("未删除"))) << questions[0].toStdString();
  EXPECT_EQ(db().select(QStringLiteral("SELECT Ident FROM TEN_EXPERT")).size(), 1u);
  EXPECT_EQ(attends(kIdent), (Rows{{QStringLiteral("01."), 1}, {QStringLiteral("01.01."), 0}}));
  // The sheet shows him audited now, and offers no erase
  EXPECT_EQ(ids(second->audited()), QStringList{QStringLiteral("01.")});
  EXPECT_FALSE(host->toolState(second, tbErase));
  EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_P(TwoSheets, while_the_lists_are_written_a_second_writer_of_the_expert_waits)
{
  Sheet* sheet = open();
  sheet->addSpecialty(false, {QStringLiteral("货物"), {QStringLiteral("02.")}, itemImage()});
  // In the middle of the write, another user's connection tries to take the expert for itself
  bool tried = false;
  QString refusal;
  // The sheet writes over the connection belonging to this string, so the hook sees its
  // statements. db() plays the other user.
  plat::Connection& connection = plat::Connection::forString(db().connectionString());
  // The hook runs inside the save, in the middle of its transaction. `tried` lets it act on the
  // first matching DELETE and ignore later ones.
  connection.setStatementHook([&](const QString& statement) {
    if (tried || !statement.startsWith(QLatin1String("DELETE FROM TEN_ATTEND"), Qt::CaseInsensitive))
      return;
    tried = true;
    if (db().backend() == Backend::PostgreSQL) {
      // The save cannot go on until the hook returns, so waiting for its lock without a limit
      // would hang the test. After 300 ms the wait ends as an error, and that is the refusal
      // wanted here.
      db().exec(QStringLiteral("SET lock_timeout = '300ms'"));
      EXPECT_FALSE(db().tryExec(
          QStringLiteral("SELECT Ident FROM TEN_EXPERT WHERE Inc = 1 AND Ident = '%1' FOR UPDATE")
              .arg(kIdent),
          &refusal));
    } else {
      // SQLite locks the whole database for writing and not single rows, so any write of the other
      // connection will do as the second writer.
      db().exec(QStringLiteral("PRAGMA busy_timeout = 300"));
      EXPECT_FALSE(db().tryExec(QStringLiteral("DELETE FROM TEN_ATTEND WHERE Inc = 1"), &refusal));
    }
  });
  save(sheet);
  // The hook refers to local variables of this test and must be gone before they are.
  connection.setStatementHook({});
  EXPECT_TRUE(tried);
  EXPECT_FALSE(refusal.isEmpty());
  EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(attends(kIdent),
            (Rows{{QStringLiteral("01."), 1}, {QStringLiteral("01.01."), 0}, {QStringLiteral("02."), 0}}));
}

TEST_P(TwoSheets, a_row_whose_category_is_gone_writes_none_of_the_lists_is_named_and_dropped_if_wanted)
{
  Sheet* sheet = open();
  sheet->addSpecialty(false, {QStringLiteral("货物"), {QStringLiteral("02.")}, itemImage()});
  // A category another user removed meanwhile
  sheet->addSpecialty(false, {QStringLiteral("已删除"), {QStringLiteral("09.")}, itemImage()});
  // The sheet now has one good addition, one impossible addition and one removal pending. This
  // shows that a failure of one row holds back all three.
  removeApplied(sheet, QStringLiteral("01.01."));
  answer = plat::mbNo;
  save(sheet);
  EXPECT_TRUE(host->openErrors.isEmpty()) << host->openErrors.join(QLatin1Char('\n')).toStdString();
  ASSERT_EQ(questions.size(), 1);
  EXPECT_TRUE(questions[0].contains(QStringLiteral("“已删除”")) &&
              questions[0].contains(QStringLiteral("去掉")))
      << questions[0].toStdString();
  // Neither "02." was added nor "01.01." removed: the lists are stored as a whole or not at all.
  EXPECT_EQ(attends(kIdent), (Rows{{QStringLiteral("01."), 1}, {QStringLiteral("01.01."), 0}}));
  EXPECT_TRUE(sheet->categoriesChanged());
  EXPECT_TRUE(host->toolState(sheet, tbSave));
  EXPECT_GE(indexOf(sheet->applied(), QStringLiteral("09.")), 0) << "kept when the user says no";

  // Agreed to, the entry goes and Save stores the rest.
  answer = plat::mbYes;
  // This save asks again and on Yes takes "09." out of the list without storing anything, so a
  // further save is needed for the rest.
  save(sheet);
  EXPECT_EQ(questions.size(), 2);
  EXPECT_LT(indexOf(sheet->applied(), QStringLiteral("09.")), 0);
  EXPECT_TRUE(host->toolState(sheet, tbSave));
  save(sheet);
  EXPECT_EQ(attends(kIdent), (Rows{{QStringLiteral("01."), 1}, {QStringLiteral("02."), 0}}));
  EXPECT_FALSE(sheet->categoriesChanged());
  EXPECT_EQ(questions.size(), 2);
}

// Runs each test once for each backend that allBackends() gives, with the backend's name in the
// name of the test.
INSTANTIATE_TEST_SUITE_P(Backends, TwoSheets, allBackends(), backendName);

} // namespace
