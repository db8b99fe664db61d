// The demonstration player's reader of SWF headers (demo/swf_header.c): headers known byte for
// byte, compressed with zlib here and by hand, cut short, damaged or of another format; headers
// written and read back; and the demonstration file the build writes, walked to its end tag.
#include "swf_header.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Of(std::initializer_list<int> values) {
  Bytes bytes;
  for (int value : values) bytes.push_back(static_cast<unsigned char>(value));
  return bytes;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The rest of a header of a 550 × 400 frame, 24 frames a second, one frame, as the format's
// usual authoring tools write it: fields 15 bits wide.
const Bytes kRest550x400 =
    Of({0x78, 0x00, 0x05, 0x5f, 0x00, 0x00, 0x0f, 0xa0, 0x00, 0x00, 0x18, 0x01, 0x00});
// Version 10, file length 0x1234.
const Bytes kVersionAndLength = Of({0x0a, 0x34, 0x12, 0x00, 0x00});

Bytes Deflated(const Bytes& plain) {
  uLongf size = compressBound(plain.size());
  Bytes out(size);
  EXPECT_EQ(compress(out.data(), &size, plain.data(), plain.size()), Z_OK);
  out.resize(size);
  return out;
}

SwfVerdict Read(const Bytes& data, SwfHeader* header) {
  return SwfReadHeader(data.data(), data.size(), header);
}

void ExpectFrame550x400(const SwfHeader& header) {
  EXPECT_EQ(header.version, 10u);
  EXPECT_EQ(header.file_length, 0x1234u);
  EXPECT_EQ(header.x_min, 0);
  EXPECT_EQ(header.x_max, 550 * SWF_TWIPS_PER_PIXEL);
  EXPECT_EQ(header.y_min, 0);
  EXPECT_EQ(header.y_max, 400 * SWF_TWIPS_PER_PIXEL);
  EXPECT_EQ(header.frame_rate, 24 << 8);
  EXPECT_EQ(header.frame_count, 1);
}

TEST(SwfHeader, ReadsAnUncompressedHeaderKnownByteForByte) {
  SwfHeader header;
  ASSERT_EQ(Read(Text("FWS") + kVersionAndLength + kRest550x400, &header), SWF_READ);
  EXPECT_EQ(header.compression, SWF_UNCOMPRESSED);
  ExpectFrame550x400(header);
}

TEST(SwfHeader, InflatesTheRestOfAZlibCompressedHeader) {
  // The compressed stream runs on past the header, as a whole file's does.
  const Bytes body = kRest550x400 + Bytes(500, 0x3f);
  SwfHeader header;
  ASSERT_EQ(Read(Text("CWS") + kVersionAndLength + Deflated(body), &header), SWF_READ);
  EXPECT_EQ(header.compression, SWF_ZLIB);
  ExpectFrame550x400(header);
}

// Bytes that are no complete, readable header, and what the reader makes of them.
struct Unreadable {
  const char* label;
  Bytes data;
  SwfVerdict verdict;
  SwfCompression compression;  // where the signature is one
  unsigned version;            // where the data reach it
};

void PrintTo(const Unreadable& one, std::ostream* out) { *out << one.label; }

const Bytes kDeflated550x400 = Deflated(kRest550x400);

