#pragma once

#include "platform/forms/Form.h"

#include <optional>

class QLineEdit;
class QPushButton;

namespace draw {

// Asks for the reason of a step the record must explain; "确定" stays off until one is given.
class ReasonDialog final : public plat::Form {
  Q_OBJECT
public:
  ReasonDialog(QObject* owner, const QString& title, const QString& prompt);

  // The reason given, or none when the user called the step off.
  static std::optional<QString> ask(QObject* owner, const QString& title, const QString& prompt);

private:
  QLineEdit* Reason;
  QPushButton* BtnOk;
};

} // namespace draw
