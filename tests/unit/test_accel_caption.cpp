// Accelerator marks in captions: which text is drawn and which character is underlined.
#include "accel_caption.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace {

// One table row: a caption as written, the text drawn from it, and the byte range
// [underline_start, underline_end) in that text of the underlined character, both -1 when nothing
// is underlined; "\xD0\x9E&\xD1\x82" gives 2 to 4.
struct CaptionCase {
  std::string_view name;
  std::string_view caption;
  std::string_view text;
  int underline_start;
  int underline_end;
};

// Lets gtest show a failing case by its name instead of dumping its raw bytes.
std::ostream& operator<<(std::ostream& out, const CaptionCase& c) { return out << c.name; }

class ParseAccelCaptionTest : public testing::TestWithParam<CaptionCase> {};

TEST_P(ParseAccelCaptionTest, DrawsTextAndUnderline) {
  const CaptionCase& c = GetParam();
  // The table holds these rules: a doubled mark is one literal ampersand that never underlines,
  // only the first single mark underlines, a trailing mark is dropped, and the range covers the
  // whole UTF-8 sequence, ending at the text's end when cut short.
  const AccelCaption parsed = ParseAccelCaption(c.caption);
  EXPECT_EQ(parsed.text, c.text);
  EXPECT_EQ(parsed.underline_start, c.underline_start);
  EXPECT_EQ(parsed.underline_end, c.underline_end);
}

INSTANTIATE_TEST_SUITE_P(
    Captions, ParseAccelCaptionTest,
    testing::Values(
        CaptionCase{"Empty", "", "", -1, -1},
        CaptionCase{"PlainText", "Open file", "Open file", -1, -1},
        CaptionCase{"MarkFirst", "&File", "File", 0, 1},
        CaptionCase{"MarkInside", "Fi&le", "File", 2, 3},
        CaptionCase{"DoubledMarkIsOneAmpersand", "A&&B", "A&B", -1, -1},
        CaptionCase{"DoubledThenSingle", "&&&x", "&x", 1, 2},
        CaptionCase{"OnlyFirstSingleMarkUnderlines", "a&b&c", "abc", 1, 2},
        CaptionCase{"DoubledMarkDoesNotCountAsFirst", "a&&b&c", "a&bc", 3, 4},
        CaptionCase{"TrailingMarkDropped", "File&", "File", -1, -1},
        CaptionCase{"LoneMark", "&", "", -1, -1},
        CaptionCase{"TrailingDoubledMarkKept", "File&&", "File&", -1, -1},
        // "Открыть": the underlined О is two bytes in UTF-8.
        CaptionCase{"TwoByteCharacter", "&\xD0\x9E\xD1\x82\xD0\xBA", "\xD0\x9E\xD1\x82\xD0\xBA", 0,
                    2},
        CaptionCase{"TwoByteCharacterAfterText", "\xD0\x9E&\xD1\x82", "\xD0\x9E\xD1\x82", 2, 4},
        CaptionCase{"ThreeByteCharacter", "x&\xE2\x82\xAC", "x\xE2\x82\xAC", 1, 4},  // €
        CaptionCase{"FourByteCharacter", "&\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!", 0, 4},
        CaptionCase{"TruncatedSequenceStopsAtText", "&\xE2\x82", "\xE2\x82", 0, 2},
        CaptionCase{"NewlinesPassThrough", "one\n&two\nthree", "one\ntwo\nthree", 4, 5},
        CaptionCase{"MarkAfterNewline", "line\n&&\n&x", "line\n&\nx", 7, 8}),
    [](const testing::TestParamInfo<CaptionCase>& case_info) {
      // Each name becomes a test name, so names must stay unique and use only letters, digits and
      // underscores.
      return std::string(case_info.param.name);
    });

}  // namespace
