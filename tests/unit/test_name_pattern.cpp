// Matching file names against filter patterns on their bytes, names in legacy encodings
// included.
#include "name_pattern.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// "клип" in windows-1251 and in KOI8-R: neither is valid UTF-8.
const std::string kCp1251Clip = "\xea\xeb\xe8\xef";
const std::string kKoi8Clip = "\xcb\xcc\xc9\xd0";
// "клип" in UTF-8, two bytes a letter.
const std::string kUtf8Clip = "\xd0\xba\xd0\xbb\xd0\xb8\xd0\xbf";
// The one pattern of the launcher's filter.
const std::string kSwf = "*.swf";

struct MatchCase {
  std::string name;
  std::string pattern;
  bool matches;
};

// A UTF-8 locale, where the C library's own matching would work on characters: the matcher
// must give the same results in it as in the "C" locale.
constexpr const char* kUtf8Locale = "C.UTF-8";

const MatchCase kMatchCases[] = {
    // The launcher's pattern on names in every encoding.
    {"clip.swf", kSwf, true},
    {kCp1251Clip + ".swf", kSwf, true},
    {kKoi8Clip + ".swf", kSwf, true},
    {kUtf8Clip + ".swf", kSwf, true},
    {"\xff\xfe\x80.swf", kSwf, true},
    {"my clip .swf", kSwf, true},
    // Case matters, and the whole extension must match.
    {"clip.SWF", kSwf, false},
    {"clip.Swf", kSwf, false},
    {kCp1251Clip + ".SWF", kSwf, false},
    {kCp1251Clip + ".txt", kSwf, false},
    {"clip.swf.bak", kSwf, false},
    {"clip.swff", kSwf, false},
    {"clipswf", kSwf, false},
    {"swf", kSwf, false},
    {"clip.sw", kSwf, false},
    {"", kSwf, false},
    // A leading dot is an ordinary byte: whether hidden files show is the chooser's business.
    {".swf", kSwf, true},
    {".hidden.swf", kSwf, true},
    {"..swf", kSwf, true},
    // Pattern characters in a name are ordinary bytes of it.
    {"*.swf", kSwf, true},
    {"?.swf", kSwf, true},
    {"[a-z].swf", kSwf, true},
    {"a*b?c[d]\\e.swf", kSwf, true},
    {"x.swf.swf", kSwf, true},
    // '?' stands for exactly one byte, of any value.
    {"a.swf", "?.swf", true},
    {kCp1251Clip.substr(0, 1) + ".swf", "?.swf", true},
    {"ab.swf", "?.swf", false},
    {".swf", "?.swf", false},
    {kUtf8Clip.substr(0, 2) + ".swf", "??.swf", true},
    {kUtf8Clip.substr(0, 2) + ".swf", "?.swf", false},
    // '[' and '\' in a pattern stand for themselves.
    {"[a].swf", "[a].swf", true},
    {"a.swf", "[a].swf", false},
    {"\\a.swf", "\\?.swf", true},
    {"a.swf", "\\?.swf", false},
    // Several stars: a mismatch after a star lets it take more.
    {"abcabc", "a*b*c", true},
    {"axxbyyc", "a*b*c", true},
    {"axxbyy", "a*b*c", false},
    {"aXbXcX", "a*b*c", false},
    {"mississippi", "*sip*", true},
    {"mississippi", "*sis*sip*i", true},
    {"mississippi", "*sis*sap*", false},
    // Empty texts and stars alone.
    {"", "", true},
    {"a", "", false},
    {"", "*", true},
    {"", "**", true},
    {kCp1251Clip, "*", true},
    {"ab", "a**b", true},
};

std::string Visible(const std::string& text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f) {
      shown += static_cast<char>(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      shown += escaped;
    }
  }
  return shown;
}

void ExpectTable() {
  for (const MatchCase& one : kMatchCases) {
    SCOPED_TRACE("name \"" + Visible(one.name) + "\", pattern \"" + Visible(one.pattern) + "\"");
    EXPECT_EQ(NameMatchesPattern(one.name, one.pattern), one.matches);
  }
}

TEST(NamePattern, MatchesBytesInTheCLocale) { ExpectTable(); }

// The same results where the C library would convert names to characters first.
TEST(NamePattern, MatchesBytesInAUtf8Locale) {
  std::string previous = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, kUtf8Locale) == nullptr) GTEST_SKIP() << "no " << kUtf8Locale;
  ExpectTable();
  std::setlocale(LC_ALL, previous.c_str());
}

// A name's last component decides, and any one of several patterns will do.
TEST(NamePattern, FileNameMatchesTheLastComponentAgainstEachPattern) {
  const std::vector<std::string> swfBoth = {"*.swf", "*.SWF"};
  struct {
    std::string path;
    std::vector<std::string> patterns;
    bool matches;
  } cases[] = {
      {"/home/clip.swf", {kSwf}, true},
      {"/home/" + kCp1251Clip + "/" + kKoi8Clip + ".swf", {kSwf}, true},
      {"/home/x.swf/clip", {kSwf}, false},
      {"/home/x.swf/", {kSwf}, false},
      {"clip.swf", {kSwf}, true},
      {"/home/CLIP.SWF", {kSwf}, false},
      {"/home/CLIP.SWF", swfBoth, true},
      {"/home/clip.swf", swfBoth, true},
      {"/home/clip.txt", swfBoth, false},
      {"/home/clip.swf", {}, false},
      {"/home/anything", {"*"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Visible(c.path));
    EXPECT_EQ(FileNameMatches(c.path, c.patterns), c.matches);
  }
}

TEST(NamePattern, LastComponentFollowsTheLastSlash) {
  struct {
    std::string path, last;
  } cases[] = {
      {"/home/a/b.swf", "b.swf"}, {"b.swf", "b.swf"}, {"/", ""},
      {"/home/dir/", ""},         {"", ""},           {"/" + kCp1251Clip, kCp1251Clip},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Visible(c.path));
    EXPECT_EQ(LastComponent(c.path), c.last);
  }
}

}  // namespace
