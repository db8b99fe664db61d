// The open dialog's filter text, its filter entries and the folder it remembers.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "file_filter.h"
#include "opendialog.h"
#include "refptr.h"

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

// An item as the chooser describes it to a filter entry: its local path when it has one, and
// its display name (for a name that is not UTF-8, a converted text with a remark appended).
struct FilterItem {
  const char* label;
  const char* filename;      // nullptr: no local path
  const char* display_name;  // nullptr: not given
  bool shown;
};

// Shows a case by its label in test output.
void PrintTo(const FilterItem& item, std::ostream* out) { *out << item.label; }

const FilterItem kFilterItems[] = {
    {"Utf8Name", "/home/clip.swf", "clip.swf", true},
    {"Windows1251Name", "/home/\xea\xeb\xe8\xef.swf",
     "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd.swf (invalid encoding)", true},
    {"Koi8Name", "/home/\xcb\xcc\xc9\xd0.swf", "????.swf (invalid encoding)", true},
    {"UpperCaseExtension", "/home/CLIP.SWF", "CLIP.SWF", false},
    {"OtherExtension", "/home/notes.txt", "notes.txt", false},
    // The local name decides, not a display name that differs from it.
    {"DisplayNameAloneMatches", "/home/notes.txt", "notes.swf", false},
    {"FolderPartAloneMatches", "/home/x.swf/clip", "clip", false},
    // Without a local path, the display name is matched.
    {"NoLocalPathDisplayNameMatches", nullptr, "remote.swf", true},
    {"NoLocalPathDisplayNameDiffers", nullptr, "remote.txt", false},
    {"NothingToMatch", nullptr, nullptr, false},
};

class OpenDialogNameFilter : public testing::TestWithParam<FilterItem> {};

TEST_P(OpenDialogNameFilter, MatchesTheNameBytesOrElseTheDisplayName) {
  const FilterItem& item = GetParam();
  const RefPtr<GtkFileFilter> owned = make_ref_sink(NewNameFilter("swf", {"*.swf"}));
  GtkFileFilter* entry = owned.get();
  EXPECT_STREQ(gtk_file_filter_get_name(entry), "swf");
  // The chooser gives the local path only to a filter that asks for it.
  const GtkFileFilterFlags needed = gtk_file_filter_get_needed(entry);
  EXPECT_TRUE(needed & GTK_FILE_FILTER_FILENAME);
  EXPECT_TRUE(needed & GTK_FILE_FILTER_DISPLAY_NAME);

  GtkFileFilterInfo info{};
  int contains = 0;
  if (item.filename) contains |= GTK_FILE_FILTER_FILENAME;
  if (item.display_name) contains |= GTK_FILE_FILTER_DISPLAY_NAME;
  info.contains = static_cast<GtkFileFilterFlags>(contains);
  info.filename = item.filename;
  info.display_name = item.display_name;
  EXPECT_EQ(gtk_file_filter_filter(entry, &info) != FALSE, item.shown);
}

INSTANTIATE_TEST_SUITE_P(Table, OpenDialogNameFilter, testing::ValuesIn(kFilterItems),
                         [](const testing::TestParamInfo<FilterItem>& item) {
                           return std::string(item.param.label);
                         });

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
