// Fuzzes the resolution of symbolic links in a chosen file's path.
//
// A scratch tree of folders and files is made once per process. For each input, symbolic links
// of any shape are made at a fixed set of places in it (targets absolute or relative, with ".",
// "..", repeated slashes, missing names, chains and loops of other links, long texts and raw
// bytes), a path built from the same pieces is resolved, and the links are removed again.
// Besides not crashing, the answer must be the path unchanged, or an absolute path without ".",
// ".." or empty components that names an existing entry (a folder when a trailing slash asked
// for one).
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "link_resolver.h"

namespace {

// Places where links are made, relative to the scratch tree's root.
constexpr std::array<std::string_view, 12> kLinkPlaces = {
    "l0", "l1", "l2", "l3", "l4", "l5", "l6", "l7", "d/l8", "d/l9", "d/e/l10", "d/e/l11"};
// Plain names in the tree (folders d and d/e, files f and d/g) and one that is never made.
constexpr std::array<std::string_view, 7> kPlainNames = {"d", "e", "f", "g", ".", "..", "missing"};
// Link names as a path component.
constexpr std::array<std::string_view, 12> kLinkNames = {"l0", "l1", "l2", "l3", "l4",  "l5",
                                                         "l6", "l7", "l8", "l9", "l10", "l11"};
// Most components in one generated target or path.
constexpr int kMaxComponents = 8;
// Most bytes of a raw component taken from the input.
constexpr std::size_t kMaxRawComponent = 12;
// Repetitions of "./" in a long target: more than the resolver's first read of 256 bytes.
constexpr std::size_t kLongTargetRepeats = 200;
// The longest name most file systems allow.
constexpr std::size_t kLongestName = 255;

// The scratch tree, made once; its root is an absolute path without links.
class ScratchTree {
 public:
  ScratchTree() {
    std::string pattern = "/tmp/fuzz-links-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = std::filesystem::canonical(pattern).string();
    std::filesystem::create_directories(root_ + "/d/e");
    for (const char* file : {"/f", "/d/g"}) {
      if (FILE* out = std::fopen((root_ + file).c_str(), "w")) std::fclose(out);
    }
  }
  ~ScratchTree() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);  // does not follow the links
  }
  ScratchTree(const ScratchTree&) = delete;
  ScratchTree& operator=(const ScratchTree&) = delete;

  const std::string& Root() const { return root_; }

 private:
  std::string root_;
};

const ScratchTree& Tree() {
  static const ScratchTree tree;
  return tree;
}

// One component: a plain name, a link's name, an empty one (a repeated slash), a name too long
// to exist, or raw bytes.
std::string Component(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange(0, 5)) {
    case 0:
    case 1:
      return std::string(input.PickValueInArray(kPlainNames));
    case 2:
    case 3:
      return std::string(input.PickValueInArray(kLinkNames));
    case 4:
      return input.ConsumeBool() ? std::string() : std::string(kLongestName + 1, 'x');
    default:
      return input.ConsumeRandomLengthString(kMaxRawComponent);
  }
}

// A path text: absolute (from the tree's root, or from "/"), or relative; a few components;
// maybe a trailing slash; maybe padded past the resolver's first buffer.
std::string PathText(FuzzedDataProvider& input, const std::string& root) {
  std::string text;
  switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0:
      text = root;
      break;
    case 1:
      text = "/";
      break;
    default:
      break;
  }
  if (input.ConsumeIntegralInRange(0, 7) == 0) {
    for (std::size_t i = 0; i < kLongTargetRepeats; ++i) text += "./";
  }
  const int count = input.ConsumeIntegralInRange(0, kMaxComponents);
  for (int i = 0; i < count; ++i) {
    if (!text.empty() && text.back() != '/') text += '/';
    text += Component(input);
  }
  if (input.ConsumeBool()) text += '/';
  return text;
}

// Whether `path` is absolute and has no empty, "." or ".." component.
bool IsClean(const std::string& path) {
  if (path.empty() || path.front() != '/') return false;
  if (path == "/") return true;
  std::size_t start = 1;
  for (;;) {
    const std::size_t end = path.find('/', start);
    // Up to the next slash; substr stops at the end when there is none (end is npos).
    const std::string_view part = std::string_view(path).substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

void CheckAnswer(const std::string& path, const std::string& answer) {
  if (answer == path) return;
  if (!IsClean(answer)) std::abort();
  struct stat info {};
  if (lstat(answer.c_str(), &info) != 0) std::abort();
  if (path.back() == '/' && (stat(answer.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& root = Tree().Root();
  FuzzedDataProvider input(data, size);

  std::vector<std::string> made;
  const int links = input.ConsumeIntegralInRange(0, static_cast<int>(kLinkPlaces.size()));
  for (int i = 0; i < links; ++i) {
    const std::string place = root + "/" + std::string(input.PickValueInArray(kLinkPlaces));
    const std::string target = PathText(input, root);
    if (symlink(target.c_str(), place.c_str()) == 0) made.push_back(place);
  }

  // Mostly a generated path; sometimes the raw rest of the input, NUL bytes included.
  std::string path =
      input.ConsumeBool() ? input.ConsumeRemainingBytesAsString() : PathText(input, root);
  CheckAnswer(path, ResolveLinks(path));

  for (const std::string& place : made) unlink(place.c_str());
  return 0;
}
