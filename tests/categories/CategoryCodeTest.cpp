/*
 * Drives the category form as a user would, with clicks, keys and input method text, and compares
 * four things after the action: the tree, the grid, the host's toolbar states and the rows in the
 * database. A test first inserts rows through its own database connection, then opens the form in
 * a test host, acts on it and reads the table back. Message boxes and error reports are caught by
 * handlers and kept in lists, so no dialog blocks a run. Later tests add a second window, a held
 * lock or a trigger to play another user who works on the same rows. The whole suite runs once for
 * each database backend.
 */
#include "categories/CategoryData.h"
#include "module/FormVariables.h"
#include "module/ModuleExports.h"
#include "platform/data/DataSet.h"
#include "platform/forms/Application.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/forms/ImageList.h"
#include "platform/grid/DBGrid.h"
#include "platform/views/TreeView.h"
#include "tests/support/Databases.h"
#include "tests/support/TestHost.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolBar>
#include <QUrl>

#include <functional>
#include <utility>

namespace {

// Fixture that owns the host window and the lists of caught messages. The order is fixed: insert
// rows and set rights, connection or answerServices first, then call openForm(), because it reads
// them while it builds the host. The pointers to form, tree, grid and queries are looked up there
// and are valid only until the host is reset.
class CategoryCode : public DatabaseTest {
protected:
  void SetUp() override
  {
    // The base class prepares the database and may skip the test; in that case nothing below may
    // touch db().
    DatabaseTest::SetUp();
    if (IsSkipped())
      return;
    db().createSchema();
    // Replaces the message box for the whole test. A request that offers Save is the closing
    // question and gets closeAnswer; anything else is recorded in shown and answered with OK.
    // Tests can therefore count refusals in shown without the closing question among them.
    plat::setMessageHandler([this](const plat::MessageRequest& request) {
      // The question before closing is answered as the test says; it is not a refusal.
      if (request.buttons & plat::mbSave) {
        asked.push_back(request);
        return closeAnswer;
      }
      shown.push_back(request);
      return int(plat::mbOk);
    });
    // Reports collected here fail the test in TearDown(), even when its own checks pass. A test
    // that expects a refusal thereby also proves that it arrived as a message and not as an error
    // report.
    plat::setErrorReport([this](const QString& text) { errors << text; });
  }

  void TearDown() override
  {
    // The host goes first, while the handlers are still installed, so that anything reported
    // during its destruction is still caught. It also ends the form's use of the reader role
    // before that role is dropped.
    host.reset();
    if (!readerRole.isEmpty()) {
      // PostgreSQL refuses to drop a role that still holds privileges, so the grant on
      // TEN_CATEGORY has to be removed before DROP ROLE.
      db().exec(QStringLiteral("DROP OWNED BY %1").arg(readerRole));
      db().exec(QStringLiteral("DROP ROLE %1").arg(readerRole));
    }
    // The handlers capture this fixture and must not outlive it.
    plat::setMessageHandler({});
    plat::setErrorReport({});
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    DatabaseTest::TearDown();
  }

  // Inserts one category row exactly as given, without checking that the codes fit together, so
  // tests can also store rows that break the scheme. Normally the id is the full path with a
  // closing dot, item is its last part and parent is the id one level up. For example "01.03." has
  // item "03" and parent "01."; a top-level row has the parent ".".
  void category(const QString& id, const QString& item, const QString& name, const QString& parent,
                bool isClass = false, int experts = 5, int inc = 1)
  {
    // Each arg() call fills the lowest markers still left: inc takes %1, the four texts take %2 to
    // %5 together, then come the flag and the panel size. The calls must keep the order of the
    // column list.
    db().exec(QStringLiteral("INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts) "
                             "VALUES (%1, %2, %3, %4, %5, %6, %7)")
                  .arg(inc)
                  .arg(quoted(id), quoted(item), quoted(name), quoted(parent))
                  .arg(isClass ? 1 : 0)
                  .arg(experts));
  }

  // Makes a category referenced: an expert is stored and then a row that ties the expert to the
  // category's id. The form must refuse to delete such a category. Both rows belong to tenant 1
  // and use one fixed expert, so a test calls this once.
  void expertHolds(const QString& categoryId)
  {
    db().exec(
        QStringLiteral("INSERT INTO TEN_EXPERT (Inc, Ident, Name) VALUES (1, '110101198001010011', '张三')"));
    db().exec(QStringLiteral("INSERT INTO TEN_ATTEND (Inc, Expert, Category, Auditing) "
                             "VALUES (1, '110101198001010011', %1, 1)")
                  .arg(quoted(categoryId)));
  }

  // Builds a host, shows it, creates the form and looks up its parts. The assertions inside only
  // leave this helper, so a caller that must not go on after a failure wraps the call in
  // ASSERT_NO_FATAL_FAILURE.
  void openForm(int inc = 1)
  {
    // The assignment builds the new host before it destroys an old one. Tests that open the form
    // in a loop reset the host at the end of each round, so that two hosts do not exist at once.
    host = std::make_unique<TestHost>(connection.isEmpty() ? db().connectionString() : connection);
    // Tenant and rights are set before the form is created, so that its first load and its first
    // toolbar states already follow them.
    host->inc = inc;
    host->rights = rights;
    if (answerServices) {
      // The host fills the services first; the test then answers some of them itself.
      auto& app = plat::Application::instance();
      // The handler installed so far is captured before it is replaced and is called first. With
      // the order turned round, the host would overwrite the answers the test gives.
      app.setMainCreationHandler([this, filling = app.mainCreationHandler()](QObject* sender) {
        filling(sender);
        // The handler receives a plain QObject; only a category form or another TUserForm gets the
        // test's answers.
        if (auto* created = qobject_cast<TUserForm*>(sender))
          answerServices(*created);
      });
    }
    host->show();
    // Clicks and keyboard focus need a window that is really on the screen, so the test waits
    // until it is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    form = CategoryCodeForm(host.get());
    ASSERT_NE(form, nullptr);
    // The parts are found by object name. If a name changes in the form, findChild gives null and
    // the assertion below stops the test before a null pointer is used.
    tree = form->findChild<plat::TreeView*>(QStringLiteral("CodeTree"));
    grid = form->findChild<plat::DBGrid*>(QStringLiteral("CodeGrid"));
    // ADOQuery1 feeds the grid, and ADOQuery2 loads one level of the tree at a time.
    rows = form->findChild<plat::Query*>(QStringLiteral("ADOQuery1"));
    levels = form->findChild<plat::Query*>(QStringLiteral("ADOQuery2"));
    ASSERT_TRUE(tree && grid && rows && levels);
    // Lets work queued while the window was shown finish before the test looks at the result.
    QApplication::processEvents();
  }

  // Tests compare image numbers by name and not by a fixed index. The open folder has no lookup of
  // its own: it is taken as image("Folder") + 1, which one test below pins to the name
  // "FolderOpen".
  int image(const char* name) const { return host->images->indexOf(QLatin1String(name)); }
  plat::TreeNode* root() const { return tree->topNode(0); }

  // Searches the direct children only. A placeholder carries no record, so the cast gives null and
  // it is passed over; a category that is stored but not yet loaded into the tree is therefore not
  // found, and the result is null.
  static plat::TreeNode* childById(plat::TreeNode* parent, const QString& id)
  {
    for (int i = 0; i < parent->count(); ++i) {
      auto* data = dynamic_cast<TCategoryData*>(parent->child(i)->data());
      if (data && data->Id == id)
        return parent->child(i);
    }
    return nullptr;
  }

  // Gives null for the root and for a placeholder, since neither carries a record.
  static TCategoryData* record(plat::TreeNode* node) { return dynamic_cast<TCategoryData*>(node->data()); }

  // Lists the children in tree order, so comparing the list checks both content and order. A
  // placeholder that is still there shows up as an empty string and makes the comparison fail.
  static QStringList captions(plat::TreeNode* parent)
  {
    QStringList texts;
    for (int i = 0; i < parent->count(); ++i)
      texts << parent->child(i)->text();
    return texts;
  }

  // A click on the node's caption, as a user selects it.
  void click(plat::TreeNode* node)
  {
    // A node below a collapsed parent has no rectangle; the assertion reports this instead of
    // clicking at a meaningless point.
    const QRect rect = tree->visualItemRect(node);
    ASSERT_TRUE(rect.isValid());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
    QApplication::processEvents();
  }

  // Finds a row by its code in the grid's query, with -1 for a code that is not there. The number
  // serves as record number and as row of the grid's model alike. Look it up again after a save or
  // a delete, because rows may have moved.
  int gridRow(const QString& id) const
  {
    const auto& idField = rows->fieldByName(QStringLiteral("Id"));
    for (int row = 0; row < rows->recordCount(); ++row)
      if (rows->cell(row, idField.index()).toString() == id)
        return row;
    return -1;
  }

  // Makes a row current with a click, as a user picks a row before a command.
  void clickRow(int row)
  {
    // Catches the -1 that gridRow() returns for a missing code.
    ASSERT_GE(row, 0);
    if (rows->recNo() == row)
      return;
    // The click goes to the Name column, away from the check box of the IsClass column, where a
    // click could change the value.
    const QRect rect =
        grid->visualRect(grid->model()->index(row, grid->columnByField(QStringLiteral("Name"))));
    ASSERT_TRUE(rect.isValid());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
    QApplication::processEvents();
    // Confirms that the move took place. When a pending row refuses to be left, the record stays
    // where it was and the test stops here.
    ASSERT_EQ(rows->recNo(), row);
  }

  // Types into a cell of the grid and leaves the editor with Return, or leaves it open.
  void typeCell(int row, const QString& field, const QString& text, bool pressReturn = true)
  {
    // Works on any row and column as a user with a keyboard does: focus the grid, move to the
    // cell, open the editor with F2, replace the content. The text goes to whichever widget has
    // the focus, which is why the two checks on the editor come before any typing.
    const QModelIndex index = grid->model()->index(row, grid->columnByField(field));
    grid->setFocus();
    grid->setCurrentIndex(index);
    QTest::keyClick(grid, Qt::Key_F2);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    // On a read-only column F2 opens nothing and the focus stays on the grid; without this check
    // the keys would go to the grid.
    ASSERT_NE(editor, grid) << "no editor opened on " << field.toStdString();
    // Selects the old value so that the first character replaces it. With an empty text nothing is
    // typed, so the old value stays.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    // Latin keys are pressed; Chinese comes committed from the input method.
    for (const QChar c : text) {
      // The text is sent one character at a time. For " 公路 " that means a pressed blank, two
      // committed characters and another pressed blank.
      if (c.unicode() < 0x80) {
        QTest::keyClick(editor, c.toLatin1());
      } else {
        QInputMethodEvent input;
        input.setCommitString(QString(c));
        QApplication::sendEvent(editor, &input);
      }
    }
    // Without Return the text exists only in the open editor and not yet in the query's record,
    // which is the state that tests of saving and closing need.
    if (pressReturn)
      QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
  }

  // Reads rows back through the test's own connection, so it shows what the form has committed and
  // not what is pending in the grid. The columns are 0 Id, 1 Parent, 2 Item, 3 Name, 4 IsClass, 5
  // Experts and 6 Inc; tests address them by these numbers. The condition is pasted into the
  // statement, so callers pass values through quoted().
  std::vector<QVariantList> stored(const QString& where)
  {
    return db().select(QStringLiteral("SELECT Id, Parent, Item, Name, IsClass, Experts, Inc "
                                      "FROM TEN_CATEGORY WHERE ") +
                       where + QStringLiteral(" ORDER BY Id"));
  }

  // A connection to the test's database on which every write is refused: SQLite opened
  // read-only (a file's mode would not stop root), a PostgreSQL role that may only read.
  QString readOnlyConnection()
  {
    // SQLite takes the read-only mode as a parameter of the connection string, so no further
    // set-up is needed.
    if (db().backend() == Backend::SQLite)
      return db().connectionString() + QStringLiteral("?mode=ro");
    QUrl url(db().connectionString());
    // Roles belong to the whole PostgreSQL server and not to one database, so the name is built
    // from the database's name: the path "/abc" gives "reader_abc". Setting the field also tells
    // TearDown() that there is a role to drop.
    readerRole = QStringLiteral("reader_") + url.path().mid(1);
    // The right to read covers TEN_CATEGORY only, which is enough to open the form and show its
    // rows.
    db().exec(QStringLiteral("CREATE ROLE %1 LOGIN; GRANT SELECT ON TEN_CATEGORY TO %1").arg(readerRole));
    url.setUserName(readerRole);
    return url.toString();
  }

