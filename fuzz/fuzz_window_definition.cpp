// Fuzzes the window definition: parsing it, reading its typed property values, and building a
// form from it the way the program builds its main window (components, references, handlers,
// embedded artwork, layout and scaling), all of which needs no display.
//
// The form under test is the launcher's real main window as the unit tests build it (its class,
// fields and handlers, with the system gate replaced), so the launcher's own definition is a
// valid input. The definition reaches the form through a resource overlay (G_RESOURCE_OVERLAYS):
// each input is written to a file that GLib reads as the resource /forms/TForm1, in place of the
// definition compiled in with the launcher's library, which also brings the artwork.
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

#include "exceptions.h"
#include "main_window_under_test.h"
#include "window_definition.h"

namespace {

// Screen resolutions the form is built for, picked by the input's size: the design resolution,
// common ones, and extremes that push the scaled sizes to their limits.
constexpr std::array<int, 8> kScreenPPIs = {96, 72, 120, 144, 192, 1, 5000, 2147483647};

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
  TTestOwner owner(nullptr);  // destroys the form, also after an error
  try {
    BuildMainWindow(owner, ppi);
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
