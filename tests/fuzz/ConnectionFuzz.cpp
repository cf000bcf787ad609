/*
 * Parses arbitrary text as a connection string. A refusal must carry a message, while an accepted
 * string must have the prefix of its kind and the parts that kind needs.
 */
#include "platform/data/ConnectionString.h"
#include "platform/data/DatabaseError.h"
#include "tests/fuzz/Require.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  plat::ConnectionTarget target;
  try {
    target = plat::parseConnectionString(text);
  } catch (const plat::DatabaseError& error) {
    FUZZ_REQUIRE(!error.text().isEmpty());
    return 0;
  }
  if (target.kind == plat::ConnectionTarget::Kind::SQLite) {
    FUZZ_REQUIRE(text.startsWith(QLatin1String("sqlite:")));
    FUZZ_REQUIRE(!target.path.isEmpty() && !target.path.contains(QLatin1Char('?')));
  } else {
    FUZZ_REQUIRE(text.startsWith(QLatin1String("postgres")));
    FUZZ_REQUIRE(!target.host.isEmpty() && !target.database.isEmpty());
    FUZZ_REQUIRE(target.port >= 0 && target.port <= 65535);
  }
  // The same string always names the same database
  const plat::ConnectionTarget again = plat::parseConnectionString(text);
  FUZZ_REQUIRE(again.kind == target.kind && again.path == target.path && again.readOnly == target.readOnly &&
               again.host == target.host && again.port == target.port && again.database == target.database &&
               again.userName == target.userName && again.password == target.password &&
               again.options == target.options);
  return 0;
}
