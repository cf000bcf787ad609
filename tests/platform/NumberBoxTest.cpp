/*
 * Drives a number box through its own calls and through simulated key presses to pin down how it
 * treats numbers, the ends of its range and the empty state. The fixture gives each test a fresh
 * box that holds 1 to 11 in steps of 2. An empty box reads as std::nullopt, while underneath it
 * sits on an extra value one below the real minimum; the tests check that neither typing nor
 * stepping turns that value into a number.
 */
#include "platform/controls/NumberBox.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

using namespace plat;

namespace {

struct CheckedBox : NumberBox {
  using NumberBox::lineEdit;
  using NumberBox::validate;
};

class Number : public ::testing::Test {
protected:
  void SetUp() override
  {
    box.setRange(1, 11);
    box.setSingleStep(2);
    box.show();
    box.setFocus();
  }
  CheckedBox box;
};

} // namespace

TEST_F(Number, range_is_the_real_range_with_a_hidden_empty_value_below)
{
  EXPECT_EQ(box.realMinimum(), 1);
  EXPECT_EQ(box.minimum(), 0);
  EXPECT_EQ(box.maximum(), 11);
  box.setNumber(0);
  EXPECT_EQ(box.number(), 1);
  box.setNumber(99);
  EXPECT_EQ(box.number(), 11);
  box.setNumber(std::nullopt);
  EXPECT_TRUE(box.isEmpty());
  EXPECT_EQ(box.text(), QString());
}

TEST_F(Number, emptied_text_is_accepted_as_empty)
{
  box.setNumber(5);
  box.lineEdit()->selectAll();
  QTest::keyClick(&box, Qt::Key_Backspace);
  EXPECT_TRUE(box.isEmpty());
  EXPECT_EQ(box.number(), std::nullopt);
  QString text;
  int pos = 0;
  EXPECT_EQ(box.validate(text, pos), QValidator::Acceptable);
  // Typing the hidden value as a number does not make it a number.
  text = "0";
  EXPECT_NE(box.validate(text, pos), QValidator::Acceptable);

  QTest::keyClicks(&box, "7");
  EXPECT_EQ(box.number(), 7);
}

TEST_F(Number, stepping_by_two_from_five_stops_at_the_maximum)
{
  box.setNumber(5);
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    QTest::keyClick(&box, Qt::Key_Up);
    seen.push_back(box.value());
  }
  // The steps from 5 give 7, 9 and 11; a fourth would give 13, so the value stays at 11.
  EXPECT_EQ(seen, (std::vector<int>{7, 9, 11, 11}));
}

TEST_F(Number, stepping_down_never_empties_the_box_and_empty_steps_to_the_minimum)
{
  box.setNumber(2);
  box.stepBy(-1);
  // 2 - 2 would land on the hidden 0, so the step is held at 1.
  EXPECT_EQ(box.number(), 1);
  box.stepBy(-1);
  EXPECT_EQ(box.number(), 1);
  box.setNumber(std::nullopt);
  box.stepBy(1);
  EXPECT_EQ(box.number(), 1);
}

TEST_F(Number, changing_the_range_keeps_a_number_inside_it)
{
  box.setNumber(3);
  box.setRange(5, 15);
  EXPECT_EQ(box.number(), 5);
  box.setNumber(std::nullopt);
  box.setRange(1, 3);
  // The hidden value moves along with the range, and the box has to stay empty through that.
  EXPECT_TRUE(box.isEmpty());
}
