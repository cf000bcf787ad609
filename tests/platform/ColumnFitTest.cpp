#include "platform/views/ColumnFit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QHeaderView>
#include <QPixmap>
#include <QStandardItemModel>
#include <QTableView>

#include <memory>

using namespace plat;

namespace {

QIcon solidIcon(const QSize& size)
{
  QPixmap pixmap(size);
  pixmap.fill(Qt::darkBlue);
  return QIcon(pixmap);
}

// A table whose every column holds another kind of text, and each text several times over, as a
// register's columns do.
struct Table {
  static constexpr int Rows = 40;
  Table()
  {
    const QString texts[][7] = {
        {QStringLiteral("张伟"), QStringLiteral("Li"), QString(), QStringLiteral("  前后有空格  "),
         QStringLiteral("两行\n第二行更长一些"), QStringLiteral("𠀀𠀁 外BMP"), QStringLiteral("√")},
        {QStringLiteral("欧阳娜娜"), QStringLiteral("Wide Wall Wm"), QStringLiteral("x"),
         QStringLiteral("a b"), QStringLiteral("one"), QStringLiteral("ﬁ ligature"), QString()},
        {QStringLiteral("王"), QStringLiteral("iiiiiiii"), QString(), QStringLiteral("tail "),
         QStringLiteral("x\ny"), QStringLiteral("مرحبا"), QStringLiteral("√")},
    };
    model.setColumnCount(Columns);
    for (int row = 0; row < Rows; ++row) {
      QList<QStandardItem*> cells;
      for (int column = 0; column < Columns - 3; ++column)
        cells << new QStandardItem(texts[row % 3][column]);
      auto* withIcon = new QStandardItem(row % 2 ? solidIcon(QSize(16, 16)) : QIcon(), texts[row % 3][0]);
      cells << withIcon;
      auto* number = new QStandardItem;
      number->setData(row * 1000 + 0.5, Qt::DisplayRole);
      if (row % 4 == 0)
        number->setCheckState(Qt::Checked);
      cells << number;
      // Shown in the locale's form, which a change of locale changes.
      cells << new QStandardItem;
      cells.back()->setData(QDate(2024, 1 + row % 12, 1 + row % 28), Qt::DisplayRole);
      model.appendRow(cells);
    }
    view.setModel(&model);
    view.resize(320, 200);
  }
  static constexpr int Columns = 10;

  void expectQtWidths(const char* when)
  {
    QApplication::processEvents();
    for (int column = 0; column < Columns; ++column)
      EXPECT_EQ(fit.width(view, column),
                static_cast<const QAbstractItemView&>(view).sizeHintForColumn(column))
          << when << ", column " << column;
  }

  QStandardItemModel model;
  QTableView view;
  ColumnFit fit;
};

TEST(ColumnFit, GivesQtsWidthsForTextsIconsAndCheckBoxes)
{
  Table table;
  table.expectQtWidths("hidden");
  table.view.show();
  table.expectQtWidths("shown");
  // Measured again from what was kept, and after the look changed.
  table.expectQtWidths("shown, again");
  QFont larger = table.view.font();
  larger.setPointSize(larger.pointSize() * 2);
  table.view.setFont(larger);
  table.expectQtWidths("in a larger font");
  table.view.setIconSize(QSize(40, 40));
  table.expectQtWidths("with larger icons");
  table.view.setLocale(QLocale(QLocale::German, QLocale::Germany));
  table.expectQtWidths("with dates and numbers in another locale's form");
  table.view.setLocale(QLocale(QLocale::Chinese, QLocale::China));
  table.expectQtWidths("in a third locale");
  table.view.setStyleSheet(QStringLiteral("QTableView::item { padding: 0 9px; }"));
  table.expectQtWidths("under a style sheet");
  table.view.setStyleSheet(QStringLiteral("QTableView::item { padding: 0 30px; }"));
  table.expectQtWidths("under another style sheet");
  table.view.setWordWrap(false);
  table.view.setShowGrid(false);
  table.expectQtWidths("without wrap and grid");
  table.model.item(3, 1)->setText(QStringLiteral("a text changed after the last fit, longer than all"));
  table.expectQtWidths("after a text changed");
}

// With few rows measured, which rows count decides the width: one wide text is put on every
// row in turn, the view scrolled to the middle, some rows hidden.
TEST(ColumnFit, MeasuresTheRowsQtMeasures)
{
  for (const int precision : {-1, 0, 1, 4, 7, 1000}) {
    for (const bool shown : {false, true}) {
      Table table;
      table.view.horizontalHeader()->setResizeContentsPrecision(precision);
      table.view.setRowHidden(15, true);
      table.view.setRowHidden(21, true);
      if (shown)
        table.view.show();
      table.view.scrollTo(table.model.index(20, 0), QAbstractItemView::PositionAtCenter);
      QApplication::processEvents();
      for (int wide = 0; wide < Table::Rows; ++wide) {
        const QString before = table.model.item(wide, 1)->text();
        table.model.item(wide, 1)->setText(QStringLiteral("一个很宽很宽很宽很宽的文字 Wide text"));
        const int qt = static_cast<const QAbstractItemView&>(table.view).sizeHintForColumn(1);
        EXPECT_EQ(table.fit.width(table.view, 1), qt)
            << "precision " << precision << (shown ? ", shown" : ", hidden") << ", wide text on row " << wide;
        table.model.item(wide, 1)->setText(before);
      }
    }
  }
}

TEST(ColumnFit, EmptyTableAndNoModel)
{
  QTableView view;
  ColumnFit fit;
  EXPECT_EQ(fit.width(view, 0), -1);
  QStandardItemModel model(0, 2);
  view.setModel(&model);
  EXPECT_EQ(fit.width(view, 1), static_cast<const QAbstractItemView&>(view).sizeHintForColumn(1));
}

} // namespace
