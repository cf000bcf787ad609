#pragma once

#include "desk/session/HostUi.h"

namespace desk {

// The host without a window (--maintain, --demo): progress on standard output, errors on
// standard error.
class ConsoleUi final : public HostUi {
public:
  void showError(const QString& text, const QString& detail) override;
  void progress(QObject* sender, int value) override;
  // There is no toolbar to show states or buttons on.
  void addUserButton(TUserForm* form, QAbstractButton* button) override;
  void setToolState(TUserForm* form, QObject* sender, TUserToolBar command, bool enabled) override;
  QString toolCaption(TUserToolBar command) const override;
  void printGrid(plat::DBGrid* grid, const QString& title, const QString& subtitle, bool preview) override;
  void printDocument(const plat::PrintDocument& document, bool preview) override;

private:
  int steps_ = 0;
};

} // namespace desk
