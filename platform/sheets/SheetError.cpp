/*
 * Builds the error, with its message also as UTF-8 for what().
 */
#include "platform/sheets/SheetError.h"

namespace plat {

SheetError::SheetError(const QString& message, Kind kind)
    : std::runtime_error(message.toStdString()), message_(message), kind_(kind)
{
}

} // namespace plat
