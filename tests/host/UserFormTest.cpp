#include "host/Userforms.h"
#include "platform/forms/Application.h"
#include "platform/forms/ImageList.h"
#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A form that logs its own creation handler and answers create-exception handling as told.
class ProbeForm final : public TUserForm {
public:
  struct Script {
    std::vector<std::string> log;
    bool ownThrows = false;
    bool handles = false;
    std::vector<std::string> handledErrors;
    bool destroyed = false;
  };

  ProbeForm(QObject* owner, Script& script) : TUserForm(owner), script_(script)
  {
    OnCreate = [this] {
      script_.log.push_back("own");
      if (script_.ownThrows)
        throw std::runtime_error("own failed");
    };
  }
  ~ProbeForm() override { script_.destroyed = true; }

  bool handleCreateException(std::exception_ptr error) override
  {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      script_.handledErrors.emplace_back(e.what());
    }
    return script_.handles;
  }

private:
  Script& script_;
};

// Puts the application into a chosen state and gives back the one it found.
class CreationHook : public testing::Test {
protected:
  void SetUp() override
  {
    auto& app = plat::Application::instance();
    savedWindow_ = app.mainWindow();
    savedMdi_ = app.mdiArea();
    savedHandler_ = app.mainCreationHandler();
    window_ = std::make_unique<QMainWindow>();
    mdi_ = new QMdiArea(window_.get());
    window_->setCentralWidget(mdi_);
  }
  void TearDown() override
  {
    auto& app = plat::Application::instance();
    app.setMainWindow(savedWindow_, savedMdi_);
    app.setMainCreationHandler(savedHandler_);
  }

  void install(bool withWindow, bool asMdi, bool withHandler, bool hookThrows = false)
  {
    auto& app = plat::Application::instance();
    app.setMainWindow(withWindow ? window_.get() : nullptr, withWindow && asMdi ? mdi_ : nullptr);
    app.setMainCreationHandler(withHandler
                                   ? plat::Application::CreationHandler([this, hookThrows](QObject* sender) {
                                       script.log.push_back("hook");
                                       hookSawProbe = dynamic_cast<ProbeForm*>(sender) != nullptr;
                                       if (hookThrows)
                                         throw std::runtime_error("hook failed");
                                     })
                                   : plat::Application::CreationHandler());
  }

  // The error text that creation raised, or empty when the form was created.
  std::string create(std::unique_ptr<ProbeForm>& form)
  {
    try {
      form.reset(plat::create<ProbeForm>(nullptr, script));
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }

  ProbeForm::Script script;
  bool hookSawProbe = false;

private:
  std::unique_ptr<QMainWindow> window_;
  QMdiArea* mdi_ = nullptr;
  QPointer<QWidget> savedWindow_;
  QPointer<QMdiArea> savedMdi_;
  plat::Application::CreationHandler savedHandler_;
};

} // namespace

TEST_F(CreationHook, host_hook_runs_only_under_an_mdi_frame_with_a_creation_handler)
{
  struct Case {
    const char* name;
    bool window, mdi, handler;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"no main window", false, false, true, {"own"}},
      {"main window not an MDI frame", true, false, true, {"own"}},
      {"MDI frame without creation handler", true, true, false, {"own"}},
      {"MDI frame with creation handler", true, true, true, {"hook", "own"}},
  };
  for (const auto& c : cases) {
    script = {};
    install(c.window, c.mdi, c.handler);
    std::unique_ptr<ProbeForm> form;
    EXPECT_EQ(create(form), "") << c.name;
    EXPECT_NE(form, nullptr) << c.name;
    EXPECT_EQ(script.log, c.log) << c.name;
  }
}

TEST_F(CreationHook, hook_sees_the_finished_form_and_the_form_stays_hidden)
{
  install(true, true, true);
  std::unique_ptr<ProbeForm> form;
  ASSERT_EQ(create(form), "");
  EXPECT_TRUE(hookSawProbe);
  EXPECT_FALSE(form->isVisible());
}

TEST_F(CreationHook, errors_of_the_hook_and_of_the_own_handler)
{
  struct Case {
    const char* name;
    bool hookThrows, ownThrows, handles;
    std::string raised; // empty: the form is created
  };
  const Case cases[] = {
      {"hook fails", true, false, false, "hook failed"},
      {"own handler fails, handled", false, true, true, ""},
      {"own handler fails, not handled", false, true, false, "own failed"},
      {"both fail, own handled", true, true, true, "hook failed"},
      {"both fail, own not handled", true, true, false, "own failed"},
  };
  for (const auto& c : cases) {
    script = {};
    script.ownThrows = c.ownThrows;
    script.handles = c.handles;
    install(true, true, true, c.hookThrows);
    std::unique_ptr<ProbeForm> form;
    EXPECT_EQ(create(form), c.raised) << c.name;
    // The own handler runs once, after the hook, even when the hook failed.
    EXPECT_EQ(script.log, (std::vector<std::string>{"hook", "own"})) << c.name;
    EXPECT_EQ(script.handledErrors,
              c.ownThrows ? std::vector<std::string>{"own failed"} : std::vector<std::string>{})
        << c.name;
    // A form whose creation failed is freed; a created one is handed over.
    EXPECT_EQ(script.destroyed, !c.raised.empty()) << c.name;
    EXPECT_EQ(form != nullptr, c.raised.empty()) << c.name;
  }
}

