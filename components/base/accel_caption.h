// Captions with accelerator marks: a single '&' is hidden and underlines the next character,
// "&&" stands for one '&'.
#pragma once

#include <string>
#include <string_view>

struct AccelCaption {
  std::string text;          // what is drawn (UTF-8)
  int underline_start = -1;  // byte range in `text` of the underlined character, -1 if none
  int underline_end = -1;
};

// Only the character after the first single '&' is underlined; a trailing lone '&' is dropped.
AccelCaption ParseAccelCaption(std::string_view caption);
