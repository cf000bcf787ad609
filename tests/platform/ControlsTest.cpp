/*
 * Drives data-aware widgets with simulated keys, focus changes, pastes and input method events,
 * then checks what arrives in the field, in the stored row and in the other widgets. The fixture
 * binds its controls through one DataSource to one query over T_PERSON, so a value written by one
 * control shows in the others bound to that column. Text typed into an edit waits in the control
 * until focus leaves it or the query posts, and the tests look at these stages separately.
 * Refusals during a focus change are collected through the error report hook, while a refused post
 * throws. The character limit test at the end uses no database.
 */
#include "platform/controls/DataControls.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/forms/Form.h"
#include "tests/support/PersonTable.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace plat;

namespace {

// A sheet of data-aware controls over the first person, driven by keys and focus.
class ControlsTest : public DatabaseTest {
protected:
  void SetUp() override
  {
    DatabaseTest::SetUp();
    // A skip raised in the base set-up only returns from that function, so without this check the
    // rest of the set-up would still run.
    if (IsSkipped())
      return;
    createPersonTable(db());
    db().exec(
        QStringLiteral("INSERT INTO T_PERSON (Inc, Code, Name, Flag, Score) VALUES (1, 'A1', 'Zhang', 1, 5);"
                       "INSERT INTO T_PERSON (Inc, Code, Name, Flag, Score) VALUES (1, 'A2', 'Li', 0, 3)"));
    // The handler captures the fixture, so TearDown has to take it out again.
    setErrorReport([this](const QString& text) { errors << text; });
    query.setConnectionString(db().connectionString());
    query.setSql({QStringLiteral("SELECT * FROM T_PERSON ORDER BY Code")});
    source.setDataSet(&query);
    auto* layout = new QVBoxLayout(&window);
    // Controls are bound to source and column before the query opens, so the first checks of a
    // test see what opening delivers to them.
    for (DataControl* control :
         std::initializer_list<DataControl*>{name, code, memo, born, score, sex, flag, job, shown}) {
      control->setDataSource(&source);
      layout->addWidget(control->widget());
    }
    name->setDataField(QStringLiteral("Name"));
    code->setDataField(QStringLiteral("Code"));
    memo->setDataField(QStringLiteral("Note"));
    born->setDataField(QStringLiteral("Born"));
    born->setDisplayFormat(QStringLiteral("YYYY年MM月DD日"));
    score->setDataField(QStringLiteral("Score"));
    score->setRange(0, 99);
    sex->setDataField(QStringLiteral("Flag"));
    // The first list is what the user sees, the second what the column stores: Flag 0 shows as 男
    // and Flag 1 as 女, so A1 starts on the second item.
    sex->setItems({QStringLiteral("男"), QStringLiteral("女")}, {QStringLiteral("0"), QStringLiteral("1")});
    // Flag feeds both the combo and this check box, and Name feeds three controls, which lets a
    // test write through one control and read the effect in another.
    flag->setDataField(QStringLiteral("Flag"));
    job->setDataField(QStringLiteral("Name"));
    shown->setDataField(QStringLiteral("Name"));
    query.open();
    window.show();
    window.activateWindow();
    // Keys and focus changes need an active window. A fatal failure here keeps the test body from
    // running.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  void TearDown() override
  {
    // The installed handler points into this fixture, which is destroyed after the test, so it
    // must not stay behind.
    setErrorReport({});
    DatabaseTest::TearDown();
  }

  // Reads the table directly, past the query's cache and edit buffer. A missing row and a NULL
  // give different markers, so that one cannot pass for the other. Both arguments go into the
  // statement as they stand.
  QString stored(const char* column, const char* code = "A1")
  {
    const auto rows = db().select(QStringLiteral("SELECT %1 FROM T_PERSON WHERE Code = '%2'")
                                      .arg(QLatin1String(column), QLatin1String(code)));
    if (rows.empty())
      return QStringLiteral("<none>");
    return rows.front().at(0).isNull() ? QStringLiteral("<null>") : rows.front().at(0).toString();
  }

  // Replaces the text of a focused control as a user does: select all, then type.
  static void retype(QWidget* widget, const QString& text)
  {
    // Taking the focus also makes the control that had it write its pending text, which some tests
    // rely on.
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    // Typing nothing would leave the old text standing and selected, so an empty text is reached
    // by deleting the selection.
    if (text.isEmpty())
      QTest::keyClick(widget, Qt::Key_Backspace);
    else
      QTest::keyClicks(widget, text);
  }

  QStringList errors;
  Query query;
  DataSource source;
  // Declared after the query and source and before the controls: it must exist when they are
  // created as its children, and it is destroyed first, deleting them while the source and query
  // are still there.
  QWidget window;
  DBEdit* name = new DBEdit(&window);
  DBEdit* code = new DBEdit(&window);
  DBMemo* memo = new DBMemo(&window);
  DBDateEdit* born = new DBDateEdit(&window);
  DBNumberBox* score = new DBNumberBox(&window);
  DBKeyCombo* sex = new DBKeyCombo(&window);
  DBCheckBox* flag = new DBCheckBox(&window);
  DBComboBox* job = new DBComboBox(&window);
  DBText* shown = new DBText(&window);
};

TEST_P(ControlsTest, typing_starts_edit_and_the_text_is_written_when_focus_leaves)
{
  EXPECT_EQ(name->text(), QStringLiteral("Zhang"));
  QStringList hook;
  // The handler notes the field beside the text and also sets another column, so the test covers a
  // handler that changes the same record in the middle of a write.
  name->OnUpdateData = [&] {
    hook << query.fieldByName(QStringLiteral("Name")).asString() + QLatin1Char('|') + name->text();
    query.fieldByName(QStringLiteral("Score")).setValue(42);
  };
  name->setFocus();
  // End drops any selection and puts the cursor behind Zhang, so San is appended instead of
  // replacing the name.
  QTest::keyClick(name, Qt::Key_End);
  QTest::keyClicks(name, QStringLiteral("San"));
  EXPECT_EQ(query.state(), DataSetState::Edit);
  // The first key has put the dataset into Edit, but the field keeps its old value and the handler
  // has not run while the focus stays.
  EXPECT_EQ(query.fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("Zhang"));
  EXPECT_EQ(name->text(), QStringLiteral("ZhangSan"));
  EXPECT_TRUE(hook.isEmpty());

  code->setFocus();
  // The hook ran before the write: the field still held the old value.
  EXPECT_EQ(hook, QStringList({QStringLiteral("Zhang|ZhangSan")}));
  EXPECT_EQ(query.fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("ZhangSan"));
  // The 42 set inside the handler must survive the write and show in its own control.
  EXPECT_EQ(score->number(), std::optional<int>(42));
  EXPECT_EQ(shown->text(), QStringLiteral("ZhangSan"));
  query.post();
  EXPECT_EQ(stored("Name"), QStringLiteral("ZhangSan"));
  EXPECT_EQ(stored("Score"), QStringLiteral("42"));
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_P(ControlsTest, a_post_writes_the_text_of_the_control_that_still_has_focus)
{
  retype(name, QStringLiteral("Wang"));
  ASSERT_TRUE(name->hasFocus());
  // The focus has not moved, so the post itself has to fetch the pending text. Otherwise the row
  // would be saved with the old name.
  query.post();
  EXPECT_EQ(stored("Name"), QStringLiteral("Wang"));
  EXPECT_EQ(query.state(), DataSetState::Browse);

  // Even while the controls are suspended, as a save that reloads the sheet does.
  retype(name, QStringLiteral("Zhao"));
  // Suspending stops the controls from being refreshed, but the request for their pending text
  // must still get through or Zhao would be lost.
  query.disableControls();
  query.post();
  query.enableControls();
  EXPECT_EQ(stored("Name"), QStringLiteral("Zhao"));
}

TEST_P(ControlsTest, a_read_only_dataset_refuses_typing_quietly)
{
  query.setReadOnly(true);
  EXPECT_TRUE(name->dataReadOnly());
  EXPECT_TRUE(name->isReadOnly());
  name->setFocus();
  QTest::keyClicks(name, QStringLiteral("xyz"));
  flag->setFocus();
  // A1 has Flag 1, so a space that was accepted would clear the box.
  QTest::keyClick(flag, Qt::Key_Space);
  memo->setFocus();
  QTest::keyClicks(memo, QStringLiteral("note"));
  // Moving on ends the memo's turn as well, so a write that was wrongly pending would come out
  // before the checks below.
  code->setFocus();
  EXPECT_EQ(name->text(), QStringLiteral("Zhang"));
  EXPECT_TRUE(flag->isChecked());
  EXPECT_TRUE(memo->toPlainText().isEmpty());
  EXPECT_EQ(query.state(), DataSetState::Browse);
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

  query.setReadOnly(false);
  EXPECT_FALSE(name->dataReadOnly());
  // The control's own flag works beside the dataset's: with the dataset writable again, name alone
  // refuses input and code does not.
  name->setControlReadOnly(true);
  EXPECT_TRUE(name->dataReadOnly());
  EXPECT_FALSE(code->dataReadOnly());
}

TEST_P(ControlsTest, the_date_edit_shows_its_format_and_reads_typed_dates_back)
{
  EXPECT_TRUE(born->text().isEmpty());
  EXPECT_TRUE(born->date().isNull());
  query.fieldByName(QStringLiteral("Born")).setValue(QDate(2024, 3, 5));
  EXPECT_EQ(born->text(), QStringLiteral("2024年03月05日"));
  // A new format redraws the value already held, without a new assignment to the field.
  born->setDisplayFormat(QStringLiteral("YYYY 年 MM 月 DD 日"));
  EXPECT_EQ(born->text(), QStringLiteral("2024 年 03 月 05 日"));
  query.post();

  // Input need not follow the display format: year, month and day parted by blanks are enough. On
  // leaving, the control rewrites 1975 3 12 in its own format, with month and day padded to two
  // digits.
  retype(born, QStringLiteral("1975 3 12"));
  code->setFocus();
  EXPECT_EQ(query.fieldByName(QStringLiteral("Born")).asDateTime(),
            QDateTime(QDate(1975, 3, 12), QTime(0, 0)));
  EXPECT_EQ(born->text(), QStringLiteral("1975 年 03 月 12 日"));

  // February 1975 has 28 days. The refusal is reported once, the typed text stays for correction
  // and the field keeps 12 March.
  retype(born, QStringLiteral("1975-02-30"));
  code->setFocus();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors.front().contains(QStringLiteral("1975-02-30")));
  EXPECT_EQ(born->text(), QStringLiteral("1975-02-30"));
  EXPECT_EQ(query.fieldByName(QStringLiteral("Born")).asDateTime().date(), QDate(1975, 3, 12));

  // A post does not go on without the date the user typed.
  EXPECT_THROW(query.post(), DatabaseError);
  // The refused post leaves the edit open with the wrong text still in place, so the user can go
  // on from there.
  EXPECT_EQ(query.state(), DataSetState::Edit);
  EXPECT_EQ(born->text(), QStringLiteral("1975-02-30"));

  // An empty text is not a bad date but a NULL. It counts as modified at once and reaches the
  // field when the focus leaves.
  retype(born, QString());
  EXPECT_TRUE(born->text().isEmpty());
  EXPECT_TRUE(born->modified());
  code->setFocus();
  EXPECT_TRUE(query.fieldByName(QStringLiteral("Born")).isNull());
  query.post();
  EXPECT_EQ(stored("Born"), QStringLiteral("<null>"));
}

TEST_P(ControlsTest, each_control_writes_its_kind_of_value)
{
  EXPECT_EQ(sex->currentText(), QStringLiteral("女"));
  EXPECT_TRUE(flag->isChecked());
  sex->setFocus();
  // Up moves from the second item to the first, whose key is 0. The combo writes a choice at once,
  // without waiting for the focus to leave, and the check box follows.
  QTest::keyClick(sex, Qt::Key_Up);
  EXPECT_EQ(sex->currentText(), QStringLiteral("男"));
  EXPECT_EQ(query.fieldByName(QStringLiteral("Flag")).value(), QVariant(0));
  EXPECT_FALSE(flag->isChecked());
  flag->setFocus();
  QTest::keyClick(flag, Qt::Key_Space);
  EXPECT_EQ(query.fieldByName(QStringLiteral("Flag")).value(), QVariant(1));
  EXPECT_EQ(sex->currentText(), QStringLiteral("女"));

  // An emptied number box stands for NULL, not for 0. The write happens as the memo takes the
  // focus.
  retype(score, QString());
  memo->setFocus();
  EXPECT_TRUE(query.fieldByName(QStringLiteral("Score")).isNull());
  QTest::keyClicks(memo, QStringLiteral("line one"));
  EXPECT_EQ(query.fieldByName(QStringLiteral("Note")).asString(), QString());
  code->setFocus();
  EXPECT_EQ(query.fieldByName(QStringLiteral("Note")).asString(), QStringLiteral("line one"));

  // The item list and the text are independent: Zhang is not among the items, yet the combo goes
  // on showing it.
  job->addDropDownItem(QStringLiteral("Engineer"));
  EXPECT_EQ(job->currentText(), QStringLiteral("Zhang"));
  EXPECT_EQ(job->items(), QStringList({QStringLiteral("Engineer")}));
  job->setFocus();
  QTest::keyClick(job->lineEdit(), Qt::Key_End);
  QTest::keyClicks(job->lineEdit(), QStringLiteral("Wei"));
  code->setFocus();
  EXPECT_EQ(query.fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("ZhangWei"));

  query.post();
  EXPECT_EQ(stored("Flag"), QStringLiteral("1"));
  EXPECT_EQ(stored("Score"), QStringLiteral("<null>"));
  EXPECT_EQ(stored("Note"), QStringLiteral("line one"));
  EXPECT_EQ(stored("Name"), QStringLiteral("ZhangWei"));
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_P(ControlsTest, controls_follow_the_record_unless_suspended)
{
  query.next();
  EXPECT_EQ(name->text(), QStringLiteral("Li"));
  EXPECT_EQ(score->number(), std::optional<int>(3));
  EXPECT_EQ(sex->currentText(), QStringLiteral("男"));
  query.disableControls();
  query.first();
  // The query already stands on A1, but the suspended controls still show A2 until they are
  // resumed.
  EXPECT_EQ(name->text(), QStringLiteral("Li"));
  query.enableControls();
  EXPECT_EQ(name->text(), QStringLiteral("Zhang"));

  // Cancel shows the record again and drops what was typed.
  retype(name, QStringLiteral("Typo"));
  query.cancel();
  EXPECT_EQ(name->text(), QStringLiteral("Zhang"));
  // Leaving the control after the cancel must neither write Typo nor open a new edit.
  code->setFocus();
  EXPECT_EQ(query.state(), DataSetState::Browse);

  query.close();
  EXPECT_TRUE(name->text().isEmpty());
  EXPECT_TRUE(name->dataReadOnly());
  EXPECT_EQ(name->field(), nullptr);
}

TEST_P(ControlsTest, reopening_shows_each_control_its_text_once)
{
  // Bound to Name, the memo has a text that is not empty, so clearing and filling it both count as
  // changes.
  memo->setDataField(QStringLiteral("Name"));
  QSignalSpy memoTexts(memo, &QPlainTextEdit::textChanged);
  QSignalSpy nameTexts(name, &QLineEdit::textChanged);
  query.close();
  query.open();
  // Closing empties the text and opening sets it, which makes two changes. A third would mean that
  // a control was filled twice.
  EXPECT_EQ(memoTexts.count(), 2);
  EXPECT_EQ(nameTexts.count(), 2);
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("Zhang"));

  // A record with the same text leaves the control as it is.
  query.fieldByName(QStringLiteral("Score")).setValue(7);
  query.post();
  EXPECT_EQ(memoTexts.count(), 2);
  EXPECT_EQ(score->number(), std::optional<int>(7));
}

TEST_P(ControlsTest, focus_leaving_the_combo_is_no_edit_but_a_choice_from_its_list_is)
{
  // The record's text matches an item that is not the combo's current one: Qt picks that item
  // and reports it as activated when focus leaves.
  job->addDropDownItem(QStringLiteral("Li"));
  job->addDropDownItem(QStringLiteral("Zhang"));
  ASSERT_EQ(job->currentText(), QStringLiteral("Zhang"));
  ASSERT_NE(job->currentIndex(), 1);
  QSignalSpy activated(job, &QComboBox::activated);
  job->setFocus();
  code->setFocus();
  // The signal did arrive although the user chose nothing, so it cannot serve alone as a sign of
  // an edit.
  EXPECT_EQ(activated.count(), 1);
  EXPECT_EQ(query.state(), DataSetState::Browse);
  EXPECT_FALSE(job->modified());

  job->setFocus();
  job->showPopup();
  QAbstractItemView* list = job->view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
  // Row 0 is Li, which differs from the record's Zhang. Choosing it with Return opens the edit and
  // writes the field at once.
  list->setCurrentIndex(list->model()->index(0, 0));
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(query.state(), DataSetState::Edit);
  EXPECT_EQ(query.fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("Li"));
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_P(ControlsTest, destroying_a_form_never_writes_into_the_record)
{
  // A dialog hides in its destructor, which takes the focus out of the control that has it.
  // Once as a window of its own, once inside another window as an MDI child is.
  for (QWidget* parent : {static_cast<QWidget*>(nullptr), &window}) {
    auto* form = new Form(nullptr);
    // Qt::Widget takes the window flag off, so the form becomes an embedded child instead of a
    // window of its own.
    if (parent)
      form->setParent(parent, Qt::Widget);
    auto* edit = new DBEdit(form);
    auto* note = new DBMemo(form);
    auto* layout = new QVBoxLayout(form);
    for (DataControl* control : std::initializer_list<DataControl*>{edit, note}) {
      control->setDataSource(&source);
      layout->addWidget(control->widget());
    }
    edit->setDataField(QStringLiteral("Name"));
    note->setDataField(QStringLiteral("Note"));
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    // The order matters: focusing the edit afterwards makes the memo write draft, which proves the
    // binding works, while Wang is still pending in the edit when the form dies.
    retype(note, QStringLiteral("draft"));
    retype(edit, QStringLiteral("Wang"));
    ASSERT_TRUE(edit->hasFocus());
    ASSERT_EQ(query.state(), DataSetState::Edit);
    ASSERT_EQ(query.fieldByName(QStringLiteral("Note")).asString(), QStringLiteral("draft"));

    delete form;
    // Wang must not have arrived: losing the focus through destruction does not count as the user
    // leaving the control.
    EXPECT_EQ(query.fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("Zhang"));
    // Drops draft and the open edit, so the second pass starts from the stored record.
    query.cancel();
  }
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_P(ControlsTest, a_date_beyond_the_year_9999_is_refused_where_it_is_typed)
{
  // The first date is the day after the last accepted one, the second lies in year 0. Both are
  // refused with a text that names 9999.
  for (const char* typed : {"10000 1 1", "0 12 31"}) {
    SCOPED_TRACE(typed);
    errors.clear();
    retype(born, QString::fromLatin1(typed));
    code->setFocus();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().contains(QStringLiteral("9999"))) << errors.front().toStdString();
    EXPECT_EQ(born->text(), QString::fromLatin1(typed));
    EXPECT_TRUE(query.fieldByName(QStringLiteral("Born")).isNull());
    EXPECT_THROW(query.post(), DatabaseError);
  }
  // Nor does a value of that year pass the field, whichever way it comes.
  EXPECT_THROW(query.fieldByName(QStringLiteral("Born")).setValue(QDateTime(QDate(10000, 1, 1), QTime(0, 0))),
               DatabaseError);
  // The last day that is accepted. It replaces the refused text left by the loop, which would
  // otherwise stop this post too.
  retype(born, QStringLiteral("9999 12 31"));
  code->setFocus();
  EXPECT_NO_THROW(query.post());
  EXPECT_TRUE(stored("Born").startsWith(QStringLiteral("9999-12-31"))) << stored("Born").toStdString();
}

TEST_P(ControlsTest, a_pasted_nul_is_dropped_and_half_a_character_mended_in_every_text_control)
{
  const QString pasted = QStringLiteral("北京") + QChar(0) + QStringLiteral("大学");
  // U+D800 is the first half of a surrogate pair with no second half behind it. It is replaced by
  // the replacement character, whereas a NUL vanishes.
  const QString half = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
  const QString mended = QStringLiteral("a") + QChar(QChar::ReplacementCharacter) + QStringLiteral("b");
  auto paste = [](QWidget* widget, const QString& text) {
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QApplication::clipboard()->setText(text);
    QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
  };
  paste(name, pasted);
  EXPECT_EQ(name->text(), QStringLiteral("北京大学"));
  // The line break between the two parts must survive the cleaning, as only the NUL and the lone
  // half are touched.
  paste(memo, pasted + QStringLiteral("\n") + half);
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("北京大学\n") + mended);
  code->setFocus();
  ASSERT_NO_THROW(query.post());
  EXPECT_EQ(stored("Name"), QStringLiteral("北京大学"));
  EXPECT_EQ(stored("Note"), QStringLiteral("北京大学\n") + mended);

  paste(job->lineEdit(), half);
  EXPECT_EQ(job->lineEdit()->text(), mended);
  code->setFocus();
  ASSERT_NO_THROW(query.post());
  EXPECT_EQ(stored("Name"), mended);
  // Typed through an input method, alike.
  name->setFocus();
  // A committed text comes as an event of its own, neither as keys nor as a paste, so it needs its
  // own check.
  QInputMethodEvent typed;
  typed.setCommitString(QStringLiteral("x") + QChar(0) + QStringLiteral("y"));
  QApplication::sendEvent(name, &typed);
  // The name edit already shows the text written through the combo, since both are bound to Name,
  // and the commit goes behind it.
  EXPECT_EQ(name->text(), mended + QStringLiteral("xy"));
  EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

// Lengths count characters, as the databases do: one beyond the basic plane is one.
TEST(CharacterLimit, an_edit_takes_as_many_characters_as_its_limit_whatever_their_plane)
{
  // This character takes two UTF-16 units, so four of them have a QString size of 8. A limit on
  // that size would stop after two.
  const QString wide = QString::fromUcs4(U"\U00020000");
  const struct {
    const char* name;
    QString typed;
    QString kept;
  } cases[] = {
      {"basic", QStringLiteral("一二三四五"), QStringLiteral("一二三四")},
      {"beyond the basic plane", wide.repeated(5), wide.repeated(4)},
      {"mixed", QStringLiteral("a") + wide + QStringLiteral("bc") + wide,
       QStringLiteral("a") + wide + QStringLiteral("bc")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool dataControl : {true, false}) {
      std::unique_ptr<QLineEdit> edit =
          dataControl ? std::make_unique<DBEdit>() : std::make_unique<QLineEdit>();
      // QLineEdit's setMaxLength is not virtual, so the cast is needed to reach the one in DBEdit.
      // A plain line edit gets its limit from limitCharacters.
      if (dataControl)
        static_cast<DBEdit*>(edit.get())->setMaxLength(4);
      else
        limitCharacters(*edit, 4);
      // One character at a time, as an input method commits them.
      for (const char32_t point : c.typed.toUcs4()) {
        // Each commit carries a whole character, so the fifth has to be dropped whole and not
        // leave half a pair behind.
        QInputMethodEvent commit;
        commit.setCommitString(QString::fromUcs4(&point, 1));
        QApplication::sendEvent(edit.get(), &commit);
      }
      EXPECT_EQ(edit->text(), c.kept);
      EXPECT_EQ(characterCount(edit->text()), characterCount(c.kept));
    }
  }
  // Keys beyond the count are cut as well.
  QLineEdit keyed;
  limitCharacters(keyed, 4);
  QTest::keyClicks(&keyed, QStringLiteral("abcdef"));
  EXPECT_EQ(keyed.text(), QStringLiteral("abcd"));
  EXPECT_EQ(characterCount(wide.repeated(9)), 9);
  EXPECT_EQ(characterCount(QString(QChar(0xD800))), 1); // a lone surrogate is no pair
}

INSTANTIATE_TEST_SUITE_P(Databases, ControlsTest, allBackends(), backendName);

} // namespace
