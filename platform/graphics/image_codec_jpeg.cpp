// libjpeg reports fatal errors through a callback that must not return; it jumps back to the
// entry point with longjmp. Everything that must be released after a jump lives in a heap
// record whose address does not change, and no C++ object with a destructor is created
// between setjmp and the end of the decoder's work.
#include <algorithm>
#include <bit>
#include <csetjmp>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/graphics/backend/image_codec.hpp"

namespace platform::detail {
namespace {

// Extends libjpeg's error manager. The manager must stay the first member, because the callbacks
// receive a pointer to it and cast that to the whole record.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool truncated;
};

// The message is formatted before the jump, while the library's error state is still at hand;
// decodeJpeg reads it afterwards. The jump is valid only while the function that called setjmp is
// still running.
[[noreturn]] void onJpegError(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  std::longjmp(error->jump, 1);
}

// Warnings are not printed; a file that ends early is remembered, since libjpeg would
// otherwise hand back an image whose missing part is grey.
void noteJpegWarning(j_common_ptr info, int level) {
  // Negative levels are warnings, the others trace messages. The flag is only recorded here, and
  // decodeInto acts on it once the library has finished.
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
    reinterpret_cast<JpegError*>(info->err)->truncated = true;
  }
}

// Lives on the heap in decodeJpeg. Whatever decodeInto acquires is stored here at once, so the
// caller can release it whether decoding returns normally or by a jump.
struct DecodeState {
  jpeg_decompress_struct info{};
  JpegError error{};
  cairo_surface_t* surface = nullptr;
  unsigned char* row = nullptr;  // CMYK scanline buffer
};

// The encoder's counterpart of DecodeState. libjpeg allocates output, which still has to be freed
// after the compressor is destroyed.
struct EncodeState {
  jpeg_compress_struct info{};
  JpegError error{};
  unsigned char* output = nullptr;
  unsigned long outputSize = 0;
  unsigned char* row = nullptr;
};

// Adobe writes CMYK JPEGs inverted; the usual reading is c·k for each channel.
inline uint32_t cmykToNativeArgb(const unsigned char* p) {
  // With inverted values 255 means no ink, so each channel is scaled by k: the bytes 200, 100, 50
  // with k = 128 give red 100, green 50 and blue 25. The pixel is opaque, so it needs no
  // premultiplying.
  uint32_t k = p[3];
  uint32_t r = p[0] * k / 255, g = p[1] * k / 255, b = p[2] * k / 255;
  return 0xff000000u | (r << 16) | (g << 8) | b;
}

// Returns false for a library error, a refused size or a truncated file, with the text in
// s.error.message. Library calls that can fail belong after the setjmp in this function; an
// earlier one would jump to a point that was never set.
bool decodeInto(DecodeState& s, ByteView bytes) {
  if (setjmp(s.error.jump)) return false;
  jpeg_create_decompress(&s.info);
  jpeg_mem_src(&s.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&s.info, TRUE);
  bool cmyk = s.info.jpeg_color_space == JCS_CMYK || s.info.jpeg_color_space == JCS_YCCK;
  // libjpeg converts YCCK only as far as CMYK, so both kinds are taken as CMYK and converted by
  // hand. The others are written directly in cairo's byte order with an opaque alpha, which is
  // already valid premultiplied data.
  s.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  if (std::endian::native != std::endian::little && !cmyk) s.info.out_color_space = JCS_EXT_ARGB;
  jpeg_start_decompress(&s.info);
  int width = static_cast<int>(s.info.output_width);
  int height = static_cast<int>(s.info.output_height);
  // Ownership goes straight to the state record, since a jump would skip the destructor of a local
  // SurfacePtr.
  s.surface = makeArgbSurface(width, height).release();
  if (!s.surface) {
    std::strcpy(s.error.message, "JPEG size out of range");
    return false;
  }
  cairo_surface_flush(s.surface);
  unsigned char* data = cairo_image_surface_get_data(s.surface);
  int stride = cairo_image_surface_get_stride(s.surface);
  if (cmyk) s.row = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(width) * 4));
  while (s.info.output_scanline < s.info.output_height) {
    // The destination is computed before the read, because jpeg_read_scanlines advances
    // output_scanline.
    unsigned char* dest = data + static_cast<size_t>(s.info.output_scanline) * stride;
    JSAMPROW rows[1] = {cmyk ? s.row : dest};
    jpeg_read_scanlines(&s.info, rows, 1);
    if (cmyk) {
      auto* out = reinterpret_cast<uint32_t*>(dest);
      for (int x = 0; x < width; ++x) out[x] = cmykToNativeArgb(s.row + x * 4);
    }
  }
  jpeg_finish_decompress(&s.info);
  cairo_surface_mark_dirty(s.surface);
  // Checked after jpeg_finish_decompress, which reads on to the end marker, so a file that lacks
  // only that marker is refused as well.
  if (s.error.truncated) {
    std::strcpy(s.error.message, "the file ends before the image does");
    return false;
  }
  return true;
}

