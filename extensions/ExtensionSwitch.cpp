/*
 * Keeps one process-wide flag that starts off and has no way back.
 */
#include "extensions/ExtensionSwitch.h"

namespace ext {

namespace {

bool on = false;

} // namespace

bool extensionsOn()
{
  return on;
}

void switchExtensionsOn()
{
  on = true;
}

} // namespace ext
