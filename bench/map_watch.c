/* Starts a GUI program and times it through the X server, as the benchmark's driver needs.
 *
 *   map_watch map [options] -- PROGRAM [ARGS...]
 *     Moves the pointer to the bottom right corner of the screen, outside both programs'
 *     windows; selects SubstructureNotify on the root window, reads CLOCK_MONOTONIC, forks
 *     and execs PROGRAM, and waits for the first MapNotify of a top-level window that is not
 *     override-redirect. Then it reads the window's image (XGetImage of the whole window),
 *     one read after the other without pauses, until at least --settle milliseconds after the
 *     map and at least PAINT_QUIET_MS after the image last changed; then asks the window to
 *     close with WM_DELETE_WINDOW, as a window manager would, and collects the program with
 *     wait4. With --kill-on-map it sends SIGTERM at the MapNotify instead and reads nothing
 *     (for counting instructions up to the first map under callgrind).
 *     Prints: map_ms; cpu_ms, the time the program's threads had spent on a CPU when the
 *     MapNotify was read (from the schedstat of each of /proc/PID/task; unlike map_ms it
 *     hardly depends on how busy the machine is); paint_ms, the time to the first complete
 *     paint: to the first read from which every later read showed the same image (a window
 *     of one colour, with nothing drawn in it, is complete only if it stays so up to the
 *     timeout; a read that fails, on a window no longer viewable, is a change); paint_reads,
 *     paint_changes (reads, and changes of the image, after the map);
 *     paint_period_ms (mean time from one read to the next: the resolution of paint_ms);
 *     paint_hash (FNV-1a of the final image); disk_read_kib (what the program had had read
 *     from the disk once its paint was complete: read_bytes of /proc/PID/io, -1 when unknown);
 *     title; status; maxrss_kb (ru_maxrss of the finished program). map_ms and paint_ms count
 *     from just before the fork.
 *
 *   map_watch chooser [--list X,Y,W,H] [options] -- PROGRAM [ARGS...]
 *     The user's second wait: moves the pointer as "map" does, starts PROGRAM, waits for its
 *     window to map and to be painted completely (as "map" reads it), focuses it and presses
 *     and releases Return through XTEST (the open button has the focus). Then, counting from
 *     just before that press, it waits for the next top-level window to map (the file chooser),
 *     focuses it as a window manager would, and reads its image as "map" does until its first
 *     complete paint with its rows listed: the first read from which every later one showed
 *     the same image, where that image shows rows in the file list and, for PAINT_QUIET_MS
 *     after it, the program's threads ran on no CPU and none was runnable (the chooser loads a
 *     large folder and measures its rows while its image stays the same for longer than that).
 *     --list gives the file list's rectangle in the chooser's window: the list shows rows when
 *     the rectangle, less LIST_EDGE pixels at each edge (where the list draws its focus line),
 *     is not all of one colour; without it, any image that is not blank counts.
 *     Then it closes the chooser and the window (WM_DELETE_WINDOW) and collects the program.
 *     Prints: chooser_map_ms; paint_ms (the first complete paint with the rows listed);
 *     rows_ms (the first read whose image showed rows); paint_reads, paint_changes,
 *     paint_period_ms, paint_hash as "map"; title (the chooser's); status; maxrss_kb.
 *
 *   map_watch handoff --route list|typed --player-out STAMP [--path FILE] [options]
 *                     -- PROGRAM [ARGS...]
 *     As above up to the map of the main window; then focuses it and presses Return through
 *     XTEST (the open button has the focus), waits for the file chooser to map and focuses it.
 *     Route "list": the chooser's first row (the only file of the folder it opens) is selected
 *     with the Down key; route "typed": the location entry is opened (Ctrl+L) and FILE typed.
 *     After --settle milliseconds Return is pressed and released: that press is the acceptance.
 *     Then it waits for the program to end (wait4) and reads the start time that the stand-in
 *     player wrote to STAMP.
 *     Prints: accept_to_player_ms, accept_to_exit_ms, status, maxrss_kb.
 *
 *   Options: --settle MS (default 300), --timeout S for each wait (default 30), --image FILE
 *   (map, chooser: writes the final image of the window watched there, as a binary PPM).
 *   Map only: --drop-caches writes back and drops the page cache (with the dentries and inodes)
 *   just before the clock starts, so that the program starts as after a log-in, with little of
 *   it in memory (needs root of the machine's own user namespace). --reads FILE records every
 *   file the program opens (fanotify on each disk and overlay file system, no preloaded
 *   library; needs root) and, once its first complete paint is seen, which pages of each the
 *   page cache holds. A page resident at the paint counts as read for the program if it was not
 *   resident just before the program started: for the files of --known LIST (an earlier FILE of
 *   the same program: the paths are its last column), the watcher looks at them right after the
 *   drop, before the start. For any other file it drops the cache again after the program's end
 *   and counts the pages resident at the paint that the drop takes away (a page another process
 *   keeps mapped then counts as not read). Writes one line per file to FILE: pages read, pages
 *   resident at the paint, the file's pages, its path (tab-separated).
 *
 * Every output line is "key=value"; failures go to standard error with exit status 1. */
