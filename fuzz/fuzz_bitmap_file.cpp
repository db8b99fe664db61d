// Fuzzes the 32-bit BMP decoder of the button glyph.
#include <cstddef>
#include <cstdint>

#include "bitmap_file.h"
#include "decoder_checks.h"

namespace {

// Every pixel is read from the input, four bytes each: no side can exceed the input's size.
constexpr int kLongestSide = 1 << 30;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckDecoder(DecodeBitmap, data, size, PictureShape{true, kLongestSide});
  return 0;
}
