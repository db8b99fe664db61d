// The client area of a form: a GtkFixed that also shows the form's labels, which are painted
// by the form and have no widget, to assistive technologies.
#pragma once

#include <gtk/gtk.h>

class TCustomForm;

// A new client area for `form` (a floating reference, as gtk_fixed_new gives).
GtkWidget* NewClientArea(TCustomForm* form);
