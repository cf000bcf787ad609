#pragma once

#include "experts/RegisterHooks.h"
#include "experts/RegisterSheet.h"

#include <QObject>

class QLabel;
class QPushButton;
class QToolButton;

// On the registration sheet: the expert's drawing status with its last change, the editor's
// commands to suspend him or mark him unavailable, and the removal of his photo.
class SheetExtras final : public QObject, public RegisterSheet::Extras {
  Q_OBJECT
public:
  SheetExtras(RegisterSheet& sheet, RegisterHooks& hooks);

  void shown() override;
  void photoChanged() override;

private:
  bool stored() const; // a saved expert on the sheet, not a new one
  bool suspended() const;
  void statusClick(RegisterHooks::Status status);
  void removePhotoClick();

  RegisterSheet& sheet_;
  RegisterHooks& hooks_;
  QLabel* statusLine_;
  QPushButton* suspend_;
  QPushButton* unavailable_;
  QToolButton* removePhoto_;
};
