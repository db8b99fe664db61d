// The launcher's real main window, built from its real definition by the component library's
// own loading, anchoring and scaling: its layout at each resolution of the layout table
// (tests/data/main_window_layout.tsv, which the end-to-end tests read as well), what the
// definition binds, and the order of creation and scaling.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "main_window_under_test.h"
#include "scaling.h"

namespace {

// BitBtn1's width in the definition: what FormCreate sees before any scaling.
constexpr int kDesignButtonWidth = 400;
// The row of the layout table with the design resolution, where nothing is scaled.
constexpr const char* kDesignRow = "96";
// The column names of the layout table, in their order.
const std::vector<std::string> kColumns = {
    "ppi",     "client_w", "client_h", "image_l",     "image_t",      "image_w",
    "image_h", "button_l", "button_t", "button_w",    "button_h",     "label_l",
    "label_t", "label_w",  "label_h",  "top_spacing", "label_font_px"};

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << r.left << ", " << r.top << "; " << r.width << " x " << r.height;
}

Rect RectOf(const TControl& c) { return {c.Left, c.Top, c.Width, c.Height}; }

// One line of the layout table.
struct LayoutRow {
  std::string ppi_text;  // the resolution as written, for names and messages
  double ppi = 0;        // the desktop's font resolution, before the program rounds it
  int client_width = 0, client_height = 0;
  Rect image, button, label;
  int top_spacing = 0;
  int label_font_px = 0;
  int line = 0;  // where it stands in the file
};

std::ostream& operator<<(std::ostream& out, const LayoutRow& row) {
  return out << row.ppi_text << " ppi (line " << row.line << ")";
}

struct LayoutTable {
  std::vector<LayoutRow> rows;
  std::string error;  // empty when the whole file was read
};

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

// A whole field as a number, in the same notation whatever the locale.
template <class Number>
bool ParseNumber(const std::string& text, Number& value) {
  const char* end = text.data() + text.size();
  const auto [stop, fault] = std::from_chars(text.data(), end, value);
  return fault == std::errc() && stop == end && !text.empty();
}

// Reads one resolution's fields (already checked to be as many as the columns) into `row`.
bool ParseRow(const std::vector<std::string>& f, LayoutRow& row) {
  row.ppi_text = f[0];
  int* const numbers[] = {
      &row.client_width, &row.client_height, &row.image.left,  &row.image.top,
      &row.image.width,  &row.image.height,  &row.button.left, &row.button.top,
      &row.button.width, &row.button.height, &row.label.left,  &row.label.top,
      &row.label.width,  &row.label.height,  &row.top_spacing, &row.label_font_px};
  if (!ParseNumber(f[0], row.ppi)) return false;
  for (std::size_t i = 0; i < std::size(numbers); ++i)
    if (!ParseNumber(f[i + 1], *numbers[i])) return false;
  return true;
}

bool IsCommentOrBlank(const std::string& line) {
  const auto first = line.find_first_not_of(" \t\r");
  return first == std::string::npos || line[first] == '#';
}

// Reads the layout table: comments and blank lines skipped, a header naming kColumns, then one
// row per resolution.
LayoutTable ReadLayoutTable(const std::string& path) {
  LayoutTable table;
  std::ifstream in(path);
  if (!in) return {{}, "cannot open " + path};
  bool header_seen = false;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (IsCommentOrBlank(line)) continue;
    const std::vector<std::string> fields = SplitTabs(line);
    const std::string where = path + ":" + std::to_string(number) + ": ";
    if (!header_seen) {
      if (fields != kColumns) return {{}, where + "the header does not name the columns"};
      header_seen = true;
      continue;
    }
    LayoutRow row;
    row.line = number;
    if (fields.size() != kColumns.size() || !ParseRow(fields, row))
      return {{}, where + "expected " + std::to_string(kColumns.size()) + " numbers"};
    table.rows.push_back(row);
  }
  if (table.rows.empty()) table.error = path + ": no rows";
  return table;
}

const LayoutTable& Table() {
  static const LayoutTable table = ReadLayoutTable(MAIN_WINDOW_LAYOUT);
  return table;
}

const LayoutRow* FindRow(const std::string& ppi_text) {
  for (const LayoutRow& row : Table().rows)
    if (row.ppi_text == ppi_text) return &row;
  return nullptr;
}

// The resolution the application builds its forms for when the desktop's font resolution is
// the row's: rounded to the nearest, ties to even.
int ScreenResolutionFor(const LayoutRow& row) { return ScreenPPI(row.ppi, 0, 0); }

// Compares everything the layout table holds with the built window.
void ExpectLayout(const TForm1UnderTest& form, const LayoutRow& row) {
  EXPECT_EQ(form.ClientWidth, row.client_width);
  EXPECT_EQ(form.ClientHeight, row.client_height);
  EXPECT_EQ(RectOf(*form.Image1), row.image);
  EXPECT_EQ(RectOf(*form.BitBtn1), row.button);
  EXPECT_EQ(RectOf(*form.Label1), row.label);
  EXPECT_EQ(form.Image1->BorderSpacing.Top, row.top_spacing);
  EXPECT_EQ(form.BitBtn1->BorderSpacing.Top, row.top_spacing);
  // A negative height is the character height.
  EXPECT_EQ(form.Label1->Font.Height, -row.label_font_px);
}

