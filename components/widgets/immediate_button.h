// A push button that clicks the moment it is activated.
#pragma once

#include <gtk/gtk.h>

// A stock push button (as gtk_button_new_from_stock makes it) that emits "clicked" as soon as it
// is activated. The toolkit's own one, activated by Return as a dialog's default, clicks only
// when the key is released, and 250 ms later when activated otherwise (as a file chooser does
// after checking a typed name asynchronously).
GtkWidget* NewImmediateStockButton(const char* stock_id);
