/*
 * Drives the expert registration sheet the way a user does, by keys, mouse and toolbar commands,
 * and checks the record, the toolbar states, the colours and the database rows that follow. A
 * sheet is opened on a stored number or, with an empty one, on a new record; typed text reaches
 * the record when Enter confirms it or when a command is run. Confirming the identity number
 * derives sex and birthday, colours the field and decides whether Save is enabled. Loading an
 * empty number again starts a fresh record, which lets one sheet serve many cases.
 */
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/pictures/ImageControl.h"
#include "tests/experts/ExpertSheet.h"

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <optional>

namespace {

// Backends may hand a date back as a date or as a date with time; both are reduced to the day so
// they compare equal. A null value gives a null QDate, which the tests read as "cleared".
QDate dateOf(const QVariant& value)
{
  const QDateTime stamp = value.toDateTime();
  return stamp.isValid() ? stamp.date() : value.toDate();
}

// Commands go through the error boundary, so a failure such as a duplicate key ends up in the
// errors list, where the test can check it, instead of leaving the test as an exception.
void runCommand(Sheet* sheet, TUserToolBar command)
{
  plat::guarded([&] { sheet->runCommand(command); });
}

// Name and number typed, each confirmed with Enter.
void typeNameAndIdent(Sheet* sheet, const QString& name, const QString& ident)
{
  typeInto(sheet->edit("V_Name"), name);
  pressEnter(sheet->edit("V_Name"));
  typeInto(sheet->edit("V_Ident"), ident);
  pressEnter(sheet->edit("V_Ident"));
}

// Background of the number field, compared with the host's normal and error colours to tell
// whether the number counts as valid.
QColor identBack(Sheet* sheet)
{
  return sheet->edit("V_Ident")->palette().color(QPalette::Base);
}

class TenExpert : public ExpertSheetTest {};

// Two independent rules are checked side by side: the colour tells whether the number is well
// formed, while Save depends on its length being 15 or 18 characters, given a name. A malformed
// number of the right length can therefore still be saved.
TEST_P(TenExpert, identity_number_gives_sex_birthday_colour_and_save_state)
{
  struct Case {
    const char* ident;
    // 0 and 1 are both real values, so a cleared field needs a third state.
    std::optional<int> sex; // none: cleared
    QDate birthday;         // null: cleared
    bool valid;
    bool save;
  };
  // With 15 characters the birthday is characters 7 to 12 and the sex digit is the last:
  // 110105750312003 gives 750312, read as 1975-03-12, and 3 is odd, so 0. With 18 the birthday is
  // characters 7 to 14 and the sex digit is character 17. The leading-blank case is taken as a
  // 15-character number but read from unshifted positions: characters 7 to 12 are then 575031, no
  // date, and character 15 is 0, so sex is 1.
  const Case cases[] = {
      {"110105750312003", 0, QDate(1975, 3, 12), true, true},     // 15: century 19, odd digit
      {"110105197503120041", 1, QDate(1975, 3, 12), true, true},  // 18: even digit
      {"1101051975031200X1", 1, QDate(1975, 3, 12), false, true}, // letter as character 17
      {"11010519750312004x", 1, QDate(1975, 3, 12), true, true},  // check character x
      {"11010519750312003X", 0, QDate(1975, 3, 12), true, true},  // or X
      {"11010519750312004A", 1, QDate(1975, 3, 12), false, true}, // any other letter
      {"110105197513120031", 0, QDate(), false, true},            // month 13
      {"110105750230004", 1, QDate(), false, true},               // 30 February
      {"1101051975031200", {}, QDate(), false, false},            // 16 characters
      {"110105750312004 ", 1, QDate(1975, 3, 12), true, false},   // trailing blank
      {" 110105750312003", 1, QDate(), false, false},             // leading blank shifts
  };
  // Length counts characters: nine from beyond the basic plane are nine, not eighteen.
  const QString wide = QString::fromUcs4(U"\U00020000");
  // Nine such characters take 18 UTF-16 units, so a check on QString::size() would wrongly enable
  // Save for the first entry. All three are coloured as errors, since none is made of digits.
  const struct {
    QString ident;
    bool save;
  } wideCases[] = {{wide.repeated(9), false}, {wide.repeated(18), true}, {wide.repeated(17) + u'1', true}};
  Sheet* sheet = openSheet(kEditor, {});
  // Keeps null apart from 0, which asInteger() alone could not do.
  const auto sex = [sheet]() -> std::optional<int> {
    const plat::Field& field = sheet->data()->fieldByName(QStringLiteral("Sex"));
    return field.isNull() ? std::nullopt : std::optional<int>(field.asInteger());
  };
  const auto birthday = [sheet] {
    return dateOf(sheet->data()->fieldByName(QStringLiteral("Birthday")).value());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ident);
    // Starts a new record for each case, so that a sex or birthday seen afterwards comes from this
    // number and not from the one before.
    ASSERT_TRUE(sheet->LoadExpert({}));
    typeNameAndIdent(sheet, QStringLiteral("张三"), QString::fromLatin1(c.ident));
    EXPECT_EQ(sheet->value("Ident"), QString::fromLatin1(c.ident));
    EXPECT_EQ(sex(), c.sex);
    EXPECT_EQ(birthday(), c.birthday);
    EXPECT_EQ(identBack(sheet), host->colors[c.valid ? ucEnableBack : ucErrorBack]);
    EXPECT_EQ(host->toolState(sheet, tbSave), c.save);
  }
  for (const auto& c : wideCases) {
    SCOPED_TRACE(c.ident.toStdString());
    ASSERT_TRUE(sheet->LoadExpert({}));
    typeNameAndIdent(sheet, QStringLiteral("张三"), c.ident);
    EXPECT_EQ(sheet->value("Ident"), c.ident);
    EXPECT_EQ(identBack(sheet), host->colors[ucErrorBack]);
    EXPECT_EQ(host->toolState(sheet, tbSave), c.save);
  }

