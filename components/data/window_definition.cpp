/*
 * Parses a window definition with GLib's markup parser into a DefinitionNode tree, and converts
 * stored property text into typed values or errors. Three callbacks share one ParseState.
 * StartElement opens an object on the stack or a property on the innermost object, Text fills the
 * open property, and EndElement closes the property or moves the finished object into its parent
 * or the roots. The callbacks run inside the C parser, so they report through GError instead of
 * throwing. The typed readers at the end throw Exception naming the property and its line.
 */
#include "window_definition.h"

#include <glib.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "exceptions.h"
#include "glib_glue.h"

namespace {

// Parser state: the stack of open objects and the property being read.
struct ParseState {
  // Objects still open, innermost last; EndElement moves each finished one into its parent's
  // children or, at depth zero, into roots.
  std::vector<DefinitionNode> stack;
  std::vector<DefinitionNode> roots;
  // The open property, which points into stack.back().properties; null between properties.
  DefinitionProperty* property = nullptr;
};

// names and values are parallel, null-terminated arrays; returns the first match or null.
const char* Attribute(const gchar** names, const gchar** values, const char* wanted) {
  for (int i = 0; names[i]; ++i)
    if (std::strcmp(names[i], wanted) == 0) return values[i];
  return nullptr;
}

// Fails at the first attribute not in allowed; for example {"class", "name", "id"} fails on "id".
bool OnlyAttributes(const gchar** names, std::initializer_list<const char*> allowed) {
  for (int i = 0; names[i]; ++i) {
    bool known = false;
    for (const char* a : allowed) known = known || std::strcmp(names[i], a) == 0;
    if (!known) return false;
  }
  return true;
}

void StartElement(GMarkupParseContext* context, const gchar* element, const gchar** names,
                  const gchar** values, gpointer data, GError** error) noexcept {
  auto* state = static_cast<ParseState*>(data);
  int line = 0;
  // The line of the start tag, kept with a property for later error messages.
  g_markup_parse_context_get_position(context, &line, nullptr);
  try {
    if (std::strcmp(element, "object") == 0 && !state->property) {
      const char* cls = Attribute(names, values, "class");
      const char* name = Attribute(names, values, "name");
      // Empty values are refused as well as missing ones, and so is any extra attribute.
      if (!cls || !name || !*cls || !*name || !OnlyAttributes(names, {"class", "name"})) {
        g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT,
                    "an object needs exactly the attributes class and name");
        return;
      }
      state->stack.push_back(DefinitionNode{cls, name, {}, {}});
    } else if (std::strcmp(element, "property") == 0 && !state->property && !state->stack.empty()) {
      const char* name = Attribute(names, values, "name");
      const char* resource = Attribute(names, values, "resource");
      if (!name || !*name || !OnlyAttributes(names, {"name", "resource"})) {
        g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT,
                    "a property needs a name and may have a resource");
        return;
      }
      auto& props = state->stack.back().properties;
      // The value starts empty and is filled by Text; a missing resource is stored as "".
      props.push_back(DefinitionProperty{name, "", resource ? resource : "", line});
      // The pointer stays valid: while it is set, StartElement refuses every element, so nothing
      // else is pushed onto this vector.
      state->property = &props.back();
    } else {
      // Reached for unknown names, for any element inside a property, and for a property outside
      // every object.
      g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_UNKNOWN_ELEMENT, "unexpected element <%s>",
                  element);
    }
  } catch (const std::exception& e) {
    // Failures such as allocation errors become a GError, so no exception crosses the C parser.
    g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT, "%s", e.what());
  }
}

