// Building forms from their stored definitions: scaling from the resolution a definition was
// designed at, the anchor rules at the ends of int's range, the settings the components refuse,
// the errors of a broken definition, and ownership. The launcher's own main window is tested in
// test_main_window.cpp.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "bitbtn.h"
#include "component_classes.h"
#include "exceptions.h"
#include "form.h"
#include "form_loader.h"
#include "image.h"
#include "label.h"
#include "picture_file.h"
#include "test_owner.h"
#include "window_definition.h"

namespace {

// A form whose class has no stored definition at all.
class TMissingForm : public TForm {
 public:
  using TForm::TForm;
  const char* ClassName() const override { return "TMissingForm"; }
};

// Form classes whose definitions are broken in one way each.
template <const char* kClass>
class TBrokenForm : public TForm {
 public:
  using TForm::TForm;
  const char* ClassName() const override { return kClass; }
  TBitBtn* BitBtn1 = nullptr;

 protected:
  void Publish(Published& p) override { p.Field("BitBtn1", BitBtn1); }
};

std::string CreateError(TCustomForm& form) {
  try {
    BuildForm(form, true, false, 96);
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

// ---- a button whose glyph has no alpha channel (forms/opaque_glyph.xml) ---------------------

constexpr char kOpaqueGlyphForm[] = "TOpaqueGlyphForm";

// An opaque picture (a JPEG) used as a glyph is kept whole with a solid alpha channel: the
// button's states are made over RGBA pixels, and a glyph without alpha was never drawn.
TEST(ButtonGlyph, OpaquePictureGetsASolidAlphaChannel) {
  TTestOwner owner(nullptr);
  auto* form = new TBrokenForm<kOpaqueGlyphForm>(&owner);
  ASSERT_EQ(CreateError(*form), "");
  ASSERT_NE(form->BitBtn1, nullptr);
  const GdkPixbuf* glyph = form->BitBtn1->Glyph.get();
  ASSERT_NE(glyph, nullptr);

  BytesPtr jpeg(
      g_resources_lookup_data("/test-artwork/opaque-glyph", G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
  ASSERT_TRUE(jpeg);
  gsize size = 0;
  const void* data = g_bytes_get_data(jpeg.get(), &size);
  const RefPtr<GdkPixbuf> opaque = DecodePicture(data, size);
  ASSERT_FALSE(gdk_pixbuf_get_has_alpha(opaque.get())) << "the fixture must be opaque";

  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(glyph));
  ASSERT_EQ(gdk_pixbuf_get_n_channels(glyph), 4);
  const int width = gdk_pixbuf_get_width(opaque.get());
  const int height = gdk_pixbuf_get_height(opaque.get());
  ASSERT_EQ(gdk_pixbuf_get_width(glyph), width);
  ASSERT_EQ(gdk_pixbuf_get_height(glyph), height);
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    const guchar* in = gdk_pixbuf_get_pixels(opaque.get()) +
                       static_cast<std::size_t>(y) * gdk_pixbuf_get_rowstride(opaque.get());
    const guchar* out = gdk_pixbuf_get_pixels(glyph) +
                        static_cast<std::size_t>(y) * gdk_pixbuf_get_rowstride(glyph);
    for (int x = 0; x < width; ++x) {
      const bool same = out[4 * x] == in[3 * x] && out[4 * x + 1] == in[3 * x + 1] &&
                        out[4 * x + 2] == in[3 * x + 2] && out[4 * x + 3] == 0xFF;
      if (!same) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels that differ from the picture or are not fully opaque";
}

// ---- a definition designed at 120 pixels per inch (forms/design_120.xml) ---------------------

class TDesign120Form : public TForm {
 public:
  using TForm::TForm;
  const char* ClassName() const override { return "TDesign120Form"; }
  TImage* Image1 = nullptr;
  TLabel* Label1 = nullptr;

 protected:
  void Publish(Published& p) override {
    p.Field("Image1", Image1);
    p.Field("Label1", Label1);
  }
};

struct Box {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << b.left << ", " << b.top << "; " << b.width << " x " << b.height;
}

Box BoxOf(const TControl& c) { return {c.Left, c.Top, c.Width, c.Height}; }

// Stored at 120: client 500 x 300; banner 413 x 187, centred, 13 below the top; box at left 7,
// 137 x 31, right below the banner; font height -14. Every size goes by ppi / 120, rounded to
// the nearest; the font height by MulDiv(-14, ppi, 120).
TEST(DesignTimePPI, ScalesFromTheResolutionTheDefinitionWasMadeAt) {
  const struct {
    int ppi;
    int client_width, client_height;
    Box image, label;
    int spacing, font_height;
  } cases[] = {
      // At its own resolution nothing is scaled (from 96 it would be by 1.25).
      {120, 500, 300, {44, 13, 413, 187}, {7, 200, 137, 31}, 13, -14},
      // By 0.8: 413 -> 330.4 down to 330, 187 -> 149.6 up to 150, 13 -> 10.4, 7 -> 5.6,
      // 137 -> 109.6, 31 -> 24.8, -14 -> -11.2.
      {96, 400, 240, {35, 10, 330, 150}, {6, 160, 110, 25}, 10, -11},
      // By 1.2: 413 -> 495.6 up to 496, 187 -> 224.4 down to 224, 13 -> 15.6, 7 -> 8.4,
      // 137 -> 164.4, 31 -> 37.2, -14 -> -16.8.
      {144, 600, 360, {52, 16, 496, 224}, {8, 240, 164, 37}, 16, -17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.ppi << " ppi");
    TTestOwner owner(nullptr);
    auto* form = new TDesign120Form(&owner);
    BuildForm(*form, true, true, c.ppi);
    ASSERT_TRUE(form->Image1 && form->Label1);
    EXPECT_EQ(form->DesignTimePPI, 120);
    EXPECT_EQ(form->ClientWidth, c.client_width);
    EXPECT_EQ(form->ClientHeight, c.client_height);
    EXPECT_EQ(BoxOf(*form->Image1), c.image);
    EXPECT_EQ(BoxOf(*form->Label1), c.label);
    EXPECT_EQ(form->Image1->BorderSpacing.Top, c.spacing);
    EXPECT_EQ(form->Label1->Font.Height, c.font_height);
  }
}

// ---- the anchor rules at the ends of int's range ----------------------------------------------

// A control below another: the other's top, height and bottom spacings and its own top spacings
// are added up. A definition may store any int, and scaling saturates sizes at INT_MAX, so the
// sum saturates instead of overflowing.
TEST(AnchorRules, TopBelowAnotherControlSaturatesInsteadOfOverflowing) {
  const struct {
    const char* what;
    int above_top, above_height, above_bottom_spacing, above_around;
    int own_top_spacing, own_around;
    int expected_top;
  } cases[] = {
      {"the launcher's button below its banner", 10, 150, 0, 0, 10, 0, 170},
      {"largest top and height", INT_MAX, INT_MAX, 0, 0, 0, 0, INT_MAX},
      {"largest top, one more pixel", INT_MAX, 1, 0, 0, 0, 0, INT_MAX},
      {"largest spacings of both controls", 1, 1, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      {"smallest top and height", INT_MIN, INT_MIN, 0, 0, 0, 0, INT_MIN},
      {"smallest top, spacings cancel", INT_MIN, 5, INT_MIN, INT_MIN, INT_MIN, 3, INT_MIN + 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TTestOwner owner(nullptr);
    auto* above = new TImage(&owner);
    auto* below = new TLabel(&owner);
    above->Top = c.above_top;
    above->Height = c.above_height;
    above->BorderSpacing.Bottom = c.above_bottom_spacing;
    above->BorderSpacing.Around = c.above_around;
    below->BorderSpacing.Top = c.own_top_spacing;
    below->BorderSpacing.Around = c.own_around;
    below->AnchorSideTop = {above, TAnchorSideReference::asrBottom};
    below->ApplyAnchors(420, &owner);
    EXPECT_EQ(below->Top, c.expected_top);
  }
}

// A control at the form's top: its own spacings saturate too, and a negative sum never lifts it
// above the form.
TEST(AnchorRules, TopAtTheFormsTopSaturatesItsOwnSpacing) {
  const struct {
    int top_spacing, around;
    int expected_top;
  } cases[] = {{INT_MAX, INT_MAX, INT_MAX}, {INT_MIN, INT_MIN, 0}, {10, 0, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.top_spacing << " + " << c.around);
    TTestOwner owner(nullptr);
    auto* control = new TImage(&owner);
    control->AnchorSideTop = {&owner, TAnchorSideReference::asrTop};
    control->BorderSpacing.Top = c.top_spacing;
    control->BorderSpacing.Around = c.around;
    control->ApplyAnchors(420, &owner);
    EXPECT_EQ(control->Top, c.expected_top);
  }
}

// ---- settings the components refuse -----------------------------------------------------------

// The form class of the settings of a form itself.
constexpr char kSettingsForm[] = "TSettingsForm";

class TSettingsForm : public TForm {
 public:
  using TForm::TForm;
  const char* ClassName() const override { return kSettingsForm; }
};

// The settings below name no handler, component or artwork; being asked for one is an error.
class NothingToLookUp : public DefinitionReader {
 public:
  TNotifyEvent Handler(const DefinitionProperty& p) override { throw Unexpected(p); }
  void Reference(const DefinitionProperty& p, std::function<void(TComponent*)>) override {
    throw Unexpected(p);
  }
  BytesPtr Resource(const DefinitionProperty& p) override { throw Unexpected(p); }

 private:
  static Exception Unexpected(const DefinitionProperty& p) {
    return Exception("the test did not expect a look-up for " + p.name);
  }
};

TComponent* NewComponent(const std::string& class_name, TComponent* owner) {
  if (class_name == kSettingsForm) return new TSettingsForm(owner);
  return CreateComponentOfClass(class_name, owner);
}

struct Setting {
  std::string class_name, property, value;
  bool refused;
};

std::ostream& operator<<(std::ostream& out, const Setting& s) {
  return out << s.class_name << "." << s.property << " = " << s.value;
}

// Applies one setting to a new component of its class, read from a small definition in which it
// stands on `line`. Returns the error's message; empty when the setting was accepted.
std::string ApplySetting(const Setting& s, int line) {
  constexpr int kFirstPropertyLine = 2;  // the object's own element is line 1
  std::string text = "<object class=\"" + s.class_name + "\" name=\"Probe\">\n";
  text.append(static_cast<std::size_t>(line - kFirstPropertyLine), '\n');
  text += "  <property name=\"" + s.property + "\">" + s.value + "</property>\n</object>\n";
  const DefinitionNode node = ParseWindowDefinition(text);
  TTestOwner owner(nullptr);
  TComponent* component = NewComponent(node.class_name, &owner);
  NothingToLookUp reader;
  try {
    for (const DefinitionProperty& p : node.properties) component->SetProperty(p, reader);
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

// What a definition may store of the settings the components have one way only, of spacings
// they do not have, and of enumerated values: anything else fails, naming the property and its
// line.
TEST(DefinitionSettings, UnsupportedOnesAreRefusedNamingThePropertyAndItsLine) {
  const Setting settings[] = {
      // The label never sizes itself and paints no background.
      {"TLabel", "AutoSize", "True", true},
      {"TLabel", "AutoSize", "False", false},
      {"TLabel", "AutoSize", "false", true},
      {"TLabel", "ParentColor", "True", true},
      {"TLabel", "ParentColor", "False", false},
      // Only the button has a pointer shape.
      {"TLabel", "Cursor", "crHandPoint", true},
      {"TImage", "Cursor", "crHandPoint", true},
      {"TImage", "Cursor", "crDefault", true},
      {"TBitBtn", "Cursor", "crHandPoint", false},
      {"TBitBtn", "Cursor", "crDefault", false},
      {"TBitBtn", "Cursor", "crHourGlass", true},
      // Controls are centred horizontally: no left or right spacing on any of them.
      {"TLabel", "BorderSpacing.Left", "4", true},
      {"TImage", "BorderSpacing.Right", "4", true},
      {"TBitBtn", "BorderSpacing.Left", "4", true},
      {"TBitBtn", "BorderSpacing.Right", "4", true},
      {kSettingsForm, "BorderSpacing.Left", "4", true},
      {"TLabel", "BorderSpacing.Top", "4", false},
      // Enumerated values outside the components' own.
      {kSettingsForm, "BorderStyle", "bsNone", true},
      {kSettingsForm, "BorderStyle", "bsSingle", false},
      {kSettingsForm, "Position", "poDesktopCenter", true},
      {kSettingsForm, "Position", "poScreenCenter", false},
      {"TImage", "AnchorSideLeft.Side", "asrRight", true},
      {"TImage", "AnchorSideLeft.Side", "asrCenter", false},
      {"TLabel", "AnchorSideTop.Side", "asrCentre", true},
      {"TLabel", "Font.Color", "clRed", true},
      {"TLabel", "Font.Color", "clGray", false},
      // A design resolution must be one to scale from.
      {kSettingsForm, "DesignTimePPI", "0", true},
      {kSettingsForm, "DesignTimePPI", "-96", true},
      {kSettingsForm, "DesignTimePPI", "120", false},
  };
  int line = 2;  // each setting on a line of its own, so that a wrong line number shows
  for (const Setting& s : settings) {
    SCOPED_TRACE(testing::Message() << s << " on line " << line);
    const std::string error = ApplySetting(s, line);
    if (!s.refused) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find(s.property), std::string::npos) << error;
      EXPECT_NE(error.find("(line " + std::to_string(line) + ")"), std::string::npos) << error;
    }
    ++line;
  }
}

// ---- definitions that must not build a form ---------------------------------------------------

TEST(FormDefinition, MissingDefinitionIsAnErrorOnlyWhenRequired) {
  TTestOwner owner(nullptr);
  auto* form = new TMissingForm(&owner);
  EXPECT_EQ(CreateError(*form),
            "Form resource TMissingForm not found. For resourceless forms CreateNew constructor "
            "must be used. See the global variable RequireDerivedFormResource.");

  auto* lenient = new TMissingForm(&owner);
  EXPECT_NO_THROW(BuildForm(*lenient, false, true, 96));
  EXPECT_TRUE(lenient->Components().empty());
}

constexpr char kUnknownHandler[] = "TUnknownHandlerForm";
constexpr char kUnknownClass[] = "TUnknownClassForm";
constexpr char kUnknownProperty[] = "TUnknownPropertyForm";
constexpr char kWrongField[] = "TWrongFieldForm";
constexpr char kMissingReference[] = "TMissingReferenceForm";
constexpr char kMismatched[] = "TMismatchedForm";

TEST(FormDefinition, BrokenDefinitionsFailWithAMessageNamingTheCulprit) {
  TTestOwner owner(nullptr);
  struct Case {
    TCustomForm* form;
    std::vector<std::string> mentions;
  } cases[] = {
      {new TBrokenForm<kUnknownHandler>(&owner), {"NoSuchMethod", "BitBtn1.OnClick"}},
      {new TBrokenForm<kUnknownClass>(&owner), {"TFancyWidget"}},
      {new TBrokenForm<kUnknownProperty>(&owner), {"TLabel", "Colour", "(line 3)"}},
      {new TBrokenForm<kWrongField>(&owner), {"BitBtn1", "TLabel"}},
      {new TBrokenForm<kMissingReference>(&owner), {"Image9", "(line 3)"}},
      {new TBrokenForm<kMismatched>(&owner), {"TMismatchedForm", "TOtherForm"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.form->ClassName());
    const std::string error = CreateError(*c.form);
    ASSERT_FALSE(error.empty()) << "a broken definition must not build a form";
    for (const std::string& word : c.mentions)
      EXPECT_NE(error.find(word), std::string::npos) << error;
  }
}

// ---- ownership --------------------------------------------------------------------------------

// Components that note when they are destroyed.
class TNoted : public TComponent {
 public:
  TNoted(TComponent* owner, std::string name, std::vector<std::string>& log)
      : TComponent(owner), log_(log) {
    SetName(std::move(name));
  }
  ~TNoted() override {
    DestroyComponents();
    log_.push_back(Name());
  }
  const char* ClassName() const override { return "TNoted"; }

 private:
  std::vector<std::string>& log_;
};

TEST(Ownership, OwnerDestroysItsComponentsLastCreatedFirst) {
  std::vector<std::string> log;
  {
    TTestOwner owner(nullptr);
    auto* parent = new TNoted(&owner, "form", log);
    new TNoted(parent, "Image1", log);
    new TNoted(parent, "BitBtn1", log);
    new TNoted(parent, "Label1", log);
    new TNoted(parent, "OpenDialog1", log);
    EXPECT_EQ(parent->FindComponent("Label1")->Name(), "Label1");
  }
  EXPECT_EQ(log, (std::vector<std::string>{"OpenDialog1", "Label1", "BitBtn1", "Image1", "form"}));
}

}  // namespace
