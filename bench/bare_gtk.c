/* The floor of the benchmark: the least a GTK+ 2 program does to show a window of the
 * launcher's size with one button of the launcher's caption, and, when the button is clicked,
 * to open the launcher's file chooser: the same title, folder and filter, modal over the window
 * and centred on the screen, with the toolkit's own name pattern for the filter. It ends when
 * the window is closed (WM_DELETE_WINDOW), as the launcher does; closing the chooser only
 * closes the chooser. */
#include <gtk/gtk.h>

/* The launcher's window size at 96 pixels per inch. */
#define WINDOW_WIDTH 420
#define WINDOW_HEIGHT 240
/* What the launcher's chooser shows: its title, the folder it opens with, its one filter. */
#define CHOOSER_TITLE "Укажите файл формата .swf"
#define CHOOSER_FOLDER "/home/"
#define FILTER_NAME "swf"
#define FILTER_PATTERN "*.swf"

static gboolean OnDelete(GtkWidget* window, GdkEvent* event, gpointer data) {
  (void)window;
  (void)event;
  (void)data;
  gtk_main_quit();
  return TRUE;
}

static void OnOpen(GtkButton* button, gpointer window) {
  (void)button;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      CHOOSER_TITLE, GTK_WINDOW(window), GTK_FILE_CHOOSER_ACTION_OPEN, GTK_STOCK_CANCEL,
      GTK_RESPONSE_CANCEL, GTK_STOCK_OPEN, GTK_RESPONSE_ACCEPT, NULL);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, FILTER_NAME);
  gtk_file_filter_add_pattern(filter, FILTER_PATTERN);
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), CHOOSER_FOLDER);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Tulmar RirovAzizar");
  gtk_window_set_default_size(GTK_WINDOW(window), WINDOW_WIDTH, WINDOW_HEIGHT);
  GtkWidget* button = gtk_button_new_with_label("Открыть файл .swf");
  g_signal_connect(button, "clicked", G_CALLBACK(OnOpen), window);
  gtk_container_add(GTK_CONTAINER(window), button);
  g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  gtk_widget_destroy(window);
  return 0;
}