  // An impossible date clears the birthday derived before; the sex follows the new number.
  ASSERT_TRUE(sheet->LoadExpert({}));
  typeNameAndIdent(sheet, QStringLiteral("张三"), QStringLiteral("110105197503120041"));
  plat::DBEdit* ident = sheet->edit("V_Ident");
  ident->setFocus();
  // Selecting the old number first makes the typed one replace it instead of being added to it.
  ident->selectAll();
  QTest::keyClicks(ident, QStringLiteral("110105197513120031"));
  pressEnter(ident);
  EXPECT_EQ(birthday(), QDate());
  // Character 17 went from 4 to 3, so the sex turns from 1 to 0 although the month 13 leaves no
  // birthday.
  EXPECT_EQ(sex(), 0);
  EXPECT_EQ(identBack(sheet), host->colors[ucErrorBack]);

  // A wrong length clears what an earlier number derived.
  ASSERT_TRUE(sheet->LoadExpert({}));
  typeNameAndIdent(sheet, QStringLiteral("张三"), QStringLiteral("110105197503120041"));
  ident->setFocus();
  ident->selectAll();
  QTest::keyClicks(ident, QStringLiteral("1101051975031200"));
  pressEnter(ident);
  // With 16 characters there is no position to read the sex from, so it becomes null as well,
  // unlike in the impossible-date case above.
  EXPECT_EQ(sex(), std::nullopt);
  EXPECT_EQ(birthday(), QDate());
  EXPECT_EQ(identBack(sheet), host->colors[ucErrorBack]);
  EXPECT_FALSE(host->toolState(sheet, tbSave));

  // Without a name there is nothing to save, whatever the number.
  ASSERT_TRUE(sheet->LoadExpert({}));
  // Only the number is typed; it is a correct length, so the missing name alone keeps Save
  // disabled.
  typeInto(ident, QStringLiteral("110105197503120041"));
  pressEnter(ident);
  EXPECT_FALSE(host->toolState(sheet, tbSave));
}

// Follows the cleared birthday through to the database. The length is still 18, so Save stays
// enabled, and the row must hold NULL rather than the 1975 date derived from the first number.
TEST_P(TenExpert, number_replaced_by_an_impossible_one_stores_no_earlier_birthday)
{
  Sheet* sheet = openSheet(kEditor, {});
  typeNameAndIdent(sheet, QStringLiteral("张三"), QStringLiteral("110105750312003"));
  plat::DBEdit* ident = sheet->edit("V_Ident");
  ident->setFocus();
  ident->selectAll();
  QTest::keyClicks(ident, QStringLiteral("110105197513450011")); // month 13, day 45
  pressEnter(ident);
  EXPECT_EQ(identBack(sheet), host->colors[ucErrorBack]);
  ASSERT_TRUE(host->toolState(sheet, tbSave));
  runCommand(sheet, tbSave);
  const auto rows = db().select(QStringLiteral("SELECT Ident, Sex, Birthday FROM TEN_EXPERT"));
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0][0].toString(), QStringLiteral("110105197513450011"));
  // Character 17 is 1, which is odd, so the sex is stored as 0 even though the date is impossible.
  EXPECT_EQ(rows[0][1].toInt(), 0);
  EXPECT_TRUE(rows[0][2].isNull()) << rows[0][2].toString().toStdString();
}

