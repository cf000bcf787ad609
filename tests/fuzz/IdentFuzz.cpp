#include "experts/ExpertIdent.h"
#include "tests/fuzz/Require.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const expertident::Facts facts = expertident::read(text);
  // Lengths count characters, as the sheet counts them
  const qsizetype length = expertident::length(text.trimmed());

  // Only the two lengths of a number tell the sex, and no birthday comes without it
  FUZZ_REQUIRE(facts.sex.has_value() == (length == 15 || length == 18));
  FUZZ_REQUIRE(!facts.birthday || facts.sex);
  FUZZ_REQUIRE(!facts.sex || *facts.sex == 0 || *facts.sex == 1);
  if (facts.birthday) {
    FUZZ_REQUIRE(facts.birthday->isValid());
    const int year = facts.birthday->year();
    FUZZ_REQUIRE(length == 18 ? year >= 0 && year <= 9999 : year >= 1900 && year <= 1999);
  }
  return 0;
}
