/*
 * Feeds arbitrary argument lists to the command line parser and checks that help text always
 * exists and that accepted options agree with each other.
 */
#include "desk/app/CommandLine.h"
#include "tests/fuzz/Require.h"

#include <cstddef>
#include <cstdint>

// The input is the program's arguments, each ended by a zero byte.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  QStringList arguments{QStringLiteral("expert-desk")};
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  for (const QByteArray& part : bytes.split('\0'))
    arguments << QString::fromUtf8(part);
  // A closing zero leaves an empty last piece: "a\0b\0" splits into a, b and "", which is no
  // argument.
  if (bytes.endsWith('\0'))
    arguments.removeLast();

  const desk::CommandLine line(arguments);
  FUZZ_REQUIRE(!line.helpText().isEmpty());
  if (line.error().isEmpty()) {
    const desk::DeskOptions& options = line.options();
    FUZZ_REQUIRE(!options.tenant || *options.tenant > 0);
    FUZZ_REQUIRE(!(options.maintain && options.demo));
  }
  return 0;
}