// The hint reports doubts that neither the colour nor Save reflects: a wrong check character or a
// birthday in the future. An impossible date is left to the colour alone, and foreign characters
// get both the colour and a hint of their own. Every number here has 15 or 18 characters, so Save
// is enabled throughout.
TEST_P(TenExpert, doubtful_number_is_hinted_beside_it_without_changing_colour_or_save)
{
  struct Case {
    const char* ident;
    const char* hint;
    bool valid;
  };
  // The check character comes from the weighted sum of the first 17 digits modulo 11. For
  // 11010519750312004 the sum is 164, the remainder is 10, and 10 maps to 2; the number ending in
  // 42 is therefore right and the one ending in 41 is not. For 11010519491231002 the sum is 167,
  // the remainder is 2, and 2 maps to X.
  const Case cases[] = {
      {"110105197503120042", "", true},                             // valid
      {"11010519491231002x", "", true},                             // X as check, either case
      {"110105197503120041", "校验码不符", true},                   // wrong check character
      {"110105209912310010", "出生日期晚于今天", true},             // right check, born in 2099
      {"110105209912310011", "校验码不符，出生日期晚于今天", true}, // both
      {"110105750312003", "", true},                                // 15 characters: no check
      {"110105197513450010", "", false},                            // impossible date: the colour tells
      {"11010519750312004A", "只能含有数字（18 位号码的末位可以是 X）", false}, // other characters
      {"11010575031200A", "只能含有数字（18 位号码的末位可以是 X）", false},
  };
  Sheet* sheet = openSheet(kEditor, {});
  QLabel* hint = sheet->part<QLabel>("IdentHint");
  ASSERT_NE(hint, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ident);
    ASSERT_TRUE(sheet->LoadExpert({}));
    // A new record must not keep the hint of the previous case.
    EXPECT_TRUE(hint->text().isEmpty());
    typeNameAndIdent(sheet, QStringLiteral("张三"), QString::fromLatin1(c.ident));
    EXPECT_EQ(hint->text(), QString::fromUtf8(c.hint));
    // The label stays shown even when its text is empty, so only the text may be used to tell
    // whether there is a hint.
    EXPECT_EQ(hint->isVisibleTo(sheet), true);
    EXPECT_EQ(identBack(sheet), host->colors[c.valid ? ucEnableBack : ucErrorBack]);
    EXPECT_TRUE(host->toolState(sheet, tbSave));
  }
  // Saving a doubtful number is allowed; the stored expert shows no hint.
  ASSERT_TRUE(sheet->LoadExpert({}));
  typeNameAndIdent(sheet, QStringLiteral("张三"), QStringLiteral("110105197503120041"));
  runCommand(sheet, tbSave);
  EXPECT_EQ(db().select(QStringLiteral("SELECT Ident FROM TEN_EXPERT")).size(), 1U);
  // The hint belongs to the number while it is being entered; once the expert is stored it is
  // cleared, although the check character is still wrong.
  EXPECT_TRUE(hint->text().isEmpty());
}

TEST_P(TenExpert, derived_birthday_is_read_only_but_drawn_as_text_not_greyed)
{
  Sheet* sheet = openSheet(kEditor, {});
  auto* birthday = sheet->part<plat::DBDateEdit>("V_Birthday");
  ASSERT_NE(birthday, nullptr);
  typeNameAndIdent(sheet, QStringLiteral("张三"), QStringLiteral("110105750312003"));
  EXPECT_EQ(birthday->text(), QStringLiteral("1975年03月12日"));
  // Disabled, the host draws it in the disabled grey on grey; read-only, in its read-only colours.
  EXPECT_TRUE(birthday->isEnabled());
  EXPECT_TRUE(birthday->dataReadOnly());
  EXPECT_EQ(birthday->focusPolicy(), Qt::NoFocus);
  // The keys are sent to the widget directly, past its focus policy, so this shows that the
  // read-only setting itself keeps typed text out of the record.
  QTest::keyClicks(birthday, QStringLiteral("2000"));
  EXPECT_EQ(dateOf(sheet->data()->fieldByName(QStringLiteral("Birthday")).value()), QDate(1975, 3, 12));
}

// Save is still enabled when it is chosen, because the shortened number has not been confirmed
// yet. The command has to take over the pending text first and then judge it again; otherwise the
// old 18-character number would be stored.
TEST_P(TenExpert, save_chosen_while_the_number_is_cut_short_stores_nothing)
{
  Sheet* sheet = openSheet(kEditor, {});
  typeNameAndIdent(sheet, QStringLiteral("张三"), QStringLiteral("110105197503120041"));
  ASSERT_TRUE(host->toolState(sheet, tbSave));
  // Back in the number, one character goes; Save is chosen before the focus leaves.
  plat::DBEdit* ident = sheet->edit("V_Ident");
  ident->setFocus();
  QTest::keyClick(ident, Qt::Key_End);
  QTest::keyClick(ident, Qt::Key_Backspace);
  runCommand(sheet, tbSave);
  EXPECT_TRUE(db().select(QStringLiteral("SELECT Ident FROM TEN_EXPERT")).empty());
  // The record stays open with the 17 characters the user sees, so the number can be completed and
  // saved again.
  EXPECT_EQ(sheet->data()->state(), plat::DataSetState::Insert);
  EXPECT_EQ(sheet->value("Ident"), QStringLiteral("11010519750312004"));
  EXPECT_FALSE(host->toolState(sheet, tbSave));
  // savingIdent() must be empty again after a refused save, just as after a completed one.
  EXPECT_TRUE(sheet->savingIdent().isEmpty());
}

