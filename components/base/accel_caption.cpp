// Captions with accelerator marks.
#include "accel_caption.h"

#include <cstddef>

namespace {

constexpr char kMark = '&';

// Whether `byte` continues a UTF-8 sequence (10xxxxxx).
bool IsContinuationByte(unsigned char byte) { return (byte & 0xC0U) == 0x80U; }

// Length the lead byte announces: 1 for ASCII and for bytes that cannot lead a sequence.
std::size_t AnnouncedLength(unsigned char lead) {
  if ((lead & 0xE0U) == 0xC0U) return 2;
  if ((lead & 0xF0U) == 0xE0U) return 3;
  if ((lead & 0xF8U) == 0xF0U) return 4;
  return 1;
}

// Byte length of the UTF-8 character starting at `pos`: what its lead byte announces,
// cut short where the text ends or a following byte is not a continuation byte.
std::size_t CharacterLength(std::string_view text, std::size_t pos) {
  const std::size_t announced = AnnouncedLength(static_cast<unsigned char>(text[pos]));
  std::size_t length = 1;
  while (length < announced && pos + length < text.size() &&
         IsContinuationByte(static_cast<unsigned char>(text[pos + length]))) {
    ++length;
  }
  return length;
}

}  // namespace

AccelCaption ParseAccelCaption(std::string_view caption) {
  AccelCaption result;
  result.text.reserve(caption.size());
  bool underlined = false;
  std::size_t pos = 0;
  while (pos < caption.size()) {
    if (caption[pos] != kMark) {
      result.text.push_back(caption[pos]);
      ++pos;
      continue;
    }
    const std::size_t next = pos + 1;
    if (next < caption.size() && caption[next] == kMark) {  // "&&": one drawn '&'
      result.text.push_back(kMark);
      pos = next + 1;
      continue;
    }
    // A single mark: hidden. A trailing one marks nothing; only the first marks a character.
    if (next < caption.size() && !underlined) {
      const std::size_t length = CharacterLength(caption, next);
      result.underline_start = static_cast<int>(result.text.size());
      result.underline_end = static_cast<int>(result.text.size() + length);
      underlined = true;
    }
    pos = next;
  }
  return result;
}