  // Leaves the cell's editor open with a new value: a name typed, or the next panel size.
  void leaveEditorOpen(int row, const QString& field)
  {
    // A name is typed through typeCell() without the closing Return. Any other field is taken as a
    // pick list and moved one entry down, so a panel size of 5 becomes 7.
    if (field == QLatin1String("Name")) {
      ASSERT_NO_FATAL_FAILURE(typeCell(row, field, QStringLiteral("公路"), false));
      return;
    }
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(row, grid->columnByField(field)));
    QTest::keyClick(grid, Qt::Key_F2);
    QWidget* pick = QApplication::focusWidget();
    // The pick list must have taken the focus, otherwise the key below would move the grid's
    // current cell instead of the choice.
    ASSERT_TRUE(pick && pick != grid);
    QTest::keyClick(pick, Qt::Key_Down);
    ASSERT_TRUE(grid->cellEditorOpen());
  }

  // Optional hook, called for each created form after the host has filled in its services. Set it
  // before openForm(), which installs it.
  std::function<void(TUserForm& form)> answerServices;
  QMap<QString, bool> rights; // the host's answers; missing keys are granted
  QString connection;         // empty: the test's database as it is
  // Stays empty unless readOnlyConnection() created a PostgreSQL role; TearDown() drops the role
  // named here.
  QString readerRole;
  // The button the closing question is answered with. The default is to stay, so a window that
  // asks unexpectedly remains open.
  int closeAnswer = plat::mbCancel;
  // Closing questions, kept apart from shown. A loop that opens the form repeatedly must clear
  // this list between rounds.
  std::vector<plat::MessageRequest> asked;
  // Owns the host window and, through it, the form and all the parts pointed to below.
  std::unique_ptr<TestHost> host;
  // Not owned. After host.reset() or after the window has closed, this pointer and the ones below
  // dangle until the next openForm().
  TUserForm* form = nullptr;
  plat::TreeView* tree = nullptr;
  plat::DBGrid* grid = nullptr;
  // The grid's dataset: its state tells whether a row is being added, edited or only viewed, and
  // recNo() is the current row.
  plat::Query* rows = nullptr;
  // The query that reads the children of one node. It is closed again after each load, which tests
  // check through active().
  plat::Query* levels = nullptr;
  // Refusals and notices the form has shown, in order. Tests with several cases clear it so that
  // each case can expect an exact number.
  std::vector<plat::MessageRequest> shown;
  // Error reports of the platform. Tests do not clear it, so one unexpected report anywhere in a
  // test fails it at the end.
  QStringList errors;
};

TEST_P(CategoryCode, shown_form_holds_root_and_top_level_of_its_tenant)
{
  // Stored before "01." and with blanks around the name, so the checks below can tell sorting from
  // insertion order and see that captions are trimmed.
  category(QStringLiteral("02."), QStringLiteral("02"), QStringLiteral("  建筑  "), QStringLiteral("."));
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."), true, 7);
  category(QStringLiteral("01.03."), QStringLiteral("03"), QStringLiteral("道路"), QStringLiteral("01."));
  // A row of tenant 2, which must appear neither in the tree nor in the grid of tenant 1.
  category(QStringLiteral("09."), QStringLiteral("09"), QStringLiteral("他人"), QStringLiteral("."), false, 5,
           2);
  openForm();

  ASSERT_EQ(tree->topLevelItemCount(), 1);
  EXPECT_EQ(root()->text(), QStringLiteral("专业分类表"));
  EXPECT_EQ(root()->imageIndex(), image("Inc"));
  EXPECT_EQ(root()->selectedIndex(), image("Inc"));
  EXPECT_EQ(root()->stateIndex(), image("State"));
  // The root stands for no stored row, so it has no record; code that walks the tree has to allow
  // for null.
  EXPECT_EQ(root()->data(), nullptr);
  EXPECT_TRUE(root()->expanded());
  EXPECT_EQ(tree->selected(), root());
  EXPECT_EQ(tree->images(), host->images.get());
  EXPECT_EQ(tree->stateImages(), host->images.get());

  // Id order, trimmed names, a placeholder under a category that has children.
  EXPECT_EQ(captions(root()), (QStringList{QStringLiteral("01.工程"), QStringLiteral("02.建筑")}));
  plat::TreeNode* first = root()->child(0);
  EXPECT_EQ(first->imageIndex(), image("Folder"));
  // The state image marks the selected node only, so any other node has -1.
  EXPECT_EQ(first->stateIndex(), -1);
  // "01." has a stored child that is not loaded yet. One empty node without a record stands in for
  // it, so that the tree can offer to expand the category.
  ASSERT_EQ(first->count(), 1);
  EXPECT_TRUE(first->child(0)->text().isEmpty());
  EXPECT_EQ(first->child(0)->data(), nullptr);
  EXPECT_FALSE(first->expanded());
  EXPECT_EQ(root()->child(1)->imageIndex(), image("Item"));
  EXPECT_EQ(root()->child(1)->count(), 0);
  const TCategoryData* data = record(first);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->Id, QStringLiteral("01."));
  EXPECT_EQ(data->Item, QStringLiteral("01"));
  EXPECT_EQ(data->Parent, QStringLiteral("."));
  EXPECT_TRUE(data->IsClass);
  EXPECT_EQ(data->Experts, 7);

  EXPECT_EQ(grid->rowCount(), 2);
  // The code of a stored row is locked, because the ids of its children are built from it.
  EXPECT_TRUE(grid->column(grid->columnByField(QStringLiteral("Item"))).readOnly);
  // With a row present and nothing pending, adding and deleting are on and saving is off.
  EXPECT_TRUE(host->toolState(form, tbAppend));
  EXPECT_TRUE(host->toolState(form, tbInsert));
  EXPECT_TRUE(host->toolState(form, tbDelete));
  EXPECT_FALSE(host->toolState(form, tbSave));
  EXPECT_EQ(host->callsOf(QStringLiteral("OnUpdateColors")).back().sender, grid);
}

TEST_P(CategoryCode, grid_columns_show_titles_widths_and_panel_sizes)
{
  // The sizes cover both sides of the display rule: 7 and 15 are shown as a number of people,
  // while 0, 4 and NULL all read "不组成".
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("零"), QStringLiteral("."), false, 0);
  category(QStringLiteral("02."), QStringLiteral("02"), QStringLiteral("七"), QStringLiteral("."), false, 7);
  category(QStringLiteral("03."), QStringLiteral("03"), QStringLiteral("四"), QStringLiteral("."), false, 4);
  category(QStringLiteral("04."), QStringLiteral("04"), QStringLiteral("十五"), QStringLiteral("."), true,
           15);
  // Written by hand because category() takes an int and cannot store NULL.
  db().exec(QStringLiteral("INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts) "
                           "VALUES (1, '05.', '05', '空', '.', 0, NULL)"));
  openForm();

  ASSERT_EQ(grid->columnCount(), 4);
  EXPECT_TRUE(grid->rowsResizable());
  const struct {
    const char* field;
    const char* title;
    int width;
  } columns[] = {
      {"Item", "编码", 70}, {"Name", "名称", 204}, {"IsClass", "分类", 69}, {"Experts", "专家人数", 82}};
  // Checks position as well as content: column i must show field i of the table, in the order of
  // the list above.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(grid->column(i).fieldName, QLatin1String(columns[i].field));
    EXPECT_EQ(grid->column(i).title, QString::fromUtf8(columns[i].title));
    EXPECT_EQ(grid->column(i).width, columns[i].width);
  }
  EXPECT_TRUE(grid->column(2).checkBox);

  const int experts = grid->columnByField(QStringLiteral("Experts"));
  EXPECT_EQ(grid->displayText(gridRow(QStringLiteral("01.")), experts), QStringLiteral("不组成"));
  EXPECT_EQ(grid->displayText(gridRow(QStringLiteral("02.")), experts), QStringLiteral("7 人"));
  EXPECT_EQ(grid->displayText(gridRow(QStringLiteral("03.")), experts), QStringLiteral("不组成"));
  EXPECT_EQ(grid->displayText(gridRow(QStringLiteral("04.")), experts), QStringLiteral("15 人"));
  EXPECT_EQ(grid->displayText(gridRow(QStringLiteral("05.")), experts), QStringLiteral("不组成"));
}

// A new row's id is the selected node's id, the typed item and a dot: below "01." the item "A7"
// gives "01.A7.". At the root the prefix is empty, so "07" gives "07.". The panel size starts as
// the parent's own, or as 5 at the root.
TEST_P(CategoryCode, new_rows_are_coded_under_the_selected_node)
{
  // The panel sizes 7, 9 and 3 differ on purpose. A new row below "01.01." must get 9 from its
  // parent, not 7 from the level above or 3 from its sibling.
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."), true, 7);
  category(QStringLiteral("01.01."), QStringLiteral("01"), QStringLiteral("道路"), QStringLiteral("01."),
           false, 9);
  category(QStringLiteral("01.01.05."), QStringLiteral("05"), QStringLiteral("桥梁"),
           QStringLiteral("01.01."), false, 3);
  const struct {
    const char* name;
    QStringList path; // ids from the root down to the selected node
    const char* item;
    const char* id;
    const char* parent;
    int experts;
  } cases[] = {
      {"at the root", {}, "07", "07.", ".", 5},
      {"below a category", {QStringLiteral("01.")}, "A7", "01.A7.", "01.", 7},
      {"empty item below a category", {QStringLiteral("01.")}, "", "01..", "01.", 7},
      {"before its siblings on a second level",
       {QStringLiteral("01."), QStringLiteral("01.01.")},
       "00",
       "01.01.00.",
       "01.01.",
       9},
  };
  openForm();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Walks from the root to the node of the case. Each node is expanded before its child is
    // looked up, because children are not in the tree until their level has been loaded.
    plat::TreeNode* parent = root();
    for (const QString& id : c.path) {
      tree->expandNode(parent);
      parent = childById(parent, id);
      ASSERT_NE(parent, nullptr);
    }
    ASSERT_NO_FATAL_FAILURE(click(parent));
    ASSERT_EQ(tree->selected(), parent);
    // Counted after the click: selecting the node loads its children and so replaces a
    // placeholder. The cases share one form, so rows added by earlier cases are counted too.
    const int before = parent->count();

    form->AppendClick();
    ASSERT_EQ(rows->state(), plat::DataSetState::Insert);
    // On a new row the code can be typed; after the save the column is locked again, as the end of
    // the loop checks.
    EXPECT_FALSE(grid->column(grid->columnByField(QStringLiteral("Item"))).readOnly);
    const int row = rows->recNo();
    // For the case with an empty item the cell is not touched at all. Below "01." this gives the
    // id "01..", which is allowed there but not at the top level.
    if (*c.item) {
      ASSERT_NO_FATAL_FAILURE(typeCell(row, QStringLiteral("Item"), QLatin1String(c.item)));
    }
    ASSERT_NO_FATAL_FAILURE(typeCell(row, QStringLiteral("Name"), QStringLiteral("新类")));
    form->SaveClick();
    EXPECT_EQ(rows->state(), plat::DataSetState::Browse);

    // The row is looked up by the id it should have, so a wrongly built code shows as no row
    // found.
    const auto saved = stored(QStringLiteral("Id = ") + quoted(QLatin1String(c.id)));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0][1].toString(), QLatin1String(c.parent));
    EXPECT_EQ(saved[0][3].toString(), QStringLiteral("新类"));
    EXPECT_EQ(saved[0][4].toInt(), 0);
    EXPECT_EQ(saved[0][5].toInt(), c.experts);
    EXPECT_EQ(saved[0][6].toInt(), 1);

    // Added last, whatever its code, with its record.
    ASSERT_EQ(parent->count(), before + 1);
    // The new node goes to the end without sorting: "00" lands behind "05", although its id sorts
    // first.
    plat::TreeNode* added = parent->child(parent->count() - 1);
    EXPECT_EQ(added->text(), QLatin1String(c.item) + QStringLiteral(".新类"));
    EXPECT_EQ(added->imageIndex(), image("Item"));
    ASSERT_NE(record(added), nullptr);
    EXPECT_EQ(record(added)->Id, QLatin1String(c.id));
    EXPECT_EQ(record(added)->Parent, QLatin1String(c.parent));
    EXPECT_EQ(record(added)->Experts, c.experts);
    EXPECT_FALSE(host->toolState(form, tbSave));
    EXPECT_FALSE(host->toolState(form, tbCancel));
    EXPECT_TRUE(grid->column(grid->columnByField(QStringLiteral("Item"))).readOnly);
  }
}