#define _GNU_SOURCE
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <mntent.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/fanotify.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* Milliseconds between two looks at the X connection while nothing arrives. */
#define POLL_MS 20
/* Milliseconds between two synthetic key events while typing. */
#define KEY_GAP_MS 5
/* Milliseconds given to the chooser after Ctrl+L before the path is typed. */
#define LOCATION_OPEN_MS 200
/* Nanoseconds per second. */
#define NS_PER_S 1000000000LL
/* Nanoseconds per millisecond. */
#define NS_PER_MS 1000000LL
/* Milliseconds the window's image must stay the same after a change before the watcher stops
 * reading it: longer than any pause between the drawing steps of a start-up. */
#define PAINT_QUIET_MS 150
/* Pixels at each edge of the file list's rectangle that are not looked at for rows: the list
 * draws its focus line there while it is empty. */
#define LIST_EDGE 3
/* FNV-1a (64 bits): the starting value and the prime. */
#define FNV_OFFSET_BASIS 0xcbf29ce484222325ULL
#define FNV_PRIME 0x100000001b3ULL

static Display* display;
static Window root;

/* The program being watched and, once it has ended, how. */
static pid_t child = -1;
static int child_status = -1;
static struct rusage child_usage;
static long long child_end_ns = -1;

static struct {
  const char* mode;
  char** argv;
  int settle_ms;
  int timeout_s;
  int kill_on_map;
  const char* route;
  const char* path;
  const char* player_out;
  const char* image_out;
  int list[4]; /* the file list's x, y, width, height in the chooser's window; width 0: none */
  int drop_caches;
  const char* reads_out;
  const char* known_list;
} options = {NULL, NULL, 300, 30, 0, NULL, NULL, NULL, NULL, {0, 0, 0, 0}, 0, NULL, NULL};

static long long NowNs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * NS_PER_S + t.tv_nsec;
}

static void SleepMs(int ms) {
  struct timespec t = {ms / 1000, (long)(ms % 1000) * NS_PER_MS};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

static void Fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fputs("map_watch: ", stderr);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  va_end(args);
  if (child > 0 && child_status < 0) {
    kill(child, SIGKILL);
    waitpid(child, NULL, 0);
  }
  exit(1);
}

/* Windows vanish, refuse the focus and cannot be read (BadMatch) while they are not viewable:
 * such errors are expected, and the call that met one is retried or given up. */
static int IgnoreXError(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;
}

/* Collects the program if it has ended; with `block`, waits for it. True once it has ended. */
static int Reap(int block) {
  if (child_status >= 0) return 1;
  int status = 0;
  pid_t got;
  do {
    got = wait4(child, &status, block ? 0 : WNOHANG, &child_usage);
  } while (got < 0 && errno == EINTR && block);
  if (got != child) return 0;
  child_end_ns = NowNs();
  child_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return 1;
}

static void OnAlarm(int signal_number) { (void)signal_number; }

/* Waits for the program to end, at most the timeout; the wait wakes the moment it ends. */
static void WaitForEnd(void) {
  struct sigaction on_alarm;
  memset(&on_alarm, 0, sizeof on_alarm);
  on_alarm.sa_handler = OnAlarm; /* no SA_RESTART: the alarm cuts wait4 short */
  sigaction(SIGALRM, &on_alarm, NULL);
  alarm((unsigned)options.timeout_s);
  int status = 0;
  pid_t got = wait4(child, &status, 0, &child_usage);
  long long ended = NowNs();
  alarm(0);
  if (got != child) Fail("the program did not end within %d s", options.timeout_s);
  child_end_ns = ended;
  child_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

static void Start(void) {
  fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);
  child = fork();
  if (child < 0) Fail("fork: %s", strerror(errno));
  if (child == 0) {
    execvp(options.argv[0], options.argv);
    _exit(127);
  }
}

/* Waits for the first MapNotify of a managed top-level window; returns it and its time. */
static Window WaitMap(long long* when) {
  const long long deadline = NowNs() + (long long)options.timeout_s * NS_PER_S;
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect) {
        *when = NowNs();
        return event.xmap.window;
      }
    }
    if (Reap(0)) Fail("the program ended (status %d) before a window mapped", child_status);
    if (NowNs() > deadline) Fail("no window mapped within %d s", options.timeout_s);
    struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, POLL_MS);
  }
}

/* Waits until a top-level window is unmapped or destroyed. */
static void WaitUnmap(Window window) {
  const long long deadline = NowNs() + (long long)options.timeout_s * NS_PER_S;
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if ((event.type == UnmapNotify && event.xunmap.window == window) ||
          (event.type == DestroyNotify && event.xdestroywindow.window == window)) {
        return;
      }
    }
    if (Reap(0)) Fail("the program ended (status %d) before it closed a window", child_status);
    if (NowNs() > deadline)
      Fail("window 0x%lx did not close within %d s", window, options.timeout_s);
    struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, POLL_MS);
  }
}

