#pragma once

#include <QString>

class QCoreApplication;
class QIcon;

// What the program sets up once, before its first window.
namespace desk::setup {

// Qt's own texts (buttons of message boxes, file and print dialogs) in Chinese, and Chinese as
// the default locale, whatever the system's locale says: every caption of the module is
// Chinese, and the C locale of a bare machine would leave "OK" and "Cancel" beside them.
// False when Qt's translations are not installed.
bool installChinese(QCoreApplication& app);

QIcon programIcon();
QString programName(); // "专家库"
QString version();

} // namespace desk::setup
