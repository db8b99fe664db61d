// The bare program of bare_gtk.c built as a C++ program: the same window and chooser, with the
// C++ run time (libstdc++, libgcc_s) loaded as shared libraries the way the launcher loads it.
// Every C++ program on the desktop pays for loading that run time, whatever it calls of it;
// the benchmark compares the launcher's peak memory with this floor too.
#include "bare_gtk.c"
