#pragma once

#include "host/Userforms.h"

#include <QColor>
#include <QPalette>

class QWidget;

// The host's colour scheme, taken from the application's palette so forms match the desktop.
class HostColors final {
public:
  explicit HostColors(const QPalette& palette);

  QColor color(TUserColor role) const;

  // Colours the control and every control inside it by its state: data controls as editable,
  // read-only or disabled, grids with the grid background.
  void updateColors(QWidget* control) const;

private:
  QPalette palette_;
};