/* Handles X events and otherwise sleeps for `ms` milliseconds. */
static void Settle(int ms) {
  const long long until = NowNs() + ms * NS_PER_MS;
  for (long long now = NowNs(); now < until; now = NowNs()) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
    }
    struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
    long long left_ms = (until - now) / NS_PER_MS;
    poll(&connection, 1, (int)(left_ms < POLL_MS ? left_ms + 1 : POLL_MS));
  }
}

/* The title a window manager would show: _NET_WM_NAME, empty when there is none. */
static void PrintTitle(Window window) {
  Atom name = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* value = NULL;
  printf("title=");
  if (XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &value) == Success &&
      value != NULL) {
    fwrite(value, 1, count, stdout);
  }
  printf("\n");
  if (value) XFree(value);
}

static void SendDelete(Window window) {
  XEvent message;
  memset(&message, 0, sizeof message);
  message.xclient.type = ClientMessage;
  message.xclient.window = window;
  message.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  message.xclient.format = 32;
  message.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
  message.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &message);
  XFlush(display);
}

/* Gives the window the keyboard focus, as a window manager would; retries until it is viewable. */
static void Focus(Window window) {
  const long long deadline = NowNs() + (long long)options.timeout_s * NS_PER_S;
  for (;;) {
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    Window focus;
    int revert;
    XGetInputFocus(display, &focus, &revert);
    if (focus == window) return;
    if (NowNs() > deadline) Fail("window 0x%lx did not take the focus", window);
    Settle(POLL_MS);
  }
}

static void Key(KeyCode code, Bool press) {
  XTestFakeKeyEvent(display, code, press, CurrentTime);
  XFlush(display);
}

/* Presses and releases a key, with the modifier held if one is given (0: none). */
static void Stroke(KeySym keysym, KeySym modifier) {
  KeyCode code = XKeysymToKeycode(display, keysym);
  if (code == 0) Fail("no key for keysym 0x%lx", keysym);
  KeyCode held = modifier ? XKeysymToKeycode(display, modifier) : 0;
  if (held) Key(held, True);
  Key(code, True);
  Key(code, False);
  if (held) Key(held, False);
  SleepMs(KEY_GAP_MS);
}

/* Types printable ASCII text, with Shift where the keyboard map needs it. */
static void Type(const char* text) {
  for (const unsigned char* c = (const unsigned char*)text; *c; ++c) {
    if (*c < 0x20 || *c > 0x7e) Fail("cannot type byte 0x%02x", *c);
    KeySym keysym = *c; /* printable ASCII keysyms equal their characters */
    KeyCode code = XKeysymToKeycode(display, keysym);
    if (code == 0) Fail("no key for '%c'", *c);
    int shifted = XkbKeycodeToKeysym(display, code, 0, 0) != keysym;
    Stroke(keysym, shifted ? XK_Shift_L : 0);
  }
}

/* Room for "/proc/PID/task/TID/schedstat". */
#define PROC_PATH_ROOM 512
/* Room for the start of /proc/PID/task/TID/stat up to the thread's state: its id and name. */
#define STAT_ROOM 128

/* What the program's threads are doing. */
struct Threads {
  long long cpu_ns; /* the time they have run on a CPU so far; -1 when unknown */
  int runnable;     /* one of them is running or waiting for a CPU */
};

/* The state letter of a thread's stat file ("TID (NAME) S ..."), '?' when unknown. */
static char ThreadState(const char* path) {
  FILE* file = fopen(path, "r");
  if (file == NULL) return '?'; /* a thread that has just ended */
  char text[STAT_ROOM];
  size_t got = fread(text, 1, sizeof text - 1, file);
  fclose(file);
  text[got] = '\0';
  const char* name_end = strrchr(text, ')');
  return name_end != NULL && name_end[1] == ' ' ? name_end[2] : '?';
}

static struct Threads ReadThreads(void) {
  struct Threads threads = {-1, 0};
  char folder[PROC_PATH_ROOM / 4];
  snprintf(folder, sizeof folder, "/proc/%d/task", (int)child);
  DIR* tasks = opendir(folder);
  if (tasks == NULL) return threads;
  threads.cpu_ns = 0;
  for (struct dirent* task = readdir(tasks); task != NULL; task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    char path[PROC_PATH_ROOM];
    snprintf(path, sizeof path, "%s/%s/schedstat", folder, task->d_name);
    FILE* file = fopen(path, "r");
    if (file == NULL) continue; /* a thread that has just ended */
    long long on_cpu = 0;
    if (fscanf(file, "%lld", &on_cpu) == 1) threads.cpu_ns += on_cpu;
    fclose(file);
    snprintf(path, sizeof path, "%s/%s/stat", folder, task->d_name);
    if (ThreadState(path) == 'R') threads.runnable = 1;
  }
  closedir(tasks);
  return threads;
}

static double Ms(long long ns) { return (double)ns / (double)NS_PER_MS; }

