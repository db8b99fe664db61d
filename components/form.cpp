#include "form.h"

#include <gio/gio.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "application.h"
#include "component_classes.h"
#include "icon_file.h"
#include "label.h"
#include "scaling.h"

namespace {

// Where the program's resources keep the definition of each form class.
constexpr const char* kFormResourceFolder = "/forms/";

// Everything the window manager is asked to draw and allow for a fixed-size window.
constexpr auto kFixedDecorations = static_cast<GdkWMDecoration>(
    GDK_DECOR_TITLE | GDK_DECOR_MENU | GDK_DECOR_MINIMIZE | GDK_DECOR_MAXIMIZE);
constexpr auto kFixedFunctions =
    static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_MINIMIZE | GDK_FUNC_CLOSE);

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

  void Load(const DefinitionNode& root) {
    if (root.class_name != form_.ClassName())
      throw Exception("The definition of " + std::string(form_.ClassName()) +
                      " describes a " + root.class_name);
    form_.SetName(root.name);
    Apply(form_, root);
    for (const DefinitionNode& child : root.children) {
      if (form_.FindComponent(child.name))
        throw Exception("Duplicate component name " + child.name);
      TComponent* component = CreateComponentOfClass(child.class_name, &form_);
      component->SetName(child.name);
      published_.AssignField(component);
      if (!child.children.empty())
        throw Exception(child.name + ": only a form may own components");
      Apply(*component, child);
    }
    for (auto& [p, assign] : references_) assign(Find(p));
  }

  TNotifyEvent Handler(const DefinitionProperty& p) override {
    TNotifyEvent handler = published_.FindMethod(p.value);
    if (!handler)
      throw Exception(std::string(form_.ClassName()) + " has no method \"" + p.value +
                      "\" for " + current_ + "." + p.name + " (line " +
                      std::to_string(p.line) + ")");
    return handler;
  }

  void Reference(const DefinitionProperty& p, std::function<void(TComponent*)> assign) override {
    references_.emplace_back(p, std::move(assign));
  }

  GBytesPtr Resource(const DefinitionProperty& p) override {
    GError* raw = nullptr;
    GBytesPtr data(g_resources_lookup_data(p.resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &raw));
    GErrorPtr error(raw);
    if (!data)
      throw Exception("Resource " + p.resource + " of " + current_ + "." + p.name +
                      " not found");
    return data;
  }

 private:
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

template <class T>
std::vector<T*> ComponentsOfType(const TComponent& owner) {
  std::vector<T*> found;
  for (TComponent* c : owner.Components())
    if (auto* t = dynamic_cast<T*>(c)) found.push_back(t);
  return found;
}

// ---- The client area as assistive technologies see it --------------------------------------
// Labels are painted by the form and have no widget, so the toolkit's accessibility does not
// list them. The client area is a GtkFixed of its own type whose accessible object lists the
// labels' accessible objects (TLabel::Accessible) after the windowed controls' own. A child
// object, rather than a description or relation on the client area, is what a screen reader
// reads as text in its place on the window, with the role and extents of a label; and it keeps
// the labels' drawing untouched. Without an accessibility module loaded nothing changes.

// Object data on the client area: the form whose labels it paints.
constexpr const char* kClientFormKey = "tulmar-client-form";
// Object data on the client area: its accessible object, one reference.
constexpr const char* kClientAccessibleKey = "tulmar-client-accessible";

// The accessible class that the client area's accessible type derives from, for chaining up.
AtkObjectClass* client_accessible_parent_class = nullptr;
// GtkFixed's class, for chaining up.
GtkWidgetClass* client_area_parent_class = nullptr;

std::vector<TLabel*> LabelsOfClientArea(AtkObject* accessible) {
  GtkWidget* widget = GTK_ACCESSIBLE(accessible)->widget;  // nullptr once destroyed
  if (!widget) return {};
  const auto* form =
      static_cast<const TCustomForm*>(g_object_get_data(G_OBJECT(widget), kClientFormKey));
  return form ? ComponentsOfType<TLabel>(*form) : std::vector<TLabel*>();
}

gint ClientAccessibleChildCount(AtkObject* accessible) {
  return client_accessible_parent_class->get_n_children(accessible) +
         static_cast<gint>(LabelsOfClientArea(accessible).size());
}

AtkObject* ClientAccessibleChild(AtkObject* accessible, gint i) {
  const gint widgets = client_accessible_parent_class->get_n_children(accessible);
  if (i < widgets) return client_accessible_parent_class->ref_child(accessible, i);
  const std::vector<TLabel*> labels = LabelsOfClientArea(accessible);
  const auto label = static_cast<std::size_t>(i - widgets);
  if (label >= labels.size()) return nullptr;
  GtkWidget* widget = GTK_ACCESSIBLE(accessible)->widget;
  return ATK_OBJECT(g_object_ref(labels[label]->Accessible(widget, accessible)));
}

void ClientAccessibleClassInit(gpointer klass, gpointer) {
  client_accessible_parent_class = ATK_OBJECT_CLASS(g_type_class_peek_parent(klass));
  ATK_OBJECT_CLASS(klass)->get_n_children = ClientAccessibleChildCount;
  ATK_OBJECT_CLASS(klass)->ref_child = ClientAccessibleChild;
}

