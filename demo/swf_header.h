/* The header of an SWF file, read and written: the signature ("FWS" uncompressed, "CWS" with the
 * rest zlib-compressed, "ZWS" with the rest LZMA-compressed), the version, the length the file
 * has uncompressed, the frame size as a rectangle in twips (1/20 of a pixel), the frame rate
 * (8.8 fixed point) and the frame count. Plain C with zlib, so that the demonstration player,
 * the program that writes the demonstration file at build time and the tests share it. */
#ifndef TULMAR_DEMO_SWF_HEADER_H
#define TULMAR_DEMO_SWF_HEADER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of a file's start that are enough to read its header, compressed or not (the zlib
 * stream's first block with its tables comes long before this). */
#define SWF_HEAD_BYTES 4096
/* Signature, version and file length, stored before the compressed part. */
#define SWF_FIXED_HEADER_BYTES 8
/* The rest of the header at its longest: a rectangle of 5 + 4 * 31 bits (17 bytes), the frame
 * rate and the frame count. */
#define SWF_MAX_REST_BYTES 21
/* Twips to a pixel. */
#define SWF_TWIPS_PER_PIXEL 20

/* Tag codes the demonstration file uses. */
#define SWF_TAG_END 0
#define SWF_TAG_SHOW_FRAME 1
#define SWF_TAG_SET_BACKGROUND_COLOR 9

enum SwfCompression {
  SWF_UNCOMPRESSED, /* "FWS" */
  SWF_ZLIB,         /* "CWS" */
  SWF_LZMA,         /* "ZWS" */
};

/* What reading a header found. */
enum SwfVerdict {
  SWF_READ,      /* the whole header; every field is set */
  SWF_NOT_READ,  /* LZMA-compressed: the signature, version and length only */
  SWF_NOT_SWF,   /* no SWF signature */
  SWF_TRUNCATED, /* an SWF signature, but the data end within the header */
  SWF_DAMAGED,   /* zlib-compressed, and the compressed data are not valid */
};

struct SwfHeader {
  enum SwfCompression compression;
  unsigned version;
  uint32_t file_length;               /* as the header says: the whole file, uncompressed */
  int32_t x_min, x_max, y_min, y_max; /* twips */
  uint16_t frame_rate;                /* frames a second, 8.8 fixed point */
  uint16_t frame_count;
};

/* The signature of a kind of compression, three characters. */
const char* SwfSignature(enum SwfCompression compression);

/* Reads the header from the first `size` bytes of a file (SWF_HEAD_BYTES are enough). The
 * fields are set as far as the verdict says; compression and version also for SWF_TRUNCATED
 * and SWF_DAMAGED when the data reach them. */
enum SwfVerdict SwfReadHeader(const unsigned char* data, size_t size, struct SwfHeader* header);

/* Writes an uncompressed header ("FWS", whatever `compression` says) into `out`: the number of
 * bytes written, or 0 when `capacity` is too small or a coordinate needs more than 31 bits. */
size_t SwfWriteHeader(const struct SwfHeader* header, unsigned char* out, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