/* What the watcher saw of the window's paint after the map. */
struct Paint {
  long long complete_ns; /* when the read that first showed the final image was sent */
  long long rows_ns;     /* when the first read whose image showed rows was sent; -1: none */
  long long first_read_ns, last_read_ns;
  int reads;
  int changes;
  unsigned long long hash; /* of the final image */
};

/* The window's size, in `width` and `height`; false if it cannot be read now. */
static int ReadSize(Window window, unsigned* width, unsigned* height) {
  Window window_root;
  int x, y;
  unsigned border, depth;
  return XGetGeometry(display, window, &window_root, &x, &y, width, height, &border, &depth);
}

/* Handles the X events that have arrived; a resize of the window changes the size read. */
static void TrackSize(Window window, unsigned* width, unsigned* height) {
  while (XPending(display)) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == ConfigureNotify && event.xconfigure.window == window) {
      *width = (unsigned)event.xconfigure.width;
      *height = (unsigned)event.xconfigure.height;
    }
  }
}

static size_t ImageBytes(const XImage* image) {
  return (size_t)image->bytes_per_line * (size_t)image->height;
}

static int SameImage(const XImage* a, const XImage* b) {
  return a->width == b->width && a->height == b->height && a->bits_per_pixel == b->bits_per_pixel &&
         a->bytes_per_line == b->bytes_per_line && memcmp(a->data, b->data, ImageBytes(a)) == 0;
}

/* True if every pixel of the rectangle (non-empty, within the image) has the colour of its
 * first one. Pixels of less than a byte are not looked at (false). */
static int OneColourIn(const XImage* image, int x, int y, int width, int height) {
  if (image->bits_per_pixel % 8 != 0 || width <= 0 || height <= 0) return 0;
  const size_t pixel = (size_t)image->bits_per_pixel / 8;
  const size_t row = pixel * (size_t)width;
  const char* first = image->data + (size_t)y * (size_t)image->bytes_per_line + (size_t)x * pixel;
  for (size_t at = pixel; at < row; at += pixel) {
    if (memcmp(first + at, first, pixel) != 0) return 0;
  }
  for (int line = 1; line < height; ++line) {
    if (memcmp(first + (size_t)line * (size_t)image->bytes_per_line, first, row) != 0) return 0;
  }
  return 1;
}

/* The window's background, nothing drawn. */
static int OneColour(const XImage* image) {
  return OneColourIn(image, 0, 0, image->width, image->height);
}

/* Whether the chooser's image shows rows in its file list (see --list): the list's rectangle,
 * less its edges, holds more than one colour. */
static int ShowsRows(const XImage* image) {
  if (options.list[2] <= 0) return !OneColour(image);
  const int x = options.list[0] + LIST_EDGE;
  const int y = options.list[1] + LIST_EDGE;
  const int right = options.list[0] + options.list[2] - LIST_EDGE;
  const int bottom = options.list[1] + options.list[3] - LIST_EDGE;
  if (x < 0 || y < 0 || right > image->width || bottom > image->height) return 0;
  return right > x && bottom > y && !OneColourIn(image, x, y, right - x, bottom - y);
}

/* Writes the image to --image as a binary PPM (8 bits per channel), if that was asked for. */
static void SaveImage(XImage* image) {
  if (options.image_out == NULL) return;
  FILE* file = fopen(options.image_out, "wb");
  if (file == NULL) Fail("cannot write %s: %s", options.image_out, strerror(errno));
  fprintf(file, "P6\n%d %d\n255\n", image->width, image->height);
  const int red_shift = __builtin_ctzl(image->red_mask);
  const int green_shift = __builtin_ctzl(image->green_mask);
  const int blue_shift = __builtin_ctzl(image->blue_mask);
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      fputc((int)((pixel & image->red_mask) >> red_shift), file);
      fputc((int)((pixel & image->green_mask) >> green_shift), file);
      fputc((int)((pixel & image->blue_mask) >> blue_shift), file);
    }
  }
  if (fclose(file) != 0) Fail("cannot write %s", options.image_out);
}

static unsigned long long Fnv1a(const XImage* image) {
  unsigned long long hash = FNV_OFFSET_BASIS;
  const unsigned char* byte = (const unsigned char*)image->data;
  for (size_t i = 0, n = ImageBytes(image); i < n; ++i) hash = (hash ^ byte[i]) * FNV_PRIME;
  return hash;
}

/* Reads the window's image over and over from its map on, one read at a time, and finds the
 * read from which every later one shows the same image. Each read is stamped when it is sent:
 * the server takes the image after that, so the stamp lies between the previous read's image
 * and this one's. Consecutive images are compared whole (memcmp is cheaper than hashing each
 * one, and the less the watcher uses the CPU, the less it slows the program it times). An
 * image of one colour is the background the server fills in at the map, before the program
 * has drawn: it is complete only if nothing changes up to the timeout. A read that fails (the
 * window is not viewable, or has shrunk) counts as a change: what comes back is painted anew.
 * With `chooser`, the image must also show rows (ShowsRows), and the quiet time counts only
 * while the program's threads run on no CPU and none is runnable: the program has nothing left
 * to do that could change the image. With `save`, the final image goes to --image. */
