// Fuzzes the decoder of the window icon: an icon container holding one PNG image.
#include <cstddef>
#include <cstdint>

#include "decoder_checks.h"
#include "icon_file.h"

namespace {

// An icon directory entry stores each side in one byte, 0 standing for 256.
constexpr int kLongestSide = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckDecoder(DecodeIcon, data, size, PictureShape{true, kLongestSide});
  return 0;
}
