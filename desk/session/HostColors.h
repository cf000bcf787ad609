#pragma once

#include "host/Userforms.h"

#include <QColor>
#include <QPalette>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>
#include <vector>

class QSettings;
class QWidget;

namespace desk {

// The host's colour scheme, taken from the application's palette so forms match the desktop.
class HostColors final {
public:
  explicit HostColors(const QPalette& palette);

  QColor color(TUserColor role) const;

  static constexpr int roleCount = ucGridBack + 1;
  static QString roleName(TUserColor role); // "ucErrorBack"
  // Each role's colour as a setting "colors/<role>" gives it; a value that is no colour is
  // added to problems and the default stays.
  void applySettings(const QSettings& settings, QStringList* problems);
  std::vector<std::pair<QString, QColor>> namedColors() const; // every role, in order

  // Colours the control and every control inside it by its state: data controls as editable,
  // read-only or disabled, grids with the grid background.
  void updateColors(QWidget* control) const;

private:
  QColor defaultColor(TUserColor role) const;
  QPalette palette_;
  std::array<std::optional<QColor>, roleCount> chosen_;
};

} // namespace desk
