/*
 * Parses file-dialog filters of the form "Description|pat1;pat2|Description|pat" into pairs of a
 * description and its patterns, dropping empty patterns, and takes the folder part of a path.
 */
#include "file_filter.h"

namespace {

std::vector<std::string> SplitPatterns(const std::string& text) {
  std::vector<std::string> patterns;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(';', start);
    std::string pattern = text.substr(start, end - start);
    if (!pattern.empty()) patterns.push_back(pattern);
    if (end == std::string::npos) return patterns;
    start = end + 1;
  }
}

}  // namespace

std::vector<std::pair<std::string, std::vector<std::string>>> ParseFilter(
    const std::string& filter) {
  std::vector<std::pair<std::string, std::vector<std::string>>> entries;
  std::size_t pos = 0;
  while (pos < filter.size()) {
    std::size_t bar = filter.find('|', pos);
    std::string description = filter.substr(pos, bar - pos);
    if (bar == std::string::npos) {
      // A trailing piece without a bar serves as its own pattern list: "*.txt" gives ("*.txt",
      // {"*.txt"}).
      entries.emplace_back(description, SplitPatterns(description));  // a lone pattern
      break;
    }
    std::size_t next = filter.find('|', bar + 1);
    entries.emplace_back(description, SplitPatterns(filter.substr(bar + 1, next - bar - 1)));
    if (next == std::string::npos) break;
    pos = next + 1;
  }
  return entries;
}

// Keeps the final slash: "/a/b.txt" gives "/a/", and a bare name gives an empty string.
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
