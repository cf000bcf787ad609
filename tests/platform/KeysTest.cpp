/*
 * Shows a small dialog and counts presses of its default button, to check that Enter moves focus
 * along the controls instead of pressing it. Enter behaves as Qt has it until a test calls
 * installEnterAsTab().
 */
#include "platform/forms/Keys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace plat;

namespace {

// A sheet of edits with a memo in the middle and a default button, as the expert sheet has.
class EnterAsTab : public ::testing::Test {
protected:
  void SetUp() override
  {
    auto* layout = new QVBoxLayout(&form);
    // Adding the widgets hands them to the form, which deletes them, and puts them into its focus
    // chain in this order.
    for (QWidget* widget : std::initializer_list<QWidget*>{name, ident, memo, address, ok})
      layout->addWidget(widget);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &form, [this] { ++presses; });
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Focus checks need an active window, or focusWidget() would return null.
    QApplication::setActiveWindow(&form);
    ASSERT_EQ(QApplication::activeWindow(), &form);
  }

  void enterOn(QWidget* widget)
  {
    widget->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), widget);
    QTest::keyClick(widget, Qt::Key_Return);
    // Runs posted events, so a focus change that was queued by the key has happened before the
    // caller looks.
    QCoreApplication::processEvents();
  }

  QDialog form;
  QLineEdit* name = new QLineEdit;
  QLineEdit* ident = new QLineEdit;
  QPlainTextEdit* memo = new QPlainTextEdit;
  QLineEdit* address = new QLineEdit;
  QPushButton* ok = new QPushButton(QStringLiteral("确定"));
  int presses = 0;
};

} // namespace

TEST_F(EnterAsTab, without_it_enter_presses_the_default_button)
{
  enterOn(name);
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(QApplication::focusWidget(), name);
}

TEST_F(EnterAsTab, enter_moves_focus_to_the_next_control_and_not_to_the_default_button)
{
  installEnterAsTab(&form);
  installEnterAsTab(&form); // installing twice still moves one control at a time
  enterOn(name);
  EXPECT_EQ(QApplication::focusWidget(), ident);
  // The keypad's Enter has its own key code and must move focus as Return does.
  QTest::keyClick(ident, Qt::Key_Enter, Qt::KeypadModifier);
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), memo);
  EXPECT_EQ(presses, 0);
}

TEST_F(EnterAsTab, memo_keeps_its_line_break_then_focus_moves_on)
{
  installEnterAsTab(&form);
  memo->setFocus();
  QTest::keyClicks(memo, "abc");
  enterOn(memo);
  // The memo still handles the key itself, and the focus leaves afterwards.
  EXPECT_EQ(memo->toPlainText(), "abc\n");
  EXPECT_EQ(QApplication::focusWidget(), address);
  EXPECT_EQ(presses, 0);
}

TEST_F(EnterAsTab, post_tab_moves_focus_on)
{
  address->setFocus();
  postTab(&form);
  // The focus moves once the posted key is delivered.
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), ok);
  EXPECT_EQ(presses, 0);
}
