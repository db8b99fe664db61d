/* A demonstration player: it stands in for /usr/bin/rirovazizar when the launcher is tried
 * without the real player (scripts/try-it.sh). It shows in a small GTK+ message which file it
 * received and what that file's SWF header says (or that it is no SWF file), prints the same on
 * standard output, and ends with status 0 once the message is closed. It plays nothing and is
 * not part of the package. */
#include <gtk/gtk.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "swf_header.h"

/* Title of the message window. */
#define DEMO_TITLE "rirovazizar (демо)"
/* What the message says when the player got exactly one argument, the file to play. */
#define ONE_FILE_TEXT "Демонстрационный проигрыватель получил файл:"
/* What it says otherwise; the argument count follows. */
#define WRONG_COUNT_TEXT "Демонстрационный проигрыватель ждал один файл, а получил аргументов: %d"

/* How each kind of compression is named after its signature. */
static const char* const kCompressionNames[] = {"без сжатия", "сжатие zlib", "сжатие LZMA"};

/* Up to `capacity` bytes of the file's start; -1 with errno when it cannot be read. */
static ssize_t ReadHead(const char* path, unsigned char* head, size_t capacity) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  size_t got = 0;
  ssize_t count = 0;
  while (got < capacity && (count = read(fd, head + got, capacity - got)) != 0) {
    if (count < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got += (size_t)count;
  }
  const int error = errno;
  close(fd);
  errno = error;
  return count < 0 ? -1 : (ssize_t)got;
}

/* A length in twips as pixels, with the fraction only where there is one. */
static char* Pixels(int64_t twips) {
  return g_strdup_printf("%g", (double)twips / SWF_TWIPS_PER_PIXEL);
}

/* What the file's header says, in a few lines of text. */
static char* DescribeFile(const char* path) {
  unsigned char head[SWF_HEAD_BYTES];
  const ssize_t size = ReadHead(path, head, sizeof head);
  if (size < 0) return g_strdup_printf("Файл не удалось прочитать: %s", g_strerror(errno));
  struct SwfHeader header;
  const enum SwfVerdict verdict = SwfReadHeader(head, (size_t)size, &header);
  char* kind = g_strdup_printf("%s (%s)", SwfSignature(header.compression),
                               kCompressionNames[header.compression]);
  char* text = NULL;
  switch (verdict) {
    case SWF_READ: {
      char* width = Pixels((int64_t)header.x_max - header.x_min);
      char* height = Pixels((int64_t)header.y_max - header.y_min);
      text = g_strdup_printf(
          "Заголовок SWF: %s, версия %u\nРазмер кадра: %s × %s пикселей\n"
          "Частота кадров: %g в секунду\nЧисло кадров: %u",
          kind, header.version, width, height, header.frame_rate / 256.0, header.frame_count);
      g_free(width);
      g_free(height);
      break;
    }
    case SWF_NOT_READ:
      text = g_strdup_printf(
          "Заголовок SWF: %s, версия %u\nОстальное сжато: демонстрационный проигрыватель его "
          "не распаковывает.",
          kind, header.version);
      break;
    case SWF_DAMAGED:
      text = g_strdup_printf("Заголовок SWF: %s, версия %u\nСжатые данные повреждены.", kind,
                             header.version);
      break;
    case SWF_TRUNCATED:
      text = g_strdup_printf("Файл начинается как SWF (%s), но обрывается в заголовке.", kind);
      break;
    case SWF_NOT_SWF:
      text = g_strdup("Это не файл SWF: он не начинается с FWS, CWS или ZWS.");
      break;
  }
  g_free(kind);
  return text;
}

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
  char* description = received_count == 2 ? DescribeFile(received[1]) : NULL;
  if (description != NULL) {
    char** lines = g_strsplit(description, "\n", -1);
    for (char** line = lines; *line != NULL; ++line) printf("%s: %s\n", DEMO_TITLE, *line);
    g_strfreev(lines);
    fflush(stdout);
  }
  gtk_init(&argc, &argv);

  char* shown = ShownArguments(received_count, received);
  const int count = received_count - 1;
  GtkWidget* box = count == 1 ? gtk_message_dialog_new(NULL, 0, GTK_MESSAGE_INFO, GTK_BUTTONS_OK,
                                                       "%s", ONE_FILE_TEXT)
                              : gtk_message_dialog_new(NULL, 0, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK,
                                                       WRONG_COUNT_TEXT, count);
  if (*shown != '\0')
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", shown);
  if (description != NULL) {
    /* Below the file's name, in a label of its own. */
    GtkWidget* label = gtk_label_new(description);
    gtk_misc_set_alignment(GTK_MISC(label), 0.0f, 0.0f);
    gtk_box_pack_start(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))), label,
                       FALSE, FALSE, 0);
    gtk_widget_show(label);
  }
  gtk_window_set_title(GTK_WINDOW(box), DEMO_TITLE);
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);

  g_free(description);
  g_free(shown);
  g_strfreev(received);
  return 0;
}
