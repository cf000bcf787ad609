/*
 * Keeps one hooks pointer for the whole process, without owning it; installing again replaces it.
 */
#include "experts/RegisterHooks.h"

namespace {

RegisterHooks*& current()
{
  static RegisterHooks* hooks = nullptr;
  return hooks;
}

} // namespace

void RegisterHooks::install(RegisterHooks* hooks)
{
  current() = hooks;
}

RegisterHooks* RegisterHooks::installed()
{
  return current();
}
