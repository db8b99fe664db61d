/* The floor of the start-up benchmark: the least a GTK+ 2 program does to show a window of
 * the launcher's size with one button of the launcher's caption. It ends when the window is
 * closed (WM_DELETE_WINDOW), as the launcher does. */
#include <gtk/gtk.h>

/* The launcher's window size at 96 pixels per inch. */
#define WINDOW_WIDTH 420
#define WINDOW_HEIGHT 240

static gboolean OnDelete(GtkWidget* window, GdkEvent* event, gpointer data) {
  (void)window;
  (void)event;
  (void)data;
  gtk_main_quit();
  return TRUE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Tulmar RirovAzizar");
  gtk_window_set_default_size(GTK_WINDOW(window), WINDOW_WIDTH, WINDOW_HEIGHT);
  gtk_container_add(GTK_CONTAINER(window), gtk_button_new_with_label("Открыть файл .swf"));
  g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  gtk_widget_destroy(window);
  return 0;
}