// The accessible type of the client area: derived from the one that the loaded accessibility
// module (GAIL) gives a GtkFixed, so that everything else stays as the toolkit has it.
GType ClientAccessibleType(GType base) {
  static const GType type = [base] {
    GTypeQuery query;
    g_type_query(base, &query);
    return g_type_register_static_simple(base, "TFormClientAreaAccessible", query.class_size,
                                         ClientAccessibleClassInit, query.instance_size, nullptr,
                                         static_cast<GTypeFlags>(0));
  }();
  return type;
}

AtkObject* ClientAreaAccessible(GtkWidget* widget) {
  GObject* object = G_OBJECT(widget);
  if (auto* made = static_cast<AtkObject*>(g_object_get_data(object, kClientAccessibleKey)))
    return made;
  const GType base = atk_object_factory_get_accessible_type(
      atk_registry_get_factory(atk_get_default_registry(), GTK_TYPE_FIXED));
  // No accessibility module: the toolkit's own inert object.
  if (!g_type_is_a(base, GTK_TYPE_ACCESSIBLE))
    return client_area_parent_class->get_accessible(widget);
  AtkObject* accessible = ATK_OBJECT(g_object_new(ClientAccessibleType(base), nullptr));
  atk_object_initialize(accessible, widget);
  g_object_set_data_full(object, kClientAccessibleKey, accessible, g_object_unref);
  return accessible;
}

void ClientAreaClassInit(gpointer klass, gpointer) {
  client_area_parent_class = GTK_WIDGET_CLASS(g_type_class_peek_parent(klass));
  GTK_WIDGET_CLASS(klass)->get_accessible = ClientAreaAccessible;
}

// The client area of `form`: a GtkFixed that also shows the form's labels to assistive
// technologies.
GtkWidget* NewClientArea(TCustomForm* form) {
  static const GType type = g_type_register_static_simple(
      GTK_TYPE_FIXED, "TFormClientArea", sizeof(GtkFixedClass), ClientAreaClassInit,
      sizeof(GtkFixed), nullptr, static_cast<GTypeFlags>(0));
  GtkWidget* client = GTK_WIDGET(g_object_new(type, nullptr));
  g_object_set_data(G_OBJECT(client), kClientFormKey, form);
  return client;
}

}  // namespace

void Published::AssignField(TComponent* component) const {
  auto it = fields_.find(component->Name());
  if (it != fields_.end()) it->second(component);
}

TNotifyEvent Published::FindMethod(const std::string& name) const {
  auto it = methods_.find(name);
  return it == methods_.end() ? TNotifyEvent() : it->second;
}

TCustomForm::TCustomForm(TComponent* AOwner) : TControl(AOwner) {}

TCustomForm::~TCustomForm() {
  DestroyComponents();
  if (window_) {
    gtk_widget_destroy(window_);
    g_object_unref(window_);
  }
}

void TCustomForm::Publish(Published&) {}

void TCustomForm::SetProperty(const DefinitionProperty& p, DefinitionReader& reader) {
  const std::string& n = p.name;
  if (n == "Caption") {
    Caption = p.value;
  } else if (n == "BorderStyle") {
    if (p.value == "bsSingle") BorderStyle = TFormBorderStyle::bsSingle;
    else if (p.value == "bsSizeable") BorderStyle = TFormBorderStyle::bsSizeable;
    else throw Exception("property BorderStyle: unknown value \"" + p.value + "\"");
  } else if (n == "Position") {
    if (p.value == "poScreenCenter") Position = TPosition::poScreenCenter;
    else if (p.value == "poDesigned") Position = TPosition::poDesigned;
    else throw Exception("property Position: unknown value \"" + p.value + "\"");
  } else if (n == "ClientWidth") {
    ClientWidth = PropertyInteger(p);
  } else if (n == "ClientHeight") {
    ClientHeight = PropertyInteger(p);
  } else if (n == "Scaled") {
    Scaled = PropertyBoolean(p);
  } else if (n == "DesignTimePPI") {
    DesignTimePPI = PropertyInteger(p);
  } else if (n == "Icon") {
    GBytesPtr data = reader.Resource(p);
    gsize size = 0;
    const void* bytes = g_bytes_get_data(data.get(), &size);
    Icon = DecodeIcon(bytes, size);
  } else if (n == "OnCreate") {
    OnCreate = reader.Handler(p);
  } else {
    TControl::SetProperty(p, reader);
  }
}

void TCustomForm::LoadDefinition(bool require_definition) {
  const std::string path = kFormResourceFolder + std::string(ClassName());
  GError* raw = nullptr;
  GBytesPtr data(g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &raw));
  GErrorPtr error(raw);
  if (!data) {
    if (require_definition) throw Exception(MissingDefinitionMessage(ClassName()));
    return;
  }
  gsize size = 0;
  const char* text = static_cast<const char*>(g_bytes_get_data(data.get(), &size));
  Published published;
  Publish(published);
  FormReader(*this, published).Load(ParseWindowDefinition(std::string_view(text, size)));
  ApplyLayout();
}