static struct Paint WatchPaint(Window window, long long mapped, int chooser, int save) {
  const long long settled = mapped + options.settle_ms * NS_PER_MS;
  const long long deadline = mapped + (long long)options.timeout_s * NS_PER_S;
  struct Paint paint = {-1, -1, -1, -1, 0, 0, 0};
  XImage* shown = NULL;       /* the image of the last read */
  int blank = 0;              /* `shown` is of one colour */
  int rows = 0;               /* `shown` shows rows in the chooser's list */
  long long busy_ns = mapped; /* when the program was last seen working */
  long long cpu_ns = -1;      /* its threads' CPU time then */
  unsigned width = 0, height = 0;
  int sized = ReadSize(window, &width, &height);
  for (;;) {
    TrackSize(window, &width, &height);
    const long long now = NowNs();
    const long long quiet_since = busy_ns > paint.complete_ns ? busy_ns : paint.complete_ns;
    const int quiet = shown != NULL && now >= quiet_since + PAINT_QUIET_MS * NS_PER_MS;
    if (quiet && now >= settled && !blank && (rows || !chooser)) break;
    if (now > deadline) {
      if (shown != NULL && blank && !chooser) break;
      Fail("the window's image did not settle within %d s (%s)", options.timeout_s,
           shown == NULL      ? "no image"
           : !rows && chooser ? "no rows shown"
                              : "still changing");
    }
    XImage* image =
        sized ? XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap) : NULL;
    if (image == NULL) { /* not viewable, or resized to less than the size asked for */
      if (Reap(0)) Fail("the program ended (status %d) while it painted", child_status);
      if (shown != NULL) { /* what was shown is gone: the next image read starts anew */
        ++paint.changes;
        XDestroyImage(shown);
        shown = NULL;
      }
      sized = ReadSize(window, &width, &height);
      continue;
    }
    ++paint.reads;
    if (paint.first_read_ns < 0) paint.first_read_ns = now;
    paint.last_read_ns = now;
    if (chooser) {
      const struct Threads threads = ReadThreads();
      if (threads.runnable || threads.cpu_ns != cpu_ns) busy_ns = now;
      cpu_ns = threads.cpu_ns;
    }
    if (shown != NULL && SameImage(shown, image)) {
      XDestroyImage(image);
      continue;
    }
    if (shown != NULL) {
      ++paint.changes;
      XDestroyImage(shown);
    }
    shown = image;
    blank = OneColour(image);
    rows = chooser && ShowsRows(image);
    if (rows && paint.rows_ns < 0) paint.rows_ns = now;
    paint.complete_ns = now;
  }
  paint.hash = Fnv1a(shown);
  if (save) SaveImage(shown);
  XDestroyImage(shown);
  return paint;
}

static void PrintPaint(const struct Paint* paint, long long started) {
  const double period =
      paint->reads > 1 ? Ms(paint->last_read_ns - paint->first_read_ns) / (double)(paint->reads - 1)
                       : 0.0;
  printf(
      "paint_ms=%.3f\npaint_reads=%d\npaint_changes=%d\npaint_period_ms=%.3f\n"
      "paint_hash=%016llx\n",
      Ms(paint->complete_ns - started), paint->reads, paint->changes, period, paint->hash);
}

static void PrintEnd(void) {
  printf("status=%d\nmaxrss_kb=%ld\n", child_status, child_usage.ru_maxrss);
}

/* ---- the page cache: a cold start, and what the program read from the disk ---- */

/* Writes back what is to be written and drops the clean pages of the page cache, with the
 * dentries and inodes; pages that a process has mapped stay. */
static void DropCaches(void) {
  sync();
  const int fd = open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
  if (fd < 0 || write(fd, "3", 1) != 1)
    Fail("cannot drop the page cache (/proc/sys/vm/drop_caches): %s", strerror(errno));
  close(fd);
}

/* The bytes the program's threads have had read from the disk so far (read_bytes of
 * /proc/PID/io: file pages, with their readahead, and the file systems' own blocks: folders,
 * inodes); -1 when unknown. */
static long long DiskReadBytes(void) {
  char path[PROC_PATH_ROOM / 4];
  snprintf(path, sizeof path, "/proc/%d/io", (int)child);
  FILE* file = fopen(path, "r");
  if (file == NULL) return -1;
  long long bytes = -1;
  char line[PROC_PATH_ROOM / 4];
  while (fgets(line, sizeof line, file) != NULL) {
    if (sscanf(line, "read_bytes: %lld", &bytes) == 1) break;
  }
  fclose(file);
  return bytes;
}

/* A file the program opened, and which of its pages the page cache held at the paint. */
struct Opened {
  char* path;
  int fd;
  size_t pages;
  unsigned char* at_paint; /* one byte per page, as mincore(2) gives it; NULL: not yet looked */
};