// Edits two rows of one level and checks that the id and the parent stay as stored, while caption,
// image and record of the node follow the new values.
TEST_P(CategoryCode, edit_keeps_code_and_parent_and_updates_the_node)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."));
  category(QStringLiteral("01.02."), QStringLiteral("02"), QStringLiteral("道路"), QStringLiteral("01."),
           false, 3);
  category(QStringLiteral("01.02.01."), QStringLiteral("01"), QStringLiteral("高速"),
           QStringLiteral("01.02."));
  // Its Item no longer matches its code: an edit must not code it again.
  category(QStringLiteral("01.03."), QStringLiteral("3"), QStringLiteral("桥梁"), QStringLiteral("01."), true,
           3);
  openForm();
  plat::TreeNode* parent = root()->child(0);
  tree->expandNode(parent);
  ASSERT_NO_FATAL_FAILURE(click(parent));
  plat::TreeNode* road = childById(parent, QStringLiteral("01.02."));
  plat::TreeNode* bridge = childById(parent, QStringLiteral("01.03."));
  ASSERT_TRUE(road && bridge);
  // The node is open before it becomes a class, so the save has to give it the open folder image.
  // The other node stays collapsed and must get the closed one.
  tree->expandNode(road);

  // Class by the check box, panel size from the pick list, name typed.
  const int row = gridRow(QStringLiteral("01.02."));
  grid->setFocus();
  grid->setCurrentIndex(grid->model()->index(row, grid->columnByField(QStringLiteral("IsClass"))));
  // The blank key toggles the check box in the current cell. This change, the panel size and the
  // name all gather in one pending row and are stored by one save.
  QTest::keyClick(grid, Qt::Key_Space);
  grid->setCurrentIndex(grid->model()->index(row, grid->columnByField(QStringLiteral("Experts"))));
  QTest::keyClick(grid, Qt::Key_F2);
  QWidget* pick = QApplication::focusWidget();
  ASSERT_TRUE(pick && pick != grid);
  // The list holds odd sizes, so four steps from 3 lead over 5, 7 and 9 to 11.
  for (int step = 0; step < 4; ++step)
    QTest::keyClick(pick, Qt::Key_Down); // "3 人" down to "11 人"
  QTest::keyClick(pick, Qt::Key_Return);
  ASSERT_NO_FATAL_FAILURE(typeCell(row, QStringLiteral("Name"), QStringLiteral(" 公路 ")));
  EXPECT_TRUE(host->toolState(form, tbSave));
  EXPECT_TRUE(host->toolState(form, tbCancel));
  form->SaveClick();
  EXPECT_FALSE(host->toolState(form, tbSave));
  EXPECT_FALSE(host->toolState(form, tbCancel));

  ASSERT_NO_FATAL_FAILURE(
      typeCell(gridRow(QStringLiteral("01.03.")), QStringLiteral("Name"), QStringLiteral("钢桥")));
  form->SaveClick();

  const auto saved = stored(QStringLiteral("Inc = 1 AND Parent = '01.'"));
  ASSERT_EQ(saved.size(), 2u);
  // The blanks typed around the name are stored as typed; only the node's caption, checked below,
  // is trimmed.
  EXPECT_EQ(saved[0], (QVariantList{QStringLiteral("01.02."), QStringLiteral("01."), QStringLiteral("02"),
                                    QStringLiteral(" 公路 "), 1, 11, 1}));
  EXPECT_EQ(saved[1][0].toString(), QStringLiteral("01.03."));
  EXPECT_EQ(saved[1][1].toString(), QStringLiteral("01."));
  EXPECT_EQ(saved[1][3].toString(), QStringLiteral("钢桥"));

  EXPECT_EQ(parent->count(), 2);
  EXPECT_EQ(road->text(), QStringLiteral("02.公路"));
  EXPECT_EQ(road->imageIndex(), image("Folder") + 1);
  EXPECT_EQ(road->selectedIndex(), image("Folder") + 1);
  EXPECT_TRUE(record(road)->IsClass);
  EXPECT_EQ(record(road)->Experts, 11);
  // The caption takes the stored item "3" and not the last part of the code "03", and the id
  // remains "01.03.".
  EXPECT_EQ(bridge->text(), QStringLiteral("3.钢桥"));
  EXPECT_EQ(bridge->imageIndex(), image("Folder"));
  EXPECT_EQ(record(bridge)->Id, QStringLiteral("01.03."));
}

// Expanding a node exchanges its placeholder for the real children with one query. Opening it a
// second time must neither query again nor add the children twice.
TEST_P(CategoryCode, placeholder_is_replaced_by_the_children_exactly_once)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."), true);
  category(QStringLiteral("01.01."), QStringLiteral("01"), QStringLiteral("道路"), QStringLiteral("01."));
  category(QStringLiteral("01.02."), QStringLiteral("02"), QStringLiteral("桥梁"), QStringLiteral("01."));
  category(QStringLiteral("01.02.01."), QStringLiteral("01"), QStringLiteral("钢桥"),
           QStringLiteral("01.02."));
  openForm();
  plat::TreeNode* node = root()->child(0);
  // Forgets the calls made while the form opened, so that the count below holds only queries
  // caused by expanding.
  host->clearCalls();

  tree->expandNode(node);
  tree->collapseNode(node);
  tree->expandNode(node);

  EXPECT_EQ(captions(node), (QStringList{QStringLiteral("01.道路"), QStringLiteral("02.桥梁")}));
  EXPECT_EQ(node->child(0)->count(), 0);
  ASSERT_EQ(node->child(1)->count(), 1);
  // The grandchildren are not loaded along with the children: "01.02." gets a placeholder of its
  // own.
  EXPECT_TRUE(node->child(1)->child(0)->text().isEmpty());
  int levelQueries = 0;
  // The host records opened datasets of all senders, and the comparison adds 1 only for those sent
  // by the level query.
  for (const auto& call : host->callsOf(QStringLiteral("OnOpenDataSet")))
    levelQueries += call.sender == levels;
  EXPECT_EQ(levelQueries, 1);
  EXPECT_FALSE(levels->active());
}

// Selecting needs the children too, since the grid shows the same level. The placeholder is
// replaced on selection while the node stays closed, and the state image moves from the root to
// the selected node.
TEST_P(CategoryCode, selecting_a_collapsed_node_loads_its_children_without_expanding_it)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."));
  category(QStringLiteral("01.01."), QStringLiteral("01"), QStringLiteral("道路"), QStringLiteral("01."));
  category(QStringLiteral("01.02."), QStringLiteral("02"), QStringLiteral("桥梁"), QStringLiteral("01."));
  openForm();
  plat::TreeNode* node = root()->child(0);

  ASSERT_NO_FATAL_FAILURE(click(node));

  EXPECT_EQ(tree->selected(), node);
  EXPECT_FALSE(node->expanded());
  EXPECT_EQ(captions(node), (QStringList{QStringLiteral("01.道路"), QStringLiteral("02.桥梁")}));
  EXPECT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(node->stateIndex(), image("State"));
  EXPECT_EQ(root()->stateIndex(), -1);
  EXPECT_FALSE(host->toolState(form, tbSave));
  EXPECT_TRUE(host->toolState(form, tbInsert));
  EXPECT_TRUE(host->toolState(form, tbDelete));
}

// The open folder image depends on the class flag and not on having children: "02." has a child as
// well but keeps the item image when it is expanded.
TEST_P(CategoryCode, only_class_nodes_open_their_folder_while_expanded)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."), true);
  category(QStringLiteral("01.01."), QStringLiteral("01"), QStringLiteral("道路"), QStringLiteral("01."));
  category(QStringLiteral("02."), QStringLiteral("02"), QStringLiteral("建筑"), QStringLiteral("."), false);
  category(QStringLiteral("02.01."), QStringLiteral("01"), QStringLiteral("住宅"), QStringLiteral("02."));
  openForm();
  plat::TreeNode* folder = root()->child(0);
  plat::TreeNode* item = root()->child(1);
  const int open = image("Folder") + 1;
  // Pins the order of the image list that all uses of image("Folder") + 1 in these tests rely on.
  ASSERT_EQ(host->images->name(open), QStringLiteral("FolderOpen"));

  tree->expandNode(folder);
  tree->expandNode(item);
  EXPECT_EQ(folder->imageIndex(), open);
  EXPECT_EQ(folder->selectedIndex(), open);
  EXPECT_EQ(item->imageIndex(), image("Item"));

  tree->collapseNode(folder);
  tree->collapseNode(item);
  // Collapsing the root must not give it a folder image, since it has no record to read a class
  // flag from.
  tree->collapseNode(root());
  EXPECT_EQ(folder->imageIndex(), image("Folder"));
  EXPECT_EQ(folder->selectedIndex(), image("Folder"));
  EXPECT_EQ(item->imageIndex(), image("Item"));
  EXPECT_EQ(root()->imageIndex(), image("Inc"));
}

// Walks through three outcomes on one form: a category with children stays without a message, an
// unused one goes from table, grid and tree, and deleting the last row of a level switches the
// commands off.
TEST_P(CategoryCode, delete_removes_an_unused_leaf_and_keeps_a_category_with_children)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."));
  category(QStringLiteral("01.01."), QStringLiteral("01"), QStringLiteral("道路"), QStringLiteral("01."));
  category(QStringLiteral("02."), QStringLiteral("02"), QStringLiteral("建筑"), QStringLiteral("."));
  openForm();

  // 01. has sub-categories: nothing happens, nothing is shown.
  ASSERT_NO_FATAL_FAILURE(clickRow(gridRow(QStringLiteral("01."))));
  form->DeleteClick();
  EXPECT_EQ(stored(QStringLiteral("Id = '01.'")).size(), 1u);
  EXPECT_EQ(root()->count(), 2);
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(host->toolState(form, tbSave));

  // The node of "01." still holds only its placeholder in this test; the next test covers children
  // that are already loaded.
  ASSERT_NO_FATAL_FAILURE(clickRow(gridRow(QStringLiteral("02."))));
  form->DeleteClick();
  EXPECT_TRUE(stored(QStringLiteral("Id = '02.'")).empty());
  EXPECT_EQ(captions(root()), QStringList{QStringLiteral("01.工程")});
  EXPECT_EQ(grid->rowCount(), 1);
  EXPECT_TRUE(host->toolState(form, tbInsert));
  EXPECT_TRUE(host->toolState(form, tbDelete));
  EXPECT_TRUE(shown.empty());

  // The last row of a level: Insert and Delete go off.
  ASSERT_NO_FATAL_FAILURE(click(root()->child(0)));
  ASSERT_NO_FATAL_FAILURE(clickRow(gridRow(QStringLiteral("01.01."))));
  form->DeleteClick();
  EXPECT_EQ(grid->rowCount(), 0);
  EXPECT_EQ(root()->child(0)->count(), 0);
  EXPECT_FALSE(host->toolState(form, tbInsert));
  EXPECT_FALSE(host->toolState(form, tbDelete));
  // With no stored row left, the code column is no longer locked.
  EXPECT_FALSE(grid->column(grid->columnByField(QStringLiteral("Item"))).readOnly);
}

// A refused delete must leave no trace, and the toolbar must not even be set to the same value
// again. The two cases are refused for different reasons: loaded children give no message, a
// reference from an expert gives one.
TEST_P(CategoryCode, refused_deletes_leave_rows_nodes_and_commands_as_they_were)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."));
  category(QStringLiteral("01.01."), QStringLiteral("01"), QStringLiteral("道路"), QStringLiteral("01."));
  category(QStringLiteral("02."), QStringLiteral("02"), QStringLiteral("建筑"), QStringLiteral("."));
  expertHolds(QStringLiteral("02."));
  openForm();
  // The children of 01. are loaded: its node holds a real category, not a placeholder.
  tree->expandNode(root()->child(0));
  ASSERT_EQ(captions(root()->child(0)), QStringList{QStringLiteral("01.道路")});
  ASSERT_TRUE(host->toolState(form, tbInsert));
  ASSERT_TRUE(host->toolState(form, tbDelete));

  const struct {
    const char* name;
    const char* id;
    size_t messages;
  } cases[] = {{"with loaded sub-categories", "01.", 0}, {"held by an expert", "02.", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shown.clear();
    ASSERT_NO_FATAL_FAILURE(clickRow(gridRow(QLatin1String(c.id))));
    // Cleared after the row was picked, because moving to another row may set toolbar states as
    // well. What is recorded from here on comes from the delete alone.
    host->clearCalls();
    form->DeleteClick();

    EXPECT_EQ(shown.size(), c.messages);
    EXPECT_EQ(stored(QStringLiteral("Id = ") + quoted(QLatin1String(c.id))).size(), 1u);
    EXPECT_NE(childById(root(), QLatin1String(c.id)), nullptr);
    EXPECT_EQ(grid->rowCount(), 2);
    // Looks at each recorded setting and not just at the final state, so that switching a command
    // off and on again would be noticed too.
    for (const auto& call : host->callsOf(QStringLiteral("OnSetToolState"))) {
      const int command = call.args[0].toInt();
      EXPECT_TRUE(command != tbInsert && command != tbDelete) << "command " << command << " was set";
    }
    EXPECT_TRUE(host->toolState(form, tbInsert));
    EXPECT_TRUE(host->toolState(form, tbDelete));
    EXPECT_FALSE(host->toolState(form, tbSave));
  }
  EXPECT_EQ(captions(root()->child(0)), QStringList{QStringLiteral("01.道路")});
}

