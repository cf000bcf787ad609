#include "platform/pictures/Pictures.h"
#include "tests/fuzz/Require.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QImage shown;
  try {
    // As the sheet's photo panel asks for it
    shown = plat::decodeJpeg(bytes, QSize(105, 145));
  } catch (const plat::PictureError& error) {
    FUZZ_REQUIRE(!error.text().isEmpty());
    return 0;
  }
  FUZZ_REQUIRE(!shown.isNull());
  // Small enough to decode whole as well: the reduced scale is one of libjpeg's eighths
  if (shown.width() <= 256 && shown.height() <= 256) {
    try {
      const QImage whole = plat::decodeJpeg(bytes);
      FUZZ_REQUIRE(whole.width() >= shown.width() && whole.height() >= shown.height());
      FUZZ_REQUIRE(whole.width() <= shown.width() * 8 && whole.height() <= shown.height() * 8);
    } catch (const plat::PictureError&) {
    }
  }
  return 0;
}
