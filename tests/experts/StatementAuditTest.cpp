/*
 * Records the SQL that the module's windows run for a user of tenant 1 and checks that statements
 * on tenant tables name Inc. The fixture gives tenant 2 the same codes and Idents, keeps a copy of
 * its rows and then hooks the shared connection. One long test works through the category window,
 * the editor, the draw and the query browser, after which unrestricted() judges the record and
 * tenant 2's rows are compared with the copy. Searches for expected statements show that the
 * session reached them, and a second test plants statements to show that the judge catches them.
 */
#include "module/ModuleExports.h"
#include "platform/data/Connection.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/grid/DBGrid.h"
#include "platform/views/TreeView.h"
#include "query/Expertquerys.h"
#include "query/Selectattends.h"
#include "tests/experts/ExpertEditor.h"
#include "tests/support/GridClicks.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// In tenant 1 this expert is audited in '01.01.' and stays to the end; the other one has applied
// for '01.02.' and is erased on the way.
const QString kFirst = QStringLiteral("110105197503120041");
const QString kSecond = QStringLiteral("110105197503120042");

// The statements that reach a tenant's table without naming the tenant: an INSERT must write
// Inc, any other statement must compare Inc in its WHERE clause, and once for each time it
// names one of the tables (a join keys by Inc too).
QStringList unrestricted(const QStringList& statements)
{
  using RE = QRegularExpression;
  // A table counts where it follows one of these keywords. A column prefix such as
  // `TEN_ATTEND.Inc` adds nothing.
  static const RE tenantTable(
      QStringLiteral("\\b(FROM|JOIN|UPDATE|INTO)\\s+(TEN_CATEGORY|TEN_EXPERT|TEN_ATTEND)\\b"),
      RE::CaseInsensitiveOption);
  // Captures the column list. An INSERT written without one does not match, falls through to the
  // WHERE test and is reported there.
  static const RE insert(QStringLiteral("^\\s*INSERT\\s+INTO\\s+\\w+\\s*\\(([^)]*)\\)"),
                         RE::CaseInsensitiveOption);
  // An underscore is a word character, so `SYS_INC` does not count as Inc.
  static const RE inc(QStringLiteral("\\bInc\\b"), RE::CaseInsensitiveOption);
  static const RE incCondition(QStringLiteral("\\bWHERE\\b.*\\bInc\\s*="),
                               RE::CaseInsensitiveOption | RE::DotMatchesEverythingOption);
  QStringList found;
  for (const QString& statement : statements) {
    int tables = 0;
    for (auto match = tenantTable.globalMatch(statement); match.hasNext(); match.next())
      ++tables;
    // Statements that touch none of the three tables are outside the rule.
    if (tables == 0)
      continue;
    if (const auto columns = insert.match(statement); columns.hasMatch()) {
      if (!inc.match(columns.captured(1)).hasMatch())
        found << statement;
      // An INSERT is settled by its column list; the WHERE test below would reject a valid one.
      continue;
    }
    int incs = 0;
    for (auto match = inc.globalMatch(statement); match.hasNext(); match.next())
      ++incs;
    // A join with `WHERE TEN_ATTEND.Inc = 1` passes the pattern but names 2 tables with 1 Inc, so
    // it is reported. `UPDATE TEN_EXPERT ... WHERE Inc = 1` has 1 of each and passes.
    if (!incCondition.match(statement).hasMatch() || incs < tables)
      found << statement;
  }
  return found;
}

