#pragma once

#include "host/Userforms.h"

#include <QString>

class QAbstractButton;
class QObject;

namespace plat {
class DBGrid;
class PrintDocument;
} // namespace plat

namespace desk {

// The services that need the host's screen (or, without one, its console).
class HostUi {
public:
  virtual ~HostUi() = default;

  // A statement the database refused: text says in Chinese what happened and what to do, detail
  // is the database's own words.
  virtual void showError(const QString& text, const QString& detail) = 0;
  virtual void progress(QObject* sender, int value) = 0;
  virtual void addUserButton(TUserForm* form, QAbstractButton* button) = 0;
  virtual void setToolState(TUserForm* form, QObject* sender, TUserToolBar command, bool enabled) = 0;
  virtual QString toolCaption(TUserToolBar command) const = 0;
  virtual void printGrid(plat::DBGrid* grid, const QString& title, const QString& subtitle, bool preview) = 0;
  // On paper through the print dialog, in a preview, or to the PDF file the user chose.
  virtual void printDocument(const plat::PrintDocument& document, bool preview) = 0;

protected:
  HostUi() = default;
};

} // namespace desk
