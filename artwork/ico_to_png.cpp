// Takes the one PNG image out of an icon container, byte for byte, at build time:
//   ico_to_png IN.ico OUT.png
// The container must hold exactly one image, stored as a 256 x 256 RGBA PNG with 8 bits per
// channel (the launcher's window icon, installed as the 256 x 256 icon of its menu entry);
// anything else is an error that names the fault, and OUT.png is then not written. The container
// is read with the program's own ReadIconDirectory.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "exceptions.h"
#include "icon_directory.h"

namespace {

// The icon's width and height: it goes to the icon theme's 256x256 folder.
constexpr std::uint32_t kIconSide = 256;
// Bits per channel of the icon.
constexpr unsigned kIconBitDepth = 8;
// Exit status of a container that is not the window icon, or of a file that cannot be read or
// written.
constexpr int kFailed = 1;
// Exit status of a wrong command line.
constexpr int kUsage = 2;

std::string SystemError() { return std::strerror(errno); }

std::vector<unsigned char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Exception("cannot be opened: " + SystemError());
  std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
  if (in.bad()) throw Exception("cannot be read: " + SystemError());
  return bytes;
}

void CheckIsTheWindowIcon(const IconPng& png) {
  if (png.width != kIconSide || png.height != kIconSide || png.bit_depth != kIconBitDepth ||
      png.colour_type != kPngColourRgba) {
    throw Exception("the PNG is not 256 x 256 RGBA with 8 bits per channel (it is " +
                    std::to_string(png.width) + " x " + std::to_string(png.height) +
                    ", bit depth " + std::to_string(png.bit_depth) + ", colour type " +
                    std::to_string(png.colour_type) + ")");
  }
}

// Writes beside the target first, so that a failure never leaves a partial icon in its place.
void WriteFile(const std::string& path, std::span<const unsigned char> bytes) {
  const std::string part = path + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::remove(part.c_str());
      throw Exception(part + " cannot be written");
    }
  }
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    const std::string reason = SystemError();
    std::remove(part.c_str());
    throw Exception(path + " cannot be written: " + reason);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ico_to_png IN.ico OUT.png\n");
    return kUsage;
  }
  try {
    const std::vector<unsigned char> ico = ReadFile(argv[1]);
    const IconPng png = ReadIconDirectory(ico);
    CheckIsTheWindowIcon(png);
    WriteFile(argv[2], png.bytes);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "ico_to_png: %s: %s\n", argv[1], error.what());
    return kFailed;
  }
  return 0;
}
