/*
 * Gives module windows their common behaviour: creation in which the host fills its services
 * before the form's own handler runs, and runCommand, which turns a toolbar command into a virtual
 * call. The base operations do nothing, so a form overrides just those it supports.
 */
#include "host/Userforms.h"

#include "platform/forms/Application.h"

TUserForm::TUserForm(QObject* AOwner) : plat::Form(AOwner)
{
  setCaption(QStringLiteral("UserForm"));
  resize(339, 213);
}

TUserForm::TUserForm(QObject* AOwner, int) : plat::Form(AOwner) {}

TUserForm::~TUserForm() = default;

void TUserForm::doCreate()
{
  // The host's hook fills the services first, so the form's own handler can use them.
  std::exception_ptr hostError;
  const auto& app = plat::Application::instance();
  const auto hostHook = app.mainCreationHandler();
  // Without an MDI main window and a hook, no services are filled here, and calling an empty
  // std::function throws std::bad_function_call.
  if (app.mainWindow() && app.isMdiFrame() && hostHook) {
    try {
      hostHook(this);
    } catch (...) {
      hostError = std::current_exception();
    }
  }

  // The own handler runs even after a failed hook; its unhandled error is the one that surfaces.
  plat::Form::doCreate();

  if (hostError)
    std::rethrow_exception(hostError);
}

void TUserForm::OpenClick() {}
void TUserForm::SaveClick() {}
void TUserForm::EraseClick() {}
void TUserForm::RefreshClick() {}
void TUserForm::AppendClick() {}
void TUserForm::InsertClick() {}
void TUserForm::CancelClick() {}
void TUserForm::DeleteClick() {}
void TUserForm::PrinterClick() {}
void TUserForm::PreviewClick() {}
void TUserForm::FontClick() {}

int TUserForm::Version()
{
  return 6;
}

void TUserForm::runCommand(TUserToolBar command)
{
  switch (command) {
  case tbOpen:
    OpenClick();
    break;
  case tbSave:
    SaveClick();
    break;
  case tbErase:
    EraseClick();
    break;
  case tbRefresh:
    RefreshClick();
    break;
  case tbAppend:
    AppendClick();
    break;
  case tbInsert:
    InsertClick();
    break;
  case tbCancel:
    CancelClick();
    break;
  case tbDelete:
    DeleteClick();
    break;
  case tbPrinter:
    PrinterClick();
    break;
  case tbPreview:
    PreviewClick();
    break;
  case tbFont:
    FontClick();
    break;
  // A user button is served by its own clicked signal, as the form connects it, so there is
  // nothing to call.
  case tbUserButton:
    break;
  }
}
