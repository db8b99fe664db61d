/*
 * Maps a class name from a window definition to a new component owned by the given owner. Names
 * registered by the program are looked up first in a function-local map, then four built-in
 * classes are tried, and any other name throws.
 */
#include "component_classes.h"

#include <map>

#include "bitbtn.h"
#include "exceptions.h"
#include "image.h"
#include "label.h"
#include "opendialog.h"

namespace {

// The classes registered by the program, besides the library's own.
std::map<std::string, ComponentMaker>& RegisteredClasses() {
  static std::map<std::string, ComponentMaker> classes;
  return classes;
}

}  // namespace

void RegisterComponentClass(const std::string& class_name, ComponentMaker make) {
  RegisteredClasses()[class_name] = make;
}

TComponent* CreateComponentOfClass(const std::string& class_name, TComponent* owner) {
  const auto& registered = RegisteredClasses();
  // A registered name is tried before the built-in ones, so registering "TLabel" replaces the
  // library's own label.
  if (auto it = registered.find(class_name); it != registered.end()) return it->second(owner);
  if (class_name == "TImage") return new TImage(owner);
  if (class_name == "TBitBtn") return new TBitBtn(owner);
  if (class_name == "TLabel") return new TLabel(owner);
  if (class_name == "TOpenDialog") return new TOpenDialog(owner);
  throw Exception("Class " + class_name + " not found");
}
