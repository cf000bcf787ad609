#pragma once

#include "platform/Export.h"

#include <QString>

#include <stdexcept>

namespace plat {

// A spreadsheet file that cannot be read or written, with the reason in the user's words. A
// cancelled read is one too, so that whatever was read is dropped the same way.
class PLAT_API SheetError final : public std::runtime_error {
public:
  enum class Kind { Unreadable, Cancelled };
  explicit SheetError(const QString& message, Kind kind = Kind::Unreadable);

  const QString& message() const { return message_; }
  Kind kind() const { return kind_; }
  bool cancelled() const { return kind_ == Kind::Cancelled; }

private:
  QString message_;
  Kind kind_;
};

} // namespace plat
