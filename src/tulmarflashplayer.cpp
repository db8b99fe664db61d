// Tulmar RirovAzizar: picks an SWF file and hands it to the external player.
#include "application.h"
#include "standard_descriptors.h"
#include "unit1.h"

namespace {

// The exit status when the launcher cannot run safely: a closed standard descriptor that could
// not be given the null device.
constexpr int kNoStandardDescriptorsStatus = 1;

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a descriptor: a desktop may start programs with standard error (or
  // input or output) closed, and the toolkit's connection to the X server must not become
  // descriptor 2, where every diagnostic would be written into it.
  if (!KeepStandardDescriptorsOpen()) return kNoStandardDescriptorsStatus;
  return RunProgram(argc, argv, [] {
    RequireDerivedFormResource = true;
    Application->Scaled = true;
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->Run();
  });
}