// The parameterised tests below exist only for the rows that could be read; this makes a table
// that cannot be read, or that lost a resolution the window must be checked at, fail.
TEST(MainWindowLayoutTable, HoldsEveryResolutionTheWindowIsCheckedAt) {
  ASSERT_EQ(Table().error, "");
  for (const char* ppi : {"72", "96", "120", "144", "168", "192", "96.5", "97"})
    EXPECT_NE(FindRow(ppi), nullptr) << "no row for " << ppi << " ppi";
}

class MainWindowAtResolution : public testing::TestWithParam<LayoutRow> {};

TEST_P(MainWindowAtResolution, MatchesTheLayoutTableAfterOneCreateAtTheDesignLayout) {
  const LayoutRow& row = GetParam();
  TTestOwner owner(nullptr);
  const TForm1UnderTest* form = BuildMainWindow(owner, ScreenResolutionFor(row));
  ASSERT_TRUE(form->Image1 && form->BitBtn1 && form->Label1);

  EXPECT_EQ(form->create_calls, 1);
  EXPECT_EQ(form->button_width_at_create, kDesignButtonWidth)
      << "FormCreate must run before the window is scaled";
  ExpectLayout(*form, row);
}

INSTANTIATE_TEST_SUITE_P(LayoutTable, MainWindowAtResolution, testing::ValuesIn(Table().rows),
                         [](const testing::TestParamInfo<LayoutRow>& row_info) {
                           std::string name = "Ppi" + row_info.param.ppi_text;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

TEST(MainWindow, BindsTheDefinitionsComponentsHandlersAndArtwork) {
  TTestOwner owner(nullptr);
  const TForm1UnderTest* form = BuildMainWindow(owner, 144);

  EXPECT_EQ(form->Name(), "Form1");
  EXPECT_EQ(form->Caption, "Tulmar RirovAzizar");
  ASSERT_TRUE(form->Image1 && form->BitBtn1 && form->Label1 && form->OpenDialog1);
  EXPECT_EQ(form->create_sender, form);
  EXPECT_TRUE(form->fields_bound_at_create) << "fields must be bound before FormCreate";
  EXPECT_TRUE(form->BitBtn1->OnClick) << "the open button's click handler";
  EXPECT_EQ(form->BitBtn1->Caption, "Открыть файл .swf");
  EXPECT_EQ(form->BitBtn1->Cursor, TCursor::crHandPoint);
  EXPECT_EQ(form->Label1->Font.Color, clGray);
  EXPECT_EQ(form->OpenDialog1->Filter, "swf|*.swf");
  EXPECT_EQ(form->OpenDialog1->InitialDir, "/home/");

  // The artwork, decoded from the program's resources and never scaled.
  const struct {
    const char* what;
    const GdkPixbuf* picture;
    int width, height;
  } artwork[] = {{"banner", form->Image1->Picture.get(), 400, 150},
                 {"glyph", form->BitBtn1->Glyph.get(), 24, 24},
                 {"icon", form->Icon.get(), 256, 256}};
  for (const auto& a : artwork) {
    SCOPED_TRACE(a.what);
    ASSERT_NE(a.picture, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(a.picture), a.width);
    EXPECT_EQ(gdk_pixbuf_get_height(a.picture), a.height);
  }
}

// Scaling switched off, or a screen resolution the toolkit could not tell: the design layout.
TEST(MainWindow, KeepsTheDesignLayoutWhenNotScaled) {
  const LayoutRow* design = FindRow(kDesignRow);
  ASSERT_NE(design, nullptr);
  const struct {
    bool scale;
    int ppi;
  } cases[] = {{false, 144}, {true, 0}, {true, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " at " << c.ppi);
    TTestOwner owner(nullptr);
    const TForm1UnderTest* form = BuildMainWindow(owner, c.ppi, c.scale);
    ASSERT_TRUE(form->Image1 && form->BitBtn1 && form->Label1);
    EXPECT_EQ(form->create_calls, 1);
    ExpectLayout(*form, *design);
  }
}

// At the largest resolution a desktop can claim (an Xft.dpi of 2147483647) every scaled size
// saturates, and the controls stacked below each other by the anchor rules end at the largest
// place instead of wrapping round to negative places.
TEST(MainWindow, SaturatesAtTheLargestScreenResolution) {
  TTestOwner owner(nullptr);
  const TForm1UnderTest* form = BuildMainWindow(owner, INT_MAX);
  ASSERT_TRUE(form->Image1 && form->BitBtn1 && form->Label1);
  // The banner's top spacing of 10: 10 * (2147483647 / 96) = 223696213.23.
  EXPECT_EQ(form->Image1->Top, 223696213);
  EXPECT_EQ(form->Image1->Height, INT_MAX);
  EXPECT_EQ(form->BitBtn1->Top, INT_MAX);
  EXPECT_EQ(form->Label1->Top, INT_MAX);
}

}  // namespace