// Every statement the module's windows run in a session of a user of the first tenant, on a
// database where the second tenant holds the same codes and numbers.
class StatementAudit : public ExpertEditorTest {
protected:
  void SetUp() override
  {
    ExpertEditorTest::SetUp();
    if (IsSkipped())
      return;
    // Tenant 2 reuses three of tenant 1's codes under names that begin with 他人, the text the
    // browser's tree is searched for later.
    for (const auto& [id, name] : {std::pair{"01.", "他人工程"}, {"01.01.", "他人土建"}, {"02.", "他人货物"}})
      db().exec(QStringLiteral("INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts) "
                               "VALUES (2, '%1', 'x', '%2', '.', 0, 5)")
                    .arg(QLatin1String(id), QString::fromUtf8(name)));
    // The two tenants' experts differ in name but not in Ident. Both of tenant 2's are audited in
    // '01.01.', so a query there without Inc would find more than tenant 1's single expert.
    for (const QString& ident : {kFirst, kSecond}) {
      addExpertOf(1, ident, QStringLiteral("本单位专家"));
      addExpertOf(2, ident, QStringLiteral("他单位专家"));
      db().exec(QStringLiteral(
                    "INSERT INTO TEN_ATTEND (Inc, Expert, Category, Auditing) VALUES (2, '%1', '01.01.', 1)")
                    .arg(ident));
    }
    addAttendOf(kFirst, QStringLiteral("01.01."), true);
    addAttendOf(kSecond, QStringLiteral("01.02."), false);
    // Copied once tenant 2's rows are complete. The hook comes last, so the setup stays out of the
    // record; the second test counts on finding just its own three statements.
    other = otherTenant();
    // Line breaks and runs of spaces become single spaces, so a search for `DELETE FROM
    // TEN_ATTEND` also finds a statement written over several lines.
    connection().setStatementHook([this](const QString& statement) { statements << statement.simplified(); });
  }
  void TearDown() override
  {
    // The hook holds this fixture and goes before the base tears down the database. After a skip
    // no hook was set.
    if (!IsSkipped())
      connection().setStatementHook({});
    ExpertEditorTest::TearDown();
  }
  plat::Connection& connection() { return plat::Connection::forString(db().connectionString()); }
  std::vector<QVariantList> otherTenant()
  {
    std::vector<QVariantList> rows;
    for (const char* table : {"TEN_CATEGORY", "TEN_EXPERT", "TEN_ATTEND"})
      for (auto& row : db().select(
               QStringLiteral("SELECT * FROM %1 WHERE Inc = 2 ORDER BY 2, 3").arg(QLatin1String(table))))
        rows.push_back(std::move(row));
    return rows;
  }
  void command(TUserForm* form, TUserToolBar which)
  {
    plat::guarded([&] { form->runCommand(which); });
  }

  // The browser's buttons sit on the host's toolbar, enabled as the form tells the host.
  void followToolStates(const TUserForm* browser)
  {
    for (const char* name : {"BtnReadin", "BtnExpert"}) {
      // Refreshed after each selection or change of a box, since a click on a disabled button
      // would do nothing.
      auto* button = part<QAbstractButton>(browser, name);
      button->setEnabled(host->toolState(button, tbUserButton));
    }
  }
  // A click on the caption of the browser's node, as a user selects it.
  void selectNode(const TUserForm* browser, const QString& caption)
  {
    auto* tree = part<plat::TreeView>(browser, "ItemTree");
    plat::TreeNode* node = nullptr;
    // The walk does not stop at a match, so the last of several nodes with the same caption would
    // be taken.
    tree->forEachNode([&](plat::TreeNode* each) {
      if (each->text() == caption)
        node = each;
    });
    ASSERT_NE(node, nullptr) << "no node " << caption.toStdString();
    // A node inside a collapsed parent has no rectangle to click, so its ancestors are expanded
    // first and the tree is then scrolled to it.
    for (plat::TreeNode* up = node->parentNode(); up; up = up->parentNode())
      tree->expandNode(up);
    tree->scrollToItem(node);
    const QRect rect = tree->visualItemRect(node);
    ASSERT_TRUE(rect.isValid());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
    QApplication::processEvents();
    ASSERT_EQ(tree->selected(), node);
    followToolStates(browser);
  }
  void setBox(const TUserForm* browser, const char* name, bool checked)
  {
    auto* box = part<QCheckBox>(browser, name);
    // A click toggles the box, so it is sent only when the state differs. It lands 8 pixels from
    // the left, on the box itself, as the middle of a wide control may be empty space.
    if (box->isChecked() != checked)
      QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    QApplication::processEvents();
    ASSERT_EQ(box->isChecked(), checked) << name;
    followToolStates(browser);
  }
  void clickTitle(const TUserForm* browser, const char* field)
  {
    clickGridTitle(part<plat::DBGrid>(browser, "DataGrid"), field);
  }

