/*
 * Drives a live grid window bound to three person rows and checks what it displays, how edits
 * travel to the dataset and what the database holds afterwards. The fixture connects a query
 * through a data source to the grid, adds five columns and opens the query, so the tests start
 * with filled cells. A test then acts on one end, the grid by mouse and keys or the query by its
 * methods, and compares the other. Reported errors gather in a shared list that shows whether an
 * action stayed quiet.
 */
#include "platform/forms/ErrorBoundary.h"
#include "platform/grid/DBGrid.h"
#include "tests/support/PersonTable.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

using namespace plat;

namespace {

class GridTest : public DatabaseTest {
protected:
  // A fatal failure or a skip in here keeps the test body from running, but TearDown() still runs.
  void SetUp() override
  {
    DatabaseTest::SetUp();
    // A skip raised in the base SetUp() only returns from that function, so it has to be checked
    // here before the tables are created.
    if (IsSkipped())
      return;
    createPersonTable(db());
    // Born is filled in the first row only, so the other two show how a NULL date is displayed.
    // The third row's Score, 7, is left out of the key list below on purpose of the pick-list
    // checks.
    db().exec(
        QStringLiteral("INSERT INTO T_PERSON (Inc, Code, Name, Flag, Score, Born) VALUES (1, 'A1', 'Zhang', "
                       "1, 5, '2024-03-05 00:00:00');"
                       "INSERT INTO T_PERSON (Inc, Code, Name, Flag, Score) VALUES (1, 'A2', 'Li', 0, 3);"
                       "INSERT INTO T_PERSON (Inc, Code, Name, Flag, Score) VALUES (1, 'A3', 'Wang', 0, 7)"));
    setErrorReport([this](const QString& text) { errors << text; });
    query.setConnectionString(db().connectionString());
    // Sorting by Code ties row numbers to records: row 0 is A1, row 1 is A2 and row 2 is A3,
    // whatever order the database stores them in.
    query.setSql({QStringLiteral("SELECT * FROM T_PERSON ORDER BY Code")});
    source.setDataSet(&query);
    grid.setDataSource(&source);
    // The order of the addColumn() calls fixes the column numbers used by the tests: 0 Name, 1
    // Code, 2 Flag, 3 Score, 4 Born.
    grid.addColumn(titled("Name", "姓名"));
    GridColumn code = titled("Code", "编码");
    code.readOnly = true;
    grid.addColumn(code);
    // Flag and Score carry the same upper title, while the other columns leave theirs empty, so
    // the header mixes one-level and two-level titles.
    GridColumn flag = titled("Flag", "推荐", "工作单位");
    flag.checkBox = true;
    grid.addColumn(flag);
    GridColumn score = titled("Score", "人数", "工作单位");
    // Keys and texts are paired by position: a stored 3 matches the second key and so shows the
    // second text.
    score.keyList = QStringList{QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("5")};
    score.pickList = QStringList{QStringLiteral("不组成"), QStringLiteral("3 人"), QStringLiteral("5 人")};
    grid.addColumn(score);
    GridColumn born = titled("Born", "出生日期");
    born.displayFormat = QStringLiteral("YYYY年M月");
    grid.addColumn(born);
    query.open();
    grid.resize(600, 300);
    grid.show();
    grid.activateWindow();
    // Several tests find the cell editor through QApplication::focusWidget(), which gives nothing
    // unless a window of the application is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
  }

  void TearDown() override
  {
    // The handler captures the fixture, so it has to be removed before the fixture is destroyed.
    setErrorReport({});
    DatabaseTest::TearDown();
  }

  // Takes the texts as UTF-8. The Name column alone gets an explicit width, which the tests use to
  // see whether widths survive a reopen; the others keep the default of GridColumn.
  static GridColumn titled(const char* field, const char* title, const char* upper = "")
  {
    GridColumn column;
    column.fieldName = QString::fromUtf8(field);
    column.title = QString::fromUtf8(title);
    column.upperTitle = QString::fromUtf8(upper);
    if (column.fieldName == QLatin1String("Name"))
      column.width = 80;
    return column;
  }

