#include "platform/printing/PrintDocument.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QScreen>
#include <QTimer>
#include <QToolBar>

// The preview opens with its whole toolbar in view: no command is folded into the "»" menu.
TEST(PrintPreview, the_preview_opens_wide_enough_for_its_toolbar_and_inside_the_screen)
{
  plat::PrintDocument document(QStringLiteral("单位一览"));
  bool looked = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    looked = true;
    QApplication::processEvents();
    auto* tools = dialog->findChild<QToolBar*>();
    EXPECT_NE(tools, nullptr);
    // Narrower than it asks, the toolbar folds its last commands into the "»" menu.
    if (tools) {
      EXPECT_GE(tools->width(), tools->sizeHint().width());
    }
    EXPECT_TRUE(dialog->screen()->availableGeometry().contains(dialog->frameGeometry()));
    dialog->reject();
  });
  document.preview(nullptr);
  EXPECT_TRUE(looked);
}
