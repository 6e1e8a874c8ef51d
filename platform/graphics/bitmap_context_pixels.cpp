// Reading a bitmap context's pixels back: single pixels, packed rows and image snapshots.
#include <cstring>

#include "platform/graphics/backend/bitmap_context_backend.hpp"
#include "platform/graphics/backend/image_backend.hpp"
#include "platform/graphics/backend/image_codec.hpp"

namespace platform {
namespace {

// Grey bitmaps are kept in colour; their grey level is the luminance.
uint8_t luminance(uint32_t rgb) {
  // Each 32-bit pixel is a native-endian word with alpha or an unused byte on top, then red, green
  // and blue, so shifts pick out the channels whatever the byte order of the machine.
  uint32_t r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
  // The weights add up to 256 and 128 rounds to nearest, so a neutral grey comes back unchanged:
  // for 200 in all three channels, (200 * 256 + 128) >> 8 is 200, and white stays 255.
  return static_cast<uint8_t>((r * 77 + g * 150 + b * 29 + 128) >> 8);
}

}  // namespace

// Neither checks bounds nor flushes the surface; pixelAt and makeImage do both before they get
// here.
uint8_t BitmapContext::grayAt(int x, int y) const {
  const unsigned char* data = cairo_image_surface_get_data(backend_->surface.get());
  int stride = cairo_image_surface_get_stride(backend_->surface.get());
  return luminance(reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x]);
}

Rgba8 BitmapContext::pixelAt(int x, int y) const {
  // Outside the bitmap the result is all zeros, which a caller can't tell from a fully transparent
  // pixel.
  if (x < 0 || y < 0 || x >= pixelWidth_ || y >= pixelHeight_) return {};
  // Cairo may still hold pending drawing, so it must be flushed before the memory is read
  // directly.
  cairo_surface_flush(backend_->surface.get());
  const unsigned char* data = cairo_image_surface_get_data(backend_->surface.get());
  int stride = cairo_image_surface_get_stride(backend_->surface.get());
  const unsigned char* row = data + static_cast<size_t>(y) * stride;
  switch (format_) {
    case BitmapFormat::AlphaOnly: {
      uint8_t a = row[x];
      return {a, a, a, a};
    }
    case BitmapFormat::Gray: {
      uint8_t g = grayAt(x, y);
      return {g, g, g, 255};
    }
    case BitmapFormat::RGB: {
      uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
      return {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p), 255};
    }
    case BitmapFormat::PremultipliedRGBA: {
      uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
      uint32_t a = p >> 24;
      // Undoes the premultiplication, rounding to nearest: with a = 128, a stored 64 gives (64 *
      // 255 + 64) / 128 = 128. Zero alpha would divide by zero, so it yields 0, and the cap keeps
      // a component larger than its alpha from wrapping.
      auto unmul = [a](uint32_t c) {
        return static_cast<uint8_t>(a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a));
      };
      return {unmul((p >> 16) & 0xff), unmul((p >> 8) & 0xff), unmul(p & 0xff), static_cast<uint8_t>(a)};
    }
  }
  return {};
}

// Describes the packed output, not the storage: a grey bitmap keeps 32-bit pixels and is reduced
// to one byte on the way out.
int BitmapContext::bytesPerPixel() const {
  return format_ == BitmapFormat::Gray || format_ == BitmapFormat::AlphaOnly ? 1 : 4;
}

bool BitmapContext::copyPixels(std::span<uint8_t> out, int stride) const {
  int bpp = bytesPerPixel();
  if (stride < pixelWidth_ * bpp) return false;
  // The last row needs no padding: 10 RGBA pixels by 3 rows at stride 64 need 64 * 2 + 40 = 168
  // bytes, not 192. Nothing is written when either check fails.
  if (out.size() < static_cast<size_t>(stride) * (pixelHeight_ - 1) + static_cast<size_t>(pixelWidth_) * bpp) {
    return false;
  }
  cairo_surface_flush(backend_->surface.get());
  const unsigned char* data = cairo_image_surface_get_data(backend_->surface.get());
  int srcStride = cairo_image_surface_get_stride(backend_->surface.get());
  for (int y = 0; y < pixelHeight_; ++y) {
    const unsigned char* src = data + static_cast<size_t>(y) * srcStride;
    uint8_t* dst = out.data() + static_cast<size_t>(y) * stride;
    switch (format_) {
      case BitmapFormat::AlphaOnly:
        std::memcpy(dst, src, static_cast<size_t>(pixelWidth_));
        break;
      case BitmapFormat::Gray:
        for (int x = 0; x < pixelWidth_; ++x) dst[x] = luminance(reinterpret_cast<const uint32_t*>(src)[x]);
        break;
      case BitmapFormat::RGB:
      case BitmapFormat::PremultipliedRGBA:
        for (int x = 0; x < pixelWidth_; ++x) {
          uint32_t p = reinterpret_cast<const uint32_t*>(src)[x];
          dst[x * 4 + 0] = (p >> 16) & 0xff;
          dst[x * 4 + 1] = (p >> 8) & 0xff;
          dst[x * 4 + 2] = p & 0xff;
          dst[x * 4 + 3] = format_ == BitmapFormat::RGB ? 255 : static_cast<uint8_t>(p >> 24);
        }
        break;
    }
  }
  return true;
}

Data BitmapContext::packedPixels() const {
  int stride = pixelWidth_ * bytesPerPixel();
  Data out(static_cast<size_t>(stride) * pixelHeight_);
  // The stride is exactly one row and the buffer holds every row, so both size checks pass and the
  // result needn't be looked at.
  copyPixels(out, stride);
  return out;
}

std::shared_ptr<const Image> BitmapContext::makeImage() const {
  detail::SurfacePtr copy = detail::makeArgbSurface(pixelWidth_, pixelHeight_);
  if (!copy) return nullptr;
  cairo_surface_flush(backend_->surface.get());
  // Grey needs the luminance of each pixel, which painting one surface onto another wouldn't
  // compute.
  if (format_ == BitmapFormat::Gray) {
    cairo_surface_flush(copy.get());
    unsigned char* data = cairo_image_surface_get_data(copy.get());
    int stride = cairo_image_surface_get_stride(copy.get());
    for (int y = 0; y < pixelHeight_; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
      for (int x = 0; x < pixelWidth_; ++x) {
        uint32_t g = grayAt(x, y);
        row[x] = 0xff000000u | (g << 16) | (g << 8) | g;
      }
    }
    // Tells Cairo that the pixels were changed behind its back, so it doesn't go on using stale
    // cached contents.
    cairo_surface_mark_dirty(copy.get());
  } else {
    detail::CairoPtr cr(cairo_create(copy.get()));
    if (format_ == BitmapFormat::AlphaOnly) {
      cairo_set_source_rgb(cr.get(), 0, 0, 0);
      // Coverage has no colour of its own, so it becomes the alpha of black.
      cairo_mask_surface(cr.get(), backend_->surface.get(), 0, 0);
    } else {
      // Replaces the destination, alpha included, instead of blending over it.
      cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
      cairo_set_source_surface(cr.get(), backend_->surface.get(), 0, 0);
      cairo_paint(cr.get());
    }
  }
  return Image::Backend::makeImage(std::move(copy), scale_);
}

}  // namespace platform
