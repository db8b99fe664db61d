// Matching file names against the patterns of a file filter ("*.swf"), on the names' own bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Whether `name` matches `pattern`, byte for byte: '*' stands for any run of bytes (none
// included) and '?' for exactly one byte; every other byte, '[' and '\' included, stands for
// itself, upper and lower case being different. No character encoding is assumed, so a name
// in windows-1251 or KOI8-R matches as well as one in UTF-8. A leading dot is not special.
bool NameMatchesPattern(std::string_view name, std::string_view pattern);

// The last component of `path`: what follows its last '/', or all of it when there is none.
std::string_view LastComponent(std::string_view path);

// Whether the last component of `path` matches one of `patterns`; never for no patterns.
bool FileNameMatches(std::string_view path, const std::vector<std::string>& patterns);