// The grid can know more than the tree: it is queried again on each selection, while a loaded
// level of the tree is kept. A row that has no node must not be deleted, and nothing is said about
// it.
TEST_P(CategoryCode, delete_of_a_row_another_user_added_after_the_level_loaded_deletes_nothing)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."));
  openForm();
  category(QStringLiteral("05."), QStringLiteral("05"), QStringLiteral("新增"), QStringLiteral("."));
  // Selecting the root again requeries the grid; the loaded level is kept.
  ASSERT_NO_FATAL_FAILURE(click(root()->child(0)));
  // Leaving the root and coming back makes the grid read the new row, so it holds two rows while
  // the tree still has one node.
  ASSERT_NO_FATAL_FAILURE(click(root()));
  ASSERT_EQ(grid->rowCount(), 2);
  ASSERT_EQ(childById(root(), QStringLiteral("05.")), nullptr);

  ASSERT_NO_FATAL_FAILURE(clickRow(gridRow(QStringLiteral("05."))));
  form->DeleteClick();

  EXPECT_EQ(stored(QStringLiteral("Id = '05.'")).size(), 1u);
  EXPECT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(captions(root()), QStringList{QStringLiteral("01.工程")});
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(host->toolState(form, tbSave));
}

// Checks the whole message request, first with the form's own texts and then with texts supplied
// by the host.
TEST_P(CategoryCode, delete_of_a_category_an_expert_holds_is_refused_with_a_message)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."));
  expertHolds(QStringLiteral("01."));
  const struct {
    const char* name;
    QMap<QString, QString> texts;
    QString text;
    QString title;
  } cases[] = {
      {"defaults", {}, QStringLiteral("记录已被引用，无法删除!"), QStringLiteral("信息")},
      {"host texts",
       {{QStringLiteral("Msg.NoDelete"), QStringLiteral("不能删除")},
        {QStringLiteral("Msg.Title"), QStringLiteral("提示")}},
       QStringLiteral("不能删除"),
       QStringLiteral("提示")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shown.clear();
    openForm();
    // Set after the form has opened, so this also shows that the text is fetched when the message
    // is needed and not at creation.
    host->messages = c.texts;
    ASSERT_NO_FATAL_FAILURE(clickRow(gridRow(QStringLiteral("01."))));
    form->DeleteClick();

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, c.text);
    EXPECT_EQ(shown[0].title, c.title);
    EXPECT_EQ(shown[0].owner, nullptr);
    EXPECT_EQ(shown[0].buttons, int(plat::mbOk));
    EXPECT_EQ(shown[0].icon, plat::MessageIcon::None);
    // The form must name itself both as sender and as argument whenever it asks the host for a
    // text.
    for (const auto& call : host->callsOf(QStringLiteral("OnGetMessageText"))) {
      EXPECT_EQ(call.sender, form);
      EXPECT_EQ(call.args[0].value<QObject*>(), form);
    }
    EXPECT_EQ(stored(QStringLiteral("Id = '01.'")).size(), 1u);
    EXPECT_EQ(root()->count(), 1);
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_FALSE(host->toolState(form, tbSave));
    // Ends the round with no host left, so the next case starts with a fresh window and the
    // default texts.
    host.reset();
  }
}

// Deleting while a new row is pending means dropping that row. The row is complete and could be
// stored, so a save slipping in on the way would show as a second row in the table.
TEST_P(CategoryCode, delete_discards_a_pending_new_row)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."));
  openForm();
  form->AppendClick();
  // A row that would store: code and name both typed.
  ASSERT_NO_FATAL_FAILURE(typeCell(rows->recNo(), QStringLiteral("Item"), QStringLiteral("05")));
  ASSERT_NO_FATAL_FAILURE(typeCell(rows->recNo(), QStringLiteral("Name"), QStringLiteral("新类")));
  ASSERT_EQ(rows->state(), plat::DataSetState::Insert);
  EXPECT_TRUE(host->toolState(form, tbDelete));

  form->DeleteClick();

  EXPECT_EQ(rows->state(), plat::DataSetState::Browse);
  EXPECT_EQ(grid->rowCount(), 1);
  EXPECT_EQ(root()->count(), 1);
  EXPECT_FALSE(host->toolState(form, tbSave));
  EXPECT_FALSE(host->toolState(form, tbCancel));
  // Saving and moving on find nothing left to store.
  form->SaveClick();
  ASSERT_NO_FATAL_FAILURE(click(root()->child(0)));
  // Counts the whole table: only the category inserted at the start may be there after Save and
  // after the change of selection.
  EXPECT_EQ(stored(QStringLiteral("1 = 1")).size(), 1u);
  EXPECT_EQ(captions(root()), QStringList{QStringLiteral("01.工程")});
  EXPECT_TRUE(shown.empty());
}

TEST_P(CategoryCode, edit_of_a_row_another_user_removed_is_refused_with_its_reason_and_kept)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."));
  category(QStringLiteral("02."), QStringLiteral("02"), QStringLiteral("建筑"), QStringLiteral("."), false,
           7);
  openForm();
  // Removes the row behind the form's back. The grid still shows it, so the edit can begin and the
  // conflict appears only at the save.
  db().exec(QStringLiteral("DELETE FROM TEN_CATEGORY WHERE Id = '02.'"));

  ASSERT_NO_FATAL_FAILURE(
      typeCell(gridRow(QStringLiteral("02.")), QStringLiteral("Name"), QStringLiteral("土木")));
  ASSERT_EQ(rows->state(), plat::DataSetState::Edit);
  ASSERT_TRUE(host->toolState(form, tbSave));
  form->SaveClick();

  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].text.contains(QStringLiteral("其他用户"))) << shown[0].text.toStdString();
  EXPECT_FALSE(shown[0].detail.isEmpty());
  EXPECT_EQ(shown[0].title, QStringLiteral("信息"));
  // The refused edit stays open with the typed name, while the node keeps the last stored caption
  // and panel size. The user can still read what was typed before cancelling.
  EXPECT_EQ(rows->state(), plat::DataSetState::Edit);
  EXPECT_EQ(grid->displayText(rows->recNo(), grid->columnByField(QStringLiteral("Name"))),
            QStringLiteral("土木"));
  plat::TreeNode* node = childById(root(), QStringLiteral("02."));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->text(), QStringLiteral("02.建筑"));
  EXPECT_EQ(record(node)->Experts, 7);
  EXPECT_TRUE(host->toolState(form, tbSave));
  EXPECT_TRUE(host->toolState(form, tbCancel));

  form->CancelClick();
  EXPECT_EQ(rows->state(), plat::DataSetState::Browse);
  EXPECT_FALSE(host->toolState(form, tbSave));
  EXPECT_TRUE(stored(QStringLiteral("Id = '02.'")).empty());
}

// Changing the selection first has to store the pending row. When that is refused, the old node
// stays selected and the input is kept. After the correction the same click stores the row and
// moves on.
TEST_P(CategoryCode, refused_row_keeps_the_selection_and_the_input_until_it_is_corrected)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."));
  category(QStringLiteral("02."), QStringLiteral("02"), QStringLiteral("建筑"), QStringLiteral("."));
  category(QStringLiteral("02.01."), QStringLiteral("01"), QStringLiteral("住宅"), QStringLiteral("02."));
  openForm();
  const struct {
    const char* name;
    const char* item;
    const char* rowName; // empty: no name typed
    const char* reason;
    bool fromDatabase; // the database's own text comes as the detail
    const char* field; // what the user corrects...
    const char* correction;
    const char* storedId;
  } cases[] = {
      {"duplicate code", "01", "重复", "编码“01.”已经存在", true, "Item", "03", "03."},
      {"missing name", "08", "", "名称不能为空", false, "Name", "新类", "08."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shown.clear();
    // The first case ends with "02." selected, so each case has to go back to the root, where its
    // new row belongs.
    ASSERT_NO_FATAL_FAILURE(click(root()));
    form->AppendClick();
    ASSERT_NO_FATAL_FAILURE(typeCell(rows->recNo(), QStringLiteral("Item"), QLatin1String(c.item)));
    if (*c.rowName) {
      ASSERT_NO_FATAL_FAILURE(typeCell(rows->recNo(), QStringLiteral("Name"), QString::fromUtf8(c.rowName)));
    }
    // Taken while the new row is pending, so it counts stored rows only.
    const size_t before = stored(QStringLiteral("Inc = 1")).size();

    // This click is what triggers the save; SaveClick() is not called in this test.
    ASSERT_NO_FATAL_FAILURE(click(root()->child(1)));

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.contains(QString::fromUtf8(c.reason))) << shown[0].text.toStdString();
    // A duplicate code is found by the database, so its own text comes along as detail. A missing
    // name is found by the form itself, so there is nothing to add.
    EXPECT_EQ(shown[0].detail.isEmpty(), !c.fromDatabase);
    EXPECT_EQ(tree->selected(), root());
    EXPECT_EQ(rows->state(), plat::DataSetState::Insert);
    EXPECT_EQ(grid->displayText(rows->recNo(), grid->columnByField(QStringLiteral("Item"))),
              QLatin1String(c.item));
    EXPECT_EQ(grid->displayText(rows->recNo(), grid->columnByField(QStringLiteral("Name"))),
              QString::fromUtf8(c.rowName));
    EXPECT_EQ(stored(QStringLiteral("Inc = 1")).size(), before);
    // The refused duplicate "01." must not have overwritten the category that already has this
    // code.
    EXPECT_EQ(stored(QStringLiteral("Id = '01.'"))[0][3].toString(), QStringLiteral("工程"));
    // One stored row, "02.01.", lies below "02." and not below the root. In the first case 3
    // stored rows therefore mean 2 nodes at the top.
    EXPECT_EQ(root()->count(), int(before) - 1);
    EXPECT_TRUE(host->toolState(form, tbSave));

    // Corrected, it is stored under the node it was typed in, and the selection moves on.
    ASSERT_NO_FATAL_FAILURE(typeCell(rows->recNo(), QLatin1String(c.field), QString::fromUtf8(c.correction)));
    // New nodes are added at the end, so child 1 is still "02." in both cases.
    ASSERT_NO_FATAL_FAILURE(click(root()->child(1)));
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(tree->selected(), root()->child(1));
    const auto saved = stored(QStringLiteral("Id = ") + quoted(QLatin1String(c.storedId)));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0][1].toString(), QStringLiteral("."));
    EXPECT_NE(childById(root(), QLatin1String(c.storedId)), nullptr);
  }
}
TEST_P(CategoryCode, pending_row_is_stored_under_its_node_before_the_selection_moves)
{
  // The panel size 9 differs from the root's default of 5. If the row were stored after the
  // selection had moved, it would get the wrong parent and the wrong size.
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."), false,
           9);
  openForm();
  form->AppendClick();
  ASSERT_NO_FATAL_FAILURE(typeCell(rows->recNo(), QStringLiteral("Item"), QStringLiteral("05")));
  // The name is still in the open editor when the user clicks the tree.
  ASSERT_NO_FATAL_FAILURE(typeCell(rows->recNo(), QStringLiteral("Name"), QStringLiteral("新类"), false));

  // The form has to take the text out of the open editor, store the row under the root and only
  // then move the selection.
  ASSERT_NO_FATAL_FAILURE(click(root()->child(0)));

  const auto saved = stored(QStringLiteral("Id = '05.'"));
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0][1].toString(), QStringLiteral("."));
  EXPECT_EQ(saved[0][5].toInt(), 5);
  EXPECT_EQ(captions(root()), (QStringList{QStringLiteral("01.工程"), QStringLiteral("05.新类")}));
  EXPECT_EQ(tree->selected(), root()->child(0));
  // "01." has no children; an empty grid shows that it was queried for the new selection.
  EXPECT_EQ(grid->rowCount(), 0);
}

