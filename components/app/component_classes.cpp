#include "component_classes.h"

#include "bitbtn.h"
#include "exceptions.h"
#include "image.h"
#include "label.h"
#include "opendialog.h"

TComponent* CreateComponentOfClass(const std::string& class_name, TComponent* owner) {
  if (class_name == "TImage") return new TImage(owner);
  if (class_name == "TBitBtn") return new TBitBtn(owner);
  if (class_name == "TLabel") return new TLabel(owner);
  if (class_name == "TOpenDialog") return new TOpenDialog(owner);
  throw Exception("Class " + class_name + " not found");
}
