#include "immediate_button.h"

namespace {

// The activation: "clicked" at once, as long as the button can be clicked.
void ActivateAtOnce(GtkButton* button) noexcept {
  if (gtk_widget_is_sensitive(GTK_WIDGET(button))) gtk_button_clicked(button);
}

void ClassInit(gpointer klass, gpointer) noexcept {
  GTK_BUTTON_CLASS(klass)->activate = ActivateAtOnce;
}

// A GtkButton subclass that only replaces the class handler of "activate".
GType ImmediateButtonType() {
  static const GType type = g_type_register_static_simple(
      GTK_TYPE_BUTTON, "TulmarImmediateButton", sizeof(GtkButtonClass), ClassInit,
      sizeof(GtkButton), nullptr, static_cast<GTypeFlags>(0));
  return type;
}

}  // namespace

GtkWidget* NewImmediateStockButton(const char* stock_id) {
  return GTK_WIDGET(g_object_new(ImmediateButtonType(), "label", stock_id, "use-stock", TRUE,
                                 "use-underline", TRUE, nullptr));
}
