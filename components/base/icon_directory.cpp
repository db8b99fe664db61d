// Icon containers: a little-endian directory (ICONDIR, then one ICONDIRENTRY per image)
// followed by the images. The PNG's header (IHDR, big-endian) is the first chunk after its
// signature.
#include "icon_directory.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "exceptions.h"

namespace {

// Size of the ICONDIR header: reserved, type, count (three 16-bit words).
constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kEntrySize = 16;
// Where an entry keeps the image's size and its offset in the container.
constexpr std::size_t kEntryImageSize = 8;
constexpr std::size_t kEntryImageOffset = 12;
// The type word of an icon (2 would be a cursor).
constexpr std::uint32_t kIconType = 1;
// A width or height byte of 0 stands for 256 pixels.
constexpr std::uint32_t kSizeOfZeroByte = 256;
constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The PNG's first chunk must be IHDR: length 13, type, width and height, bit depth, colour type.
constexpr std::size_t kIhdrLengthOffset = 8;
constexpr std::size_t kIhdrTypeOffset = 12;
constexpr std::size_t kIhdrWidthOffset = 16;
constexpr std::size_t kIhdrHeightOffset = 20;
constexpr std::size_t kIhdrDepthOffset = 24;
constexpr std::size_t kIhdrColourOffset = 25;
constexpr std::size_t kIhdrEnd = 26;
constexpr std::uint32_t kIhdrLength = 13;

std::uint32_t Le16(const unsigned char* p) { return p[0] | (std::uint32_t{p[1]} << 8); }

std::uint32_t Le32(const unsigned char* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

std::uint32_t Be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

std::uint32_t SideOf(unsigned char stored) { return stored == 0 ? kSizeOfZeroByte : stored; }

// Where the header keeps its reserved word (always 0) and the container's type.
constexpr std::size_t kReservedWord = 0;
constexpr std::size_t kTypeWord = 2;
constexpr std::size_t kTypeEnd = 4;

}  // namespace

bool StartsAsIconContainer(std::span<const unsigned char> data) {
  return data.size() >= kTypeEnd && Le16(data.data() + kReservedWord) == 0 &&
         Le16(data.data() + kTypeWord) == kIconType;
}

IconPng ReadIconDirectory(std::span<const unsigned char> data) {
  const unsigned char* d = data.data();
  if (data.size() < kDirectorySize) throw Exception("cut short: ends inside its header");
  if (Le16(d + kReservedWord) != 0) {
    throw Exception("reserved header field is not 0: not an icon container");
  }
  const std::uint32_t type = Le16(d + kTypeWord);
  if (type != kIconType) {
    throw Exception("not an icon container (type " + std::to_string(type) + ")");
  }
  const std::uint32_t count = Le16(d + 4);
  if (count != 1) {
    throw Exception("holds " + std::to_string(count) + " images instead of exactly one");
  }
  if (data.size() < kDirectorySize + kEntrySize)
    throw Exception("cut short: ends inside its directory");

  const unsigned char* entry = d + kDirectorySize;
  const std::uint32_t size = Le32(entry + kEntryImageSize);
  const std::uint32_t offset = Le32(entry + kEntryImageOffset);
  if (offset < kDirectorySize + kEntrySize) throw Exception("image overlaps the directory");
  if (offset > data.size() || size > data.size() - offset) {
    throw Exception("image (" + std::to_string(size) + " bytes at " + std::to_string(offset) +
                    ") lies outside the data of " + std::to_string(data.size()) + " bytes");
  }
  IconPng png;
  png.bytes = data.subspan(offset, size);
  const unsigned char* p = png.bytes.data();

  if (size < sizeof kPngSignature || std::memcmp(p, kPngSignature, sizeof kPngSignature) != 0) {
    throw Exception("image is not stored as PNG");
  }
  if (size < kIhdrEnd || Be32(p + kIhdrLengthOffset) != kIhdrLength ||
      std::memcmp(p + kIhdrTypeOffset, "IHDR", 4) != 0) {
    throw Exception("PNG image has no header");
  }
  png.width = Be32(p + kIhdrWidthOffset);
  png.height = Be32(p + kIhdrHeightOffset);
  png.bit_depth = p[kIhdrDepthOffset];
  png.colour_type = p[kIhdrColourOffset];
  const std::uint32_t listed_width = SideOf(entry[0]);
  const std::uint32_t listed_height = SideOf(entry[1]);
  if (png.width != listed_width || png.height != listed_height) {
    throw Exception("PNG image is " + std::to_string(png.width) + " x " +
                    std::to_string(png.height) + " but the directory says " +
                    std::to_string(listed_width) + " x " + std::to_string(listed_height));
  }
  return png;
}
