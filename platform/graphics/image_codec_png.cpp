/*
 * Reads and writes PNG through libpng's simplified interface, and also holds the surface allocator
 * and the format dispatch that the JPEG path relies on. Decoding has libpng write straight-alpha
 * pixels directly into a cairo surface, then premultiplies them in place. Encoding goes the other
 * way through a temporary buffer, because the source surface must not change. Failures come back
 * as null or nullopt, and the decoders also give a reason.
 */
#include <png.h>

#include <bit>
#include <cstring>

#include "platform/graphics/backend/image_codec.hpp"

namespace platform::detail {
namespace {

// Cairo's ARGB32 is a native-endian 32-bit word; these are the byte orders it has in memory.
constexpr png_uint_32 kNativeArgbFormat =
    std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;

// Converts in place, so it must run exactly once per decoded image; a second pass would darken
// translucent pixels. Opaque pixels are skipped because they would not change, and a component of
// 200 at alpha 128 becomes 100.
void premultiplyRows(unsigned char* data, int width, int height, int stride) {
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      uint32_t p = row[x];
      uint32_t a = p >> 24;
      if (a == 255) continue;
      auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
      row[x] = (a << 24) | (mul((p >> 16) & 0xff) << 16) | (mul((p >> 8) & 0xff) << 8) |
               mul(p & 0xff);
    }
  }
}

}  // namespace

bool isPng(ByteView bytes) {
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
  // The length is tested first, so the comparison never reads past a shorter input.
  return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

// The common gate for new pixel memory: it gives null for a side that is not positive, for a size
// over the limits and for a failed allocation. The area is computed in long long, so the product
// cannot overflow int before it is compared.
SurfacePtr makeArgbSurface(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
      static_cast<long long>(width) * height > kMaxImagePixels) {
    return nullptr;
  }
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return surface;
}

SurfacePtr decodePng(ByteView bytes, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // This step reads only the header, so the dimensions can be checked before pixel memory is
  // allocated.
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    error = std::string("unreadable PNG: ") + image.message;
    return nullptr;
  }
  image.format = kNativeArgbFormat;
  SurfacePtr surface = makeArgbSurface(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!surface) {
    // The read has begun but will not be finished, so libpng's state must be released by hand.
    png_image_free(&image);
    error = "PNG size out of range";
    return nullptr;
  }
  cairo_surface_flush(surface.get());
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  int stride = cairo_image_surface_get_stride(surface.get());
  // Cairo's stride can be passed as it is: libpng counts it in components, which are single bytes
  // in this format. No background colour is needed because the output keeps its alpha.
  if (!png_image_finish_read(&image, nullptr, data, stride, nullptr)) {
    error = std::string("corrupt PNG: ") + image.message;
    png_image_free(&image);
    return nullptr;
  }
  premultiplyRows(data, static_cast<int>(image.width), static_cast<int>(image.height), stride);
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

std::optional<Data> encodePng(cairo_surface_t* surface) {
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return std::nullopt;
  int width = cairo_image_surface_get_width(surface);
  int height = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* src = cairo_image_surface_get_data(surface);
  cairo_format_t format = cairo_image_surface_get_format(surface);
  if (!src || width <= 0 || height <= 0) return std::nullopt;

  // Straight RGBA rows, one byte a component.
  std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char* out = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      if (format == CAIRO_FORMAT_A8) {
        out[0] = out[1] = out[2] = 0;
        // A mask has coverage but no colour, so it is written as black with the coverage as alpha.
        out[3] = src[static_cast<size_t>(y) * stride + x];
        continue;
      }
      uint32_t p = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * stride)[x];
      // Only ARGB32 carries alpha in the top byte; elsewhere that byte is ignored and the pixel
      // counts as opaque, which makes unmul return each component unchanged.
      uint32_t a = format == CAIRO_FORMAT_ARGB32 ? p >> 24 : 255;
      // Rounded division back to straight colour: 64 at alpha 128 gives (16320 + 64) / 128 = 128.
      // The cap at 255 covers a component larger than its alpha.
      auto unmul = [a](uint32_t c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
      out[0] = static_cast<unsigned char>(unmul((p >> 16) & 0xff));
      out[1] = static_cast<unsigned char>(unmul((p >> 8) & 0xff));
      out[2] = static_cast<unsigned char>(unmul(p & 0xff));
      out[3] = static_cast<unsigned char>(a);
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer, this call only reports the size needed; the second call writes the file. A row
  // stride of 0 means packed rows.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) {
    return std::nullopt;
  }
  Data out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) {
    return std::nullopt;
  }
  // The second call sets size to the bytes actually written, so the buffer is cut to that.
  out.resize(size);
  return out;
}

// Chooses by the leading bytes alone, so a file with a misleading extension still decodes. The
// error text is set only on failure.
SurfacePtr decodeImage(ByteView bytes, std::string& error) {
  if (isPng(bytes)) return decodePng(bytes, error);
  if (isJpeg(bytes)) return decodeJpeg(bytes, error);
  error = "not a PNG or JPEG file";
  return nullptr;
}

}  // namespace platform::detail
