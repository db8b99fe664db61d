// The texts of the open dialog: its filter description and the folder of a chosen path.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The filter entries of a Filter text: (description, patterns) pairs; patterns split at ';'.
std::vector<std::pair<std::string, std::vector<std::string>>> ParseFilter(
    const std::string& filter);

// The folder part of a path, ending in "/"; empty when there is none.
std::string FolderOf(const std::string& path);
