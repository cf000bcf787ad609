#pragma once

#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

class QWidget;
class TUserForm;

// What the extensions add to the expert windows: the search, suspension and availability, the
// readings kept of each name. A window asks for it only with the extensions on; with none
// installed it is the window it always was.
class RegisterHooks {
public:
  virtual ~RegisterHooks() = default;

  // A condition on the rows of TEN_EXPERT for a search text, with the values it binds.
  struct Clause {
    QString text;
    std::vector<std::pair<QString, QVariant>> params;
  };
  virtual Clause searchClause(TUserForm& form, const QString& text) = 0;

  // Inside the transaction that writes an expert's name; throwing refuses the whole save.
  virtual void nameWritten(TUserForm& form, const QString& ident, const QString& name) = 0;

  enum class Status { Suspend, Resume, Unavailable };
  // Asks the user what it needs, then writes the change with its record; false when the user
  // called it off. Throws DatabaseError when the database refuses.
  virtual bool changeStatus(TUserForm& form, QWidget* parent, const QString& ident, Status status) = 0;
  // The last recorded change, as the sheet shows it; empty when there is none.
  virtual QString lastChange(TUserForm& form, const QString& ident) = 0;

  static void install(RegisterHooks* hooks);
  static RegisterHooks* installed(); // null until an extension installs its hooks
};
