#pragma once

#include "extensions/ColumnTypes.h"

#include <QStringList>

#include <vector>

class TUserForm;

namespace ext {

// A menu item of an extension: its caption key, the caption without one, the export it opens.
struct ExtensionItem {
  const char* key;
  const char* defaultCaption;
  const char* exportName;
};

// A table of an extension; it may refer to the module's own tables and to tables listed before it.
struct ExtensionTable {
  const char* name;
  QStringList (*lines)(const ColumnTypes& types);
  // Statements run once right after the table was created, for a database kind as the host
  // names it (a trigger, say); none when null.
  QStringList (*afterCreate)(const QString& databaseKind) = nullptr;
};

struct Extension {
  std::vector<ExtensionItem> items;
  std::vector<ExtensionTable> tables;
  // Run by every maintenance once the tables are there, to bring what they keep up to date;
  // false when it could not. None when null.
  bool (*maintain)(TUserForm& form) = nullptr;
};

// Each extension's unit holds one, so that listing the unit in the module's sources is all it
// takes to add it. Extensions are offered in the order they registered.
class ExtensionRegistration final {
public:
  explicit ExtensionRegistration(const Extension& extension);
  ~ExtensionRegistration();
  ExtensionRegistration(const ExtensionRegistration&) = delete;
  ExtensionRegistration& operator=(const ExtensionRegistration&) = delete;

private:
  const Extension& extension_;
};

// Empty until the host switches the extensions on.
std::vector<ExtensionItem> extensionItems();
std::vector<ExtensionTable> extensionTables();
std::vector<bool (*)(TUserForm&)> extensionMaintainers();

} // namespace ext