// Leaving a pending row for another row of the grid saves it as well. After a refusal the current
// row, its input and its insert state must all stay.
TEST_P(CategoryCode, refused_row_left_in_the_grid_stays_with_its_reason)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."));
  category(QStringLiteral("02."), QStringLiteral("02"), QStringLiteral("建筑"), QStringLiteral("."));
  openForm();
  form->AppendClick();
  ASSERT_NO_FATAL_FAILURE(typeCell(rows->recNo(), QStringLiteral("Item"), QStringLiteral("02")));
  ASSERT_NO_FATAL_FAILURE(typeCell(rows->recNo(), QStringLiteral("Name"), QStringLiteral("重复")));
  const int pending = rows->recNo();

  // Clicked by hand and not through clickRow(), which would fail because the record is expected
  // not to move.
  const QRect first = grid->visualRect(grid->model()->index(0, grid->columnByField(QStringLiteral("Name"))));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, first.center());
  QApplication::processEvents();

  // Told once, in the form's words; the grid's own report stays silent (the fixture checks).
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].text.contains(QStringLiteral("编码“02.”已经存在"))) << shown[0].text.toStdString();
  EXPECT_EQ(rows->state(), plat::DataSetState::Insert);
  EXPECT_EQ(rows->recNo(), pending);
  EXPECT_EQ(grid->currentIndex().row(), pending);
  // Two stored rows and the pending one; the tree below counts only the stored two.
  EXPECT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(root()->count(), 2);
  EXPECT_EQ(stored(QStringLiteral("Id = '02.'"))[0][3].toString(), QStringLiteral("建筑"));
  EXPECT_TRUE(host->toolState(form, tbSave));
}
// Save and Cancel must be on exactly while a row is pending, whether it came from Append, from
// Insert or from typing into an existing row.
TEST_P(CategoryCode, toolbar_follows_the_grid)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."));
  openForm();
  const auto state = [this](TUserToolBar command) { return host->toolState(form, command); };

  form->AppendClick();
  EXPECT_TRUE(state(tbSave));
  EXPECT_TRUE(state(tbCancel));
  EXPECT_TRUE(state(tbDelete));
  form->CancelClick();
  EXPECT_FALSE(state(tbSave));
  EXPECT_FALSE(state(tbCancel));
  EXPECT_EQ(grid->rowCount(), 1);

  form->InsertClick();
  EXPECT_EQ(rows->state(), plat::DataSetState::Insert);
  EXPECT_TRUE(state(tbSave));
  form->CancelClick();

  ASSERT_NO_FATAL_FAILURE(
      typeCell(gridRow(QStringLiteral("01.")), QStringLiteral("Name"), QStringLiteral("工程学")));
  EXPECT_TRUE(state(tbSave));
  EXPECT_TRUE(state(tbCancel));
  form->CancelClick();
  EXPECT_FALSE(state(tbSave));
  EXPECT_FALSE(state(tbCancel));
  EXPECT_EQ(root()->child(0)->text(), QStringLiteral("01.工程"));

  // Commands this form never offers, and every state sent as the form itself.
  for (const auto& call : host->callsOf(QStringLiteral("OnSetToolState"))) {
    EXPECT_EQ(call.sender, form);
    const int command = call.args[0].toInt();
    if (call.args[1].toBool()) {
      EXPECT_TRUE(command == tbSave || command == tbAppend || command == tbInsert || command == tbCancel ||
                  command == tbDelete)
          << "enabled command " << command;
    }
  }
}

TEST_P(CategoryCode, empty_level_and_failed_load_raise_no_error)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."));
  category(QStringLiteral("01.01."), QStringLiteral("01"), QStringLiteral("道路"), QStringLiteral("01."));
  category(QStringLiteral("02."), QStringLiteral("02"), QStringLiteral("建筑"), QStringLiteral("."));
  openForm();

  // A level that failed to load stays empty; the host has reported it.
  host->failNextOpen = true;
  tree->expandNode(root()->child(0));
  // The placeholder goes even though the load failed, so an empty level is left and not a blank
  // node.
  EXPECT_EQ(root()->child(0)->count(), 0);
  EXPECT_FALSE(levels->active());
  EXPECT_EQ(host->openErrors.size(), 1);

  ASSERT_NO_FATAL_FAILURE(click(root()->child(1)));
  EXPECT_EQ(grid->rowCount(), 0);
  EXPECT_FALSE(host->toolState(form, tbInsert));
  EXPECT_FALSE(host->toolState(form, tbDelete));
  EXPECT_FALSE(grid->column(grid->columnByField(QStringLiteral("Item"))).readOnly);
  // On an empty grid each command has to cope with having no current row. The sequence also
  // cancels a fresh row and deletes directly afterwards; neither a message nor a change to the
  // three stored rows may result.
  form->DeleteClick();
  form->CancelClick();
  form->SaveClick();
  form->AppendClick();
  form->CancelClick();
  form->DeleteClick();
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(stored(QStringLiteral("Inc = 1")).size(), 3u);
}

TEST_P(CategoryCode, codes_with_wildcards_quotes_and_blanks_reach_the_database_bound)
{
  // "_" and "%" are wildcards of SQL's LIKE, and the single quote ends a text literal. All four
  // codes have to work both as the parent of a query and as the start of a new id.
  const QStringList parents = {QStringLiteral("a_."), QStringLiteral("5%."), QStringLiteral("O'K."),
                               QStringLiteral("x y.")};
  for (const QString& id : parents)
    category(id, id.chopped(1), QStringLiteral("类") + id, QStringLiteral("."));
  // Decoys a pattern or a spliced text would take for children of the codes above.
  category(QStringLiteral("ab."), QStringLiteral("ab"), QStringLiteral("乙"), QStringLiteral("."));
  // A pattern built from "a_." would also match "ab.1.", because "_" stands for any one character.
  // The counts below would then be too high.
  category(QStringLiteral("ab.1."), QStringLiteral("1"), QStringLiteral("乙一"), QStringLiteral("ab."));
  category(QStringLiteral("a_.1."), QStringLiteral("1"), QStringLiteral("甲一"), QStringLiteral("a_."));
  openForm();

  for (const QString& id : parents) {
    SCOPED_TRACE(id.toStdString());
    plat::TreeNode* node = childById(root(), id);
    ASSERT_NE(node, nullptr);
    ASSERT_NO_FATAL_FAILURE(click(node));
    form->AppendClick();
    ASSERT_NO_FATAL_FAILURE(typeCell(rows->recNo(), QStringLiteral("Item"), QStringLiteral("Z'")));
    ASSERT_NO_FATAL_FAILURE(typeCell(rows->recNo(), QStringLiteral("Name"), QStringLiteral("新")));
    form->SaveClick();
    const auto saved = stored(QStringLiteral("Parent = ") + quoted(id));
    // "a_." already had one stored child and the others had none, so after the new row they hold 2
    // and 1.
    const int expected = id == QStringLiteral("a_.") ? 2 : 1;
    ASSERT_EQ(saved.size(), size_t(expected));
    // The rows come sorted by id, and "Z'" sorts behind "1", so the new row is the last one.
    EXPECT_EQ(saved.back()[0].toString(), id + QStringLiteral("Z'."));
    EXPECT_EQ(grid->rowCount(), expected);
    EXPECT_EQ(node->count(), expected);
  }
}

// Minimizing and restoring shows the form again. Its set-up must not run a second time, which
// would add another root.
TEST_P(CategoryCode, minimizing_and_restoring_keeps_one_root)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."));
  openForm();
  form->subWindow()->showMinimized();
  QApplication::processEvents();
  form->subWindow()->showNormal();
  QApplication::processEvents();
  form->subWindow()->showMaximized();
  QApplication::processEvents();
  EXPECT_EQ(tree->topLevelItemCount(), 1);
}

TEST_P(CategoryCode, closing_the_form_frees_it_with_its_nodes)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."));
  openForm();
  // Becomes null when the form is destroyed; the plain pointer would give no sign of it.
  QPointer<QObject> alive(form);
  form->subWindow()->close();
  QApplication::processEvents();
  // Closing only schedules the deletion. processEvents() does not reliably carry out deferred
  // deletes, so they are sent explicitly here.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
}

// Runs the same checks as tenant 1 and as tenant 2, so a tenant number fixed in some query cannot
// pass both rounds.
TEST_P(CategoryCode, tree_and_grid_hold_the_rows_of_the_hosts_tenant_only)
{
  for (const int inc : {1, 2}) {
    SCOPED_TRACE(inc);
    // Gives the opposite tenant: 2 for 1 and 1 for 2.
    const int other = 3 - inc;
    db().exec(QStringLiteral("DELETE FROM TEN_CATEGORY"));
    category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."), false,
             9, inc);
    category(QStringLiteral("01.01."), QStringLiteral("01"), QStringLiteral("道路"), QStringLiteral("01."),
             false, 5, inc);
    category(QStringLiteral("02."), QStringLiteral("02"), QStringLiteral("建筑"), QStringLiteral("."), false,
             5, inc);
    // Decoys of the other tenant: a top-level row, a child of 01. and the only child of 02.
    category(QStringLiteral("03."), QStringLiteral("03"), QStringLiteral("他人"), QStringLiteral("."), false,
             5, other);
    category(QStringLiteral("01.09."), QStringLiteral("09"), QStringLiteral("他人"), QStringLiteral("01."),
             false, 5, other);
    category(QStringLiteral("02.01."), QStringLiteral("01"), QStringLiteral("他人"), QStringLiteral("02."),
             false, 5, other);
    openForm(inc);

    EXPECT_EQ(captions(root()), (QStringList{QStringLiteral("01.工程"), QStringLiteral("02.建筑")}));
    EXPECT_EQ(grid->rowCount(), 2);
    plat::TreeNode* building = childById(root(), QStringLiteral("02."));
    ASSERT_NE(building, nullptr);
    // The search for children must filter by tenant too. "02." has a child only in the other
    // tenant, so it may not offer to expand.
    EXPECT_EQ(building->count(), 0) << "a child of another tenant gave a placeholder";

    plat::TreeNode* works = childById(root(), QStringLiteral("01."));
    ASSERT_NE(works, nullptr);
    ASSERT_NO_FATAL_FAILURE(click(works));
    EXPECT_EQ(captions(works), QStringList{QStringLiteral("01.道路")});
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(gridRow(QStringLiteral("01.09.")), -1);

    // A new row takes the host's tenant.
    form->AppendClick();
    ASSERT_NO_FATAL_FAILURE(typeCell(rows->recNo(), QStringLiteral("Item"), QStringLiteral("02")));
    ASSERT_NO_FATAL_FAILURE(typeCell(rows->recNo(), QStringLiteral("Name"), QStringLiteral("桥梁")));
    form->SaveClick();
    const auto saved = stored(QStringLiteral("Id = '01.02.'"));
    ASSERT_EQ(saved.size(), 1u);
    // The panel size 9 comes from this tenant's "01.", the only row here with that value.
    EXPECT_EQ(saved[0][5].toInt(), 9);
    EXPECT_EQ(saved[0][6].toInt(), inc);

    ASSERT_NO_FATAL_FAILURE(click(building));
    EXPECT_EQ(grid->rowCount(), 0);
    EXPECT_EQ(building->count(), 0);
    host.reset();
  }
}

TEST_P(CategoryCode, class_flags_are_read_through_the_host_and_the_grid_opens_on_its_own)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."));
  category(QStringLiteral("01.01."), QStringLiteral("01"), QStringLiteral("道路"), QStringLiteral("01."));
  // This host answers every flag as set, whatever the database holds.
  answerServices = [](TUserForm& created) {
    created.OnFieldAsBoolean = [](const plat::Field&) { return true; };
  };
  openForm();

  // Loading a level.
  plat::TreeNode* works = root()->child(0);
  EXPECT_TRUE(record(works)->IsClass);
  EXPECT_EQ(works->imageIndex(), image("Folder"));

  // Posting a new row and an edit.
  ASSERT_NO_FATAL_FAILURE(click(works));
  form->AppendClick();
  ASSERT_NO_FATAL_FAILURE(typeCell(rows->recNo(), QStringLiteral("Item"), QStringLiteral("02")));
  ASSERT_NO_FATAL_FAILURE(typeCell(rows->recNo(), QStringLiteral("Name"), QStringLiteral("桥梁")));
  form->SaveClick();
  plat::TreeNode* added = childById(works, QStringLiteral("01.02."));
  ASSERT_NE(added, nullptr);
  EXPECT_TRUE(record(added)->IsClass);
  EXPECT_EQ(added->imageIndex(), image("Folder"));
  // The answer only shapes the node; the value written to the table is still the unset one.
  EXPECT_EQ(stored(QStringLiteral("Id = '01.02.'"))[0][4].toInt(), 0);

  plat::TreeNode* road = childById(works, QStringLiteral("01.01."));
  ASSERT_NE(road, nullptr);
  // Cleared by hand, because loading the level had already set it. Only the save of the edit can
  // now turn it back to true.
  record(road)->IsClass = false;
  ASSERT_NO_FATAL_FAILURE(
      typeCell(gridRow(QStringLiteral("01.01.")), QStringLiteral("Name"), QStringLiteral("公路")));
  form->SaveClick();
  EXPECT_TRUE(record(road)->IsClass);
  EXPECT_EQ(road->imageIndex(), image("Folder"));

  // Every statement the host opened was a level of the tree; the grid's query opens itself.
  const auto opens = host->callsOf(QStringLiteral("OnOpenDataSet"));
  ASSERT_FALSE(opens.empty());
  for (const auto& call : opens) {
    EXPECT_EQ(call.sender, levels);
    EXPECT_NE(call.args.value(0).toString(), QStringLiteral("SELECT * FROM TEN_CATEGORY"));
  }
}

