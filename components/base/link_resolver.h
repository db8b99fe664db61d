// Resolving symbolic links in a chosen file's path.
#pragma once

#include <string>

// Walks `path` from the root and replaces each component that is a symbolic link by its
// target (absolute targets whole, relative ones joined to the link's folder, "." and ".."
// folded). At most 12 reads of a link are made for one component, so a chain of more than
// 11 links counts as a loop. When any component is missing, cannot be searched or read,
// is not a folder where one is needed, or leads into a loop, `path` is returned unchanged.
// A part that replaced a link is not walked again, and "." and ".." in a target are folded as
// text; where that lands on another file than the kernel opens (a ".." after a link to a
// folder), so that the result does not name the same file as `path` (device and inode by
// stat(2), links followed), `path` is returned unchanged as well.
// The bytes of the path are never converted.
std::string ResolveLinks(const std::string& path);
