/* A stand-in for the external player in the hand-off benchmark: the first thing it does is
 * read CLOCK_MONOTONIC, then it writes that moment ("seconds nanoseconds\n") to the file
 * named by BENCH_PLAYER_OUT, under a temporary name renamed into place, and ends. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

/* Room for the temporary file's name. */
#define PATH_ROOM 4096

int main(void) {
  struct timespec started;
  clock_gettime(CLOCK_MONOTONIC, &started);
  const char* out = getenv("BENCH_PLAYER_OUT");
  if (out == NULL) return 1;
  char partial[PATH_ROOM];
  if (snprintf(partial, sizeof partial, "%s.partial", out) >= (int)sizeof partial) return 1;
  FILE* file = fopen(partial, "w");
  if (file == NULL) return 1;
  fprintf(file, "%lld %ld\n", (long long)started.tv_sec, started.tv_nsec);
  if (fclose(file) != 0) return 1;
  return rename(partial, out) == 0 ? 0 : 1;
}
