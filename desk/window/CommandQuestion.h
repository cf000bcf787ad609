#pragma once

#include "host/Userforms.h"

namespace desk {

// The host asks before it hands a window a command that cannot be undone: erasing an expert,
// deleting a category, removing a specialty. True when the command is to go on; the forms
// themselves ask nothing.
bool confirmCommand(TUserForm& form, TUserToolBar command);

} // namespace desk