TEST_P(CategoryCode, a_database_that_refuses_writes_says_so_and_keeps_the_input)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."));
  // Set after the row was inserted and before openForm(), which picks up the connection string.
  // The test itself keeps writing and reading through its normal connection.
  connection = readOnlyConnection();
  openForm();
  ASSERT_EQ(grid->rowCount(), 1);
  const struct {
    const char* name;
    bool newRow;
  } cases[] = {{"new row", true}, {"edited row", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shown.clear();
    // The edited case changes the stored row "01."; the other case replaces this number with that
    // of its new row.
    int row = gridRow(QStringLiteral("01."));
    if (c.newRow) {
      form->AppendClick();
      row = rows->recNo();
      ASSERT_NO_FATAL_FAILURE(typeCell(row, QStringLiteral("Item"), QStringLiteral("05")));
    }
    ASSERT_NO_FATAL_FAILURE(typeCell(row, QStringLiteral("Name"), QStringLiteral("新类")));
    form->SaveClick();

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("不允许写入"))) << shown[0].text.toStdString() << "\n"
                                                                      << shown[0].detail.toStdString();
    EXPECT_FALSE(shown[0].detail.isEmpty());
    // True for a new row as well as for an edited one, so one check serves both cases.
    EXPECT_TRUE(rows->editing());
    EXPECT_EQ(grid->displayText(rows->recNo(), grid->columnByField(QStringLiteral("Name"))),
              QStringLiteral("新类"));
    EXPECT_EQ(captions(root()), QStringList{QStringLiteral("01.工程")});
    const auto all = stored(QStringLiteral("1 = 1"));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0][3].toString(), QStringLiteral("工程"));

    // Ends the refused row, so that the second case starts from a grid with the one stored row.
    form->CancelClick();
    EXPECT_EQ(rows->state(), plat::DataSetState::Browse);
    EXPECT_EQ(grid->rowCount(), 1);
  }
}

// Refuses every write of TEN_CATEGORY at the moment it is to be stored for good, until released:
// on SQLite another program reads the file, so the commit cannot take it; on PostgreSQL a check
// that runs at the commit refuses it, as a deadlock would.
class LateRefusal {
public:
  // Starts the refusal at once, so create it after the input has been typed and directly before
  // the save under test. It works on the test's own connection and leaves the form's statements
  // alone until the commit.
  explicit LateRefusal(TestDatabase& db) : db_(db)
  {
    if (db_.backend() == Backend::SQLite) {
      // busy_timeout belongs to a connection and not to the file. It is therefore set through a
      // plat::Query with the same connection string the form uses, so that the refused commit
      // gives up after 300 ms.
      plat::Query wait;
      wait.setConnectionString(db_.connectionString());
      wait.setSql({QStringLiteral("PRAGMA busy_timeout = 300")});
      wait.execSql();
      // BEGIN alone takes no lock in SQLite. The read that follows takes a shared lock and holds
      // it until the transaction ends, and this lock keeps a writer from finishing its commit.
      db_.exec(QStringLiteral("BEGIN"));
      db_.select(QStringLiteral("SELECT COUNT(*) FROM TEN_CATEGORY"));
      return;
    }
    QString error;
    EXPECT_TRUE(
        db_.tryExec(QStringLiteral("CREATE FUNCTION refuse_late() RETURNS trigger LANGUAGE plpgsql AS "
                                   "$$ BEGIN RAISE EXCEPTION 'deadlock detected' USING ERRCODE = "
                                   "'40P01'; END $$"),
                    &error))
        << error.toStdString();
    // A deferred constraint trigger runs at the commit and not at the statement, so the insert or
    // update itself succeeds and the failure comes as late as possible.
    db_.exec(QStringLiteral("CREATE CONSTRAINT TRIGGER refuse_late AFTER INSERT OR UPDATE ON TEN_CATEGORY "
                            "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION refuse_late()"));
  }
  // May be called more than once; exchange() lets only the first call act. On PostgreSQL the
  // trigger is dropped before the function, because a function still used by a trigger cannot be
  // dropped.
  void release()
  {
    if (std::exchange(released_, true))
      return;
    if (db_.backend() == Backend::SQLite)
      db_.exec(QStringLiteral("ROLLBACK"));
    else
      db_.exec(QStringLiteral("DROP TRIGGER refuse_late ON TEN_CATEGORY; DROP FUNCTION refuse_late()"));
  }
  // Covers the test that stops at a failed assertion before it calls release(); the lock or
  // trigger would otherwise stay in force during the clean-up.
  ~LateRefusal() { release(); }

private:
  // Only a reference: the database has to outlive this object.
  TestDatabase& db_;
  bool released_ = false;
};

// The statement has already succeeded when the commit fails, so the form must not yet have treated
// the row as stored. Insert or edit state, typed values and tree have to be as they were before
// Save.
TEST_P(CategoryCode, a_row_the_database_refuses_at_its_commit_stays_as_typed_and_is_stored_on_the_next_save)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."));
  openForm();
  const struct {
    const char* what;
    bool newRow;
    QString id;
    QString name; // what is typed
  } cases[] = {{"new row", true, QStringLiteral("05."), QStringLiteral("新类")},
               {"renamed row", false, QStringLiteral("01."), QStringLiteral("改名")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    shown.clear();
    int row = gridRow(QStringLiteral("01."));
    if (c.newRow) {
      form->AppendClick();
      row = rows->recNo();
      ASSERT_NO_FATAL_FAILURE(typeCell(row, QStringLiteral("Item"), QStringLiteral("05")));
    }
    ASSERT_NO_FATAL_FAILURE(typeCell(row, QStringLiteral("Name"), c.name));
    const QStringList before = captions(root());
    // Created after typing, so that nothing but the save meets the refusal.
    LateRefusal refusal(db());
    form->SaveClick();

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("分类没有保存")) &&
                shown[0].text.contains(QStringLiteral("占用")))
        << shown[0].text.toStdString() << "\n"
        << shown[0].detail.toStdString();
    EXPECT_FALSE(shown[0].detail.isEmpty());
    EXPECT_EQ(rows->state(), c.newRow ? plat::DataSetState::Insert : plat::DataSetState::Edit);
    EXPECT_EQ(rows->recNo(), row);
    EXPECT_EQ(grid->displayText(row, grid->columnByField(QStringLiteral("Name"))), c.name);
    // The item is the id without its dot: "05." gives "05".
    EXPECT_EQ(grid->displayText(row, grid->columnByField(QStringLiteral("Item"))),
              c.id.left(c.id.size() - 1));
    EXPECT_TRUE(host->toolState(form, tbSave));
    EXPECT_TRUE(host->toolState(form, tbCancel));
    EXPECT_EQ(captions(root()), before);
    // Released before reading: on SQLite this ends the read transaction of the test's connection,
    // so the next query sees the current state of the table.
    refusal.release();
    EXPECT_EQ(stored(QStringLiteral("Name = ") + quoted(c.name)).size(), 0u);

    // Once the database lets it, the same Save stores what was typed.
    form->SaveClick();
    // Still the one message of the refused attempt; the second save adds none.
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(rows->state(), plat::DataSetState::Browse);
    const auto kept = stored(QStringLiteral("Name = ") + quoted(c.name));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0][0].toString(), c.id);
    EXPECT_TRUE(captions(root()).contains(c.id.left(c.id.size() - 1) + QLatin1Char('.') + c.name))
        << captions(root()).join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(host->toolState(form, tbSave));
  }
}

// A value that is still in an open cell editor has to be stored by every way of saving. Five ways
// are combined with two kinds of editor, a text field and a pick list, and each pair gets a fresh
// host.
TEST_P(CategoryCode, save_takes_the_open_cell_editor_whichever_way_it_starts)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."), false,
           5);
  category(QStringLiteral("02."), QStringLiteral("02"), QStringLiteral("建筑"), QStringLiteral("."));
  enum class Way { ToolButton, CtrlS, SelectionChange, HostCommand, Closing };
  const struct {
    const char* name;
    Way way;
  } ways[] = {{"tool button", Way::ToolButton},
              {"Ctrl+S", Way::CtrlS},
              {"selection change", Way::SelectionChange},
              {"host command", Way::HostCommand},
              {"closing the window", Way::Closing}};
  // Needed for the way that closes the window; the other ways raise no question.
  closeAnswer = plat::mbSave;
  for (const auto& w : ways) {
    for (const QString& field : {QStringLiteral("Name"), QStringLiteral("Experts")}) {
      SCOPED_TRACE(std::string(w.name) + ", " + field.toStdString());
      // Earlier rounds have changed the row, so name and panel size are put back before the form
      // loads them.
      db().exec(QStringLiteral("UPDATE TEN_CATEGORY SET Name = '工程', Experts = 5 WHERE Id = '01.'"));
      openForm();
      // The host's toolbar: a button that takes no focus, and Ctrl+S.
      auto* bar = host->addToolBar(QStringLiteral("工具"));
      QAction* save = bar->addAction(QStringLiteral("保存"));
      save->setShortcut(QKeySequence::Save);
      host->addAction(save);
      bar->show();
      // The form is the context object, so the connection ends with it when the window closes.
      // boundary() wraps the slot so that an error inside it does not travel through Qt's event
      // handling.
      QObject::connect(save, &QAction::triggered, form, plat::boundary([this] { form->SaveClick(); }));
      // The closing case destroys the form, so it is checked through this pointer and no longer
      // through form.
      QPointer<TUserForm> alive(form);

      ASSERT_NO_FATAL_FAILURE(leaveEditorOpen(gridRow(QStringLiteral("01.")), field));
      switch (w.way) {
      case Way::ToolButton:
        QTest::mouseClick(bar->widgetForAction(save), Qt::LeftButton);
        break;
      case Way::CtrlS:
        // Sent to the cell editor, which has the focus, so the shortcut must get through while a
        // cell is being edited.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        break;
      case Way::SelectionChange:
        // Selected by code and not by a click, so the editor does not lose the focus to the mouse
        // first.
        tree->select(childById(root(), QStringLiteral("02.")));
        break;
      case Way::HostCommand:
        form->SaveClick();
        break;
      case Way::Closing:
        form->subWindow()->close();
        break;
      }
      QApplication::processEvents();

      const auto saved = stored(QStringLiteral("Id = '01.'"));
      ASSERT_EQ(saved.size(), 1u);
      const bool name = field == QLatin1String("Name");
      EXPECT_EQ(saved[0][3].toString(), name ? QStringLiteral("公路") : QStringLiteral("工程"));
      // leaveEditorOpen() moves the pick list one step, from 5 to 7, and leaves the name alone;
      // for the name it is the other way round.
      EXPECT_EQ(saved[0][5].toInt(), name ? 5 : 7);
      EXPECT_TRUE(shown.empty());
      if (w.way == Way::Closing) {
        // A value that exists only in the open editor already counts as a pending change, so
        // closing must ask.
        EXPECT_EQ(asked.size(), 1u);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(alive.isNull());
      } else {
        EXPECT_FALSE(rows->editing());
        EXPECT_FALSE(grid->cellEditorOpen());
        plat::TreeNode* node = childById(root(), QStringLiteral("01."));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->text(), name ? QStringLiteral("01.公路") : QStringLiteral("01.工程"));
        EXPECT_EQ(record(node)->Experts, name ? 5 : 7);
      }
      asked.clear();
      host.reset();
    }
  }
}

