#pragma once

#include "platform/Export.h"

namespace plat {

// How long a PostgreSQL connection waits before it gives up, taken at each (re)opening. A time
// that runs out is a refusal like the others. Zero switches a limit off.
struct PLAT_API ServerLimits {
  int connectSeconds = 10;     // to reach the server and log in
  int keepaliveSeconds = 30;   // idle time before TCP asks whether the server is still there
  int lockMilliseconds = 5000; // waiting for a row or table another session holds
  // A statement outside a write transaction: a read that runs longer is stopped.
  int statementMilliseconds = 60000;

  // The limits every connection opened from now on takes.
  static ServerLimits current();
  static void setCurrent(const ServerLimits& limits);
};

} // namespace plat
