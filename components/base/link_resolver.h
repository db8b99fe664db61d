// Resolving symbolic links in a chosen file's path.
#pragma once

#include <string>

// `path` with each symbolic link along it replaced by its target and "." and ".." folded, its
// bytes never converted. `path` itself when a component is missing, unreadable or not a folder
// where one is needed, when a chain passes 11 links (a loop), or when the folded text would
// name another file than `path` does.
std::string ResolveLinks(const std::string& path);
