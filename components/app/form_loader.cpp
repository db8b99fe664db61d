// Reading a form from the window definition that the program carries for its class.
#include "form_loader.h"

#include <gio/gio.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "component_classes.h"
#include "exceptions.h"
#include "glib_glue.h"
#include "window_definition.h"

namespace {

std::string MissingDefinitionMessage(const std::string& class_name) {
  return "Form resource " + class_name +
         " not found. For resourceless forms CreateNew constructor must be used. "
         "See the global variable RequireDerivedFormResource.";
}

// Applies a definition to a form: creates the components, binds fields, handlers and
// references by name.
class FormReader : public DefinitionReader {
 public:
  FormReader(TCustomForm& form, const Published& published) : form_(form), published_(published) {}

  // The form's own properties come first, then each child is created, named, bound to its field
  // and given its properties in definition order. References are resolved only at the end, so a
  // property may name a component defined further down.
  void Load(const DefinitionNode& root) {
    if (root.class_name != form_.ClassName())
      throw Exception("The definition of " + std::string(form_.ClassName()) + " describes a " +
                      root.class_name);
    form_.SetName(root.name);
    Apply(form_, root);
    for (const DefinitionNode& child : root.children) {
      // Checked before creating, so a second child with the same name throws instead of being
      // added beside the first.
      if (form_.FindComponent(child.name))
        throw Exception("Duplicate component name " + child.name);
      TComponent* component = CreateComponentOfClass(child.class_name, &form_);
      component->SetName(child.name);
      published_.AssignField(component);
      // Definitions are one level deep: a child with children of its own is an error.
      if (!child.children.empty()) throw Exception(child.name + ": only a form may own components");
      Apply(*component, child);
    }
    // Each deferred assignment receives its component now that every child exists; the value
    // "Owner" names the form itself.
    for (auto& [p, assign] : references_) assign(Find(p));
  }

  // Looks up the method named by the property's value among the form's published names; current_
  // supplies the component name for the message.
  TNotifyEvent Handler(const DefinitionProperty& p) override {
    TNotifyEvent handler = published_.FindMethod(p.value);
    if (!handler)
      throw Exception(std::string(form_.ClassName()) + " has no method \"" + p.value + "\" for " +
                      current_ + "." + p.name + " (line " + std::to_string(p.line) + ")");
    return handler;
  }

  // Stored rather than resolved, because the named component may not have been created yet.
  void Reference(const DefinitionProperty& p, std::function<void(TComponent*)> assign) override {
    references_.emplace_back(p, std::move(assign));
  }

  BytesPtr Resource(const DefinitionProperty& p) override {
    GlibError error;
    BytesPtr data(
        g_resources_lookup_data(p.resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, error.out()));
    if (!data)
      throw Exception("Resource " + p.resource + " of " + current_ + "." + p.name + " not found");
    return data;
  }

 private:
  // Recording the node's name first lets errors raised while setting its properties say which
  // component they concern.
  void Apply(TComponent& component, const DefinitionNode& node) {
    current_ = node.name;
    for (const DefinitionProperty& p : node.properties) component.SetProperty(p, *this);
  }

  TComponent* Find(const DefinitionProperty& p) const {
    if (p.value == "Owner") return &form_;
    TComponent* c = form_.FindComponent(p.value);
    if (!c)
      throw Exception("Component \"" + p.value + "\" named by " + p.name + " (line " +
                      std::to_string(p.line) + ") not found");
    return c;
  }

  TCustomForm& form_;
  const Published& published_;
  std::string current_;
  std::vector<std::pair<DefinitionProperty, std::function<void(TComponent*)>>> references_;
};

}  // namespace

// The lookup path for a form of class TMainForm is "/forms/TMainForm". The bytes are parsed as
// text of exactly their size, not up to a terminator.
void LoadFormDefinition(TCustomForm& form, bool require_definition) {
  const std::string path = kFormDefinitionFolder + std::string(form.ClassName());
  GlibError error;
  BytesPtr data(g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, error.out()));
  if (!data) {
    if (require_definition) throw Exception(MissingDefinitionMessage(form.ClassName()));
    return;
  }
  gsize size = 0;
  const char* text = static_cast<const char*>(g_bytes_get_data(data.get(), &size));
  // Kept in a local that outlives the reader, which holds only a reference to it.
  const Published published = form.PublishedNames();
  FormReader(form, published).Load(ParseWindowDefinition(std::string_view(text, size)));
  form.ApplyLayout();
}

void BuildForm(TCustomForm& form, bool require_definition, bool scale, int screen_ppi) {
  LoadFormDefinition(form, require_definition);
  form.DoCreate();
  // With DesignTimePPI 96 and screen_ppi 144 the form is scaled from 96 to 144; a screen_ppi of 0
  // or 96 leaves it as designed.
  if (scale && form.Scaled && screen_ppi > 0 && screen_ppi != form.DesignTimePPI)
    form.ScaleForPPI(screen_ppi, form.DesignTimePPI);
}