/* A file of --known, and which of its pages the page cache held just before the start. */
struct Known {
  char* path;
  size_t pages;
  unsigned char* before;
};

/* Room for the fanotify events read at a time. */
#define EVENTS_ROOM 65536
/* Room for "/proc/self/fd/N" and for a path read from it. */
#define LINK_ROOM 4096

static int opens_fd = -1; /* the fanotify group that reports every open */
static struct Opened* opened;
static size_t opened_count, opened_room;
static struct Known* known;
static size_t known_count;

/* Reports every open (and exec) of a file on the disk and overlay file systems mounted here
 * from now on. The reports queue in the kernel, unread, until CollectOpens. */
static void WatchOpens(void) {
  opens_fd = fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_NONBLOCK | FAN_UNLIMITED_QUEUE,
                           O_RDONLY | O_LARGEFILE | O_CLOEXEC);
  if (opens_fd < 0) Fail("fanotify_init: %s (needs root)", strerror(errno));
  FILE* mounts = setmntent("/proc/self/mounts", "r");
  if (mounts == NULL) Fail("cannot read /proc/self/mounts: %s", strerror(errno));
  int marked = 0;
  for (struct mntent* m = getmntent(mounts); m != NULL; m = getmntent(mounts)) {
    if (m->mnt_fsname[0] != '/' && strcmp(m->mnt_type, "overlay") != 0) continue;
    if (fanotify_mark(opens_fd, FAN_MARK_ADD | FAN_MARK_FILESYSTEM, FAN_OPEN | FAN_OPEN_EXEC,
                      AT_FDCWD, m->mnt_dir) == 0)
      ++marked;
  }
  endmntent(mounts);
  if (marked == 0) Fail("fanotify_mark: no file system could be watched: %s", strerror(errno));
}

/* Which pages of the file the page cache holds, one byte per page; NULL for an empty file. */
static unsigned char* Residency(int fd, size_t pages) {
  if (pages == 0) return NULL;
  const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  void* view = mmap(NULL, pages * page, PROT_READ, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) Fail("mmap for mincore: %s", strerror(errno));
  unsigned char* resident = calloc(pages, 1);
  if (resident == NULL) Fail("out of memory");
  if (mincore(view, pages * page, resident) != 0) Fail("mincore: %s", strerror(errno));
  munmap(view, pages * page);
  return resident;
}

/* Takes the reports queued so far: the files the program opened, each once by its path, and
 * which of their pages the page cache holds now. */
static void CollectOpens(void) {
  static char events[EVENTS_ROOM]
      __attribute__((aligned(__alignof__(struct fanotify_event_metadata))));
  const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  for (;;) {
    ssize_t got = read(opens_fd, events, sizeof events);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) break;
    if (got <= 0) Fail("reading fanotify events: %s", got < 0 ? strerror(errno) : "end");
    for (struct fanotify_event_metadata* e = (struct fanotify_event_metadata*)events;
         FAN_EVENT_OK(e, got); e = FAN_EVENT_NEXT(e, got)) {
      if (e->vers != FANOTIFY_METADATA_VERSION) Fail("fanotify: unknown event version");
      if (e->fd < 0) continue; /* the queue overflowed, or the file could not be opened */
      char link[LINK_ROOM / 16], path[LINK_ROOM];
      snprintf(link, sizeof link, "/proc/self/fd/%d", e->fd);
      const ssize_t length = readlink(link, path, sizeof path - 1);
      /* Each file once, by the path the program opened it by: an overlay reports its own open
       * and that of the file it stands for, whose path does not lead to it here. */
      struct stat status, named;
      int wanted =
          e->pid == child && length > 0 && fstat(e->fd, &status) == 0 && S_ISREG(status.st_mode);
      if (wanted) {
        path[length] = '\0';
        wanted = stat(path, &named) == 0 && named.st_dev == status.st_dev &&
                 named.st_ino == status.st_ino;
        for (size_t i = 0; i < opened_count && wanted; ++i)
          wanted = strcmp(opened[i].path, path) != 0;
      }
      if (!wanted) {
        close(e->fd);
        continue;
      }
      if (opened_count == opened_room) {
        opened_room = opened_room ? 2 * opened_room : 64;
        opened = realloc(opened, opened_room * sizeof *opened);
        if (opened == NULL) Fail("out of memory");
      }
      struct Opened* file = &opened[opened_count++];
      file->path = strdup(path);
      file->fd = e->fd;
      file->pages = ((size_t)status.st_size + page - 1) / page;
      file->at_paint = Residency(e->fd, file->pages);
    }
  }
}

