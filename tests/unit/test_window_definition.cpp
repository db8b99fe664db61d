// Reading window definitions: structure, exact values, and refusal of malformed text.
#include <gtest/gtest.h>

#include <string>

#include "exceptions.h"
#include "window_definition.h"

namespace {

TEST(WindowDefinition, ReadsTheTreeInStoredOrderWithExactValues) {
  const DefinitionNode root = ParseWindowDefinition(R"(<?xml version="1.0"?>
<!-- a comment -->
<object class="TForm1" name="Form1">
  <property name="Caption">  Tulmar &amp; RirovAzizar </property>
  <property name="Icon" resource="/artwork/icon.ico"/>
  <object class="TLabel" name="Label1">
    <property name="Caption">Открыть
вторая строка</property>
  </object>
  <object class="TOpenDialog" name="OpenDialog1"/>
</object>)");
  EXPECT_EQ(root.class_name, "TForm1");
  EXPECT_EQ(root.name, "Form1");
  ASSERT_EQ(root.properties.size(), 2u);
  EXPECT_EQ(root.properties[0].name, "Caption");
  EXPECT_EQ(root.properties[0].value, "  Tulmar & RirovAzizar ") << "values are kept byte for byte";
  EXPECT_EQ(root.properties[0].line, 4);
  // A property with only a resource attribute has an empty value.
  EXPECT_EQ(root.properties[1].resource, "/artwork/icon.ico");
  EXPECT_EQ(root.properties[1].value, "");
  ASSERT_EQ(root.children.size(), 2u);
  EXPECT_EQ(root.children[0].name, "Label1");
  // The line break inside the element stays in the value, and the Cyrillic text comes back as the
  // same UTF-8 bytes.
  EXPECT_EQ(root.children[0].properties[0].value, "Открыть\nвторая строка");
  EXPECT_EQ(root.children[1].class_name, "TOpenDialog");
  // A self-closing object element gives a node with no properties.
  EXPECT_TRUE(root.children[1].properties.empty());
}

TEST(WindowDefinition, RefusesMalformedText) {
  // Each text breaks one rule: no root, an unclosed or second root, a missing or unknown
  // attribute, text or an element where none may stand, a property holding both a resource and
  // text, or an entity XML does not define. Every one must throw Exception rather than return a
  // partial tree.
  const char* cases[] = {
      "",                                                                  // nothing at all
      "<object class=\"T\" name=\"A\">",                                   // unclosed
      "<object class=\"T\"/>",                                             // no name
      "<object name=\"A\"/>",                                              // no class
      "<object class=\"T\" name=\"A\" colour=\"red\"/>",                   // unknown attribute
      "<object class=\"T\" name=\"A\"/><object class=\"T\" name=\"B\"/>",  // two roots
      "<object class=\"T\" name=\"A\">stray text</object>",              // text outside a property
      "<object class=\"T\" name=\"A\"><widget/></object>",               // unknown element
      "<property name=\"Caption\">x</property>",                         // property without object
      "<object class=\"T\" name=\"A\"><property>x</property></object>",  // nameless property
      "<object class=\"T\" name=\"A\"><property name=\"P\"><object class=\"T\" name=\"B\"/>"
      "</property></object>",  // element inside a property
      "<object class=\"T\" name=\"A\"><property name=\"P\" resource=\"/r\">x</property></object>",
      "<object class=\"T\" name=\"A\"><property name=\"P\">&bogus;</property></object>",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ParseWindowDefinition(text), Exception);
  }
}

TEST(WindowDefinition, ErrorsNameTheLine) {
  try {
    ParseWindowDefinition("<object class=\"T\" name=\"A\">\n\n  <bogus/>\n</object>");
    // Reached only if the parse returned instead of throwing.
    FAIL() << "an unknown element must be refused";
  } catch (const Exception& e) {
    // The message may say more; it must only contain the line number.
    EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
  }
}

TEST(WindowDefinition, TypedValues) {
  // Integers are plain decimal within int: 2147483648, one past INT_MAX, is refused rather than
  // wrapped, and so are empty text, a unit suffix, a leading space, hex and a fraction.
  struct {
    const char* text;
    bool valid;
    int value;
  } integers[] = {{"10", true, 10},         {"-11", true, -11},
                  {"0", true, 0},           {"2147483647", true, 2147483647},
                  {"2147483648", false, 0}, {"", false, 0},
                  {"12px", false, 0},       {" 5", false, 0},
                  {"0x10", false, 0},       {"1.5", false, 0}};
  for (const auto& c : integers) {
    SCOPED_TRACE(c.text);
    // The property is built directly rather than parsed, so only the conversion of its text is
    // under test.
    DefinitionProperty p{"Width", c.text, "", 7};
    if (c.valid) EXPECT_EQ(PropertyInteger(p), c.value);
    else EXPECT_THROW(PropertyInteger(p), Exception);
  }
  // Booleans are exactly True or False: the match is case-sensitive, and a trailing space, a 1 or
  // empty text is refused.
  struct {
    const char* text;
    bool valid;
    bool value;
  } booleans[] = {{"True", true, true}, {"False", true, false}, {"true", false, false},
                  {"1", false, false},  {"", false, false},     {"True ", false, false}};
  for (const auto& c : booleans) {
    SCOPED_TRACE(c.text);
    DefinitionProperty p{"ShowAccelChar", c.text, "", 7};
    if (c.valid) EXPECT_EQ(PropertyBoolean(p), c.value);
    else EXPECT_THROW(PropertyBoolean(p), Exception);
  }
}

}  // namespace
