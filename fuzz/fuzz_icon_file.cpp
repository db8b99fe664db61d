// Fuzzes the reading of the window icon: the icon container's directory (ReadIconDirectory),
// then, for a container it accepts, the whole decoding (DecodeIcon: the PNG through GdkPixbuf).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "decoder_checks.h"
#include "exceptions.h"
#include "icon_directory.h"
#include "icon_file.h"

namespace {

// An icon directory entry stores each side in one byte, 0 standing for 256.
constexpr int kLongestSide = 256;

// The directory's answer: the PNG lies inside the input and its stated size is one that the
// directory can hold; aborts otherwise, so that libFuzzer reports the input.
void CheckDirectory(const std::uint8_t* data, std::size_t size, const IconPng& png) {
  const std::ptrdiff_t offset = png.bytes.data() - data;
  if (offset < 0 || static_cast<std::size_t>(offset) > size ||
      png.bytes.size() > size - static_cast<std::size_t>(offset)) {
    std::abort();
  }
  if (png.width == 0 || png.height == 0 || png.width > kLongestSide || png.height > kLongestSide) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    CheckDirectory(data, size, ReadIconDirectory({data, size}));
  } catch (const Exception&) {
    return 0;  // refusing the input is the expected answer to a broken container
  }
  CheckDecoder(DecodeIcon, data, size, PictureShape{true, kLongestSide});
  return 0;
}