// Follows a new expert from the empty form to the stored row, then repeats the save with the
// number not yet confirmed. Once stored, name and number are shown as plain text and their edit
// fields are hidden, because they are fixed from then on.
TEST_P(TenExpert, new_expert_is_saved_and_shown_with_fixed_name_and_number)
{
  Sheet* sheet = openSheet(kEditor, {});
  EXPECT_EQ(sheet->caption(), QStringLiteral("专家登记表  -  [新建]"));
  EXPECT_TRUE(sheet->edit("V_Name")->isVisible());
  // There is no stored row yet to erase.
  EXPECT_FALSE(host->toolState(sheet, tbErase));

  typeInto(sheet->edit("V_Name"), QStringLiteral("张三"));
  pressEnter(sheet->edit("V_Name"));
  EXPECT_EQ(QApplication::focusWidget(), sheet->edit("V_Ident")); // Enter moves on as Tab
  typeInto(sheet->edit("V_Ident"), QStringLiteral("110105197503120041"));
  pressEnter(sheet->edit("V_Ident"));
  EXPECT_EQ(QApplication::focusWidget(), sheet->edit("V_Organise"));

  // A memo keeps the line break of Enter before the focus moves on
  auto* resume = sheet->part<plat::DBMemo>("V_Resume");
  typeInto(resume, QStringLiteral("1990 起任教"));
  pressEnter(resume);
  // Typing goes on after the line break that Enter left in the memo, so the stored text has two
  // lines.
  typeInto(resume, QStringLiteral("2000 起任教授"));
  // The employer is still being typed when Save is chosen: it is saved all the same
  typeInto(sheet->edit("V_Organise"), QStringLiteral("北京大学"));
  EXPECT_TRUE(host->toolState(sheet, tbSave));
  EXPECT_TRUE(host->toolState(sheet, tbCancel));

  runCommand(sheet, tbSave);
  EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(sheet->caption(), QStringLiteral("专家登记表  -  张三"));
  EXPECT_FALSE(sheet->edit("V_Name")->isVisible());
  EXPECT_FALSE(sheet->edit("V_Ident")->isVisible());
  EXPECT_EQ(sheet->part<plat::DBText>("DB_Name")->text(), QStringLiteral("张三"));
  EXPECT_EQ(sheet->part<plat::DBText>("DB_Ident")->text(), QStringLiteral("110105197503120041"));
  EXPECT_EQ(sheet->data()->state(), plat::DataSetState::Browse);
  // A save that left the controls disabled would leave the fields no longer following the record.
  EXPECT_FALSE(sheet->data()->controlsDisabled());
  EXPECT_TRUE(sheet->savingIdent().isEmpty());
  EXPECT_FALSE(host->toolState(sheet, tbSave));
  EXPECT_FALSE(host->toolState(sheet, tbCancel));
  EXPECT_TRUE(host->toolState(sheet, tbErase));
  EXPECT_TRUE(host->toolState(sheet, tbPrinter));

  const auto rows = db().select(
      QStringLiteral("SELECT Name, Sex, Birthday, Organise, Opinion, AskDate, Resume FROM TEN_EXPERT "
                     "WHERE Inc = 1 AND Ident = '110105197503120041'"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].toString(), QStringLiteral("张三"));
  EXPECT_EQ(rows[0][1].toInt(), 1);
  EXPECT_EQ(dateOf(rows[0][2]), QDate(1975, 3, 12));
  EXPECT_EQ(rows[0][3].toString(), QStringLiteral("北京大学"));
  // Nobody typed these two: a new record starts with Opinion 0 and the current day as AskDate.
  EXPECT_EQ(rows[0][4].toInt(), 0);
  EXPECT_EQ(dateOf(rows[0][5]), QDate::currentDate());
  EXPECT_EQ(rows[0][6].toString(), QStringLiteral("1990 起任教\n2000 起任教授"));

  // Save chosen while the number is still being typed stores and shows that expert
  ASSERT_TRUE(sheet->LoadExpert({}));
  typeInto(sheet->edit("V_Name"), QStringLiteral("李四"));
  pressEnter(sheet->edit("V_Name"));
  // The number is left unconfirmed. Sex and birthday must be derived during the save itself, and
  // the sheet must then show the expert under this new number.
  typeInto(sheet->edit("V_Ident"), QStringLiteral("110105750312003"));
  runCommand(sheet, tbSave);
  EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(sheet->caption(), QStringLiteral("专家登记表  -  李四"));
  EXPECT_EQ(sheet->value("Ident"), QStringLiteral("110105750312003"));
  // The last of the 15 characters is 3, odd, so 0; this shows that the derivation ran although
  // Enter was not pressed.
  EXPECT_EQ(sheet->data()->fieldByName(QStringLiteral("Sex")).asInteger(), 0);
}

