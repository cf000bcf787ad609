#pragma once

#include "platform/Export.h"

class QWidget;

namespace plat {

// Enter as Tab for a form: after a Return or Enter has been delivered to the focused control
// (a memo keeps its line break), a Tab press and release is posted so focus moves on. The Return
// never reaches the form's default button.
PLAT_API void installEnterAsTab(QWidget* form);

// Posts a Tab press and release to the focus widget of the form's window.
PLAT_API void postTab(QWidget* form);

} // namespace plat
