// Matching file names against filter patterns, on their bytes.
//
// fnmatch(3) is not used: in a UTF-8 locale the C library first converts pattern and name to
// wide characters, so '?' stands for one character of a valid UTF-8 name but for one byte of
// a windows-1251 one, and what it does with bytes that are not valid in the locale has changed
// between versions (older ones give up with -1 instead of matching). Whether a name in a
// legacy encoding is listed would then hang on the C library and the locale. The patterns of
// a filter need only '*' and '?', so a small matcher on bytes does the same everywhere.

#include "name_pattern.h"

#include <algorithm>

namespace {

constexpr char kAnyRun = '*';
constexpr char kAnyByte = '?';

}  // namespace

bool NameMatchesPattern(std::string_view name, std::string_view pattern) {
  // Greedy matching that goes back to the last '*' on a mismatch: that '*' then takes one
  // byte more. Earlier stars never need to take more (the last one can take whatever they
  // would have), so the work is at most the product of the two lengths.
  size_t at = 0;                         // the next byte of name
  size_t next = 0;                       // the next byte of pattern
  size_t star = std::string_view::npos;  // the last '*' seen in pattern
  size_t star_end = 0;                   // where in name the bytes taken by that '*' end
  while (at < name.size()) {
    if (next < pattern.size() && pattern[next] == kAnyRun) {
      star = next++;
      star_end = at;
    } else if (next < pattern.size() && (pattern[next] == kAnyByte || pattern[next] == name[at])) {
      ++next;
      ++at;
    } else if (star != std::string_view::npos) {
      next = star + 1;
      at = ++star_end;
    } else {
      return false;
    }
  }
  // The name is used up: what is left of the pattern must be stars only.
  return std::all_of(pattern.begin() + static_cast<std::ptrdiff_t>(next), pattern.end(),
                     [](char c) { return c == kAnyRun; });
}

std::string_view LastComponent(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool FileNameMatches(std::string_view path, const std::vector<std::string>& patterns) {
  std::string_view name = LastComponent(path);
  return std::any_of(patterns.begin(), patterns.end(), [name](const std::string& pattern) {
    return NameMatchesPattern(name, pattern);
  });
}
