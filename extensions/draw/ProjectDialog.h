#pragma once

#include "extensions/draw/DrawProject.h"
#include "platform/forms/Form.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

namespace draw {

// The step before a draw: the project it is for, who has an interest in it, and how the panel
// is drawn. "确定" refuses, with the reason, what the record could not stand on.
class ProjectDialog final : public plat::Form {
  Q_OBJECT
public:
  explicit ProjectDialog(QObject* owner);

  DrawProject project() const;
  int alternates() const;
  bool onePerEmployer() const;
  // Why the input cannot be taken as it stands; empty when it can.
  QString problem() const;

private:
  void BtnOkClick();

  QLineEdit* ProjectName;
  QLineEdit* ProjectNo;
  QLineEdit* Tenderer;
  QLineEdit* EvalTime;
  QLineEdit* EvalPlace;
  QPlainTextEdit* Bidders;
  QPlainTextEdit* NamedPersons;
  QSpinBox* Alternates;
  QCheckBox* OnePerEmployer;
};

} // namespace draw