TEST(UserForm, default_layout_and_the_layoutless_constructor)
{
  TUserForm withLayout(nullptr);
  EXPECT_EQ(withLayout.caption(), QStringLiteral("UserForm"));
  EXPECT_EQ(withLayout.size(), QSize(339, 213));

  TUserForm bare(nullptr, 0);
  EXPECT_TRUE(bare.caption().isEmpty());

  for (TUserForm* form : {&withLayout, &bare}) {
    EXPECT_FALSE(form->OnGetUserColor || form->OnGetImageList || form->OnGetImageIndex ||
                 form->OnAddUserButton || form->OnSetToolState || form->OnProgress || form->OnUpdateColors ||
                 form->OnGetInc || form->OnCheckRight || form->OnGetToolCaption || form->OnGetMessageText ||
                 form->OnGetConnectionString || form->OnGetDatabaseKind || form->OnTableExists ||
                 form->OnOpenDataSet || form->OnGetTypeName || form->OnFieldAsBoolean ||
                 form->OnLoadBlobFromFile || form->OnSaveBlobToFile || form->OnPrintGrid ||
                 form->OnPrintDocument);
  }
}

TEST(UserForm, owner_frees_the_form)
{
  auto owner = std::make_unique<QObject>();
  QPointer<TUserForm> form = new TUserForm(owner.get());
  owner.reset();
  EXPECT_TRUE(form.isNull());
}

namespace {

class CommandForm final : public TUserForm {
public:
  using TUserForm::TUserForm;
  std::vector<std::string> called;
  void OpenClick() override { called.push_back("Open"); }
  void SaveClick() override { called.push_back("Save"); }
  void EraseClick() override { called.push_back("Erase"); }
  void RefreshClick() override { called.push_back("Refresh"); }
  void AppendClick() override { called.push_back("Append"); }
  void InsertClick() override { called.push_back("Insert"); }
  void CancelClick() override { called.push_back("Cancel"); }
  void DeleteClick() override { called.push_back("Delete"); }
  void PrinterClick() override { called.push_back("Printer"); }
  void PreviewClick() override { called.push_back("Preview"); }
  void FontClick() override { called.push_back("Font"); }
};

} // namespace

TEST(UserForm, each_toolbar_command_reaches_the_operation_of_its_position)
{
  CommandForm form(nullptr);
  for (int command = tbOpen; command <= tbUserButton; ++command)
    form.runCommand(static_cast<TUserToolBar>(command));
  const std::vector<std::string> expected = {"Open",   "Save",   "Erase",   "Refresh", "Append", "Insert",
                                             "Cancel", "Delete", "Printer", "Preview", "Font"};
  EXPECT_EQ(form.called, expected);
}

TEST(UserForm, base_commands_do_nothing)
{
  TestHost host;
  std::unique_ptr<TUserForm> form(plat::create<TUserForm>(nullptr));
  host.clearCalls();
  for (int command = tbOpen; command <= tbUserButton; ++command)
    EXPECT_NO_THROW(form->runCommand(static_cast<TUserToolBar>(command)));
  EXPECT_TRUE(host.calls.empty());
  EXPECT_FALSE(form->isVisible());
}

TEST(UserForm, version_is_6_through_any_module_form)
{
  CommandForm derived(nullptr);
  TUserForm& asBase = derived;
  EXPECT_EQ(asBase.Version(), 6);
  TUserForm plain(nullptr, 0);
  EXPECT_EQ(plain.Version(), 6);
}

TEST(UserForm, test_host_fills_every_service_of_a_new_form)
{
  TestHost host;
  std::unique_ptr<TUserForm> form(plat::create<TUserForm>(nullptr));
  EXPECT_TRUE(form->OnGetUserColor && form->OnGetImageList && form->OnGetImageIndex &&
              form->OnAddUserButton && form->OnSetToolState && form->OnProgress && form->OnUpdateColors &&
              form->OnGetInc && form->OnCheckRight && form->OnGetToolCaption && form->OnGetMessageText &&
              form->OnGetConnectionString && form->OnGetDatabaseKind && form->OnTableExists &&
              form->OnOpenDataSet && form->OnGetTypeName && form->OnFieldAsBoolean &&
              form->OnLoadBlobFromFile && form->OnSaveBlobToFile && form->OnPrintGrid &&
              form->OnPrintDocument);
  // The images a module relies on, the open folder right after the folder.
  const int folder = form->OnGetImageIndex(QStringLiteral("Folder"));
  ASSERT_GE(folder, 0);
  EXPECT_GT(form->OnGetImageList()->count(), folder + 1);
  for (const char* name : {"Item", "State", "Inc", "Logon"})
    EXPECT_GE(form->OnGetImageIndex(QLatin1String(name)), 0) << name;
}