  // The point is in viewport coordinates, as visualRect() gives them, so clicks using it must be
  // sent to grid.viewport() and not to the grid itself.
  QPoint cellCentre(int row, int column)
  {
    return grid.visualRect(grid.model()->index(row, column)).center();
  }

  // Members are destroyed in reverse order: the grid goes first, then the source it reads from,
  // then the query, so none outlives what it was connected to.
  QStringList errors;
  Query query;
  DataSource source;
  DBGrid grid;
};

TEST_P(GridTest, cells_show_values_as_their_columns_say)
{
  EXPECT_EQ(grid.rowCount(), 3);
  EXPECT_EQ(grid.displayText(0, 0), QStringLiteral("Zhang"));
  EXPECT_EQ(grid.displayText(0, 3), QStringLiteral("5 人"));
  EXPECT_EQ(grid.displayText(1, 3), QStringLiteral("3 人"));
  // A value outside the pick list shows the first entry.
  EXPECT_EQ(grid.displayText(2, 3), QStringLiteral("不组成"));
  EXPECT_EQ(grid.displayText(0, 2), QStringLiteral("√"));
  EXPECT_EQ(grid.displayText(1, 2), QString());
  // The check state travels in its own role, beside the mark that the display text gives.
  EXPECT_EQ(grid.model()->index(0, 2).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  // The format drops the day and leaves the month unpadded, so 2024-03-05 becomes 2024年3月.
  EXPECT_EQ(grid.displayText(0, 4), QStringLiteral("2024年3月"));
  EXPECT_EQ(grid.displayText(1, 4), QString());
  EXPECT_EQ(grid.model()->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("人数"));
  EXPECT_EQ(grid.upperTitle(3), QStringLiteral("工作单位"));
  EXPECT_EQ(grid.columnWidth(0), 80);
  // The field was added as "Score", so this lookup has to ignore case.
  EXPECT_EQ(grid.columnByField(QStringLiteral("score")), 3);

  // Reopening keeps the widths; new rows show at once.
  query.close();
  EXPECT_EQ(grid.rowCount(), 0);
  query.open();
  EXPECT_EQ(grid.columnWidth(0), 80);
  // The new row counts before it is posted: the grid goes from 3 rows to 4, and the cancel takes
  // it back to 3.
  query.append();
  EXPECT_EQ(grid.rowCount(), 4);
  query.cancel();
  EXPECT_EQ(grid.rowCount(), 3);
}

TEST_P(GridTest, a_null_in_a_pick_list_column_shows_the_first_entry)
{
  // Score is left out and therefore NULL. Code A4 sorts last, which puts the record in row 3.
  db().exec(QStringLiteral("INSERT INTO T_PERSON (Inc, Code, Name) VALUES (1, 'A4', 'Zhao')"));
  // The row was inserted past the query, so the query is reopened to fetch it.
  query.close();
  query.open();
  ASSERT_EQ(grid.rowCount(), 4);
  // Confirms that the dataset really holds a NULL, so the text checked next comes from the pick
  // list and not from a stored 0.
  ASSERT_TRUE(query.cell(3, query.fieldByName(QStringLiteral("Score")).index()).isNull());
  EXPECT_EQ(grid.displayText(3, 3), QStringLiteral("不组成"));
  EXPECT_EQ(grid.model()->index(3, 3).data(Qt::DisplayRole).toString(), QStringLiteral("不组成"));
  // The edit role gives the list text as well, not the bare NULL.
  EXPECT_EQ(grid.model()->index(3, 3).data(Qt::EditRole).toString(), QStringLiteral("不组成"));
  // Other columns still show a NULL as nothing.
  EXPECT_EQ(grid.displayText(3, 4), QString());
}

TEST_P(GridTest, rows_are_resized_by_the_user_once_switched_on_and_the_frozen_column_follows)
{
  grid.setFrozenFirstColumn(true);
  // The frozen column is a second table view that is a child of the grid; findChild() searches the
  // children and never returns the grid itself.
  auto* frozen = grid.findChild<QTableView*>();
  ASSERT_NE(frozen, nullptr);
  QHeaderView* rowsHeader = grid.verticalHeader();
  const int before = grid.rowHeight(0);
  // Drags the lower edge of the first row down by 20 pixels in the row header.
  const auto dragFirstRowEdge = [&] {
    QWidget* target = rowsHeader->viewport();
    // Subtracting one pixel keeps the point inside row 0, on its lower edge, where the header
    // takes a press as the start of a resize.
    const QPoint edge(rowsHeader->width() / 2,
                      rowsHeader->sectionViewportPosition(0) + grid.rowHeight(0) - 1);
    const QPoint to = edge + QPoint(0, 20);
    QTest::mousePress(target, Qt::LeftButton, {}, edge);
    // The move is built by hand to say that the left button is still held; without it the header
    // would see hovering and not a drag.
    QMouseEvent move(QEvent::MouseMove, to, target->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QTest::mouseRelease(target, Qt::LeftButton, {}, to);
  };

  EXPECT_FALSE(grid.rowsResizable());
  // This drag must have no effect. If it did, the later check would find 40 extra pixels instead
  // of 20.
  dragFirstRowEdge();
  EXPECT_EQ(grid.rowHeight(0), before);

  grid.setRowsResizable(true);
  EXPECT_TRUE(grid.rowsResizable());
  EXPECT_EQ(rowsHeader->sectionResizeMode(0), QHeaderView::Interactive);
  dragFirstRowEdge();
  EXPECT_EQ(grid.rowHeight(0), before + 20);
  // A table view keeps its own row heights, so the grid has to pass the new one on to the frozen
  // view. Row 1 was not dragged and must still agree in both.
  EXPECT_EQ(frozen->rowHeight(0), before + 20);
  EXPECT_EQ(frozen->rowHeight(1), grid.rowHeight(1));

  grid.setRowsResizable(false);
  EXPECT_EQ(rowsHeader->sectionResizeMode(0), QHeaderView::Fixed);
}

TEST_P(GridTest, title_clicks_raise_the_event_in_both_halves_and_one_marker_shows)
{
  std::vector<int> clicked;
  grid.OnTitleClick = [&](int column) { clicked.push_back(column); };
  QHeaderView* header = grid.horizontalHeader();
  const int height = header->height();
  // Aims at the middle of a title, away from the edges where a press would resize the column. The
  // caller picks the upper or lower half through y.
  auto titleAt = [&](int column, int y) {
    return QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, y);
  };
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, titleAt(1, height * 3 / 4));
  // Column 3 has an upper title, and a click at a quarter of the height lands on it; the event
  // must still name column 3.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, titleAt(3, height / 4));
  EXPECT_EQ(clicked, std::vector<int>({1, 3}));

  grid.setSortMarker(1, SortMarker::Ascending);
  // Marking column 3 has to clear the marker of column 1, since one column at a time carries it.
  grid.setSortMarker(3, SortMarker::Descending);
  EXPECT_EQ(grid.sortMarker(1), SortMarker::None);
  EXPECT_EQ(grid.sortMarker(3), SortMarker::Descending);
  EXPECT_EQ(header->sortIndicatorSection(), 3);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  // A click on another title leaves the marker where the columns have it.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, titleAt(0, height * 3 / 4));
  // QHeaderView moves a visible indicator to the clicked section by itself, so the grid has to
  // keep it on column 3, descending.
  EXPECT_EQ(header->sortIndicatorSection(), 3);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_TRUE(errors.isEmpty());
}

TEST_P(GridTest, two_level_titles_take_double_height)
{
  // This grid has no upper titles, so its header height is the one-level measure for the
  // comparison.
  DBGrid plain;
  plain.addColumn(titled("Name", "姓名"));
  EXPECT_EQ(grid.horizontalHeader()->sizeHint().height(), 2 * plain.horizontalHeader()->sizeHint().height());
  // Grabbing makes the grid paint itself, two-level header included; the check is merely that a
  // picture results.
  EXPECT_FALSE(grid.grab().isNull());
}

TEST_P(GridTest, the_current_row_follows_the_dataset_and_back)
{
  // Record numbers start at 0, like grid rows, so 2 is the third record.
  query.setRecNo(2);
  EXPECT_EQ(grid.currentIndex().row(), 2);
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(1, 1));
  EXPECT_EQ(query.recNo(), 1);
  QTest::keyClick(&grid, Qt::Key_Up);
  EXPECT_EQ(query.recNo(), 0);
  // Fields read from the current record, so the name proves that the key press moved the query
  // itself and not just the highlight.
  EXPECT_EQ(query.fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("Zhang"));
}