const Unreadable kUnreadable[] = {
    {"empty", {}, SWF_NOT_SWF, SWF_UNCOMPRESSED, 0},
    {"a_signature_cut_short", Text("FW"), SWF_NOT_SWF, SWF_UNCOMPRESSED, 0},
    {"another_format", Text("GIF89a") + kRest550x400, SWF_NOT_SWF, SWF_UNCOMPRESSED, 0},
    {"lower_case_signature", Text("fws") + kVersionAndLength + kRest550x400, SWF_NOT_SWF,
     SWF_UNCOMPRESSED, 0},
    {"signature_alone", Text("CWS"), SWF_TRUNCATED, SWF_ZLIB, 0},
    {"signature_and_version", Text("FWS") + Of({0x0a}), SWF_TRUNCATED, SWF_UNCOMPRESSED, 10},
    {"fixed_part_alone", Text("FWS") + kVersionAndLength, SWF_TRUNCATED, SWF_UNCOMPRESSED, 10},
    {"rectangle_cut_short", Text("FWS") + kVersionAndLength + Of({0x78, 0x00, 0x05}), SWF_TRUNCATED,
     SWF_UNCOMPRESSED, 10},
    {"frame_count_missing",
     Text("FWS") + kVersionAndLength + Bytes(kRest550x400.begin(), kRest550x400.end() - 2),
     SWF_TRUNCATED, SWF_UNCOMPRESSED, 10},
    // Fields 31 bits wide make a rectangle of 17 bytes.
    {"widest_rectangle_cut_short", Text("FWS") + kVersionAndLength + Of({0xf8}) + Bytes(19, 0),
     SWF_TRUNCATED, SWF_UNCOMPRESSED, 10},
    {"zlib_stream_cut_short",
     Text("CWS") + kVersionAndLength +
         Bytes(kDeflated550x400.begin(), kDeflated550x400.begin() + 4),
     SWF_TRUNCATED, SWF_ZLIB, 10},
    {"zlib_stream_missing", Text("CWS") + kVersionAndLength, SWF_TRUNCATED, SWF_ZLIB, 10},
    {"no_zlib_stream", Text("CWS") + kVersionAndLength + kRest550x400, SWF_DAMAGED, SWF_ZLIB, 10},
    // The rest is LZMA-compressed: its sizes and properties follow, which the reader leaves.
    {"lzma", Text("ZWS") + Of({0x0d, 0x34, 0x12, 0, 0}) + Bytes(9, 0x5d), SWF_NOT_READ, SWF_LZMA,
     13},
    {"lzma_cut_short", Text("ZWS") + Of({0x0d, 0x34}), SWF_TRUNCATED, SWF_LZMA, 13},
};

class UnreadableHeader : public testing::TestWithParam<Unreadable> {};

