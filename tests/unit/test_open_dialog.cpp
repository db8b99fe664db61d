// The open dialog's filter text and the folder it remembers.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "file_filter.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::vector<std::string>>>;

TEST(OpenDialogFilter, EachDescriptionBarPatternPairIsOneEntry) {
  struct {
    std::string filter;
    Entries entries;
  } cases[] = {
      {"swf|*.swf", {{"swf", {"*.swf"}}}},
      {"Flash|*.swf;*.SWF|All|*", {{"Flash", {"*.swf", "*.SWF"}}, {"All", {"*"}}}},
      {"", {}},
      {"*.txt", {{"*.txt", {"*.txt"}}}},
      {"swf|*.swf|", {{"swf", {"*.swf"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(ParseFilter(c.filter), c.entries);
  }
}

TEST(OpenDialogFolder, FolderPartEndsInASlash) {
  struct {
    std::string path, folder;
  } cases[] = {
      {"/home/user/film.swf", "/home/user/"},
      {"/film.swf", "/"},
      {"/home/user/dir", "/home/user/"},
      {"/home/my dir/a b.swf", "/home/my dir/"},
      {"relative", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FolderOf(c.path), c.folder);
  }
}

}  // namespace
