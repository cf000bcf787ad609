/*
 * Drives the host's tool bar through its actions, as a click would, with small forms that record
 * or throw. The bar keeps command states for each form and shows those of the active one. A
 * triggered command goes to that form, and an exception from it ends in the error report. A form
 * can also add buttons of its own, whose actions follow the button's state and disappear with the
 * form.
 */
#include "desk/window/HostToolBar.h"

#include "host/Userforms.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/forms/Form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>
#include <stdexcept>

namespace {

// One command leaves a count and the other throws, so a test can tell a delivered call from a
// caught error.
class CommandForm final : public TUserForm {
public:
  using TUserForm::TUserForm;
  void SaveClick() override { ++saves; }
  void DeleteClick() override { throw std::runtime_error("记录已被引用"); }
  int saves = 0;
};

// Created without a parent, so the unique_ptr is the sole owner and a test decides when the form
// dies.
std::unique_ptr<CommandForm> makeForm()
{
  return std::unique_ptr<CommandForm>(plat::create<CommandForm>(nullptr));
}

} // namespace

TEST(HostToolBar, each_form_shows_its_own_states_when_it_becomes_active)
{
  desk::HostToolBar bar;
  auto first = makeForm();
  auto second = makeForm();
  EXPECT_EQ(desk::HostToolBar::caption(tbOpen), QStringLiteral("打开"));
  EXPECT_EQ(desk::HostToolBar::caption(tbDelete), QStringLiteral("删除记录"));
  EXPECT_EQ(bar.action(tbSave)->text(), QStringLiteral("保存"));
  EXPECT_FALSE(bar.action(tbSave)->icon().isNull());

  // Both states are set before any form is active, so the bar has to remember them by form.
  bar.setToolState(first.get(), tbSave, true);
  bar.setToolState(second.get(), tbDelete, true);
  bar.setActiveForm(first.get());
  EXPECT_TRUE(bar.action(tbSave)->isEnabled());
  EXPECT_FALSE(bar.action(tbDelete)->isEnabled());
  bar.setActiveForm(second.get());
  EXPECT_FALSE(bar.action(tbSave)->isEnabled());
  EXPECT_TRUE(bar.action(tbDelete)->isEnabled());

  // A state set while another form is active shows once that form is active again.
  bar.setToolState(first.get(), tbSave, false);
  // The second form is active and never enabled Save, so this alone proves little; the switch back
  // to the first form is the real check.
  EXPECT_FALSE(bar.action(tbSave)->isEnabled());
  bar.setActiveForm(first.get());
  EXPECT_FALSE(bar.action(tbSave)->isEnabled());

  // With no active form there is nobody to receive a command, so all of them are disabled.
  bar.setActiveForm(nullptr);
  for (int command = 0; command < desk::HostToolBar::commandCount; ++command)
    EXPECT_FALSE(bar.action(static_cast<TUserToolBar>(command))->isEnabled());
}

TEST(HostToolBar, a_command_reaches_the_active_form_and_its_errors_stay_in_the_boundary)
{
  QStringList reported;
  // The report handler is shared by the whole process, and this one refers to a local list. It is
  // therefore taken out again at the end of the test.
  plat::setErrorReport([&](const QString& text) { reported << text; });
  desk::HostToolBar bar;
  auto form = makeForm();
  bar.setToolState(form.get(), tbSave, true);
  bar.setToolState(form.get(), tbDelete, true);
  bar.setActiveForm(form.get());
  bar.action(tbSave)->trigger();
  EXPECT_EQ(form->saves, 1);
  // The exception must not pass through trigger(); its text is expected in the report, unchanged.
  bar.action(tbDelete)->trigger();
  EXPECT_EQ(reported, QStringList{QStringLiteral("记录已被引用")});
  plat::setErrorReport({});
}

TEST(HostToolBar, a_forms_own_buttons_show_only_while_it_is_active_and_go_with_it)
{
  desk::HostToolBar bar;
  auto form = makeForm();
  auto other = makeForm();
  // The button is a child of the form, so destroying the form destroys the button too.
  auto* button = new QPushButton(QStringLiteral("抽取"), form.get());
  QSignalSpy clicks(button, &QPushButton::clicked);
  bar.addUserButton(form.get(), button);
  QAction* action = bar.userButtonAction(button);
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), QStringLiteral("抽取"));

  bar.setActiveForm(other.get());
  EXPECT_FALSE(action->isVisible());
  bar.setActiveForm(form.get());
  EXPECT_TRUE(action->isVisible());

  // Setting the state through the bar has to reach both the action and the button.
  bar.setUserButtonState(button, false);
  EXPECT_FALSE(action->isEnabled());
  EXPECT_FALSE(button->isEnabled());
  button->setEnabled(true);
  EXPECT_TRUE(action->isEnabled()) << "the form enabling its button itself shows as well";
  // Triggering the action must click the real button exactly once.
  action->trigger();
  EXPECT_EQ(clicks.count(), 1);

  const int before = bar.actions().size();
  // The form is still the active one when it dies, so the bar must drop both the action and its
  // reference to the form.
  form.reset();
  EXPECT_EQ(bar.actions().size(), before - 1) << "the button's action goes with its form";
  EXPECT_EQ(bar.activeForm(), nullptr);
}
