// Fuzzes the parsing of captions with accelerator marks ('&').
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "accel_caption.h"

namespace {

// The longest UTF-8 sequence that a lead byte can announce.
constexpr int kLongestCharacter = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view caption(reinterpret_cast<const char*>(data), size);
  const AccelCaption shown = ParseAccelCaption(caption);

  // Marks are only ever taken out.
  if (shown.text.size() > caption.size()) std::abort();
  if (caption.find('&') == std::string_view::npos && shown.text != caption) std::abort();
  // No underline, or one character that lies inside the drawn text.
  if (shown.underline_start < 0) {
    if (shown.underline_start != -1 || shown.underline_end != -1) std::abort();
  } else {
    const int length = shown.underline_end - shown.underline_start;
    if (length < 1 || length > kLongestCharacter) std::abort();
    if (static_cast<std::size_t>(shown.underline_end) > shown.text.size()) std::abort();
  }
  return 0;
}
