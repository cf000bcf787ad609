/*
 * Holds one program-wide opener function pointer, null until set, behind a setter and getter.
 */
#include "query/DrawHooks.h"

namespace {

DrawHooks::Opener& installed()
{
  static DrawHooks::Opener opener = nullptr;
  return opener;
}

} // namespace

void DrawHooks::setOpener(Opener opener)
{
  installed() = opener;
}

DrawHooks::Opener DrawHooks::opener()
{
  return installed();
}