// For a record that was not stored yet, erase has nothing to delete and ends like cancel: the data
// set is closed, no error is raised and no row is left behind.
TEST_P(TenExpert, cancel_or_erase_of_a_new_expert_closes_the_record)
{
  for (const TUserToolBar command : {tbCancel, tbErase}) {
    SCOPED_TRACE(int(command));
    // Either command closes the record, so each gets a sheet of its own.
    Sheet* sheet = openSheet(kEditor, {});
    typeNameAndIdent(sheet, QStringLiteral("张三"), QStringLiteral("110105197503120041"));
    runCommand(sheet, command);
    EXPECT_FALSE(sheet->data()->active());
    EXPECT_EQ(sheet->caption(), QStringLiteral("专家登记表  -  [未打开]"));
    EXPECT_FALSE(host->toolState(sheet, tbSave));
    EXPECT_FALSE(host->toolState(sheet, tbCancel));
  }
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_TRUE(db().select(QStringLiteral("SELECT Ident FROM TEN_EXPERT")).empty());
}

// The change is confirmed with Enter, so it has reached the record and switched it to Edit before
// cancel takes it back. The field, the state and the stored row are checked separately, because
// restoring one does not prove the others.
TEST_P(TenExpert, cancel_of_an_edit_restores_the_stored_values)
{
  addExpert(QStringLiteral("110105197503120041"), QStringLiteral("李四"), QStringLiteral("Organise"),
            QStringLiteral("'北京大学'"));
  Sheet* sheet = openSheet(kEditor, QStringLiteral("110105197503120041"));
  EXPECT_FALSE(host->toolState(sheet, tbCancel));
  typeInto(sheet->edit("V_Organise"), QStringLiteral("X"));
  pressEnter(sheet->edit("V_Organise"));
  EXPECT_EQ(sheet->data()->state(), plat::DataSetState::Edit);
  EXPECT_TRUE(host->toolState(sheet, tbSave));
  EXPECT_TRUE(host->toolState(sheet, tbCancel));
  runCommand(sheet, tbCancel);
  EXPECT_EQ(sheet->data()->state(), plat::DataSetState::Browse);
  EXPECT_EQ(sheet->edit("V_Organise")->text(), QStringLiteral("北京大学"));
  EXPECT_EQ(sheet->caption(), QStringLiteral("专家登记表  -  李四"));
  EXPECT_FALSE(host->toolState(sheet, tbSave));
  EXPECT_FALSE(host->toolState(sheet, tbCancel));
  EXPECT_EQ(db().select(QStringLiteral("SELECT Organise FROM TEN_EXPERT")).at(0).at(0).toString(),
            QStringLiteral("北京大学"));
}

// The database refuses the second row with the same number. The sheet must then be as usable as
// before the save: still inserting, the typed name in place, and the temporary saving state undone
// on the failure path too.
TEST_P(TenExpert, duplicate_ident_is_refused_and_the_input_kept)
{
  addExpert(QStringLiteral("110105197503120041"), QStringLiteral("李四"));
  Sheet* sheet = openSheet(kEditor, {});
  typeNameAndIdent(sheet, QStringLiteral("王五"), QStringLiteral("110105197503120041"));
  runCommand(sheet, tbSave);

  ASSERT_EQ(errors.size(), 1);
  // In Chinese; the database's words go to the details.
  EXPECT_TRUE(errors.front().contains(QStringLiteral("已有相同编号的记录"))) << errors.front().toStdString();
  // Staying in Insert lets the user correct the number and save again without retyping the rest.
  EXPECT_EQ(sheet->data()->state(), plat::DataSetState::Insert);
  EXPECT_FALSE(sheet->data()->controlsDisabled());
  EXPECT_TRUE(sheet->savingIdent().isEmpty());
  EXPECT_TRUE(sheet->edit("V_Name")->isVisible());
  EXPECT_EQ(sheet->edit("V_Name")->text(), QStringLiteral("王五"));
  EXPECT_EQ(sheet->value("Name"), QStringLiteral("王五"));
  EXPECT_EQ(sheet->caption(), QStringLiteral("专家登记表  -  [新建]"));
  const auto rows = db().select(QStringLiteral("SELECT Name FROM TEN_EXPERT"));
  ASSERT_EQ(rows.size(), 1u);
  // The stored expert keeps its own name, so the refused save did not overwrite it.
  EXPECT_EQ(rows[0][0].toString(), QStringLiteral("李四"));
}