TEST_P(GridTest, editing_in_place_goes_through_the_dataset_and_leaving_the_row_posts)
{
  grid.setCurrentIndex(grid.model()->index(1, 0));
  // The first key opens the editor, the others go to it.
  QTest::keyClick(&grid, 'Z');
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("hou"));
  // Typing alone puts the dataset into the edit state, before the editor has handed over its text.
  EXPECT_EQ(query.state(), DataSetState::Edit);
  EXPECT_EQ(query.recNo(), 1);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QApplication::processEvents(); // the editor commits once the key has been handled
  EXPECT_EQ(query.fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("Zhou"));
  // After Return the new name is in the dataset's row, while a separate select still finds the old
  // one, because nothing has been posted yet.
  EXPECT_EQ(
      db().select(QStringLiteral("SELECT Name FROM T_PERSON WHERE Code = 'A2'")).front().at(0).toString(),
      QStringLiteral("Li"));
  QTest::keyClick(&grid, Qt::Key_Down);
  EXPECT_EQ(query.state(), DataSetState::Browse);
  EXPECT_EQ(query.recNo(), 2);
  EXPECT_EQ(
      db().select(QStringLiteral("SELECT Name FROM T_PERSON WHERE Code = 'A2'")).front().at(0).toString(),
      QStringLiteral("Zhou"));

  // A pick list is edited with a drop-down of its texts; the key is stored.
  const QModelIndex score = grid.model()->index(2, 3);
  grid.setCurrentIndex(score);
  grid.edit(score);
  // Qt makes item editors children of the viewport, so the drop-down is looked up there.
  auto* combo = grid.viewport()->findChild<QComboBox*>();
  ASSERT_NE(combo, nullptr);
  // The stored 7 matches no key, so the list starts on its first entry; one step down selects the
  // second, whose key is 3.
  EXPECT_EQ(combo->currentText(), QStringLiteral("不组成"));
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(combo->currentText(), QStringLiteral("3 人"));
  QTest::keyClick(combo, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(query.fieldByName(QStringLiteral("Score")).value(), QVariant(3));

  // A check-box cell toggles with the space bar.
  grid.setCurrentIndex(grid.model()->index(2, 2));
  QTest::keyClick(&grid, Qt::Key_Space);
  EXPECT_EQ(query.fieldByName(QStringLiteral("Flag")).value(), QVariant(1));
  // Leaving the row posts the score and the flag together, which is why both are read back only
  // after this key.
  QTest::keyClick(&grid, Qt::Key_Up);
  const auto stored = db().select(QStringLiteral("SELECT Score, Flag FROM T_PERSON WHERE Code = 'A3'"));
  EXPECT_EQ(stored.front().at(0).toInt(), 3);
  EXPECT_EQ(stored.front().at(1).toInt(), 1);
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_P(GridTest, a_refused_post_on_leaving_the_row_is_reported_and_the_row_stays)
{
  grid.setCurrentIndex(grid.model()->index(1, 0));
  // Code is read-only in the grid, so the duplicate is set through the dataset.
  query.fieldByName(QStringLiteral("Code")).setValue(QStringLiteral("A1")); // a duplicate key
  QTest::keyClick(&grid, Qt::Key_Down);
  QApplication::processEvents();
  // Exactly one report: events have been processed by now, so a second one raised late would be
  // counted too.
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(query.state(), DataSetState::Edit);
  EXPECT_EQ(query.recNo(), 1);
  // The grid must not run ahead of the query; after the refusal both are still on row 1.
  EXPECT_EQ(grid.currentIndex().row(), 1);
}

TEST_P(GridTest, a_post_takes_what_the_open_editor_holds_and_a_cancel_drops_it)
{
  // Each case starts from record A2. In the pick list, one step down from the entry for 3 reaches
  // the entry for 5, so 5 is what a post must store.
  const struct {
    const char* name;
    int column;
    std::function<void(QWidget* editor)> type; // leaves the editor open
    const char* field;
    QVariant typed;
    QVariant original;
  } cases[] = {
      {"text", 0, [](QWidget* editor) { QTest::keyClicks(editor, QStringLiteral("Qian")); }, "Name",
       QStringLiteral("Qian"), QStringLiteral("Li")},
      {"pick list", 3, [](QWidget* editor) { QTest::keyClick(editor, Qt::Key_Down); }, "Score", 5, 3},
  };
  // Two outcomes and two editors make four rounds on the same record, so each round has to leave
  // it as it found it.
  for (const bool post : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (post ? ", posted" : ", cancelled"));
      const QModelIndex cell = grid.model()->index(1, c.column);
      grid.setFocus();
      grid.setCurrentIndex(cell);
      grid.edit(cell);
      QWidget* editor = QApplication::focusWidget();
      ASSERT_TRUE(editor && editor != &grid);
      // Selects the old text so that typing replaces it; otherwise the new letters could be added
      // to "Li".
      if (c.column == 0)
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
      c.type(editor);
      ASSERT_TRUE(grid.cellEditorOpen());
      // The field must still hold the old value here, or the test could not tell whether the post
      // took the text from the open editor.
      ASSERT_EQ(query.fieldByName(QLatin1String(c.field)).value(), c.original) << "committed too early";

      if (post)
        query.post();
      else
        query.cancel();
      QApplication::processEvents();

      EXPECT_FALSE(grid.cellEditorOpen());
      EXPECT_EQ(query.state(), DataSetState::Browse);
      const QVariant expected = post ? c.typed : c.original;
      EXPECT_EQ(query.fieldByName(QLatin1String(c.field)).value(), expected);
      const auto stored = db().select(
          QStringLiteral("SELECT %1 FROM T_PERSON WHERE Code = 'A2'").arg(QLatin1String(c.field)));
      // Compared as text, because a database may return the number in another type than the one
      // written in the table above.
      EXPECT_EQ(stored.front().at(0).toString(), expected.toString());
      // A dropped editor does not come back with its text when the user moves on.
      QTest::keyClick(&grid, Qt::Key_Down);
      QTest::keyClick(&grid, Qt::Key_Up);
      EXPECT_EQ(query.state(), DataSetState::Browse);
      if (post) {
        // Undoes the posted values directly in the database, so the query must be reopened to see
        // them. A cancelled round changed nothing and skips this.
        db().exec(QStringLiteral("UPDATE T_PERSON SET Name = 'Li', Score = 3 WHERE Code = 'A2'"));
        query.close();
        query.open();
      }
    }
  }
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_P(GridTest, esc_closes_the_cell_editor_then_cancels_the_row_and_goes_no_further)
{
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  grid.setParent(&window);
  layout->addWidget(&grid);
  int escapesThrough = 0;
  struct EscCounter final : QObject {
    int* count;
    explicit EscCounter(int* counter) : count(counter) {}
    // Qt passes a key press that a widget does not accept on to its parent, so the filter on the
    // window sees the Esc presses the grid let through. Returning false leaves the event to its
    // normal course.
    bool eventFilter(QObject*, QEvent* event) override
    {
      if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        ++*count;
      return false;
    }
  } counter(&escapesThrough);
  window.installEventFilter(&counter);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  const QModelIndex name = grid.model()->index(0, 0);
  grid.setFocus();
  grid.setCurrentIndex(name);
  grid.edit(name);
  QWidget* editor = QApplication::focusWidget();
  ASSERT_TRUE(editor && editor != &grid);
  QTest::keyClicks(editor, QStringLiteral("xyz"));
  QTest::keyClick(editor, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(grid.cellEditorOpen());
  // The typed letters are dropped with the editor and never reach the field.
  EXPECT_EQ(query.fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("Zhang"));
  EXPECT_EQ(escapesThrough, 0);

  // The row itself: the next Esc cancels it, a new one disappears.
  query.append();
  ASSERT_EQ(grid.rowCount(), 4);
  // No editor is open now, so this Esc acts on the row: the appended one vanishes and the count
  // falls from 4 to 3.
  QTest::keyClick(&grid, Qt::Key_Escape);
  EXPECT_EQ(query.state(), DataSetState::Browse);
  EXPECT_EQ(grid.rowCount(), 3);
  EXPECT_EQ(escapesThrough, 0);

  // With nothing to cancel the grid leaves Esc to the window around it.
  QTest::keyClick(&grid, Qt::Key_Escape);
  EXPECT_EQ(escapesThrough, 1);
  // The grid is a member of the fixture and not a heap object, so it must leave the window before
  // the window's destructor deletes its children.
  grid.setParent(nullptr);
}

TEST_P(GridTest, read_only_grids_columns_and_datasets_refuse_edits)
{
  // Tests both flags, since a check-box cell may be changeable by being checkable rather than
  // editable.
  auto editable = [&](int row, int column) {
    return grid.model()->flags(grid.model()->index(row, column)) &
           (Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
  };
  EXPECT_TRUE(editable(0, 0));
  EXPECT_FALSE(editable(0, 1));
  EXPECT_TRUE(editable(0, 2));
  grid.setColumnReadOnly(1, false);
  EXPECT_TRUE(editable(0, 1));
  grid.setReadOnly(true);
  EXPECT_FALSE(editable(0, 0));
  EXPECT_FALSE(editable(0, 2));
  grid.setReadOnly(false);
  // The grid itself is writable again here, so the refusal has to come from the dataset.
  query.setReadOnly(true);
  EXPECT_FALSE(editable(0, 0));
  grid.setCurrentIndex(grid.model()->index(0, 0));
  QTest::keyClicks(&grid, QStringLiteral("x"));
  EXPECT_EQ(query.state(), DataSetState::Browse);
}

TEST_P(GridTest, the_frozen_first_column_stays_while_the_others_scroll)
{
  // Four columns of 300 pixels next to the first one far exceed the 600-pixel grid, which
  // guarantees something to scroll.
  for (int column = 1; column < grid.columnCount(); ++column)
    grid.setColumnWidth(column, 300);
  grid.setFrozenFirstColumn(true);
  auto* frozen = grid.findChild<QTableView*>();
  ASSERT_NE(frozen, nullptr);
  EXPECT_TRUE(frozen->isVisible());
  EXPECT_EQ(frozen->width(), grid.columnWidth(0));
  // The frozen view has the grid's whole model and hides the columns after the first.
  EXPECT_TRUE(frozen->isColumnHidden(1));
  EXPECT_FALSE(frozen->isColumnHidden(0));
  // Lets pending layout work finish, so that the remembered position is the settled one.
  QApplication::processEvents();
  const QPoint before = frozen->pos();
  grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
  EXPECT_GT(grid.horizontalScrollBar()->value(), 0);
  EXPECT_EQ(frozen->pos(), before);
  // Both views share one model, so the frozen column holds no second copy of the rows.
  EXPECT_EQ(frozen->model(), grid.model());
}

TEST_P(GridTest, a_hundred_thousand_rows_are_shown_without_copying)
{
  if (db().backend() != Backend::SQLite)
    GTEST_SKIP() << "one database is enough for the size check";
  db().exec(QStringLiteral(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
      "INSERT INTO T_PERSON (Inc, Code, Name, Score) SELECT 2, 'P' || i, 'N' || i, i % 9 FROM n"));
  query.close();
  query.open();
  // The 100000 generated rows join the three of the fixture.
  EXPECT_EQ(grid.rowCount(), 100003);
  grid.scrollToBottom();
  query.last();
  EXPECT_EQ(grid.currentIndex().row(), 100002);
  // Codes sort as text, so the last row is P99999 and not P100000. Comparing with the query's
  // current record avoids relying on that.
  EXPECT_EQ(grid.displayText(100002, 0), query.fieldByName(QStringLiteral("Name")).asString());
  EXPECT_FALSE(grid.grab().isNull());
}

INSTANTIATE_TEST_SUITE_P(Databases, GridTest, allBackends(), backendName);

} // namespace
