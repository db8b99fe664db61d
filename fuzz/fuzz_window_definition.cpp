// Fuzzes the window definition: parsing it, reading its typed property values, and building a
// form from it the way the program builds its main window (components, references, handlers,
// embedded artwork, layout and scaling), all of which needs no display.
//
// The form under test has the class name, fields and handlers of the launcher's main window, so
// the launcher's own definition is a valid input. The definition reaches the form through a
// resource overlay (G_RESOURCE_OVERLAYS): each input is written to a file that GLib reads as the
// resource /forms/TForm1. The artwork is compiled into this program as in the launcher.
#include <glib.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "bitbtn.h"
#include "exceptions.h"
#include "form.h"
#include "form_loader.h"
#include "image.h"
#include "label.h"
#include "opendialog.h"
#include "window_definition.h"

namespace {

// Screen resolutions the form is built for, picked by the input's size: the design resolution,
// common ones, and extremes that push the scaled sizes to their limits.
constexpr std::array<int, 8> kScreenPPIs = {96, 72, 120, 144, 192, 1, 5000, 2147483647};

// The launcher's main window class, with handlers that do nothing.
class TForm1 : public TForm {
 public:
  using TForm::TForm;
  const char* ClassName() const override { return "TForm1"; }

  TBitBtn* BitBtn1 = nullptr;
  TImage* Image1 = nullptr;
  TLabel* Label1 = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;

  void BitBtn1Click(TObject*) {}
  void FormCreate(TObject*) {}

 protected:
  void Publish(Published& published) override {
    published.Field("BitBtn1", BitBtn1);
    published.Field("Image1", Image1);
    published.Field("Label1", Label1);
    published.Field("OpenDialog1", OpenDialog1);
    published.Method("BitBtn1Click", this, &TForm1::BitBtn1Click);
    published.Method("FormCreate", this, &TForm1::FormCreate);
  }
};

// Owns the form like the application object does: destroys it with its components.
class TOwner : public TComponent {
 public:
  using TComponent::TComponent;
  const char* ClassName() const override { return "TOwner"; }
};

// The folder GLib reads /forms/ from, made once per process and removed at exit.
class OverlayFolder {
 public:
  OverlayFolder() {
    std::string pattern = "/tmp/fuzz-forms-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder_ = pattern;
    // Read by GLib at its first resource lookup, which comes later.
    setenv("G_RESOURCE_OVERLAYS", ("/forms=" + folder_).c_str(), 1);
  }
  ~OverlayFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  OverlayFolder(const OverlayFolder&) = delete;
  OverlayFolder& operator=(const OverlayFolder&) = delete;

  // Makes `text` the stored definition of TForm1.
  void Store(std::string_view text) const {
    FILE* out = std::fopen((folder_ + "/TForm1").c_str(), "wb");
    if (out == nullptr) std::abort();
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) std::abort();
    std::fclose(out);
  }

 private:
  std::string folder_;
};

const OverlayFolder& Overlay() {
  static const OverlayFolder overlay;
  return overlay;
}

// GLib announces every file it reads through an overlay; that would flood the fuzzer's output.
void DropMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// Reads every property through the typed readers; each either answers or throws Exception.
void ReadValues(const DefinitionNode& node) {
  if (node.class_name.empty() || node.name.empty()) std::abort();
  for (const DefinitionProperty& p : node.properties) {
    if (p.name.empty()) std::abort();
    try {
      PropertyInteger(p);
    } catch (const Exception&) {
    }
    try {
      PropertyBoolean(p);
    } catch (const Exception&) {
    }
  }
  for (const DefinitionNode& child : node.children) ReadValues(child);
}

void BuildFromText(std::string_view text, int ppi) {
  Overlay().Store(text);
  TOwner owner(nullptr);
  auto* form = new TForm1(&owner);  // destroyed by its owner, also after an error
  try {
    BuildForm(*form, true, true, ppi);
  } catch (const Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Overlay();
  g_log_set_handler("GLib-GIO", G_LOG_LEVEL_MESSAGE, DropMessage, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    ReadValues(ParseWindowDefinition(text));
  } catch (const Exception&) {
    return 0;  // a definition that does not parse is never built
  }
  BuildFromText(text, kScreenPPIs[size % kScreenPPIs.size()]);
  return 0;
}
