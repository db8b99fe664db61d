// Tulmar RirovAzizar: picks an SWF file and hands it to the external player.
#include "application.h"
#include "unit1.h"

int main(int argc, char** argv) {
  return RunProgram(argc, argv, [] {
    RequireDerivedFormResource = true;
    Application->Scaled = true;
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->Run();
  });
}
