/*
 * a11y_probe: a GTK+ 2 module that shows what a screen reader is told about a program's
 * windows. Load it after GAIL, the toolkit's accessibility implementation:
 *   GTK_MODULES=gail:/path/liba11y_probe.so A11Y_PROBE_OUT=/path/out.jsonl program
 * Each time a GtkWindow is mapped, once the main loop is idle, it appends one JSON line to the
 * file named by A11Y_PROBE_OUT:
 *   {"title": ..., "tree": NODE}
 * where NODE describes one accessible object as the assistive technology reads it, walking
 * down through atk_object_get_n_accessible_children / atk_object_ref_accessible_child:
 *   {"role": role name, "name": ..., "description": ..., "states": [state names],
 *    "index": atk_object_get_index_in_parent, "parent_is_walker": whether the object's own
 *    parent is the node it was reached from, "widget": the GTK type behind it or null,
 *    "extents": [x, y, w, h] relative to the toplevel window (objects with AtkComponent),
 *    "screen": [x, y, w, h] on the screen, "children": [NODE...]}
 * Strings are JSON-escaped; the line goes out with one write(2) on an O_APPEND descriptor.
 */
#include <gmodule.h>
#include <gtk/gtk.h>

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

/* Name of the environment variable that names the output file. */
#define OUT_ENV "A11Y_PROBE_OUT"
/* Deepest accessible tree walked: far more than any window of the launcher has. */
#define MAX_DEPTH 32

/* Descriptor of the output file; -1 while the probe is inactive. */
static int out_fd = -1;

static void JsonString(GString* out, const char* s) {
  if (s == NULL) {
    g_string_append(out, "null");
    return;
  }
  g_string_append_c(out, '"');
  for (const unsigned char* p = (const unsigned char*)s; *p != '\0'; ++p) {
    if (*p == '"' || *p == '\\') {
      g_string_append_c(out, '\\');
      g_string_append_c(out, (char)*p);
    } else if (*p < 0x20 || *p == 0x7f) {
      g_string_append_printf(out, "\\u%04x", *p);
    } else {
      g_string_append_c(out, (char)*p);
    }
  }
  g_string_append_c(out, '"');
}

static void JsonRect(GString* out, const char* key, gint x, gint y, gint w, gint h) {
  g_string_append_printf(out, ",\"%s\":[%d,%d,%d,%d]", key, x, y, w, h);
}

static void AppendStates(GString* out, AtkObject* object) {
  AtkStateSet* states = atk_object_ref_state_set(object);
  g_string_append(out, ",\"states\":[");
  gboolean first = TRUE;
  for (int type = ATK_STATE_INVALID + 1; type < ATK_STATE_LAST_DEFINED; ++type) {
    if (states == NULL || !atk_state_set_contains_state(states, (AtkStateType)type)) continue;
    if (!first) g_string_append_c(out, ',');
    JsonString(out, atk_state_type_get_name((AtkStateType)type));
    first = FALSE;
  }
  g_string_append_c(out, ']');
  if (states != NULL) g_object_unref(states);
}

static void AppendNode(GString* out, AtkObject* object, AtkObject* walker, int depth) {
  g_string_append(out, "{\"role\":");
  JsonString(out, atk_role_get_name(atk_object_get_role(object)));
  g_string_append(out, ",\"name\":");
  JsonString(out, atk_object_get_name(object));
  g_string_append(out, ",\"description\":");
  JsonString(out, atk_object_get_description(object));
  AppendStates(out, object);
  g_string_append_printf(out, ",\"index\":%d", atk_object_get_index_in_parent(object));
  g_string_append_printf(out, ",\"parent_is_walker\":%s",
                         walker == NULL || atk_object_get_parent(object) == walker ? "true"
                                                                                   : "false");
  g_string_append(out, ",\"widget\":");
  GtkWidget* widget = GTK_IS_ACCESSIBLE(object) ? GTK_ACCESSIBLE(object)->widget : NULL;
  JsonString(out, widget != NULL ? G_OBJECT_TYPE_NAME(widget) : NULL);
  if (ATK_IS_COMPONENT(object)) {
    gint x = 0, y = 0, w = 0, h = 0;
    atk_component_get_extents(ATK_COMPONENT(object), &x, &y, &w, &h, ATK_XY_WINDOW);
    JsonRect(out, "extents", x, y, w, h);
    atk_component_get_extents(ATK_COMPONENT(object), &x, &y, &w, &h, ATK_XY_SCREEN);
    JsonRect(out, "screen", x, y, w, h);
  }
  g_string_append(out, ",\"children\":[");
  const gint count = depth < MAX_DEPTH ? atk_object_get_n_accessible_children(object) : 0;
  for (gint i = 0; i < count; ++i) {
    AtkObject* child = atk_object_ref_accessible_child(object, i);
    if (i > 0) g_string_append_c(out, ',');
    if (child == NULL) {
      g_string_append(out, "null");
      continue;
    }
    AppendNode(out, child, object, depth + 1);
    g_object_unref(child);
  }
  g_string_append(out, "]}");
}

static void WriteLine(GString* line) {
  g_string_append_c(line, '\n');
  const char* p = line->str;
  gsize left = line->len;
  while (left > 0) {
    const ssize_t written = write(out_fd, p, left);
    if (written <= 0) break;
    p += written;
    left -= (gsize)written;
  }
}

static gboolean DumpWindow(gpointer data) {
  GtkWidget* window = GTK_WIDGET(data);
  if (gtk_widget_get_mapped(window)) {
    GString* line = g_string_new("{\"title\":");
    JsonString(line, gtk_window_get_title(GTK_WINDOW(window)));
    g_string_append(line, ",\"tree\":");
    AppendNode(line, gtk_widget_get_accessible(window), NULL, 0);
    g_string_append_c(line, '}');
    WriteLine(line);
    g_string_free(line, TRUE);
  }
  g_object_unref(window);
  return G_SOURCE_REMOVE;
}

static gboolean OnMap(GSignalInvocationHint* hint, guint n_values, const GValue* values,
                      gpointer data) {
  (void)hint;
  (void)n_values;
  (void)data;
  GObject* object = g_value_get_object(&values[0]);
  if (GTK_IS_WINDOW(object))
    g_idle_add_full(G_PRIORITY_LOW, DumpWindow, g_object_ref(object), NULL);
  return TRUE;  // stay connected
}

G_MODULE_EXPORT void gtk_module_init(gint* argc, gchar*** argv);

G_MODULE_EXPORT void gtk_module_init(gint* argc, gchar*** argv) {
  (void)argc;
  (void)argv;
  const char* path = g_getenv(OUT_ENV);
  if (path == NULL || *path == '\0') return;
  out_fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (out_fd < 0) return;
  g_type_class_ref(GTK_TYPE_WIDGET); /* its signals exist once the class does */
  g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, OnMap, NULL, NULL);
}
