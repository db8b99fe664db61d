/* Reading and writing an SWF file's header (swf_header.h). The header's numbers are little-endian;
 * the frame size is a rectangle of bit fields, most significant bit first: five bits giving the
 * width N of each field, then Xmin, Xmax, Ymin and Ymax as signed N-bit numbers, padded to a
 * whole byte. */
#define ZLIB_CONST
#include "swf_header.h"

#include <string.h>
#include <zlib.h>

/* Bits of the field that gives the width of the rectangle's fields. */
#define RECT_WIDTH_BITS 5
/* The widest field that width can give. */
#define RECT_MAX_FIELD_BITS 31
/* Bytes of the frame rate and the frame count after the rectangle. */
#define RATE_AND_COUNT_BYTES 4

static const char* const kSignatures[] = {"FWS", "CWS", "ZWS"};

const char* SwfSignature(enum SwfCompression compression) { return kSignatures[compression]; }

static uint32_t Little32(const unsigned char* bytes) {
  return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 |
         (uint32_t)bytes[3] << 24;
}

static uint16_t Little16(const unsigned char* bytes) {
  return (uint16_t)(bytes[0] | bytes[1] << 8);
}

/* `count` bits (at most 32) from bit position `*bit` on, most significant first. */
static uint32_t ReadBits(const unsigned char* data, size_t* bit, unsigned count) {
  uint32_t value = 0;
  for (unsigned i = 0; i < count; ++i, ++*bit)
    value = value << 1 | (uint32_t)((data[*bit / 8] >> (7 - *bit % 8)) & 1u);
  return value;
}

static void WriteBits(unsigned char* data, size_t* bit, unsigned count, uint32_t value) {
  for (unsigned i = count; i-- > 0; ++*bit)
    if ((value >> i) & 1u) data[*bit / 8] |= (unsigned char)(0x80u >> *bit % 8);
}

/* The sign of a `count`-bit field carried into all 32 bits. */
static int32_t SignExtend(uint32_t value, unsigned count) {
  if (count == 0) return 0;
  const uint32_t sign = 1u << (count - 1);
  return (int32_t)((value ^ sign) - sign);
}

/* The bytes the rectangle takes when its fields are `field_bits` wide. */
static size_t RectBytes(unsigned field_bits) { return (RECT_WIDTH_BITS + 4 * field_bits + 7) / 8; }

/* The part after the fixed header, uncompressed: rectangle, frame rate, frame count. */
static enum SwfVerdict ReadRest(const unsigned char* rest, size_t size, struct SwfHeader* header) {
  if (size < 1) return SWF_TRUNCATED;
  size_t bit = 0;
  const unsigned field_bits = ReadBits(rest, &bit, RECT_WIDTH_BITS);
  const size_t rect_bytes = RectBytes(field_bits);
  if (size < rect_bytes + RATE_AND_COUNT_BYTES) return SWF_TRUNCATED;
  int32_t* const fields[] = {&header->x_min, &header->x_max, &header->y_min, &header->y_max};
  for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i)
    *fields[i] = SignExtend(ReadBits(rest, &bit, field_bits), field_bits);
  header->frame_rate = Little16(rest + rect_bytes);
  header->frame_count = Little16(rest + rect_bytes + 2);
  return SWF_READ;
}

/* The start of the zlib stream after the fixed header, inflated as far as the longest rest. */
static enum SwfVerdict ReadZlibRest(const unsigned char* data, size_t size,
                                    struct SwfHeader* header) {
  unsigned char rest[SWF_MAX_REST_BYTES];
  z_stream stream;
  memset(&stream, 0, sizeof stream);
  if (inflateInit(&stream) != Z_OK) return SWF_DAMAGED;
  stream.next_in = data;
  stream.avail_in = (uInt)size;
  stream.next_out = rest;
  stream.avail_out = sizeof rest;
  const int status = inflate(&stream, Z_SYNC_FLUSH);
  const size_t inflated = sizeof rest - stream.avail_out;
  inflateEnd(&stream);
  if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return SWF_DAMAGED;
  return ReadRest(rest, inflated, header);
}

enum SwfVerdict SwfReadHeader(const unsigned char* data, size_t size, struct SwfHeader* header) {
  memset(header, 0, sizeof *header);
  if (size < 3) return SWF_NOT_SWF;
  size_t kind = 0;
  while (kind < sizeof kSignatures / sizeof kSignatures[0] &&
         memcmp(data, kSignatures[kind], 3) != 0)
    ++kind;
  if (kind == sizeof kSignatures / sizeof kSignatures[0]) return SWF_NOT_SWF;
  header->compression = (enum SwfCompression)kind;
  if (size < 4) return SWF_TRUNCATED;
  header->version = data[3];
  if (size < SWF_FIXED_HEADER_BYTES) return SWF_TRUNCATED;
  header->file_length = Little32(data + 4);
  const unsigned char* rest = data + SWF_FIXED_HEADER_BYTES;
  const size_t rest_size = size - SWF_FIXED_HEADER_BYTES;
  switch (header->compression) {
    case SWF_UNCOMPRESSED:
      return ReadRest(rest, rest_size, header);
    case SWF_ZLIB:
      return ReadZlibRest(rest, rest_size, header);
    case SWF_LZMA:
      break;
  }
  return SWF_NOT_READ;
}

/* The fewest bits that hold `value` as a signed field. */
static unsigned SignedBits(int32_t value) {
  uint32_t magnitude = value < 0 ? ~(uint32_t)value : (uint32_t)value;
  unsigned bits = 1;
  for (; magnitude != 0; magnitude >>= 1) ++bits;
  return bits;
}

size_t SwfWriteHeader(const struct SwfHeader* header, unsigned char* out, size_t capacity) {
  const int32_t fields[] = {header->x_min, header->x_max, header->y_min, header->y_max};
  unsigned field_bits = 0;
  for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) {
    const unsigned bits = SignedBits(fields[i]);
    if (bits > field_bits) field_bits = bits;
  }
  if (field_bits > RECT_MAX_FIELD_BITS) return 0;
  const size_t rect_bytes = RectBytes(field_bits);
  const size_t total = SWF_FIXED_HEADER_BYTES + rect_bytes + RATE_AND_COUNT_BYTES;
  if (capacity < total) return 0;
  memset(out, 0, total);
  memcpy(out, kSignatures[SWF_UNCOMPRESSED], 3);
  out[3] = (unsigned char)header->version;
  for (unsigned i = 0; i < 4; ++i) out[4 + i] = (unsigned char)(header->file_length >> 8 * i);
  unsigned char* rest = out + SWF_FIXED_HEADER_BYTES;
  size_t bit = 0;
  WriteBits(rest, &bit, RECT_WIDTH_BITS, field_bits);
  for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i)
    WriteBits(rest, &bit, field_bits, (uint32_t)fields[i]);
  const uint16_t numbers[] = {header->frame_rate, header->frame_count};
  for (size_t i = 0; i < 2; ++i) {
    rest[rect_bytes + 2 * i] = (unsigned char)(numbers[i] & 0xffu);
    rest[rect_bytes + 2 * i + 1] = (unsigned char)(numbers[i] >> 8);
  }
  return total;
}