void TCustomForm::Create(bool require_definition, bool scale, int screen_ppi) {
  LoadDefinition(require_definition);
  if (OnCreate) {
    try {
      OnCreate(this);
    } catch (...) {
      ForwardException(std::current_exception());  // construction goes on after the error box
    }
  }
  if (scale && Scaled && screen_ppi > 0 && screen_ppi != DesignTimePPI) ScaleForPPI(screen_ppi);
}

void TCustomForm::ScaleForPPI(int ppi) {
  for (TControl* c : ComponentsOfType<TControl>(*this)) c->ScaleForPPI(ppi);
  Width = ScaleToPPI(Width, ppi);
  Height = ScaleToPPI(Height, ppi);
  ClientWidth = Width;
  ClientHeight = Height;
  ApplyLayout();
}

void TCustomForm::ApplyLayout() {
  for (TControl* c : ComponentsOfType<TControl>(*this)) c->ApplyAnchors(ClientWidth, this);
}

void TCustomForm::HandleNeeded() {
  if (window_) return;
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(window_);
  gtk_window_set_title(GTK_WINDOW(window_), Caption.c_str());
  gtk_window_set_resizable(GTK_WINDOW(window_), BorderStyle == TFormBorderStyle::bsSizeable);
  if (Icon) {
    // The one image serves as both the small and the large icon.
    GList* icons = g_list_append(g_list_append(nullptr, Icon.get()), Icon.get());
    gtk_window_set_icon_list(GTK_WINDOW(window_), icons);
    g_list_free(icons);
  }

  client_ = NewClientArea(this);
  gtk_fixed_set_has_window(GTK_FIXED(client_), TRUE);
  gtk_widget_set_size_request(client_, ClientWidth, ClientHeight);
  gtk_container_add(GTK_CONTAINER(window_), client_);
  g_signal_connect(client_, "expose-event", G_CALLBACK(OnExpose), this);

  for (TWinControl* c : ComponentsOfType<TWinControl>(*this)) {
    c->CreateHandle();
    gtk_fixed_put(GTK_FIXED(client_), c->Widget(), c->Left, c->Top);
  }
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);

  gtk_widget_realize(window_);
  if (BorderStyle == TFormBorderStyle::bsSingle) {
    gdk_window_set_decorations(window_->window, kFixedDecorations);
    gdk_window_set_functions(window_->window, kFixedFunctions);
  }
}

void TCustomForm::Show() {
  HandleNeeded();
  int x = Left, y = Top;
  if (Position == TPosition::poScreenCenter) {
    GdkRectangle monitor;
    gdk_screen_get_monitor_geometry(gtk_window_get_screen(GTK_WINDOW(window_)), 0, &monitor);
    x = CenteredOnMonitor(monitor.width, Width);
    y = CenteredOnMonitor(monitor.height, Height);
  }
  gtk_window_move(GTK_WINDOW(window_), x, y);

  GdkGeometry pinned = {};
  pinned.min_width = pinned.max_width = Width;
  pinned.min_height = pinned.max_height = Height;
  gtk_window_set_geometry_hints(
      GTK_WINDOW(window_), nullptr, &pinned,
      static_cast<GdkWindowHints>(GDK_HINT_POS | GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  gtk_widget_show_all(window_);

  // The first control in tab order that can take the focus gets it.
  std::vector<TWinControl*> tab = ComponentsOfType<TWinControl>(*this);
  std::stable_sort(tab.begin(), tab.end(),
                   [](const TWinControl* a, const TWinControl* b) { return a->TabOrder < b->TabOrder; });
  if (!gtk_window_get_focus(GTK_WINDOW(window_)))
    for (TWinControl* c : tab)
      if (c->TabStop) {
        gtk_widget_grab_focus(c->Widget());
        break;
      }
}

void TCustomForm::Close() {
  if (Application && Application->MainForm == this) Application->Terminate();
}

void TCustomForm::PaintGraphicControls(GtkWidget* canvas, GdkEventExpose* event) const {
  cairo_t* cr = gdk_cairo_create(event->window);
  gdk_cairo_region(cr, event->region);
  cairo_clip(cr);
  for (const TGraphicControl* c : ComponentsOfType<TGraphicControl>(*this)) {
    cairo_save(cr);
    cairo_rectangle(cr, c->Left, c->Top, c->Width, c->Height);
    cairo_clip(cr);
    c->Paint(cr, canvas);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
}

gboolean TCustomForm::OnExpose(GtkWidget* widget, GdkEventExpose* event, gpointer self) noexcept {
  Guarded([&] { static_cast<TCustomForm*>(self)->PaintGraphicControls(widget, event); });
  return FALSE;  // the toolkit goes on to draw the windowed controls
}

gboolean TCustomForm::OnDelete(GtkWidget*, GdkEvent*, gpointer self) noexcept {
  Guarded([&] { static_cast<TCustomForm*>(self)->Close(); });
  return TRUE;  // the window stays until the application destroys it
}