// An expert's specialties are rows of their own and have to go together with the expert. A second
// expert with one of the same codes shows that the deletion is limited by number and not by code
// alone.
TEST_P(TenExpert, erase_deletes_the_specialties_before_the_expert)
{
  addExpert(QStringLiteral("110105197503120041"), QStringLiteral("李四"));
  addAttend(QStringLiteral("110105197503120041"), QStringLiteral("01.01."), false);
  addAttend(QStringLiteral("110105197503120041"), QStringLiteral("02."), false);
  addExpert(QStringLiteral("110105750312003"), QStringLiteral("赵六"));
  addAttend(QStringLiteral("110105750312003"), QStringLiteral("01.01."), false);

  // The Delete right alone erases: the record is read-only for this user
  Sheet* sheet = openSheet({false, false, true}, QStringLiteral("110105197503120041"));
  // Erasing must not depend on the record being editable; a sheet that tied both to one right
  // would refuse here.
  EXPECT_TRUE(sheet->data()->readOnly());
  EXPECT_TRUE(host->toolState(sheet, tbErase));
  runCommand(sheet, tbErase);
  EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
  EXPECT_FALSE(sheet->data()->active());
  EXPECT_EQ(sheet->caption(), QStringLiteral("专家登记表  -  [未打开]"));
  EXPECT_TRUE(attends(QStringLiteral("110105197503120041")).empty());
  EXPECT_EQ(db().select(QStringLiteral("SELECT Ident FROM TEN_EXPERT")).size(), 1u);
  // The other expert's row with the shared code is still there.
  EXPECT_EQ(attends(QStringLiteral("110105750312003")).size(), 1u);

  // An expert with an audited specialty is not erased
  addAttend(QStringLiteral("110105750312003"), QStringLiteral("02."), true);
  ASSERT_TRUE(sheet->LoadExpert(QStringLiteral("110105750312003")));
  EXPECT_FALSE(host->toolState(sheet, tbErase));
  // The command is sent although its button is disabled, as a shortcut or another caller could do,
  // so the refusal has to lie in the command and not only in the toolbar.
  runCommand(sheet, tbErase);
  EXPECT_TRUE(sheet->data()->active());
  EXPECT_EQ(attends(QStringLiteral("110105750312003")).size(), 2u);
}

// The lists are filled from the distinct values already stored, and a value saved on this sheet is
// added without reopening it. The rows below cover a usual value, blanks, an empty string, unset
// fields, and a record under another Inc, whose value must not be offered.
TEST_P(TenExpert, drop_down_lists_offer_values_in_use_and_values_typed_since)
{
  addExpert(QStringLiteral("110105750312001"), QStringLiteral("甲"), QStringLiteral("Property, JobTitle"),
            QStringLiteral("'国有', '教授'"));
  addExpert(QStringLiteral("110105750312002"), QStringLiteral("乙"), QStringLiteral("Property, EnterFor"),
            QStringLiteral("'   ', ''"));
  addExpert(QStringLiteral("110105750312003"), QStringLiteral("丙"), QStringLiteral("Property"),
            QStringLiteral("'State'"));
  addExpert(QStringLiteral("110105750312005"), QStringLiteral("丁"));
  db().exec(QStringLiteral(
      "INSERT INTO TEN_EXPERT (Inc, Ident, Name, Property) VALUES (2, '110105750312005', '别户', '他户')"));
  Sheet* sheet = openSheet(kEditor, {});
  // The host records each query in the parts it was given, which allows the restriction to Inc = 1
  // and the grouping column to be checked exactly. The queries run in a fixed order, with Property
  // first and EnterFor third.
  const auto statements = host->callsOf(QStringLiteral("OnOpenDataSet"));
  ASSERT_GE(statements.size(), 3u);
  EXPECT_EQ(statements[0].args,
            QVariantList({QStringLiteral("SELECT Property, COUNT(*) AS rCount FROM TEN_EXPERT"),
                          QStringLiteral("WHERE Inc = 1"), QStringLiteral("GROUP BY Property")}));
  EXPECT_EQ(statements[2].args.at(2).toString(), QStringLiteral("GROUP BY EnterFor"));

  QStringList properties = sheet->combo("V_Property")->items();
  // Sorted first, because the query asks for no order.
  properties.sort();
  EXPECT_EQ(properties, QStringList({QStringLiteral("State"), QStringLiteral("国有")}));
  EXPECT_EQ(sheet->combo("V_JobTitle")->items(), QStringList{QStringLiteral("教授")});
  // The only EnterFor value stored is an empty string, and empty values are left out when the list
  // is filled.
  EXPECT_TRUE(sheet->combo("V_EnterFor")->items().isEmpty());

  typeNameAndIdent(sheet, QStringLiteral("戊"), QStringLiteral("110105197503120041"));
  // Not confirmed with Enter; the save takes the value over and then adds it to the list.
  typeInto(sheet->combo("V_Property"), QStringLiteral("外资"));
  runCommand(sheet, tbSave);
  ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(sheet->combo("V_Property")->items().contains(QStringLiteral("外资")));
  // EnterFor was left empty in the saved record, and unlike on loading, that empty value is added
  // to the list.
  EXPECT_EQ(sheet->combo("V_EnterFor")->items(), QStringList{QString()}); // one empty entry

  // A value differing only in letter case is not offered twice; the empty entry stays single
  ASSERT_TRUE(sheet->LoadExpert({}));
  typeNameAndIdent(sheet, QStringLiteral("己"), QStringLiteral("110105197503120052"));
  typeInto(sheet->combo("V_Property"), QStringLiteral("STATE"));
  runCommand(sheet, tbSave);
  ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
  // "State" was loaded from the database and "STATE" typed now; the comparison ignores case, so a
  // single entry remains.
  EXPECT_EQ(sheet->combo("V_Property")->items().filter(QStringLiteral("state"), Qt::CaseInsensitive).size(),
            1);
  EXPECT_EQ(sheet->combo("V_EnterFor")->items(), QStringList{QString()});
  // The expert saved before keeps its value; saving the second one touched only its own row.
  EXPECT_EQ(db().select(QStringLiteral("SELECT Property FROM TEN_EXPERT WHERE Ident = '110105197503120041'"))
                .at(0)
                .at(0)
                .toString(),
            QStringLiteral("外资"));
}

