// Resolving symbolic links in a chosen file's path, component by component.
//
// The walk keeps `resolved`, the part of the path already examined, as a list of components
// below the root. Each further component is appended and, while the result is a symbolic
// link, replaced by the link's target (an absolute target whole, a relative one joined to the
// folder that holds the link), with "." and ".." folded lexically in the result. The walk then
// goes on with the next component of the given path.
//
// A replaced part is not examined again: the components of a link's target become the
// examined part as they are, and are never walked one by one themselves. So a target whose
// folder part passes through another link keeps that link in the result (only the last
// component of the target is followed further, when it is a link again). The target must
// still exist, which lstat(2) checks through any such links.
//
// A "." or ".." in the given path is taken against the part examined so far, that is after
// the links before it were replaced, so ".." behind a link to a folder leaves the link's
// target, as the kernel does. The result carries no "." or ".." and no repeated slashes.
//
// Folding a target's ".." as text is not what the kernel does when the part before it is a
// link to a folder: with d -> srv/deep/dir and l.swf -> d/../x.swf, l.swf opens srv/deep/x.swf,
// while the text gives x.swf beside l.swf, which may exist and be another file. So the result
// is kept only when it names the same file (device and inode, links followed) as the path given.

#include "link_resolver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string_view>
#include <vector>

namespace {

// Links followed for one component; when the 12th look at it still finds a link, the chain
// counts as a loop.
constexpr int kMaxLinksPerComponent = 11;
// Room for a link's target in the first read; it grows when a target is longer.
constexpr size_t kFirstTargetBuffer = 256;

using Components = std::vector<std::string>;

// The components of `text` between slashes, with empty ones (repeated slashes) left out.
Components SplitComponents(std::string_view text) {
  Components parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Applies the components of `text` to `base`, folding "." and ".." lexically; ".." at the
// root stays at the root.
void AppendFolded(Components& base, std::string_view text) {
  for (std::string& part : SplitComponents(text)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!base.empty()) base.pop_back();
      continue;
    }
    base.push_back(std::move(part));
  }
}

// The absolute path naming `parts`; the root when there are none.
std::string JoinAbsolute(const Components& parts) {
  if (parts.empty()) return "/";
  std::string path;
  for (const std::string& part : parts) {
    path += '/';
    path += part;
  }
  return path;
}

// The target of the link at `path`, or nothing when it cannot be read.
std::optional<std::string> ReadLinkTarget(const std::string& path) {
  std::string target(kFirstTargetBuffer, '\0');
  for (;;) {
    ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return std::nullopt;
    if (static_cast<size_t>(length) < target.size()) {
      target.resize(static_cast<size_t>(length));
      return target;
    }
    // The target may have been cut short: read again with more room.
    target.resize(target.size() * 2);
  }
}

// Replaces `parts` (which name an existing entry, described by `info`) while they name a
// symbolic link. False when a link cannot be read, its target does not exist or cannot be
// reached, or the chain is too long.
bool FollowLinks(Components& parts, struct stat& info) {
  int followed = 0;
  while (S_ISLNK(info.st_mode)) {
    if (followed == kMaxLinksPerComponent) return false;
    std::string link = JoinAbsolute(parts);
    std::optional<std::string> target = ReadLinkTarget(link);
    if (!target || target->empty()) return false;
    ++followed;
    if (target->front() == '/') {
      parts.clear();
    } else {
      parts.pop_back();  // The folder that holds the link.
    }
    AppendFolded(parts, *target);
    if (lstat(JoinAbsolute(parts).c_str(), &info) != 0) return false;
  }
  return true;
}

// Whether `one` and `other` name the same file, links followed; false when either names none.
bool NameSameFile(const std::string& one, const std::string& other) {
  struct stat first {};
  struct stat second {};
  if (stat(one.c_str(), &first) != 0 || stat(other.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The path with its links replaced, or nothing when any part of it fails.
std::optional<std::string> Resolve(const std::string& path) {
  Components resolved;
  bool is_folder = true;  // The root is a folder.
  for (const std::string& part : SplitComponents(path)) {
    // Anything after a component, "." and ".." included, needs it to be a folder.
    if (!is_folder) return std::nullopt;
    if (part == ".") continue;
    if (part == "..") {
      if (!resolved.empty()) resolved.pop_back();
      continue;
    }
    resolved.push_back(part);
    struct stat info {};
    if (lstat(JoinAbsolute(resolved).c_str(), &info) != 0) return std::nullopt;
    if (!FollowLinks(resolved, info)) return std::nullopt;
    is_folder = S_ISDIR(info.st_mode);
  }
  // A trailing slash asks for a folder as well.
  if (path.back() == '/' && !is_folder) return std::nullopt;
  return JoinAbsolute(resolved);
}

}  // namespace

std::string ResolveLinks(const std::string& path) {
  // Only absolute paths are walked; a path with a NUL byte cannot name a file.
  if (path.empty() || path.front() != '/') return path;
  if (path.find('\0') != std::string::npos) return path;
  std::optional<std::string> resolved = Resolve(path);
  if (!resolved || !NameSameFile(*resolved, path)) return path;
  return *resolved;
}
