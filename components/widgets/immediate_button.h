// A push button that clicks the moment it is activated.
#pragma once

#include <gtk/gtk.h>

// A new push button showing the stock item `stock_id` (as gtk_button_new_from_stock makes it)
// whose activation (a dialog's default button pressed by Return, or gtk_widget_activate)
// emits "clicked" at once. The toolkit's own push button, activated that way, first shows
// itself pressed and clicks only when the key is released, or after 250 ms when the
// activation did not come from a key press (a file chooser that has checked a typed name
// asynchronously activates its default button so).
GtkWidget* NewImmediateStockButton(const char* stock_id);
