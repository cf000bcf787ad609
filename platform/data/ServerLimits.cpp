/*
 * Keeps one shared set of limits, made on first use; callers get a copy of it.
 */
#include "platform/data/ServerLimits.h"

namespace plat {

namespace {

ServerLimits& limits()
{
  static ServerLimits current;
  return current;
}

} // namespace

ServerLimits ServerLimits::current()
{
  return limits();
}

void ServerLimits::setCurrent(const ServerLimits& value)
{
  limits() = value;
}

} // namespace plat
