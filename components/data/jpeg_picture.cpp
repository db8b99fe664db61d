// JPEG decoding with libjpeg. libjpeg reports errors through a callback that must not return,
// so the error manager jumps back with longjmp. Each function that calls libjpeg holds its own
// setjmp and nothing with a destructor, and only tells its caller whether it succeeded; the
// C++ side (owning pointers, exceptions) stays in the caller, where no jump can cross it.
#include "jpeg_picture.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared before it
#include <string>

#include <jpeglib.h>

#include "exceptions.h"

namespace {

// Pictures with more pixels than this are refused instead of allocating for them
// (64 megapixels; the launcher's own banner has 60000).
constexpr unsigned long long kMaxPixels = 1ULL << 26;
// Memory libjpeg may take for its own buffers, such as a progressive file's coefficients.
constexpr long kMaxDecoderMemory = 256L * 1024 * 1024;
// Scans accepted in one file: encoders write about ten; thousands of tiny scans only
// make a hostile file slow.
constexpr int kMaxScans = 256;
// Scanlines handed to libjpeg per jpeg_read_scanlines call.
constexpr int kRowsPerRead = 8;

// libjpeg's error manager extended with the jump target and the text of the failure.
struct ErrorManager {
  jpeg_error_mgr base;  // first member: libjpeg sees only this part
  std::jmp_buf escape;
  char message[JMSG_LENGTH_MAX];
};

// Everything one decoding needs on the C side.
struct Decoder {
  jpeg_decompress_struct info;
  ErrorManager errors;
  bool created;
};

[[noreturn]] void JumpOnError(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->escape, 1);
}

// Warnings (level -1) mean corrupt or truncated data, for which libjpeg would go on with
// made-up pixels; they are failures here. Trace messages (level >= 0) are ignored.
void JumpOnWarning(j_common_ptr info, int level) {
  if (level < 0) JumpOnError(info);
}

void SetMessage(Decoder& decoder, const char* text) {
  std::snprintf(decoder.errors.message, sizeof decoder.errors.message, "%s", text);
}

// Creates the decompressor, reads the header, chooses RGB output and starts decompressing.
// Returns false with errors.message set on failure.
bool StartDecoding(Decoder& decoder, const unsigned char* data, unsigned long size) {
  decoder.info.err = jpeg_std_error(&decoder.errors.base);
  decoder.errors.base.error_exit = JumpOnError;
  decoder.errors.base.emit_message = JumpOnWarning;
  if (setjmp(decoder.errors.escape)) return false;

  jpeg_create_decompress(&decoder.info);
  decoder.created = true;
  decoder.info.mem->max_memory_to_use = kMaxDecoderMemory;
  jpeg_mem_src(&decoder.info, data, size);
  jpeg_read_header(&decoder.info, TRUE);

  switch (decoder.info.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
      break;  // libjpeg converts all of these to RGB
    default:
      SetMessage(decoder, "colour space cannot be converted to RGB (CMYK or unknown)");
      return false;
  }
  const auto pixels =
      static_cast<unsigned long long>(decoder.info.image_width) * decoder.info.image_height;
  if (pixels > kMaxPixels) {
    SetMessage(decoder, "picture too large");
    return false;
  }
  decoder.info.out_color_space = JCS_RGB;
  decoder.info.buffered_image = jpeg_has_multiple_scans(&decoder.info);
  jpeg_start_decompress(&decoder.info);
  return true;
}

// Reads one output pass, every scanline straight into its row of `pixels`.
void ReadRows(jpeg_decompress_struct& info, unsigned char* pixels, std::size_t rowstride) {
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[kRowsPerRead];
    const JDIMENSION first = info.output_scanline;
    JDIMENSION count = info.output_height - first;
    if (count > static_cast<JDIMENSION>(kRowsPerRead)) count = kRowsPerRead;
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = pixels + (first + i) * rowstride;
    jpeg_read_scanlines(&info, rows, count);
  }
}

// Decodes the picture into `pixels` (output_height rows of `rowstride` bytes).
// A multi-scan file is read in buffered-image mode: all the input that is there is taken in
// first, then the newest scan is output; the loop ends when the input is complete, so with
// the whole file in memory one output pass of the final scan is made.
bool DecodePixels(Decoder& decoder, unsigned char* pixels, std::size_t rowstride) {
  if (setjmp(decoder.errors.escape)) return false;

  jpeg_decompress_struct& info = decoder.info;
  if (info.buffered_image) {
    while (!jpeg_input_complete(&info)) {
      int status;
      do {
        status = jpeg_consume_input(&info);
        if (info.input_scan_number > kMaxScans) {
          SetMessage(decoder, "too many scans");
          return false;
        }
      } while (status != JPEG_SUSPENDED && status != JPEG_REACHED_EOI);
      if (status == JPEG_SUSPENDED) {
        // Cannot happen with the whole file in memory; stops rather than loop for ever.
        SetMessage(decoder, "data ends early");
        return false;
      }
      jpeg_start_output(&info, info.input_scan_number);
      ReadRows(info, pixels, rowstride);
      jpeg_finish_output(&info);
    }
  } else {
    ReadRows(info, pixels, rowstride);
  }
  jpeg_finish_decompress(&info);
  return true;
}

// Releases libjpeg's state on every path, also after a failure.
class DecoderGuard {
 public:
  explicit DecoderGuard(Decoder& decoder) : decoder_(decoder) {}
  DecoderGuard(const DecoderGuard&) = delete;
  DecoderGuard& operator=(const DecoderGuard&) = delete;
  ~DecoderGuard() {
    if (decoder_.created) jpeg_destroy_decompress(&decoder_.info);
  }

 private:
  Decoder& decoder_;
};

[[noreturn]] void Fail(const Decoder& decoder) {
  throw Exception(std::string("JPEG picture cannot be decoded: ") + decoder.errors.message);
}

}  // namespace

GObjectPtr<GdkPixbuf> DecodeJpeg(const void* data, std::size_t size) {
  Decoder decoder{};
  DecoderGuard guard(decoder);

  if (!StartDecoding(decoder, static_cast<const unsigned char*>(data), size)) Fail(decoder);

  // kMaxPixels keeps both sides within int.
  const int width = static_cast<int>(decoder.info.output_width);
  const int height = static_cast<int>(decoder.info.output_height);
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
  if (!pixbuf) throw Exception("JPEG picture cannot be decoded: out of memory");

  if (!DecodePixels(decoder, gdk_pixbuf_get_pixels(pixbuf.get()),
                    static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf.get())))) {
    Fail(decoder);
  }
  return pixbuf;
}
