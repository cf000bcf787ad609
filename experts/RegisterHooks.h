#pragma once

#include "experts/RegisterSheet.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QWidget;
class TUserForm;

namespace plat {
class DataSet;
}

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

  // Runs post, which stores a new expert and his specialty lists, in one transaction with the
  // readings of his name: all stand or none. Throwing refuses the whole save.
  virtual void postNamed(TUserForm& form, plat::DataSet& expert, const std::function<void()>& post) = 0;

  // What the extension adds to a registration sheet; the sheet keeps it for its whole life.
  virtual std::unique_ptr<RegisterSheet::Extras> sheetOpened(RegisterSheet& sheet) = 0;

  enum class Status { Suspend, Resume, Unavailable };
  // Asks the user what it needs, then writes the change with its record; false when the user
  // called it off. Throws DatabaseError when the database refuses.
  virtual bool changeStatus(TUserForm& form, QWidget* parent, const QString& ident, Status status) = 0;
  // The last recorded change, as the sheet shows it; empty when there is none.
  virtual QString lastChange(TUserForm& form, const QString& ident) = 0;

  static void install(RegisterHooks* hooks);
  static RegisterHooks* installed(); // null until an extension installs its hooks
};
