// Building forms from their stored definitions: binding by name, the order of construction,
// the errors of a broken definition, and ownership.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitbtn.h"
#include "form.h"
#include "form_loader.h"
#include "image.h"
#include "label.h"
#include "opendialog.h"

namespace {

// A form class whose definition is compiled into the tests, with the launcher's layout.
class TLayoutForm : public TForm {
 public:
  using TForm::TForm;
  const char* ClassName() const override { return "TLayoutForm"; }

  TImage* Image1 = nullptr;
  TBitBtn* BitBtn1 = nullptr;
  TLabel* Label1 = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;

  std::vector<std::string> calls;
  int width_seen_by_create = -1;
  bool fields_set_at_create = false;

  void FormCreate(TObject* Sender) {
    calls.push_back(Sender == this ? "FormCreate(self)" : "FormCreate(other)");
    width_seen_by_create = BitBtn1 ? BitBtn1->Width : -1;
    fields_set_at_create = Image1 && BitBtn1 && Label1 && OpenDialog1;
  }
  void ButtonClick(TObject*) { calls.push_back("ButtonClick"); }

 protected:
  void Publish(Published& p) override {
    p.Field("Image1", Image1);
    p.Field("BitBtn1", BitBtn1);
    p.Field("Label1", Label1);
    p.Field("OpenDialog1", OpenDialog1);
    p.Method("FormCreate", this, &TLayoutForm::FormCreate);
    p.Method("ButtonClick", this, &TLayoutForm::ButtonClick);
  }
};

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

// Owner of the forms under test: destroys them like the application does.
class TOwner : public TComponent {
 public:
  using TComponent::TComponent;
  const char* ClassName() const override { return "TOwner"; }
};

std::string CreateError(TCustomForm& form) {
  try {
    BuildForm(form, true, false, 96);
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

TEST(FormDefinition, BindsFieldsAndHandlersByNameAndRunsCreateBeforeScaling) {
  TOwner owner(nullptr);
  auto* form = new TLayoutForm(&owner);
  BuildForm(*form, true, true, 144);

  EXPECT_EQ(form->Name(), "LayoutForm");
  ASSERT_EQ(form->calls, std::vector<std::string>{"FormCreate(self)"});
  EXPECT_TRUE(form->fields_set_at_create);
  EXPECT_EQ(form->width_seen_by_create, 400) << "OnCreate must see the design-resolution layout";

  // The click handler is the one the definition named.
  ASSERT_TRUE(form->BitBtn1->OnClick);
  form->BitBtn1->OnClick(form->BitBtn1);
  EXPECT_EQ(form->calls.back(), "ButtonClick");

  // Artwork decoded from the embedded resources.
  ASSERT_TRUE(form->Image1->Picture);
  EXPECT_EQ(gdk_pixbuf_get_width(form->Image1->Picture.get()), 400);
  ASSERT_TRUE(form->BitBtn1->Glyph);
  EXPECT_EQ(gdk_pixbuf_get_width(form->BitBtn1->Glyph.get()), 24);
  ASSERT_TRUE(form->Icon);
  EXPECT_EQ(gdk_pixbuf_get_width(form->Icon.get()), 256);
  EXPECT_EQ(form->OpenDialog1->Filter, "swf|*.swf");
}

TEST(FormDefinition, ScalesOnceAfterCreateAndPlacesByAnchors) {
  TOwner owner(nullptr);
  auto* form = new TLayoutForm(&owner);
  BuildForm(*form, true, true, 144);
  EXPECT_EQ(form->ClientWidth, 630);
  EXPECT_EQ(form->ClientHeight, 360);
  EXPECT_EQ(form->Width, 630);
  struct Row {
    const TControl* control;
    int left, top, width, height;
  } rows[] = {{form->Image1, 15, 15, 600, 225},
              {form->BitBtn1, 15, 255, 600, 60},
              {form->Label1, 231, 315, 168, 36}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.control->Name());
    EXPECT_EQ(r.control->Left, r.left);
    EXPECT_EQ(r.control->Top, r.top);
    EXPECT_EQ(r.control->Width, r.width);
    EXPECT_EQ(r.control->Height, r.height);
  }
  EXPECT_EQ(form->Label1->Font.Height, -17);
  EXPECT_EQ(form->BitBtn1->Spacing, 4) << "glyph spacing is never scaled";
}

TEST(FormDefinition, NoScalingAtTheDesignResolutionOrWhenSwitchedOff) {
  for (auto [scale, ppi] : {std::pair{true, 96}, std::pair{false, 144}}) {
    TOwner owner(nullptr);
    auto* form = new TLayoutForm(&owner);
    BuildForm(*form, true, scale, ppi);
    EXPECT_EQ(form->ClientWidth, 420);
    EXPECT_EQ(form->Label1->Left, 154);
    EXPECT_EQ(form->Label1->Top, 210);
    EXPECT_EQ(form->Label1->Font.Height, -11);
  }
}

TEST(FormDefinition, MissingDefinitionIsAnErrorOnlyWhenRequired) {
  TOwner owner(nullptr);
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
  TOwner owner(nullptr);
  struct Case {
    TCustomForm* form;
    std::vector<std::string> mentions;
  } cases[] = {
      {new TBrokenForm<kUnknownHandler>(&owner), {"NoSuchMethod", "BitBtn1.OnClick"}},
      {new TBrokenForm<kUnknownClass>(&owner), {"TFancyWidget"}},
      {new TBrokenForm<kUnknownProperty>(&owner), {"TLabel", "Colour"}},
      {new TBrokenForm<kWrongField>(&owner), {"BitBtn1", "TLabel"}},
      {new TBrokenForm<kMissingReference>(&owner), {"Image9"}},
      {new TBrokenForm<kMismatched>(&owner), {"TMismatchedForm", "TLayoutForm"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.form->ClassName());
    const std::string error = CreateError(*c.form);
    ASSERT_FALSE(error.empty()) << "a broken definition must not build a form";
    for (const std::string& word : c.mentions) EXPECT_NE(error.find(word), std::string::npos) << error;
  }
}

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
    TOwner owner(nullptr);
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