// Encodes rows straight from the surface's memory. The jump leads back here, and the caller then
// discards the result.
bool encodeFrom(EncodeState& s, cairo_surface_t* surface, int quality) {
  if (setjmp(s.error.jump)) return false;
  int width = cairo_image_surface_get_width(surface);
  int height = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  bool alphaOnly = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_A8;
  jpeg_create_compress(&s.info);
  jpeg_mem_dest(&s.info, &s.output, &s.outputSize);
  s.info.image_width = static_cast<JDIMENSION>(width);
  s.info.image_height = static_cast<JDIMENSION>(height);
  s.info.input_components = alphaOnly ? 1 : 4;
  // The fourth byte is skipped, and since colours are premultiplied, translucent pixels come out
  // as if drawn over black. An alpha-only surface is written as a grey image of its coverage.
  s.info.in_color_space = alphaOnly ? JCS_GRAYSCALE
                          : std::endian::native == std::endian::little ? JCS_EXT_BGRX
                                                                        : JCS_EXT_XRGB;
  jpeg_set_defaults(&s.info);
  jpeg_set_quality(&s.info, quality, TRUE);
  jpeg_start_compress(&s.info, TRUE);
  while (s.info.next_scanline < s.info.image_height) {
    JSAMPROW rows[1] = {
        const_cast<unsigned char*>(data + static_cast<size_t>(s.info.next_scanline) * stride)};
    jpeg_write_scanlines(&s.info, rows, 1);
  }
  jpeg_finish_compress(&s.info);
  return true;
}

}  // namespace

bool isJpeg(ByteView bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
}

// The error manager is installed before decodeInto, because even creating the decompressor can
// report an error. Cleanup runs on both outcomes, and wrapping the raw surface in a SurfacePtr
// before testing ok releases it on failure too.
SurfacePtr decodeJpeg(ByteView bytes, std::string& error) {
  auto state = std::make_unique<DecodeState>();
  state->info.err = jpeg_std_error(&state->error.manager);
  state->error.manager.error_exit = onJpegError;
  state->error.manager.emit_message = noteJpegWarning;
  bool ok = decodeInto(*state, bytes);
  jpeg_destroy_decompress(&state->info);
  std::free(state->row);
  SurfacePtr surface(state->surface);
  if (!ok) {
    error = std::string("corrupt JPEG: ") + state->error.message;
    return nullptr;
  }
  return surface;
}

std::optional<Data> encodeJpeg(cairo_surface_t* surface, double quality) {
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return std::nullopt;
  // Maps 0 to 1 onto whole percent with rounding, so 0.85 gives 85. Values outside the range are
  // clamped, and a result of 0 is raised to 1 in the call below.
  int q = static_cast<int>(std::clamp(quality, 0.0, 1.0) * 100 + 0.5);
  auto state = std::make_unique<EncodeState>();
  state->info.err = jpeg_std_error(&state->error.manager);
  state->error.manager.error_exit = onJpegError;
  state->error.manager.emit_message = noteJpegWarning;
  bool ok = encodeFrom(*state, surface, std::max(q, 1));
  jpeg_destroy_compress(&state->info);
  std::optional<Data> out;
  // The bytes are copied out because the buffer came from the C allocator and is released with
  // std::free just below.
  if (ok && state->output) out = Data(state->output, state->output + state->outputSize);
  std::free(state->output);
  std::free(state->row);
  return out;
}

}  // namespace platform::detail