  QStringList statements;
  std::vector<QVariantList> other;
};

TEST_P(StatementAudit, every_statement_of_a_session_restricts_or_keys_by_the_tenant)
{
  // The category window, opened and moved about
  {
    // The block ends the window before the editor opens; the events processed inside it let work
    // posted by the opening run while the hook listens.
    std::unique_ptr<TUserForm> codes(CategoryCodeForm(host.get()));
    ASSERT_NE(codes, nullptr);
    QApplication::processEvents();
  }

  // The editor: the open dialog, the sheet, the picker, the lists, the photo, an erase
  TExpertEdit* editor = openEditor({true, true, true, true});
  ASSERT_NE(editor, nullptr);
  // The handler has to be in place before the command, because the dialog runs inside it. Choosing
  // a class and then 全部 takes the list through a filtered and an unfiltered state.
  onModal([&](QDialog& dialog) {
    chooseCategory(dialog, QStringLiteral("01. 工程类"));
    chooseCategory(dialog, QStringLiteral("全部"));
    return openExpert(dialog, kFirst);
  });
  command(editor, tbOpen);
  ASSERT_EQ(data(editor)->fieldByName(QStringLiteral("Ident")).asString(), kFirst);
  // Replaces the handler of the open dialog; the next modal window is the category picker.
  onModal([&](QDialog& picker) { return pickCategories(picker, {QStringLiteral("02.")}); });
  QTest::mouseClick(button(editor, "AddCategory"), Qt::LeftButton);
  // A changed field gives the save an expert record to write, beside the new category and the
  // photo.
  typeInto(editor->findChild<plat::DBEdit*>(QStringLiteral("V_Organise")), QStringLiteral("北京大学"));
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QImage photo(QSize(30, 40), QImage::Format_RGB32);
  photo.fill(Qt::darkGreen);
  const QString file = folder.filePath(QStringLiteral("photo.jpg"));
  ASSERT_TRUE(photo.save(file, "JPG"));
  // Answers the picture dialog with the file just written, so no real dialog appears. TearDown
  // removes the handler.
  plat::OpenPictureDialog::setHandler([&file](const plat::OpenPictureDialog&) { return file; });
  QTest::mouseDClick(editor->findChild<plat::Panel*>(QStringLiteral("PanelPhoto")), Qt::LeftButton);
  command(editor, tbSave);
  // The '01.01.' from the setup and the '02.' just picked make 2.
  EXPECT_EQ(attends(kFirst).size(), 2u);

  onModal([&](QDialog& dialog) { return openExpert(dialog, kSecond); });
  command(editor, tbOpen);
  ASSERT_EQ(data(editor)->fieldByName(QStringLiteral("Ident")).asString(), kSecond);
  // Message boxes are answered with Cancel by default, which would not confirm the erase.
  answer = plat::mbYes;
  command(editor, tbErase);
  EXPECT_TRUE(attends(kSecond).empty());

  // The draw of a panel for a specialty
  {
    // The editor is the owner and the pointer deletes the draw at the end of the block, while the
    // editor still exists.
    std::unique_ptr<TSelectAttend> draw(plat::create<TSelectAttend>(editor));
    draw->LoadCategory(QStringLiteral("01.01."));
    draw->MoveToAttend(0);
  }

  // The query browser: the tree, the root, a specialty under each setting of its boxes, a sort,
  // the sheet of an expert and the draw with a change of level
  {
    std::unique_ptr<TUserForm> browser(ExpertQueryForm(host.get()));
    ASSERT_NE(qobject_cast<TExpertQuery*>(browser.get()), nullptr);
    QApplication::processEvents();
    auto* tree = part<plat::TreeView>(browser.get(), "ItemTree");
    auto* count = part<QLabel>(browser.get(), "PanelBottom");
    tree->forEachNode([](plat::TreeNode* node) {
      EXPECT_FALSE(node->text().contains(QStringLiteral("他人"))) << node->text().toStdString();
    });
    selectNode(browser.get(), QStringLiteral("01. 工程类"));
    selectNode(browser.get(), QStringLiteral("全部专业"));
    EXPECT_EQ(count->text(), QStringLiteral("1"))
        << "the erased expert is gone, the other tenant's are not shown";
    selectNode(browser.get(), QStringLiteral("01.01. 土建"));
    // From one pair to the next a single box changes. The remaining expert is audited and sits on
    // '01.01.' itself, which has no category below it, so the count stays 1 under the four
    // settings.
    for (const auto& [auditing, notSub] :
         {std::pair{false, false}, {true, false}, {true, true}, {false, true}}) {
      setBox(browser.get(), "Auditing", auditing);
      setBox(browser.get(), "NotSub", notSub);
      EXPECT_EQ(count->text(), QStringLiteral("1")) << "auditing " << auditing << ", not sub " << notSub;
    }
    clickTitle(browser.get(), "Ident");
    auto* grid = part<plat::DBGrid>(browser.get(), "DataGrid");
    EXPECT_EQ(grid->sortMarker(grid->columnByField(QStringLiteral("Ident"))), plat::SortMarker::Ascending);

    // Filled by the handler alone, so it stays empty, and the comparison below fails, if no dialog
    // opens.
    QString shown;
    onModal([&](QDialog& dialog) {
      auto* sheet = qobject_cast<TTenExpert*>(&dialog);
      EXPECT_NE(sheet, nullptr);
      if (sheet)
        shown = part<plat::Table>(sheet, "ExpertData")->fieldByName(QStringLiteral("Ident")).asString();
      dialog.done(plat::mrCancel);
      return int(plat::mrCancel);
    });
    auto* details = part<QAbstractButton>(browser.get(), "BtnExpert");
    ASSERT_TRUE(details->isEnabled());
    QTest::mouseClick(details, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(shown, kFirst);

    std::vector<QStringList> candidates;
    onModal([&](QDialog& dialog) {
      auto* levels = part<QComboBox>(&dialog, "ActiveCategory");
      auto* list = part<plat::ListView>(&dialog, "ExpertList");
      // The returns are cast to int because a lambda with several of them must deduce the same
      // type from each.
      if (!levels || !list)
        return int(plat::mrCancel);
      const auto names = [list] {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
          texts << list->caption(i);
        return texts;
      };
      EXPECT_EQ(levels->currentText(), QStringLiteral("土建"));
      candidates.push_back(names());
      levels->setFocus();
      // Up moves to the entry before 土建, its parent 工程类, and the list is read again for that
      // level. `candidates` thus ends with two lists.
      QTest::keyClick(levels, Qt::Key_Up);
      EXPECT_EQ(levels->currentText(), QStringLiteral("工程类"));
      candidates.push_back(names());
      dialog.done(plat::mrCancel);
      return int(plat::mrCancel);
    });
    auto* draw = part<QAbstractButton>(browser.get(), "BtnReadin");
    ASSERT_TRUE(draw->isEnabled());
    QTest::mouseClick(draw, Qt::LeftButton);
    QApplication::processEvents();
    // The last handler captures variables of this block by reference, so it is taken away before
    // they go.
    plat::setModalRunner({});
    // Both levels must offer tenant 1's expert once. Tenant 2's 他单位专家 has the same Ident and
    // category and would show up here if Inc were left out.
    EXPECT_EQ(candidates, (std::vector<QStringList>(2, QStringList{QStringLiteral("本单位专家")})));
  }

  EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(host->openErrors.isEmpty()) << host->openErrors.join(QLatin1Char('\n')).toStdString();
  // The session reached each kind of statement of each table
  for (const char* kind :
       {"FROM TEN_CATEGORY", "FROM TEN_EXPERT", "UPDATE TEN_EXPERT", "DELETE FROM TEN_EXPERT",
        "FROM TEN_ATTEND", "INSERT INTO TEN_ATTEND", "DELETE FROM TEN_ATTEND"})
    EXPECT_TRUE(std::any_of(statements.begin(), statements.end(),
                            [kind](const QString& statement) {
                              return statement.contains(QRegularExpression(
                                  QStringLiteral("\\b") + QLatin1String(kind) + QStringLiteral("\\b"),
                                  QRegularExpression::CaseInsensitiveOption));
                            }))
        << "no statement with " << kind << ":\n"
        << statements.join(QLatin1Char('\n')).toStdString();
  // The browser's own statements are in the record: its tree, and its grid of a specialty
  const auto recorded = [this](std::initializer_list<const char*> parts) {
    // The parts must occur in one and the same statement, in any order; found in separate
    // statements they prove nothing.
    return std::any_of(statements.begin(), statements.end(), [parts](const QString& statement) {
      return std::all_of(parts.begin(), parts.end(), [&statement](const char* part) {
        return statement.contains(QLatin1String(part), Qt::CaseInsensitive);
      });
    });
  };
  EXPECT_TRUE(recorded({"SELECT Id, Name, IsClass FROM TEN_CATEGORY"})) << "the browser's tree";
  EXPECT_TRUE(recorded({"SELECT Name, Ident, Sex, Birthday,", "FROM TEN_ATTEND", "Auditing <> 0"}))
      << "the browser's grid of a specialty";
  const QStringList found = unrestricted(statements);
  EXPECT_TRUE(found.isEmpty()) << "without the tenant:\n" << found.join(QLatin1Char('\n')).toStdString();
  // The text check accepts a statement that names the wrong tenant, such as one with `WHERE Inc =
  // 2`. Comparing the rows reveals a change made that way.
  EXPECT_EQ(otherTenant(), other);
}

TEST_P(StatementAudit, a_statement_planted_without_the_tenant_is_caught)
{
  plat::Query planted;
  planted.setConnectionString(db().connectionString());
  planted.setSql({QStringLiteral("SELECT Name FROM TEN_EXPERT"), QStringLiteral("WHERE Ident = :Ident")});
  planted.setParam(QStringLiteral("Ident"), kFirst);
  planted.open();
  EXPECT_EQ(planted.recordCount(), 2); // both tenants' experts: what the audit is there to prevent
  plat::Query joined;
  joined.setConnectionString(db().connectionString());
  // Restricts TEN_ATTEND but joins the categories by Id alone, so '01.01.' would match a row of
  // each tenant. This is the case the count of Inc is for.
  joined.setSql({QStringLiteral("SELECT TEN_CATEGORY.Name FROM TEN_ATTEND INNER JOIN TEN_CATEGORY"),
                 QStringLiteral("ON TEN_CATEGORY.Id = TEN_ATTEND.Category WHERE TEN_ATTEND.Inc = 1")});
  joined.open();
  plat::Query kept;
  kept.setConnectionString(db().connectionString());
  // The counterexample: a properly restricted statement, which must not be reported.
  kept.setSql({QStringLiteral("UPDATE TEN_EXPERT SET Name = Name WHERE Inc = 1 AND Ident = :Ident")});
  kept.setParam(QStringLiteral("Ident"), kFirst);
  kept.execSql();
  // The indexes below rely on the order of execution and on nothing else having been recorded. The
  // two faulty statements are expected back in that order, without the UPDATE.
  ASSERT_EQ(statements.size(), 3);
  EXPECT_EQ(unrestricted(statements), (QStringList{statements[0], statements[1]}));
}

INSTANTIATE_TEST_SUITE_P(Backends, StatementAudit, allBackends(), backendName);

} // namespace
