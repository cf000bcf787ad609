#pragma once

#include "platform/Export.h"

#include <QString>

class QLineEdit;
class QTextDocument;

namespace plat {

// Text as it may be kept: NUL dropped, a lone surrogate (half of a character) turned into
// U+FFFD. Neither can be stored and read back the same.
PLAT_API bool isTypedText(const QString& text);
PLAT_API QString typedText(const QString& text);

// Mends what a control took in by typing or paste, leaving the cursor where it was.
void mendTyped(QLineEdit& edit);
void mendTyped(QTextDocument& document, int position, int added);

} // namespace plat