// Merely entering and leaving fields must not count as a change, or a user who only looks through
// a record would be asked to save or cancel it. The drop-down lists matter most, as they could
// write their shown text back on leaving.
TEST_P(TenExpert, moving_through_the_sheet_without_typing_changes_nothing)
{
  addExpert(QStringLiteral("110105197503120041"), QStringLiteral("李四"),
            QStringLiteral("Property, JobTitle"), QStringLiteral("'国有', '教授'"));
  Sheet* sheet = openSheet(kEditor, QStringLiteral("110105197503120041"));
  sheet->edit("V_Organise")->setFocus();
  // Each Enter goes to whichever field has the focus by then. Ten of them end exactly on the memo;
  // one more would put a line break into it and so change the record.
  for (int i = 0; i < 10; ++i)
    pressEnter(QApplication::focusWidget());
  EXPECT_EQ(QApplication::focusWidget(), sheet->part<plat::DBMemo>("V_Resume")); // in tab order
  EXPECT_EQ(sheet->data()->state(), plat::DataSetState::Browse);
  EXPECT_FALSE(host->toolState(sheet, tbSave));
  EXPECT_EQ(sheet->combo("V_Property")->currentText(), QStringLiteral("国有"));
}

// Tries each way of changing a record in turn: typing, loading a photo, deleting or dragging a
// specialty, and the commands themselves. Disabled buttons are not enough, so the commands are
// also sent directly.
TEST_P(TenExpert, viewer_allows_no_change_at_all)
{
  addExpert(QStringLiteral("110105197503120041"), QStringLiteral("李四"), QStringLiteral("Organise"),
            QStringLiteral("'北京大学'"));
  addAttend(QStringLiteral("110105197503120041"), QStringLiteral("01.01."), false);
  addAttend(QStringLiteral("110105197503120041"), QStringLiteral("02."), false);
  // The same number exists under another Inc with another name; the caption below shows that the
  // sheet reads the right one of the two.
  db().exec(
      QStringLiteral("INSERT INTO TEN_EXPERT (Inc, Ident, Name) VALUES (2, '110105197503120041', '别户')"));
  // Counting the calls shows whether the double-click opened the dialog at all; an empty answer
  // alone would look the same as a cancelled choice.
  int dialogs = 0;
  plat::OpenPictureDialog::setHandler([&](const plat::OpenPictureDialog&) {
    ++dialogs;
    return QString();
  });
  Sheet* sheet = openSheet(kViewer, QStringLiteral("110105197503120041"));

  EXPECT_EQ(sheet->caption(), QStringLiteral("专家登记表  -  李四"));
  EXPECT_TRUE(sheet->data()->readOnly());
  EXPECT_TRUE(sheet->part<QPushButton>("BtnExit")->isVisible());
  EXPECT_FALSE(sheet->part<QPushButton>("AddCategory")->isVisible());

  typeInto(sheet->edit("V_Organise"), QStringLiteral("X"));
  pressEnter(sheet->edit("V_Organise"));
  EXPECT_EQ(sheet->edit("V_Organise")->text(), QStringLiteral("北京大学"));
  EXPECT_EQ(sheet->data()->state(), plat::DataSetState::Browse);

  QTest::mouseDClick(sheet->part<plat::Panel>("PanelPhoto"), Qt::LeftButton);
  EXPECT_EQ(dialogs, 0);

  // With a row selected, a missing selection cannot be the reason why Delete is disabled.
  sheet->applied()->selectOnly(0);
  EXPECT_FALSE(host->toolState(sheet, tbDelete));
  runCommand(sheet, tbDelete);
  dropOnto(sheet->audited(), sheet->applied());
  EXPECT_EQ(sheet->applied()->count(), 2);
  EXPECT_EQ(sheet->audited()->count(), 0);
  EXPECT_FALSE(sheet->categoriesChanged());

  runCommand(sheet, tbErase);
  runCommand(sheet, tbSave);
  EXPECT_EQ(attends(QStringLiteral("110105197503120041")).size(), 2u);
  // One expert under each Inc, so two rows mean that neither was erased.
  EXPECT_EQ(db().select(QStringLiteral("SELECT Ident FROM TEN_EXPERT")).size(), 2u);
  for (const TUserToolBar command : {tbSave, tbErase, tbCancel, tbDelete})
    EXPECT_FALSE(host->toolState(sheet, command)) << int(command);
  // Printing and preview change nothing, so they remain available to the viewer.
  EXPECT_TRUE(host->toolState(sheet, tbPrinter));
  EXPECT_TRUE(host->toolState(sheet, tbPreview));

  QTest::mouseClick(sheet->part<QPushButton>("BtnExit"), Qt::LeftButton);
  EXPECT_FALSE(sheet->isVisible());
}