// An empty code at the top level would give the id ".", which is the marker rows use for the root
// as their parent. A dot inside a code would fake a level: "4.1" would become "4.1." and read as a
// child of "4.".
TEST_P(CategoryCode, codes_that_would_break_the_tree_are_refused_before_the_post)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."));
  openForm();
  const struct {
    const char* name;
    bool underACategory;
    const char* item;
    const char* rule;
  } cases[] = {
      {"empty code at the top level", false, "", "编码不能为空"},
      {"code holding a dot at the top level", false, "4.1", "不能含有“.”"},
      {"code holding a dot below a category", true, "1.", "不能含有“.”"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shown.clear();
    plat::TreeNode* parent = c.underACategory ? root()->child(0) : root();
    ASSERT_NO_FATAL_FAILURE(click(parent));
    form->AppendClick();
    if (*c.item) {
      ASSERT_NO_FATAL_FAILURE(typeCell(rows->recNo(), QStringLiteral("Item"), QLatin1String(c.item)));
    }
    ASSERT_NO_FATAL_FAILURE(typeCell(rows->recNo(), QStringLiteral("Name"), QStringLiteral("新类")));
    form->SaveClick();

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.contains(QString::fromUtf8(c.rule))) << shown[0].text.toStdString();
    // No detail means that the form itself refused the row and the database was not asked.
    EXPECT_TRUE(shown[0].detail.isEmpty());
    EXPECT_EQ(rows->state(), plat::DataSetState::Insert);
    EXPECT_EQ(grid->displayText(rows->recNo(), grid->columnByField(QStringLiteral("Item"))),
              QLatin1String(c.item));
    EXPECT_EQ(grid->displayText(rows->recNo(), grid->columnByField(QStringLiteral("Name"))),
              QStringLiteral("新类"));
    EXPECT_EQ(stored(QStringLiteral("1 = 1")).size(), 1u);
    // The root keeps its one node and "01." still has no child.
    EXPECT_EQ(parent->count(), c.underACategory ? 0 : 1);
    form->CancelClick();
  }
}

TEST_P(CategoryCode, row_stored_with_the_roots_marker_shows_under_the_root_without_a_node_and_can_be_deleted)
{
  // The row is its own parent, with "." as both id and parent. As a node it would be listed below
  // itself, so the tree must leave it out while the grid still shows it, as the only place to
  // delete it.
  category(QStringLiteral("."), QString(), QStringLiteral("无编码"), QStringLiteral("."));
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."));
  category(QStringLiteral("01.01."), QStringLiteral("01"), QStringLiteral("道路"), QStringLiteral("01."));
  openForm();

  EXPECT_EQ(captions(root()), QStringList{QStringLiteral("01.工程")});
  int marked = 0;
  // Searches the whole tree and not just the top level. The root has no record, so the test for
  // null comes before the id is read.
  tree->forEachNode([&marked](plat::TreeNode* node) {
    if (const auto* data = record(node); data && data->Id == QStringLiteral("."))
      ++marked;
  });
  EXPECT_EQ(marked, 0);
  ASSERT_EQ(grid->rowCount(), 2);
  const int row = gridRow(QStringLiteral("."));
  ASSERT_GE(row, 0);
  EXPECT_EQ(grid->displayText(row, grid->columnByField(QStringLiteral("Name"))), QStringLiteral("无编码"));

  // An edit is stored and still makes no node.
  ASSERT_NO_FATAL_FAILURE(typeCell(row, QStringLiteral("Name"), QStringLiteral("待删")));
  form->SaveClick();
  EXPECT_EQ(stored(QStringLiteral("Id = '.'"))[0][3].toString(), QStringLiteral("待删"));
  EXPECT_EQ(captions(root()), QStringList{QStringLiteral("01.工程")});
  EXPECT_FALSE(host->toolState(form, tbSave));

  ASSERT_NO_FATAL_FAILURE(clickRow(gridRow(QStringLiteral("."))));
  form->DeleteClick();
  EXPECT_TRUE(stored(QStringLiteral("Id = '.'")).empty());
  EXPECT_EQ(grid->rowCount(), 1);
  EXPECT_EQ(captions(root()), QStringList{QStringLiteral("01.工程")});
  // "01." and "01.01." remain: deleting the id "." must not take along the rows whose codes or
  // parents contain it.
  EXPECT_EQ(stored(QStringLiteral("1 = 1")).size(), 2u);
  EXPECT_TRUE(shown.empty());
}

// Each Esc undoes one step: first the open cell edit, then the pending row, then nothing. The key
// goes to the widget that would have it at that moment.
TEST_P(CategoryCode, esc_cancels_the_cell_edit_then_the_row_and_never_closes_the_window)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."));
  openForm();
  QPointer<TUserForm> alive(form);
  form->AppendClick();
  ASSERT_NO_FATAL_FAILURE(typeCell(rows->recNo(), QStringLiteral("Item"), QStringLiteral("05")));
  ASSERT_NO_FATAL_FAILURE(typeCell(rows->recNo(), QStringLiteral("Name"), QStringLiteral("新类"), false));
  const int name = grid->columnByField(QStringLiteral("Name"));

  // The open edit goes first; the row stays.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(grid->cellEditorOpen());
  EXPECT_EQ(rows->state(), plat::DataSetState::Insert);
  // The name was only in the editor and is gone. The code had been confirmed with Return, so it
  // stays in the row.
  EXPECT_EQ(grid->displayText(rows->recNo(), name), QString());
  EXPECT_EQ(grid->displayText(rows->recNo(), grid->columnByField(QStringLiteral("Item"))),
            QStringLiteral("05"));

  // Then the row.
  QTest::keyClick(grid, Qt::Key_Escape);
  EXPECT_EQ(rows->state(), plat::DataSetState::Browse);
  EXPECT_EQ(grid->rowCount(), 1);
  EXPECT_FALSE(host->toolState(form, tbSave));

  // Then nothing: neither on the grid nor on the tree does Esc close the window.
  QTest::keyClick(grid, Qt::Key_Escape);
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_Escape);
  QApplication::processEvents();
  // If Esc had closed the window, its deletion would still be waiting; sending it now makes the
  // check of alive meaningful.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(alive.isNull());
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->subWindow()->isVisible());
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(stored(QStringLiteral("Id = '05.'")).empty());
}

// The question offers Save, Discard and Cancel. The window closes after a discard or a successful
// save; it stays open after Cancel and also when the save is refused.
TEST_P(CategoryCode, closing_with_a_pending_row_asks_and_does_what_the_user_chose)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."));
  const struct {
    const char* name;
    int answer;
    const char* item; // "01" is taken: its save is refused
    bool closes;
    bool storedAfter;
    size_t refusals;
  } cases[] = {
      {"save", plat::mbSave, "05", true, true, 0},
      {"save refused", plat::mbSave, "01", false, false, 1},
      {"discard", plat::mbDiscard, "05", true, false, 0},
      {"stay", plat::mbCancel, "05", false, false, 0},
  };
  // The window's own frame, and the main window closing every window in its area.
  for (const bool mainWindow : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (mainWindow ? ", main window" : ", the window"));
      // Removes what the "save" case stored in an earlier round, so that the code "05" is free
      // again.
      db().exec(QStringLiteral("DELETE FROM TEN_CATEGORY WHERE Id <> '01.'"));
      shown.clear();
      asked.clear();
      closeAnswer = c.answer;
      openForm();
      QPointer<TUserForm> alive(form);
      // The frame is watched on its own, because frame and form must go together or stay together.
      QPointer<QMdiSubWindow> frame = form->subWindow();
      form->AppendClick();
      ASSERT_NO_FATAL_FAILURE(typeCell(rows->recNo(), QStringLiteral("Item"), QLatin1String(c.item)));
      ASSERT_NO_FATAL_FAILURE(typeCell(rows->recNo(), QStringLiteral("Name"), QStringLiteral("新类")));

      if (mainWindow)
        host->mdiArea()->closeAllSubWindows();
      else
        frame->close();
      QApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].buttons, plat::mbSave | plat::mbDiscard | plat::mbCancel);
      EXPECT_EQ(asked[0].title, QStringLiteral("专业分类表"));
      EXPECT_EQ(shown.size(), c.refusals);
      EXPECT_EQ(alive.isNull(), c.closes);
      EXPECT_EQ(frame.isNull(), c.closes);
      EXPECT_EQ(stored(QStringLiteral("Id = '05.'")).size(), c.storedAfter ? 1u : 0u);
      // Only an open window has a form to look at. The input must still be there, whether the user
      // chose to stay or the save was refused.
      if (!c.closes) {
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(rows->state(), plat::DataSetState::Insert);
        EXPECT_EQ(grid->displayText(rows->recNo(), grid->columnByField(QStringLiteral("Item"))),
                  QLatin1String(c.item));
        // Drops the pending row, so that destroying the host does not meet an unsaved change.
        form->CancelClick();
      }
      host.reset();
    }
  }

  // Nothing pending: no question.
  asked.clear();
  openForm();
  QPointer<TUserForm> alive(form);
  form->subWindow()->close();
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(alive.isNull());
}

// gtest joins tests and parameters at start-up, not at this point, so the tests further down run
// on each backend too. The test names end with the backend's name.
INSTANTIATE_TEST_SUITE_P(Databases, CategoryCode, allBackends(), backendName);

} // namespace

// Each case withholds one right and grants the others. "Edit" governs adding rows, "Update"
// changing stored ones and "Delete" removing them. The refusal has to hold for the toolbar, for
// keys in the grid and for a direct call of the command.
TEST_P(CategoryCode, each_right_the_host_refuses_is_refused_in_the_window_keys_included)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."));
  const auto before = stored(QStringLiteral("1 = 1"));
  const struct {
    const char* right;
    bool append, change, remove;
  } cases[] = {
      {"Edit", false, true, true},
      {"Update", true, false, true},
      {"Delete", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.right);
    // Rights that are missing from the map count as granted, so naming one is enough.
    rights = {{QString::fromLatin1(c.right), false}};
    ASSERT_NO_FATAL_FAILURE(openForm());
    const auto state = [this](TUserToolBar command) { return host->toolState(form, command); };
    EXPECT_EQ(state(tbAppend), c.append);
    EXPECT_EQ(state(tbInsert), c.append);
    EXPECT_EQ(state(tbDelete), c.remove);

    // A change by keys: F2 and typing open an editor only with Update.
    clickRow(0);
    const QModelIndex name = grid->model()->index(0, grid->columnByField(QStringLiteral("Name")));
    grid->setFocus();
    grid->setCurrentIndex(name);
    QTest::keyClick(grid, Qt::Key_F2);
    EXPECT_EQ(grid->cellEditorOpen(), c.change);
    if (grid->cellEditorOpen())
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Typing a letter opens an editor as well as F2 does, so both ways are tried.
    QTest::keyClick(grid, Qt::Key_X);
    EXPECT_EQ(grid->cellEditorOpen(), c.change);
    if (grid->cellEditorOpen())
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    form->CancelClick();
    // Without Update no edit may have begun, and with it CancelClick() has ended it.
    EXPECT_NE(rows->state(), plat::DataSetState::Edit);

    // The commands themselves, should a caller reach them: refused with the reason.
    shown.clear();
    form->AppendClick();
    EXPECT_EQ(rows->state() == plat::DataSetState::Insert, c.append);
    if (c.append) {
      // A new row is Edit's: it can be typed even without Update.
      EXPECT_FALSE(grid->readOnly());
      form->CancelClick();
    }
    // Nothing is pending at this point, so with the right this deletes the stored row "01.".
    form->DeleteClick();
    if (c.remove) {
      EXPECT_EQ(grid->rowCount(), 0);
    }
    // Only the cases "Edit" and "Delete" bring a message, one each. With "Update" withheld, both
    // commands above are allowed.
    if (!c.append || !c.remove) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_TRUE(shown.front().text.startsWith(QStringLiteral("您没有")))
          << shown.front().text.toStdString();
      // The message names the action that was refused: adding in one case, deleting in the other.
      EXPECT_TRUE(shown.front().text.contains(c.append ? QStringLiteral("删除") : QStringLiteral("添加")));
    }
    // Puts the deleted row back with the same values, so that the comparison with the starting
    // state holds and the next case finds its row.
    if (c.remove) {
      db().exec(QStringLiteral("DELETE FROM TEN_CATEGORY"));
      category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."));
    }
    EXPECT_EQ(stored(QStringLiteral("1 = 1")), before);
    shown.clear();
    host.reset();
    // The form went with the host; null is better than a pointer to a destroyed window.
    form = nullptr;
  }
}

