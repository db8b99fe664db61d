// The directory of an icon container (.ico) whose one image is stored as PNG. Plain C++ without
// the toolkit: the program reads its window icon with it, and the build-time tool
// artwork/ico_to_png takes the package's icon out of the same container with it.
#pragma once

#include <cstdint>
#include <span>

// PNG colour type of RGB with an alpha channel.
constexpr unsigned kPngColourRgba = 6;

// The one image of an icon container, as its directory and the PNG's own header describe it.
struct IconPng {
  std::span<const unsigned char> bytes;  // the PNG file, byte for byte, inside the container
  std::uint32_t width = 0;               // the PNG's size, which the directory's agrees with
  std::uint32_t height = 0;
  unsigned bit_depth = 0;    // bits per channel, as the PNG's header says
  unsigned colour_type = 0;  // PNG colour type, e.g. kPngColourRgba
};

// Whether `data` starts as an icon container does (a reserved zero word, then the icon type),
// whatever follows: what ReadIconDirectory would read as one.
bool StartsAsIconContainer(std::span<const unsigned char> data);

// Finds the one image of an icon container and reads the PNG's header, without decoding.
// Throws Exception with a message naming the fault: not an icon container, not exactly one
// image, an image lying outside the data, an image not stored as PNG, or a PNG whose size
// disagrees with the directory's.
IconPng ReadIconDirectory(std::span<const unsigned char> data);