/* Just before the start: which pages of each file of --known the page cache holds. */
static void LookBeforeStart(void) {
  FILE* list = fopen(options.known_list, "r");
  if (list == NULL) Fail("cannot read %s: %s", options.known_list, strerror(errno));
  const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  char line[LINK_ROOM + 64];
  while (fgets(line, sizeof line, list) != NULL) {
    line[strcspn(line, "\n")] = '\0';
    const char* path = strrchr(line, '\t') ? strrchr(line, '\t') + 1 : line;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0) {
      if (fd >= 0) close(fd);
      continue; /* gone since: the file counts as unknown */
    }
    known = realloc(known, (known_count + 1) * sizeof *known);
    if (known == NULL) Fail("out of memory");
    struct Known* file = &known[known_count++];
    file->path = strdup(path);
    file->pages = ((size_t)status.st_size + page - 1) / page;
    file->before = Residency(fd, file->pages);
    close(fd);
  }
  fclose(list);
}

/* Once the program has ended: writes to --reads, for each file the program opened, the pages
 * read for the program (see --known), the pages resident at the paint, and the file's pages. */
static void WriteReads(void) {
  int dropped = 0;
  FILE* out = fopen(options.reads_out, "w");
  if (out == NULL) Fail("cannot write %s: %s", options.reads_out, strerror(errno));
  for (size_t i = 0; i < opened_count; ++i) {
    const struct Opened* file = &opened[i];
    const unsigned char* before = NULL;
    for (size_t k = 0; k < known_count && before == NULL; ++k) {
      if (known[k].pages == file->pages && strcmp(known[k].path, file->path) == 0)
        before = known[k].before;
    }
    unsigned char* after = NULL;
    if (before == NULL && file->pages > 0) {
      if (!dropped) DropCaches();
      dropped = 1;
      after = Residency(file->fd, file->pages);
    }
    size_t read_for_it = 0, resident = 0;
    for (size_t p = 0; p < file->pages; ++p) {
      const int here = file->at_paint[p] & 1;
      resident += here;
      read_for_it += here && !((before ? before[p] : after[p]) & 1);
    }
    fprintf(out, "%zu\t%zu\t%zu\t%s\n", read_for_it, resident, file->pages, file->path);
    free(after);
  }
  if (fclose(out) != 0) Fail("cannot write %s", options.reads_out);
}

static int RunMap(void) {
  if (options.reads_out) WatchOpens();
  if (options.drop_caches) DropCaches();
  if (options.known_list) LookBeforeStart();
  const long long started = NowNs();
  Start();
  long long mapped;
  Window window = WaitMap(&mapped);
  if (options.kill_on_map) kill(child, SIGTERM);
  const long long cpu = ReadThreads().cpu_ns;
  printf("map_ms=%.3f\ncpu_ms=%.3f\n", Ms(mapped - started), cpu < 0 ? -1.0 : Ms(cpu));
  if (!options.kill_on_map) {
    const struct Paint paint = WatchPaint(window, mapped, 0, 1);
    PrintPaint(&paint, started);
    const long long read_bytes = DiskReadBytes();
    printf("disk_read_kib=%.0f\n", read_bytes < 0 ? -1.0 : (double)read_bytes / 1024.0);
    if (options.reads_out) CollectOpens(); /* the program is idle, its paint complete */
  }
  PrintTitle(window);
  if (!options.kill_on_map) SendDelete(window);
  WaitForEnd();
  PrintEnd();
  if (options.reads_out) WriteReads();
  return 0;
}

/* Reads "seconds nanoseconds" from the player's stamp file, waiting for it to appear. */
static long long ReadPlayerStamp(void) {
  const long long deadline = NowNs() + (long long)options.timeout_s * NS_PER_S;
  for (;;) {
    FILE* file = fopen(options.player_out, "r");
    if (file) {
      long long seconds = 0, nanoseconds = 0;
      int read = fscanf(file, "%lld %lld", &seconds, &nanoseconds);
      fclose(file);
      if (read == 2) return seconds * NS_PER_S + nanoseconds;
      Fail("%s holds no time stamp", options.player_out);
    }
    if (NowNs() > deadline) Fail("the player did not start within %d s", options.timeout_s);
    SleepMs(POLL_MS);
  }
}

static int RunHandoff(void) {
  unlink(options.player_out);
  Start();
  long long when;
  Window main_window = WaitMap(&when);
  Focus(main_window);
  Settle(options.settle_ms);
  Stroke(XK_Return, 0); /* the open button has the focus: it opens the chooser */

  Window chooser = WaitMap(&when);
  Focus(chooser);
  Settle(options.settle_ms); /* the chooser has listed its folder */
  if (strcmp(options.route, "list") == 0) {
    Stroke(XK_Down, 0); /* the file list has the focus: its first row is selected */
  } else {
    Stroke(XK_l, XK_Control_L);
    Settle(LOCATION_OPEN_MS);
    Type(options.path);
  }
  Settle(options.settle_ms); /* the chooser has taken in the keys and is idle */

  KeyCode enter = XKeysymToKeycode(display, XK_Return);
  const long long accepted = NowNs();
  Key(enter, True);
  Key(enter, False);
  WaitForEnd();
  const long long player = ReadPlayerStamp();
  printf("accept_to_player_ms=%.3f\naccept_to_exit_ms=%.3f\n", Ms(player - accepted),
         Ms(child_end_ns - accepted));
  PrintEnd();
  return 0;
}