TEST_P(UnreadableHeader, SaysWhatItFound) {
  SwfHeader header;
  EXPECT_EQ(Read(GetParam().data, &header), GetParam().verdict);
  EXPECT_EQ(header.compression, GetParam().compression);
  EXPECT_EQ(header.version, GetParam().version);
  if (GetParam().verdict == SWF_NOT_READ) {
    EXPECT_EQ(header.file_length, 0x1234u);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, UnreadableHeader, testing::ValuesIn(kUnreadable),
                         [](const testing::TestParamInfo<Unreadable>& one) {
                           return std::string(one.param.label);
                         });

// Headers written and read back: the rectangle's fields as narrow and as wide as they go,
// negative coordinates, a fraction in the frame rate.
struct Written {
  const char* label;
  int32_t x_min, x_max, y_min, y_max;
  uint16_t frame_rate, frame_count;
  size_t size;  // of the whole header
};

void PrintTo(const Written& one, std::ostream* out) { *out << one.label; }

constexpr int32_t kWidest = (1 << 30) - 1;
const Written kWritten[] = {
    {"empty_frame", 0, 0, 0, 0, 0, 0, 14},
    {"usual_frame", 0, 11000, 0, 8000, 24 << 8, 1, 21},
    {"negative_origin", -200, 300, -1, 1, 0x0c80, 65535, 18},
    {"widest_fields", -kWidest - 1, kWidest, kWidest, -kWidest - 1, 0xffff, 2, 29},
};

class WrittenHeader : public testing::TestWithParam<Written> {};

TEST_P(WrittenHeader, ReadsBackAsWritten) {
  const Written& want = GetParam();
  SwfHeader header{};
  header.version = 17;
  header.file_length = 0xfedcba98u;
  header.x_min = want.x_min;
  header.x_max = want.x_max;
  header.y_min = want.y_min;
  header.y_max = want.y_max;
  header.frame_rate = want.frame_rate;
  header.frame_count = want.frame_count;
  Bytes out(64, 0xee);
  const size_t size = SwfWriteHeader(&header, out.data(), out.size());
  ASSERT_EQ(size, want.size);
  // Exactly as much room is enough; a byte less is not.
  EXPECT_EQ(SwfWriteHeader(&header, out.data(), size - 1), 0u);
  EXPECT_EQ(SwfWriteHeader(&header, out.data(), size), size);
  out.resize(size);
  SwfHeader read;
  ASSERT_EQ(Read(out, &read), SWF_READ);
  EXPECT_EQ(read.compression, SWF_UNCOMPRESSED);
  EXPECT_EQ(read.version, 17u);
  EXPECT_EQ(read.file_length, 0xfedcba98u);
  EXPECT_EQ(read.x_min, want.x_min);
  EXPECT_EQ(read.x_max, want.x_max);
  EXPECT_EQ(read.y_min, want.y_min);
  EXPECT_EQ(read.y_max, want.y_max);
  EXPECT_EQ(read.frame_rate, want.frame_rate);
  EXPECT_EQ(read.frame_count, want.frame_count);
}

INSTANTIATE_TEST_SUITE_P(Table, WrittenHeader, testing::ValuesIn(kWritten),
                         [](const testing::TestParamInfo<Written>& one) {
                           return std::string(one.param.label);
                         });

TEST(SwfHeader, WritesTheUsualFrameAsAuthoringToolsDo) {
  SwfHeader header{};
  header.version = 10;
  header.file_length = 0x1234;
  header.x_max = 11000;
  header.y_max = 8000;
  header.frame_rate = 24 << 8;
  header.frame_count = 1;
  Bytes out(64);
  out.resize(SwfWriteHeader(&header, out.data(), out.size()));
  EXPECT_EQ(out, Text("FWS") + kVersionAndLength + kRest550x400);
}

TEST(SwfHeader, RefusesCoordinatesBeyondThirtyOneBits) {
  for (int32_t beyond : {kWidest + 1, -kWidest - 2, std::numeric_limits<int32_t>::min()}) {
    SwfHeader header{};
    header.y_max = beyond;
    unsigned char out[64];
    EXPECT_EQ(SwfWriteHeader(&header, out, sizeof out), 0u) << beyond;
  }
}

// The file the build writes for trying the launcher: a header that says its true length, then
// tags up to the end tag, which is the last byte, with exactly one frame shown.
TEST(SwfHeader, DemonstrationFileIsAValidSwfFileOfOneFrame) {
  std::ifstream in(DEMO_SWF, std::ios::binary);
  ASSERT_TRUE(in) << DEMO_SWF;
  const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  SwfHeader header;
  ASSERT_EQ(Read(file, &header), SWF_READ);
  EXPECT_EQ(header.compression, SWF_UNCOMPRESSED);
  EXPECT_EQ(header.file_length, file.size());
  EXPECT_EQ(header.frame_count, 1);
  EXPECT_GT(header.x_max - header.x_min, 0);
  EXPECT_GT(header.y_max - header.y_min, 0);
  EXPECT_GT(header.frame_rate, 0);

  // The tags start after the header, which rewriting it measures.
  Bytes scratch(64);
  size_t at = SwfWriteHeader(&header, scratch.data(), scratch.size());
  ASSERT_GT(at, 0u);
  int frames = 0;
  bool ended = false;
  while (!ended) {
    ASSERT_LE(at + 2, file.size()) << "a tag runs past the end";
    const unsigned record = file[at] | file[at + 1] << 8;
    at += 2;
    size_t length = record & 0x3fu;
    if (length == 0x3f) {
      ASSERT_LE(at + 4, file.size());
      length = file[at] | file[at + 1] << 8 | file[at + 2] << 16 | size_t{file[at + 3]} << 24;
      at += 4;
    }
    ASSERT_LE(at + length, file.size()) << "a tag runs past the end";
    at += length;
    frames += (record >> 6) == SWF_TAG_SHOW_FRAME;
    ended = (record >> 6) == SWF_TAG_END;
  }
  EXPECT_EQ(at, file.size()) << "bytes after the end tag";
  EXPECT_EQ(frames, 1);
}

}  // namespace
