// The declarative window definition: a tree of components with their stored property values.
//
//   <object class="TForm1" name="Form1">
//     <property name="Caption">Tulmar RirovAzizar</property>
//     <property name="Icon" resource="/artwork/icon.pixdata"/>
//     <object class="TImage" name="Image1"> ... </object>
//   </object>
//
// Property values are text; artwork is named by its path among the program's resources.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct DefinitionProperty {
  std::string name;      // e.g. "Caption", "BorderSpacing.Top", "AnchorSideLeft.Control"
  std::string value;     // the element's text, exactly as stored
  std::string resource;  // resource path of embedded data, empty for plain values
  int line = 0;          // where it stands, for error messages
};

struct DefinitionNode {
  std::string class_name;
  std::string name;
  std::vector<DefinitionProperty> properties;  // in stored order
  std::vector<DefinitionNode> children;        // in creation order
};

// Parses a definition with GLib's markup parser. Throws Exception naming the line on any
// malformed or unexpected content.
DefinitionNode ParseWindowDefinition(std::string_view text);

// Typed readers for property values; each throws Exception naming the property and its line.
int PropertyInteger(const DefinitionProperty& p);
bool PropertyBoolean(const DefinitionProperty& p);

// The error for a value that a property does not take.
[[noreturn]] void ThrowUnknownValue(const DefinitionProperty& p);

// An enumerated value: the one of `values` (name, value pairs) whose name the property holds.
template <class E, std::size_t N>
E PropertyEnum(const DefinitionProperty& p, const std::pair<std::string_view, E> (&values)[N]) {
  for (const auto& [name, value] : values)
    if (p.value == name) return value;
  ThrowUnknownValue(p);
}

// A switch of which the components support one position only: a definition may store that
// one, and any other value is an error naming the property and its line.
void RequirePropertyBoolean(const DefinitionProperty& p, bool supported);

// The error for a property that the component does not have.
[[noreturn]] void ThrowUnknownProperty(const std::string& class_name, const DefinitionProperty& p);