TEST_P(CategoryCode, append_puts_the_keyboard_on_the_new_rows_first_cell)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."));
  openForm();
  // Moves the focus away from the grid first, so that the check below proves that Append brought
  // it there.
  tree->setFocus();
  form->AppendClick();
  ASSERT_EQ(rows->state(), plat::DataSetState::Insert);
  EXPECT_EQ(QApplication::focusWidget(), grid);
  EXPECT_EQ(grid->currentIndex().row(), rows->recNo());
  EXPECT_EQ(grid->currentIndex().column(), grid->columnByField(QStringLiteral("Item")));
  // What is typed next lands in that cell.
  for (const char key : {'0', '7'})
    QTest::keyClick(QApplication::focusWidget(), key);
  // The first key opens the cell's editor and the second goes into it; Return then hands "07" to
  // the query's field.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(rows->fieldByName(QStringLiteral("Item")).asString(), QStringLiteral("07"));
}

namespace {

// A second category window of the same host: another user's view of the same tenant.
struct SecondWindow {
  // Opens on the same host, so it shares tenant, rights and message handler with the first window:
  // messages from both arrive in the same list. It does not own the form. A part that is not found
  // stays null, which the tests check before they use it.
  explicit SecondWindow(TestHost* host) : form(CategoryCodeForm(host))
  {
    tree = form->findChild<plat::TreeView*>(QStringLiteral("CodeTree"));
    rows = form->findChild<plat::Query*>(QStringLiteral("ADOQuery1"));
    QApplication::processEvents();
  }
  // Opens a new row under the top-level category with that code, typed but not saved.
  void typeChildUnder(const QString& parentId, const QString& item, const QString& name)
  {
    // Selects the category first, because a new row belongs to the selected node. If the code is
    // not at the top level, nothing is selected and the row goes below the node selected so far.
    plat::TreeNode* top = tree->topNode(0);
    for (int i = 0; i < top->count(); ++i)
      if (auto* data = dynamic_cast<TCategoryData*>(top->child(i)->data()); data && data->Id == parentId)
        tree->select(top->child(i));
    form->AppendClick();
    // The values go straight into the fields and not through a cell editor, so this works without
    // keyboard focus on the second window.
    rows->fieldByName(QStringLiteral("Item")).setValue(item);
    rows->fieldByName(QStringLiteral("Name")).setValue(name);
  }
  TUserForm* form;
  plat::TreeView* tree = nullptr;
  plat::Query* rows = nullptr;
};

} // namespace

// The first window's tree is out of date: it does not know the child. The delete therefore has to
// ask the database and name the sub-categories as the reason, not a reference.
TEST_P(CategoryCode, a_category_another_window_adds_a_child_under_is_not_deleted_and_the_reason_is_shown)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."));
  openForm();
  SecondWindow other(host.get());
  ASSERT_TRUE(other.tree && other.rows);
  other.typeChildUnder(QStringLiteral("01."), QStringLiteral("07"), QStringLiteral("桥梁"));
  other.form->SaveClick();
  ASSERT_EQ(stored(QStringLiteral("Id = '01.07.'")).size(), 1u);
  ASSERT_TRUE(shown.empty());

  // This window still shows 01. without children.
  ASSERT_FALSE(root()->child(0)->hasChildren());
  ASSERT_NO_FATAL_FAILURE(clickRow(gridRow(QStringLiteral("01."))));
  form->DeleteClick();

  EXPECT_EQ(stored(QStringLiteral("Id = '01.'")).size(), 1u);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].text.contains(QStringLiteral("下级分类"))) << shown[0].text.toStdString();
  EXPECT_FALSE(shown[0].text.contains(QStringLiteral("引用")));
  // The node now opens on the child it did not know of.
  ASSERT_EQ(root()->count(), 1);
  // After the refusal the node must be loadable again, although it was empty before.
  tree->expandNode(root()->child(0));
  EXPECT_EQ(captions(root()->child(0)), QStringList{QStringLiteral("07.桥梁")});
  EXPECT_EQ(grid->rowCount(), 1);
}

// The reverse order of the test above: the parent disappears while a child is being typed. Storing
// the child would leave a row whose parent does not exist, so the save has to check that the
// parent is still there.
TEST_P(CategoryCode, a_child_typed_under_a_category_another_window_deleted_is_refused_and_kept)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."));
  openForm();
  SecondWindow other(host.get());
  ASSERT_TRUE(other.tree && other.rows);
  other.typeChildUnder(QStringLiteral("01."), QStringLiteral("07"), QStringLiteral("桥梁"));
  ASSERT_EQ(other.rows->state(), plat::DataSetState::Insert);

  ASSERT_NO_FATAL_FAILURE(clickRow(gridRow(QStringLiteral("01."))));
  form->DeleteClick();
  ASSERT_TRUE(stored(QStringLiteral("Id = '01.'")).empty());
  ASSERT_TRUE(shown.empty());

  other.form->SaveClick();
  // The table is empty: the parent is deleted and the child was not stored.
  EXPECT_TRUE(stored(QStringLiteral("1 = 1")).empty());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].text.contains(QStringLiteral("已被其他用户删除"))) << shown[0].text.toStdString();
  // What was typed stays, to be cancelled or typed again elsewhere.
  EXPECT_EQ(other.rows->state(), plat::DataSetState::Insert);
  EXPECT_EQ(other.rows->fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("桥梁"));
}

// Proves that the check for children and the delete are one protected step. The other user's
// attempt runs inside the statement hook, at the very moment the form sends its DELETE, and must
// run into the form's lock.
TEST_P(CategoryCode, while_a_category_is_deleted_another_users_child_under_it_waits)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."));
  openForm();
  bool tried = false;
  QString refusal;
  // Gives the connection the form works on, found by its connection string, so the hook sees the
  // form's statements.
  plat::Connection& connection = plat::Connection::forString(db().connectionString());
  connection.setStatementHook([&](const QString& statement) {
    // The hook is called for other statements as well; only the first DELETE on this table is
    // used.
    if (tried || !statement.startsWith(QLatin1String("DELETE FROM TEN_CATEGORY"), Qt::CaseInsensitive))
      return;
    tried = true;
    // The other user's add takes the parent as this window's add does.
    if (db().backend() == Backend::PostgreSQL) {
      // The attempt runs in the same thread as the delete it waits for, so without a short limit
      // it would block the test for good. On PostgreSQL it asks for the lock on the parent row,
      // which adding a child needs first.
      db().exec(QStringLiteral("SET lock_timeout = '300ms'"));
      EXPECT_FALSE(db().tryExec(
          QStringLiteral("SELECT Id FROM TEN_CATEGORY WHERE Inc = 1 AND Id = '01.' FOR UPDATE"), &refusal));
    } else {
      // SQLite locks the whole file for writing, so here the child's insert itself has to fail
      // after the same 300 ms.
      db().exec(QStringLiteral("PRAGMA busy_timeout = 300"));
      EXPECT_FALSE(
          db().tryExec(QStringLiteral("INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, "
                                      "Experts) VALUES (1, '01.07.', '07', '桥梁', '01.', 0, 5)"),
                       &refusal));
    }
  });
  ASSERT_NO_FATAL_FAILURE(clickRow(gridRow(QStringLiteral("01."))));
  form->DeleteClick();
  // The hook refers to local variables of this test and must be removed before they go out of
  // scope.
  connection.setStatementHook({});
  EXPECT_TRUE(tried);
  EXPECT_FALSE(refusal.isEmpty());
  // The delete itself has gone through, and the other user's child did not get in.
  EXPECT_TRUE(stored(QStringLiteral("1 = 1")).empty());
  EXPECT_TRUE(shown.empty());
}

// A row whose parent is missing is shown below the closest ancestor that still exists: "01.02.07."
// lacks "01.02." and appears under "01.", while "09.05." has no stored ancestor and appears under
// the root. Otherwise nobody could reach or delete it.
TEST_P(CategoryCode, stranded_rows_show_under_their_nearest_stored_ancestor_and_can_be_deleted)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."));
  // Their parents 01.02. and 09. are gone.
  category(QStringLiteral("01.02.07."), QStringLiteral("07"), QStringLiteral("桥梁"),
           QStringLiteral("01.02."));
  category(QStringLiteral("09.05."), QStringLiteral("05"), QStringLiteral("隧道"), QStringLiteral("09."));
  openForm();

  EXPECT_EQ(captions(root()), (QStringList{QStringLiteral("01.工程"), QStringLiteral("05.隧道")}));
  // The grid follows the same rule as the tree: "01." and the stranded "09.05." are both listed at
  // the top level.
  EXPECT_EQ(grid->rowCount(), 2);
  ASSERT_TRUE(root()->child(0)->hasChildren());
  ASSERT_NO_FATAL_FAILURE(click(root()->child(0)));
  EXPECT_EQ(captions(root()->child(0)), QStringList{QStringLiteral("07.桥梁")});
  ASSERT_EQ(grid->rowCount(), 1);

  // It can be renamed where it shows, and deleted.
  ASSERT_NO_FATAL_FAILURE(typeCell(0, QStringLiteral("Name"), QStringLiteral("Q")));
  form->SaveClick();
  // The row is renamed under its old id; showing it below "01." must not give it a new code.
  EXPECT_EQ(stored(QStringLiteral("Id = '01.02.07.'")).at(0).at(3).toString(), QStringLiteral("Q"));
  EXPECT_EQ(captions(root()->child(0)), QStringList{QStringLiteral("07.Q")});
  ASSERT_NO_FATAL_FAILURE(clickRow(0));
  form->DeleteClick();
  EXPECT_TRUE(stored(QStringLiteral("Id = '01.02.07.'")).empty());
  EXPECT_EQ(root()->child(0)->count(), 0);

  ASSERT_NO_FATAL_FAILURE(click(root()));
  ASSERT_NO_FATAL_FAILURE(clickRow(gridRow(QStringLiteral("09.05."))));
  form->DeleteClick();
  EXPECT_TRUE(stored(QStringLiteral("Id = '09.05.'")).empty());
  EXPECT_EQ(captions(root()), QStringList{QStringLiteral("01.工程")});
  EXPECT_TRUE(shown.empty());
}

// Where a node is shown and which parent its record names can differ. The record keeps the stored
// value, so the stranded "01.02.07." still says "01.02." although it hangs below "01.".
TEST_P(CategoryCode, nodes_remember_their_parent_as_stored_stranded_rows_their_own)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."));
  category(QStringLiteral("01.03."), QStringLiteral("03"), QStringLiteral("道路"), QStringLiteral("01."));
  category(QStringLiteral("01.02.07."), QStringLiteral("07"), QStringLiteral("桥梁"),
           QStringLiteral("01.02."));
  category(QStringLiteral("09.05."), QStringLiteral("05"), QStringLiteral("隧道"), QStringLiteral("09."));
  openForm();
  // Loads the children of "01." before the table below takes pointers to them; until then there
  // would be only a placeholder.
  ASSERT_NO_FATAL_FAILURE(click(root()->child(0)));

  const struct {
    plat::TreeNode* node;
    const char* id;
    const char* parent;
  } cases[] = {
      {root()->child(0), "01.", "."},
      {root()->child(1), "09.05.", "09."},
      {root()->child(0)->child(0), "01.02.07.", "01.02."},
      {root()->child(0)->child(1), "01.03.", "01."},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.node, nullptr) << c.id;
    const TCategoryData* data = record(c.node);
    ASSERT_NE(data, nullptr) << c.id;
    EXPECT_EQ(data->Id, QLatin1String(c.id));
    EXPECT_EQ(data->Parent, QLatin1String(c.parent)) << c.id;
  }
}

// A delete can fail because the row was changed in the meantime. The user must read that reason
// and not the text about a reference, which would point to experts that do not exist here.
TEST_P(CategoryCode, delete_of_a_category_another_user_renamed_says_so_and_not_that_it_is_referenced)
{
  category(QStringLiteral("01."), QStringLiteral("01"), QStringLiteral("工程"), QStringLiteral("."));
  openForm();
  db().exec(QStringLiteral("UPDATE TEN_CATEGORY SET Name = '改名' WHERE Id = '01.'"));
  ASSERT_NO_FATAL_FAILURE(clickRow(gridRow(QStringLiteral("01."))));
  form->DeleteClick();

  EXPECT_EQ(stored(QStringLiteral("Id = '01.'")).size(), 1u);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FALSE(shown[0].text.contains(QStringLiteral("引用"))) << shown[0].text.toStdString();
  EXPECT_TRUE(shown[0].text.contains(QStringLiteral("其他用户修改"))) << shown[0].text.toStdString();
  // The detail shows that something beyond the form's own words came along with the refusal.
  EXPECT_FALSE(shown[0].detail.isEmpty());
  EXPECT_EQ(grid->rowCount(), 1);
}
