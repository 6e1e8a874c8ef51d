/*
 * Turns encoded bytes, files, raw RGBA rows or a plain colour into immutable images, and reads
 * pixels back out. The factories that make new pixels end in Backend::makeImage, which checks and
 * flushes the cairo surface before anyone can share it. The methods that change caps, scale or the
 * placeholder mark work on a fresh copy() that shares those pixels and is edited only before it is
 * returned as const. Pixels are held premultiplied, one native-endian 32-bit word each with alpha
 * in the top byte, so straight components need converting on the way in and out.
 */
#include "platform/graphics/image.hpp"

#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/graphics/backend/image_backend.hpp"
#include "platform/graphics/backend/image_codec.hpp"

namespace platform {

// Complete only here: the constructor has to be public for std::make_shared, but a caller
// elsewhere cannot create the tag it asks for.
struct Image::Private {};

// Needs non-null pixels. A scale that is not positive becomes 1, so size() never divides by zero.
Image::Image(const Private&, std::shared_ptr<const Backend> pixels, double scale)
    : pixels_(std::move(pixels)), scale_(scale > 0 ? scale : 1) {
  pixelWidth_ = cairo_image_surface_get_width(pixels_->surface.get());
  pixelHeight_ = cairo_image_surface_get_height(pixels_->surface.get());
}

std::shared_ptr<const Image> Image::Backend::makeImage(detail::SurfacePtr surface, double scale) {
  // Cairo reports a failed creation through the status of the returned surface, so a non-null
  // pointer alone proves nothing.
  if (!surface || cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  // Pixels are final from here on; readers use the memory directly and never flush again, so
  // an image (and its copies with other caps or scale) can be read and drawn from several
  // threads at once.
  cairo_surface_flush(surface.get());
  return std::make_shared<const Image>(Private{}, std::make_shared<const Backend>(Backend{std::move(surface)}), scale);
}

// The reason is collected in a local string because the caller may pass no error pointer; *error
// is left alone on success.
std::shared_ptr<const Image> Image::fromData(ByteView data, double scale, std::string* error) {
  std::string reason;
  detail::SurfacePtr surface = detail::decodeImage(data, reason);
  if (!surface) {
    if (error) *error = reason;
    return nullptr;
  }
  return Backend::makeImage(std::move(surface), scale);
}

std::shared_ptr<const Image> Image::fromFile(const std::filesystem::path& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + path.string();
    return nullptr;
  }
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  Data bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  double scale = path.stem().string().ends_with("@2x") ? 2.0 : 1.0;
  return fromData(bytes, scale, error);
}

std::shared_ptr<const Image> Image::fromRgba(int pixelWidth, int pixelHeight, ByteView rgba,
                                             bool premultiplied, double scale) {
  detail::SurfacePtr surface = detail::makeArgbSurface(pixelWidth, pixelHeight);
  // The surface is tested first: makeArgbSurface refuses sizes that are not positive, so the byte
  // count is computed only from sane ones. Surplus input bytes are ignored.
  if (!surface || rgba.size() < static_cast<size_t>(pixelWidth) * pixelHeight * 4) return nullptr;
  cairo_surface_flush(surface.get());
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < pixelHeight; ++y) {
    // Output rows are placed by cairo's stride, whereas the input rows are packed with no padding.
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < pixelWidth; ++x) {
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * pixelWidth + x) * 4];
      uint32_t a = p[3];
      uint32_t r = p[0], g = p[1], b = p[2];
      if (!premultiplied) {
        // Adding 127 rounds to nearest: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
        r = (r * a + 127) / 255;
        g = (g * a + 127) / 255;
        b = (b * a + 127) / 255;
      } else {
        // A premultiplied component cannot exceed its alpha, so out-of-range input is clamped: 200
        // at alpha 128 becomes 128.
        r = std::min(r, a), g = std::min(g, a), b = std::min(b, a);
      }
      row[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  // Tells cairo that the memory was written behind its back; it belongs after the last write and
  // before the surface is used again.
  cairo_surface_mark_dirty(surface.get());
  return Backend::makeImage(std::move(surface), scale);
}

std::shared_ptr<const Image> Image::withColor(const Color& color, Size size, double scale) {
  // Rounds up to whole pixels and keeps at least one: 10.5 points at scale 2 give 21 pixels, and a
  // zero width gives 1. size() is derived from these pixels, so it can exceed the size asked for.
  int w = std::max(1, static_cast<int>(std::ceil(size.width * scale)));
  int h = std::max(1, static_cast<int>(std::ceil(size.height * scale)));
  detail::SurfacePtr surface = detail::makeArgbSurface(w, h);
  if (!surface) return nullptr;
  detail::CairoPtr cr(cairo_create(surface.get()));
  cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr.get(), color.red, color.green, color.blue, color.alpha);
  cairo_paint(cr.get());
  // Ends the drawing context, which holds its own reference to the surface, before the pixels
  // become final.
  cr.reset();
  return Backend::makeImage(std::move(surface), scale);
}

