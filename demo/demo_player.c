/* A demonstration player: it stands in for /usr/bin/rirovazizar when the launcher is tried
 * without the real player (scripts/try-it.sh). It shows in a small GTK+ message which file it
 * received, prints the same on standard output, and ends with status 0 once the message is
 * closed. It plays nothing and is not part of the package. */
#include <gtk/gtk.h>

#include <stdio.h>
#include <string.h>

/* Title of the message window. */
#define DEMO_TITLE "rirovazizar (демо)"
/* What the message says when the player got exactly one argument, the file to play. */
#define ONE_FILE_TEXT "Демонстрационный проигрыватель получил файл:"
/* What it says otherwise; the argument count follows. */
#define WRONG_COUNT_TEXT "Демонстрационный проигрыватель ждал один файл, а получил аргументов: %d"

/* The arguments as received, before the toolkit takes out its own options (a file name that
 * looked like one of them would otherwise be lost). */
static char** CopyArguments(int argc, char** argv) {
  char** copy = g_new0(char*, (gsize)argc + 1);
  for (int i = 0; i < argc; ++i) copy[i] = g_strdup(argv[i]);
  return copy;
}

/* The arguments after the program name, one a line, shown in UTF-8 whatever their bytes. */
static char* ShownArguments(int argc, char** argv) {
  GString* text = g_string_new(NULL);
  for (int i = 1; i < argc; ++i) {
    char* shown = g_filename_display_name(argv[i]);
    if (i > 1) g_string_append_c(text, '\n');
    g_string_append(text, shown);
    g_free(shown);
  }
  return g_string_free(text, FALSE);
}

/* The same on standard output, byte for byte, for whoever started the demonstration. */
static void PrintArguments(int argc, char** argv) {
  printf("%s: received %d argument(s)\n", DEMO_TITLE, argc - 1);
  for (int i = 1; i < argc; ++i) printf("%s: argument %d: %s\n", DEMO_TITLE, i, argv[i]);
  fflush(stdout);
}

int main(int argc, char** argv) {
  const int received_count = argc;
  char** received = CopyArguments(argc, argv);
  PrintArguments(received_count, received);
  gtk_init(&argc, &argv);

  char* shown = ShownArguments(received_count, received);
  const int count = received_count - 1;
  GtkWidget* box = count == 1 ? gtk_message_dialog_new(NULL, 0, GTK_MESSAGE_INFO, GTK_BUTTONS_OK,
                                                       "%s", ONE_FILE_TEXT)
                              : gtk_message_dialog_new(NULL, 0, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK,
                                                       WRONG_COUNT_TEXT, count);
  if (*shown != '\0')
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", shown);
  gtk_window_set_title(GTK_WINDOW(box), DEMO_TITLE);
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);

  g_free(shown);
  g_strfreev(received);
  return 0;
}
