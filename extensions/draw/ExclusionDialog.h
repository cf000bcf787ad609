#pragma once

#include "extensions/draw/ConflictCheck.h"
#include "platform/forms/Form.h"

#include <vector>

class QTreeWidget;

namespace draw {

// The experts left out of a draw and why. Where names only contain one another the user ticks
// who stays out; shown again later it only lists.
class ExclusionDialog final : public plat::Form {
  Q_OBJECT
public:
  ExclusionDialog(QObject* owner, std::vector<ConflictCheck::Finding> findings, bool choose);

  // With the user's choices: a question ticked is Confirmed, one cleared is Cleared.
  std::vector<ConflictCheck::Finding> findings() const;

private:
  std::vector<ConflictCheck::Finding> findings_;
  QTreeWidget* ExclusionList;
};

} // namespace draw
