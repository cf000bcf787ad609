/*
 * Clicks a grid column's title through whichever child widget lies on top at that point, so the
 * click lands where a user's would.
 */
#include "tests/support/GridClicks.h"

#include "platform/grid/DBGrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTest>

void clickGridTitle(plat::DBGrid* grid, const char* field)
{
  ASSERT_NE(grid, nullptr);
  const int column = grid->columnByField(QLatin1String(field));
  ASSERT_GE(column, 0) << field;
  QHeaderView* header = grid->horizontalHeader();
  // The middle of the section: one that starts at 100 and is 60 wide is clicked at 130.
  const QPoint inHeader(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() * 3 / 4);
  const QPoint inGrid = header->viewport()->mapTo(grid, inHeader);
  QWidget* target = grid->childAt(inGrid);
  ASSERT_NE(target, nullptr);
  QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(grid, inGrid));
  QApplication::processEvents();
}