static int RunChooser(void) {
  Start();
  long long mapped;
  Window main_window = WaitMap(&mapped);
  WatchPaint(main_window, mapped, 0, 0); /* the window is drawn and takes input */
  Focus(main_window);
  const long long pressed = NowNs();
  Stroke(XK_Return, 0); /* the open button has the focus: it opens the chooser */

  Window chooser = WaitMap(&mapped);
  Focus(chooser);
  printf("chooser_map_ms=%.3f\n", Ms(mapped - pressed));
  const struct Paint paint = WatchPaint(chooser, mapped, 1, 1);
  PrintPaint(&paint, pressed);
  printf("rows_ms=%.3f\n", Ms(paint.rows_ns - pressed));
  PrintTitle(chooser);
  SendDelete(chooser); /* a modal chooser: the window takes no close request while it is up */
  WaitUnmap(chooser);
  SendDelete(main_window);
  WaitForEnd();
  PrintEnd();
  return 0;
}

/* Reads --list X,Y,W,H. */
static int ParseRectangle(const char* text, int* rectangle) {
  char end = 0;
  return sscanf(text, "%d,%d,%d,%d%c", &rectangle[0], &rectangle[1], &rectangle[2], &rectangle[3],
                &end) == 4 &&
         rectangle[2] > 0 && rectangle[3] > 0;
}

/* Moves the pointer to the screen's bottom right corner, outside the programs' windows (the
 * launcher's and its chooser are centred, the bare program's window is at the top left; Xvfb
 * starts with the pointer in the middle). Without a window manager the keyboard focus follows
 * the pointer, so a window under it alone would be the active one and pay for the crossing
 * events and the focus indicator that the other is spared. */
static void PointerToCorner(void) {
  XWarpPointer(display, None, root, 0, 0, 0, 0, DisplayWidth(display, DefaultScreen(display)) - 1,
               DisplayHeight(display, DefaultScreen(display)) - 1);
  XSync(display, False);
}

static void NeedXTest(void) {
  int event_base, error_base, major, minor;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor))
    Fail("the X server has no XTEST");
}

static void Usage(void) {
  Fail(
      "usage: map_watch map|chooser|handoff [--settle MS] [--timeout S] [--kill-on-map] "
      "[--drop-caches] [--reads FILE [--known LIST]] "
      "[--list X,Y,W,H] [--image FILE] [--route list|typed --path FILE --player-out STAMP] "
      "-- PROGRAM [ARGS...]");
}

static void ParseOptions(int argc, char** argv) {
  if (argc < 2) Usage();
  options.mode = argv[1];
  int i = 2;
  for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
    const char* option = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : NULL;
    if (strcmp(option, "--kill-on-map") == 0) {
      options.kill_on_map = 1;
      continue;
    }
    if (strcmp(option, "--drop-caches") == 0) {
      options.drop_caches = 1;
      continue;
    }
    if (value == NULL) Usage();
    ++i;
    if (strcmp(option, "--settle") == 0) options.settle_ms = atoi(value);
    else if (strcmp(option, "--timeout") == 0) options.timeout_s = atoi(value);
    else if (strcmp(option, "--route") == 0) options.route = value;
    else if (strcmp(option, "--path") == 0) options.path = value;
    else if (strcmp(option, "--player-out") == 0) options.player_out = value;
    else if (strcmp(option, "--image") == 0) options.image_out = value;
    else if (strcmp(option, "--reads") == 0) options.reads_out = value;
    else if (strcmp(option, "--known") == 0) options.known_list = value;
    else if (strcmp(option, "--list") == 0) {
      if (!ParseRectangle(value, options.list)) Usage();
    } else Usage();
  }
  if (i + 1 >= argc) Usage();
  options.argv = argv + i + 1;
  if (options.timeout_s <= 0 || options.settle_ms < 0) Usage();
  if ((options.drop_caches || options.reads_out) && strcmp(options.mode, "map") != 0) Usage();
  if (options.reads_out && options.kill_on_map) Usage();
  if (options.known_list && !options.reads_out) Usage();
}

int main(int argc, char** argv) {
  ParseOptions(argc, argv);
  display = XOpenDisplay(NULL);
  if (display == NULL) Fail("cannot open the display");
  XSetErrorHandler(IgnoreXError);
  root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  int status;
  if (strcmp(options.mode, "map") == 0) {
    PointerToCorner();
    status = RunMap();
  } else if (strcmp(options.mode, "chooser") == 0) {
    NeedXTest();
    PointerToCorner();
    status = RunChooser();
  } else if (strcmp(options.mode, "handoff") == 0) {
    if (options.route == NULL || options.player_out == NULL) Usage();
    if (strcmp(options.route, "list") != 0 && strcmp(options.route, "typed") != 0) Usage();
    if (strcmp(options.route, "typed") == 0 && options.path == NULL) Usage();
    NeedXTest();
    status = RunHandoff();
  } else {
    Usage();
    status = 1;
  }
  fflush(stdout);
  XCloseDisplay(display);
  return status;
}
