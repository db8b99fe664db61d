// Fuzzes the JPEG decoder of the banner (baseline and progressive files).
#include <cstddef>
#include <cstdint>

#include "decoder_checks.h"
#include "jpeg_picture.h"

namespace {

// JPEG stores each side in 16 bits.
constexpr int kLongestSide = 65535;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckDecoder(DecodeJpeg, data, size, PictureShape{false, kLongestSide});
  return 0;
}