// Text with quotes, wildcards and a backslash must come back exactly as typed, both through a
// second sheet and straight from the table. An unescaped quote would break the statement, and a
// number treated as a pattern could match other experts.
TEST_P(TenExpert, quotes_wildcards_and_chinese_are_stored_and_read_back_unchanged)
{
  // Exactly 18 characters, so Save is enabled in spite of the foreign ones. The quote, underscore
  // and percent sign stand in the key itself, which is used for saving, loading and erasing.
  const QString ident = QStringLiteral("11'0_%197503120041");
  const QString name = QStringLiteral("O'Neil_%张");
  const QString organise = QStringLiteral("北京'%_\\大学");
  const QString resume = QStringLiteral("曾任 '总工' 100% 负责_设计");
  Sheet* sheet = openSheet(kEditor, {});
  typeNameAndIdent(sheet, name, ident);
  typeInto(sheet->edit("V_Organise"), organise);
  typeInto(sheet->part<plat::DBMemo>("V_Resume"), resume);
  sheet->addSpecialty(false, {QStringLiteral("土建"), {QStringLiteral("01.01.")}, itemImage()});
  runCommand(sheet, tbSave);
  ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

  // A second sheet has to read everything from the database, so nothing can come from the state of
  // the first one.
  Sheet* other = openSheet(kEditor, ident);
  EXPECT_EQ(other->caption(), QStringLiteral("专家登记表  -  ") + name);
  EXPECT_EQ(other->part<plat::DBText>("DB_Ident")->text(), ident);
  EXPECT_EQ(other->edit("V_Organise")->text(), organise);
  EXPECT_EQ(other->part<plat::DBMemo>("V_Resume")->toPlainText(), resume);
  ASSERT_EQ(other->applied()->count(), 1);
  EXPECT_EQ(other->applied()->subItem(0, 0), QStringLiteral("01.01."));
  const auto rows = db().select(QStringLiteral("SELECT Ident, Name, Organise, Resume FROM TEN_EXPERT"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].toString(), ident);
  EXPECT_EQ(rows[0][1].toString(), name);
  EXPECT_EQ(rows[0][2].toString(), organise);
  EXPECT_EQ(rows[0][3].toString(), resume);

  // A look-up of a similar number finds nothing: the ident is a value, not a pattern
  EXPECT_FALSE(other->LoadExpert(QStringLiteral("11'0a%197503120041")));
  ASSERT_TRUE(other->LoadExpert(ident));
  // Erasing uses the same odd key for both tables, so both must end up empty.
  runCommand(other, tbErase);
  EXPECT_TRUE(attends(ident).empty());
  EXPECT_TRUE(db().select(QStringLiteral("SELECT Ident FROM TEN_EXPERT")).empty());
}

// Runs each test once for every backend, since quoting, date types and duplicate-key errors differ
// between databases.
INSTANTIATE_TEST_SUITE_P(Backends, TenExpert, allBackends(), backendName);

} // namespace
