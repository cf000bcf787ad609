/*
 * Gathers self-registered extensions in one list and flattens their items, tables and maintainers
 * into fresh vectors on request. The switch is asked at each call, so registering works before it
 * is on.
 */
#include "extensions/Extensions.h"

#include "extensions/ExtensionSwitch.h"

#include <algorithm>

namespace ext {

namespace {

// Built on first use: the registrations run at load, in no order among the units.
std::vector<const Extension*>& registered()
{
  static std::vector<const Extension*> extensions;
  return extensions;
}

} // namespace

// Keeps the address, not a copy, so the Extension must outlive its registration. Calling
// registered() here also completes the list before the first registration is complete, so at exit
// the list is destroyed after it and the destructor can still erase.
ExtensionRegistration::ExtensionRegistration(const Extension& extension) : extension_(extension)
{
  registered().push_back(&extension_);
}

ExtensionRegistration::~ExtensionRegistration()
{
  std::erase(registered(), &extension_);
}

std::vector<ExtensionItem> extensionItems()
{
  std::vector<ExtensionItem> items;
  if (extensionsOn())
    for (const Extension* extension : registered())
      items.insert(items.end(), extension->items.begin(), extension->items.end());
  return items;
}

std::vector<ExtensionTable> extensionTables()
{
  std::vector<ExtensionTable> tables;
  if (extensionsOn())
    for (const Extension* extension : registered())
      tables.insert(tables.end(), extension->tables.begin(), extension->tables.end());
  return tables;
}

std::vector<bool (*)(TUserForm&)> extensionMaintainers()
{
  std::vector<bool (*)(TUserForm&)> maintainers;
  if (extensionsOn())
    for (const Extension* extension : registered())
      if (extension->maintain)
        maintainers.push_back(extension->maintain);
  return maintainers;
}

} // namespace ext
