#pragma once

#include "extensions/draw/DrawProject.h"
#include "extensions/draw/DrawRecord.h"
#include "extensions/draw/NameSearch.h"

#include <vector>

namespace draw {

// Who must be left out of a draw for an interest in the tender: the persons named by identity
// number, and the staff of the tenderer and of every bidder.
class ConflictCheck final {
public:
  struct Expert {
    QString ident;
    QString name;
    QString organise;
  };
  struct Finding {
    DrawRecord::Exclusion exclusion;
    // The names only contain one another: the user confirms (left out) or clears (kept). Until
    // then the expert is left out, the safe side.
    bool question = false;
  };

  explicit ConflictCheck(const DrawProject& project);

  // One finding per expert at most, in the experts' order; a named person wins over an employer.
  // Then, Unregistered, each named identity number that no expert has.
  std::vector<Finding> findings(const std::vector<Expert>& experts) const;

private:
  struct Party {
    QString name;       // as the user gave it
    QString normalised; // by EmployerName
    bool tenderer = false;
  };
  std::vector<Party> parties_;
  std::vector<DrawProject::Person> persons_;
  NameSearch search_; // over parties_' normalised names, in their order
};

} // namespace draw