void EndElement(GMarkupParseContext*, const gchar* element, gpointer data,
                GError** error) noexcept {
  auto* state = static_cast<ParseState*>(data);
  try {
    // Parsing stops at the first error a callback sets, so only elements that StartElement
    // accepted get here. A closing property therefore has state->property set, and any other
    // closing tag belongs to the object on top of the stack.
    if (std::strcmp(element, "property") == 0) {
      // Any text counts as a value, even a single line break between the tags.
      if (!state->property->resource.empty() && !state->property->value.empty())
        g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT,
                    "property %s has both a resource and a value", state->property->name.c_str());
      state->property = nullptr;
      return;
    }
    DefinitionNode done = std::move(state->stack.back());
    state->stack.pop_back();
    // A second top-level object also lands in roots; ParseWindowDefinition refuses it after
    // parsing.
    if (state->stack.empty()) state->roots.push_back(std::move(done));
    else state->stack.back().children.push_back(std::move(done));
  } catch (const std::exception& e) {
    g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT, "%s", e.what());
  }
}

bool IsBlank(const gchar* text, gsize length) {
  for (gsize i = 0; i < length; ++i)
    if (!g_ascii_isspace(text[i])) return false;
  return true;
}

void Text(GMarkupParseContext*, const gchar* text, gsize length, gpointer data,
          GError** error) noexcept {
  auto* state = static_cast<ParseState*>(data);
  try {
    // Appended rather than assigned, so text delivered in several calls joins up; whitespace is
    // kept exactly as stored.
    if (state->property) state->property->value.append(text, length);
    else if (!IsBlank(text, length))
      g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT, "text outside a property");
  } catch (const std::exception& e) {
    g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT, "%s", e.what());
  }
}

// No passthrough or error callbacks are needed.
const GMarkupParser kParser = {StartElement, EndElement, Text, nullptr, nullptr};

std::string Where(const DefinitionProperty& p) {
  return "property " + p.name + " (line " + std::to_string(p.line) + ")";
}

}  // namespace

DefinitionNode ParseWindowDefinition(std::string_view text) {
  ParseState state;
  const OwnedPtr<GMarkupParseContext, g_markup_parse_context_free> context(
      g_markup_parse_context_new(&kParser, G_MARKUP_PREFIX_ERROR_POSITION, &state, nullptr));
  GlibError error;
  // end_parse runs only when parse succeeded, and it reports input that stops inside an element.
  bool ok = g_markup_parse_context_parse(context.get(), text.data(),
                                         static_cast<gssize>(text.size()), error.out()) &&
            g_markup_parse_context_end_parse(context.get(), error.out());
  if (!ok) throw Exception(std::string("Invalid window definition: ") + error.message());
  // Empty text gives zero roots and fails here.
  if (state.roots.size() != 1)
    throw Exception("Invalid window definition: it must hold exactly one top-level object");
  return std::move(state.roots.front());
}

int PropertyInteger(const DefinitionProperty& p) {
  const char* text = p.value.c_str();
  char* end = nullptr;
  errno = 0;
  // Base 10. The sign and the whole rest of the text must form the number: "12" gives 12, while
  // "", "12px", " 12" and "3000000000" are refused. strtol skips leading spaces, so the first
  // character is checked separately.
  long v = std::strtol(text, &end, 10);
  if (p.value.empty() || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX ||
      g_ascii_isspace(text[0]))
    throw Exception(Where(p) + ": \"" + p.value + "\" is not an integer");
  return static_cast<int>(v);
}

bool PropertyBoolean(const DefinitionProperty& p) {
  // Exact case only; "true" is refused.
  if (p.value == "True") return true;
  if (p.value == "False") return false;
  throw Exception(Where(p) + ": \"" + p.value + "\" is neither True nor False");
}

void ThrowUnknownValue(const DefinitionProperty& p) {
  throw Exception(Where(p) + ": unknown value \"" + p.value + "\"");
}

void RequirePropertyBoolean(const DefinitionProperty& p, bool supported) {
  // PropertyBoolean first refuses anything but True or False, and only then is the value compared.
  if (PropertyBoolean(p) != supported)
    throw Exception(Where(p) + ": only " + (supported ? "True" : "False") + " is supported");
}

void ThrowUnknownProperty(const std::string& class_name, const DefinitionProperty& p) {
  throw Exception(class_name + " has no " + Where(p) +
                  (p.resource.empty() ? "" : " with resource " + p.resource));
}
