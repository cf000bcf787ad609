#pragma once

#include "platform/views/TreeView.h"

#include <QString>

// What a category node remembers of its row, so the tree answers without a query.
class TCategoryData final : public plat::NodeRecord {
public:
  QString Id;
  QString Item;
  QString Parent;
  bool IsClass = false;
  int Experts = 0;
};
