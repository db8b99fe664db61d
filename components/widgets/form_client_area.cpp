#include "form_client_area.h"

#include "exceptions.h"
#include "form.h"
#include "label.h"

// Labels are painted by the form and have no widget, so the toolkit's accessibility does not
// list them. The client area is a GtkFixed of its own type whose accessible object lists the
// labels' accessible objects (TLabel::Accessible) after the windowed controls' own. A child
// object, rather than a description or relation on the client area, is what a screen reader
// reads as text in its place on the window, with the role and extents of a label; and it keeps
// the labels' drawing untouched. Without an accessibility module loaded nothing changes.

namespace {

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

gint ClientAccessibleChildCount(AtkObject* accessible) noexcept {
  gint count = client_accessible_parent_class->get_n_children(accessible);
  Guarded([&] { count += static_cast<gint>(LabelsOfClientArea(accessible).size()); });
  return count;
}

AtkObject* ClientAccessibleChild(AtkObject* accessible, gint i) noexcept {
  const gint widgets = client_accessible_parent_class->get_n_children(accessible);
  if (i < widgets) return client_accessible_parent_class->ref_child(accessible, i);
  AtkObject* child = nullptr;
  Guarded([&] {
    const std::vector<TLabel*> labels = LabelsOfClientArea(accessible);
    const auto label = static_cast<std::size_t>(i - widgets);
    if (label >= labels.size()) return;
    GtkWidget* widget = GTK_ACCESSIBLE(accessible)->widget;
    child = make_ref(labels[label]->Accessible(widget, accessible)).release();
  });
  return child;
}

void ClientAccessibleClassInit(gpointer klass, gpointer) noexcept {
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

AtkObject* ClientAreaAccessible(GtkWidget* widget) noexcept {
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

void ClientAreaClassInit(gpointer klass, gpointer) noexcept {
  client_area_parent_class = GTK_WIDGET_CLASS(g_type_class_peek_parent(klass));
  GTK_WIDGET_CLASS(klass)->get_accessible = ClientAreaAccessible;
}

}  // namespace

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