// Shares the pixels and duplicates the rest. A field added to Image must be copied here too, or
// each derived image silently loses it. The result is mutable so that the callers can adjust it
// before handing it out.
std::shared_ptr<Image> Image::copy() const {
  auto image = std::make_shared<Image>(Private{}, pixels_, scale_);
  image->capInsets_ = capInsets_;
  image->resizingMode_ = resizingMode_;
  image->leftCapWidth_ = leftCapWidth_;
  image->topCapHeight_ = topCapHeight_;
  image->placeholder_ = placeholder_;
  return image;
}

std::shared_ptr<const Image> Image::stretchableImage(int leftCapWidth, int topCapHeight) const {
  auto image = copy();
  Size s = size();
  double left = std::max(0, leftCapWidth), top = std::max(0, topCapHeight);
  image->leftCapWidth_ = static_cast<int>(left);
  image->topCapHeight_ = static_cast<int>(top);
  // For an image 20 points wide with a left cap of 9, the right cap is 20 - 9 - 1 = 10, leaving
  // one point to stretch. Caps too large for the image leave 0 rather than a negative inset, and a
  // cap of 0 also makes the opposite one 0.
  image->capInsets_ = EdgeInsets{top, left, top > 0 ? std::max(0.0, s.height - top - 1) : 0,
                                 left > 0 ? std::max(0.0, s.width - left - 1) : 0};
  image->resizingMode_ = ImageResizingMode::Stretch;
  return image;
}

std::shared_ptr<const Image> Image::resizableImage(const EdgeInsets& capInsets,
                                                   ImageResizingMode mode) const {
  auto image = copy();
  image->capInsets_ = capInsets;
  image->resizingMode_ = mode;
  // The integer caps drop any fraction (7.5 becomes 7); capInsets_ keeps the exact value.
  image->leftCapWidth_ = static_cast<int>(capInsets.left);
  image->topCapHeight_ = static_cast<int>(capInsets.top);
  return image;
}

// Cap insets stay the same number of points, so they cover other pixels: a cap of 10 points spans
// 10 pixels at scale 1 and 20 at scale 2.
std::shared_ptr<const Image> Image::withScale(double scale) const {
  auto image = copy();
  image->scale_ = scale > 0 ? scale : 1;
  return image;
}

std::shared_ptr<const Image> Image::markedAsPlaceholder() const {
  auto image = copy();
  image->placeholder_ = true;
  return image;
}

std::optional<Data> Image::pngData() const { return detail::encodePng(pixels_->surface.get()); }

std::optional<Data> Image::jpegData(double quality) const {
  return detail::encodeJpeg(pixels_->surface.get(), quality);
}

Rgba8 Image::pixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= pixelWidth_ || y >= pixelHeight_) return {};
  const unsigned char* data = cairo_image_surface_get_data(pixels_->surface.get());
  int stride = cairo_image_surface_get_stride(pixels_->surface.get());
  uint32_t p = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x];
  uint32_t a = p >> 24;
  auto unmul = [a](uint32_t c) {
    // Undoes the premultiplication with rounding: 100 at alpha 128 gives (25500 + 64) / 128 = 199,
    // so a straight 200 stored by fromRgba comes back one lower. Alpha 0 has no recoverable colour
    // and yields 0, which also avoids the division.
    return static_cast<uint8_t>(a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a));
  };
  return {unmul((p >> 16) & 0xff), unmul((p >> 8) & 0xff), unmul(p & 0xff),
          static_cast<uint8_t>(a)};
}

Data Image::rgbaPixels(bool premultiplied) const {
  Data out(static_cast<size_t>(pixelWidth_) * pixelHeight_ * 4);
  const unsigned char* data = cairo_image_surface_get_data(pixels_->surface.get());
  int stride = cairo_image_surface_get_stride(pixels_->surface.get());
  for (int y = 0; y < pixelHeight_; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < pixelWidth_; ++x) {
      uint8_t* o = &out[(static_cast<size_t>(y) * pixelWidth_ + x) * 4];
      if (premultiplied) {
        uint32_t p = row[x];
        o[0] = (p >> 16) & 0xff;
        o[1] = (p >> 8) & 0xff;
        o[2] = p & 0xff;
        o[3] = p >> 24;
      } else {
        // Going through pixelAt keeps the rounding identical to that of single-pixel reads.
        Rgba8 c = pixelAt(x, y);
        o[0] = c.r, o[1] = c.g, o[2] = c.b, o[3] = c.a;
      }
    }
  }
  return out;
}

}  // namespace platform
