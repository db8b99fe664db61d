/* Writes the demonstration SWF file that scripts/try-it.sh offers in the file chooser: a valid,
 * uncompressed SWF file of a few dozen bytes with the header, a background colour, one frame and
 * the end tag. Run at build time:
 *   make_demo_swf OUTPUT */
#include "swf_header.h"

#include <stdio.h>
#include <string.h>

/* The frame: 550 × 400 pixels, 24 frames a second. */
#define DEMO_WIDTH_PX 550
#define DEMO_HEIGHT_PX 400
#define DEMO_FRAMES_PER_SECOND 24
#define DEMO_VERSION 10
/* The background: the blue of the banner. */
static const unsigned char kBackground[] = {0x1d, 0x4f, 0x91};

/* A tag's record header in its short form (length below 63): code and length in 16 bits. */
static size_t WriteTag(unsigned char* out, unsigned code, const unsigned char* body, size_t size) {
  const unsigned record = code << 6 | (unsigned)size;
  out[0] = (unsigned char)(record & 0xffu);
  out[1] = (unsigned char)(record >> 8);
  if (size > 0) memcpy(out + 2, body, size);
  return 2 + size;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_demo_swf OUTPUT\n");
    return 2;
  }
  struct SwfHeader header;
  memset(&header, 0, sizeof header);
  header.compression = SWF_UNCOMPRESSED;
  header.version = DEMO_VERSION;
  header.x_max = DEMO_WIDTH_PX * SWF_TWIPS_PER_PIXEL;
  header.y_max = DEMO_HEIGHT_PX * SWF_TWIPS_PER_PIXEL;
  header.frame_rate = DEMO_FRAMES_PER_SECOND << 8;
  header.frame_count = 1;

  unsigned char file[64];
  size_t size = SwfWriteHeader(&header, file, sizeof file);
  size += WriteTag(file + size, SWF_TAG_SET_BACKGROUND_COLOR, kBackground, sizeof kBackground);
  size += WriteTag(file + size, SWF_TAG_SHOW_FRAME, NULL, 0);
  size += WriteTag(file + size, SWF_TAG_END, NULL, 0);
  /* Now that the length is known, the header again with it. */
  header.file_length = (uint32_t)size;
  SwfWriteHeader(&header, file, sizeof file);

  FILE* out = fopen(argv[1], "wb");
  if (out == NULL || fwrite(file, 1, size, out) != size || fclose(out) != 0) {
    perror(argv[1]);
    return 1;
  }
  return 0;
}
