/*
 * Draws text and images through platform bitmap contexts and copies the pixels out for the engine.
 * Loading an image first tries the generated textures by name, then a file or a named image, and
 * both ways end in the same copy out of a context. Text is measured from tables of glyph advances,
 * built on first use of a font size and kept for later calls. The mutex covers those tables and
 * the font name; drawing takes a copy of the name and runs without the lock.
 */
#include "map/view/gl_map_graphics_impl.hpp"

#include <cmath>
#include <cstring>

#include "platform/foundation/text.hpp"
#include "platform/graphics/bitmap_context.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/graphics/text.hpp"

namespace {

constexpr std::string_view kDrawFlagPrefix = "[drawFlag:";

// The engine's 32-bit pixels are premultiplied R, G, B, A bytes: 0xAABBGGRR read as a word.
std::unique_ptr<ZGBitmap> bitmapFromContext(const platform::BitmapContext& context, int pixelType) {
  // The pixel type must match the context's format, 32-bit for PremultipliedRGBA and 8-bit for
  // AlphaOnly, since the bytes are copied out with a stride taken from the type.
  auto bitmap = ZGBitmap::create(nullptr, pixelType, context.pixelWidth(), context.pixelHeight());
  if (!bitmap) return nullptr;
  context.copyPixels({bitmap->pixels, bitmap->stride() * static_cast<size_t>(bitmap->height)},
                     static_cast<int>(bitmap->stride()));
  return bitmap;
}

std::unique_ptr<ZGBitmap> bitmapFromImage(const platform::Image& image) {
  auto context = platform::BitmapContext::createWithPixels(image.pixelWidth(), image.pixelHeight(),
                                                           platform::BitmapFormat::PremultipliedRGBA);
  if (!context) return nullptr;
  // Copy replaces the fresh context's pixels, alpha included, instead of blending with them.
  context->setBlendMode(platform::BlendMode::Copy);
  context->drawImage(*image.withScale(1.0), platform::Rect{0, 0, double(image.pixelWidth()), double(image.pixelHeight())});
  return bitmapFromContext(*context, ZGPixelType32);
}

std::string utf8Of(const uint16_t* text, int count) {
  return platform::fromUTF16(std::u16string_view(reinterpret_cast<const char16_t*>(text), static_cast<size_t>(count)));
}

}  // namespace

GLMapGraphicsImpl::GLMapGraphicsImpl() = default;

bool GLMapGraphicsImpl::isRetina() { return platform::mainScreenScale() >= 2; }

void GLMapGraphicsImpl::setFontName(std::string name) {
  std::lock_guard lock(mutex_);
  fontName_ = std::move(name);
}

std::string GLMapGraphicsImpl::fontName() const {
  std::lock_guard lock(mutex_);
  return fontName_;
}

void GLMapGraphicsImpl::drawString(ZGTextBitmap& bitmap, const uint16_t* text, int count, int fontSize,
                                   float density) {
  if (bitmap.pixels == nullptr || bitmap.width <= 0 || bitmap.height <= 0 || bitmap.stride < bitmap.width) return;
  // Cleared before the text is checked, so an empty text leaves a blank bitmap and no pixels of an
  // earlier label.
  std::memset(bitmap.pixels, 0, static_cast<size_t>(bitmap.height) * bitmap.stride);
  if (text == nullptr || count <= 0 || fontSize <= 0) return;
  auto context = platform::BitmapContext::createWithPixels(bitmap.width, bitmap.height, platform::BitmapFormat::AlphaOnly);
  if (!context) return;
  auto font = platform::Font::named(fontName(), fontSize);
  if (!font) font = platform::Font::systemFont(fontSize);
  // The glyphs are laid out in points and drawn at the screen's density.
  const double scale = density == 2.0f ? 2.0 : 1.0;
  // Only a density of exactly 2 enlarges: font size 12 is then drawn as 24 pixels, and other
  // densities keep 12.
  context->scaleBy(scale, scale);
  context->setFillColor(platform::Color::black());
  platform::drawText(*context, utf8Of(text, count), platform::Point{0, 0}, *font);
  context->copyPixels({bitmap.pixels, static_cast<size_t>(bitmap.height) * bitmap.stride}, bitmap.stride);
}

// The caller must hold the mutex. The returned reference stays valid as the cache grows, because
// std::map does not move its entries when others are added.
const GLMapGraphicsImpl::AdvanceTable& GLMapGraphicsImpl::updateFontSize(int fontSize) {
  auto found = dictionaryFontSizes_.find(fontSize);
  if (found != dictionaryFontSizes_.end()) return found->second;
  AdvanceTable table{};
  if (auto font = platform::Font::named("Helvetica-Bold", fontSize)) {
    for (int c = 0; c < 256; ++c) {
      // Rounded up and limited to what a byte holds: 7.2 is stored as 8, 300 as 255.
      const double advance = std::ceil(font->advanceOfCharacter(static_cast<char32_t>(c)));
      table[static_cast<size_t>(c)] = static_cast<uint8_t>(std::clamp(advance, 0.0, 255.0));
    }
  }
  return dictionaryFontSizes_.emplace(fontSize, table).first->second;
}

ZGSize GLMapGraphicsImpl::calcTextSize(const uint16_t* text, int count, int fontSize) {
  if (text == nullptr || count <= 0) return {};
  std::lock_guard lock(mutex_);
  const AdvanceTable& table = updateFontSize(fontSize);
  int32_t width = 0;
  // With advances of 7 and 8 at font size 12, two Latin letters and one Chinese character measure
  // 7 + 8 + 12 = 27 wide and 14 high.
  for (int i = 0; i < count; ++i) width += text[i] <= 255 ? table[text[i]] : fontSize;
  return {width, fontSize + 2};
}

bool GLMapGraphicsImpl::hasAdvanceTable(int fontSize) const {
  std::lock_guard lock(mutex_);
  return dictionaryFontSizes_.count(fontSize) != 0;
}

std::unique_ptr<ZGBitmap> GLMapGraphicsImpl::loadImage(const char* name, int code) {
  if (name == nullptr || *name == '\0') return nullptr;
  const std::string_view text(name);
  // Generated names are matched before code is looked at, so they win even when the name is meant
  // as a file path.
  if (text == "location_zone_custom.png") return createLocationCircleTexture();
  if (text == "route_arrow_texture.png") return createRouteArrowTexture();
  if (text.starts_with(kDrawFlagPrefix)) {
    const size_t close = text.find(']', kDrawFlagPrefix.size());
    if (close == std::string_view::npos) return nullptr;
    // For "[drawFlag:120]" the prefix takes 10 characters and the bracket is at index 13, so the 3
    // characters "120" become the label; text after the bracket is ignored.
    return createDrawFlagTexture(text.substr(kDrawFlagPrefix.size(), close - kDrawFlagPrefix.size()));
  }
  const auto image = code == 1 ? platform::Image::fromFile(std::string(text)) : platform::imageNamedIfPresent(text);
  if (!image) return nullptr;
  return bitmapFromImage(*image);
}

std::unique_ptr<ZGBitmap> GLMapGraphicsImpl::createLocationCircleTexture() {
  auto context = platform::BitmapContext::createWithPixels(512, 512, platform::BitmapFormat::AlphaOnly);
  if (!context) return nullptr;
  context->setFillColor(platform::Color::black());
  context->fillEllipse({0, 0, 512, 512});
  return bitmapFromContext(*context, ZGPixelType8);
}

std::unique_ptr<ZGBitmap> GLMapGraphicsImpl::createRouteArrowTexture() {
  auto context = platform::BitmapContext::createWithPixels(64, 16, platform::BitmapFormat::PremultipliedRGBA);
  if (!context) return nullptr;
  context->setFillColor(platform::Color::whiteColor());
  context->fillEllipse({1, 1, 14, 14});
  context->fillRect({17, 1, 14, 14});
  // The head, given with y upward from the strip's bottom: flipped into this top-down context.
  context->beginPath();
  // The flip is 16 - y: the base runs from x 33 to 63 along the top edge and the tip sits at (48,
  // 15), so the head points down in the strip.
  context->moveTo({33, 16 - 16});
  context->lineTo({63, 16 - 16});
  context->lineTo({48, 16 - 1});
  context->closePath();
  context->fillPath();
  return bitmapFromContext(*context, ZGPixelType32);
}

std::unique_ptr<ZGBitmap> GLMapGraphicsImpl::createDrawFlagTexture(std::string_view text) {
  const auto bubble = platform::imageNamedIfPresent("popup_2.png");
  if (!bubble) return nullptr;
  const bool retina = isRetina();
  const int bubbleHeight = bubble->pixelHeight();
  const auto font = platform::Font::boldSystemFont(retina ? 28 : 14);
  const std::string label(text);
  const platform::Size size = platform::sizeOfText(label, *font);
  // Adding a half before rounding leaves the label some room: 40.2 becomes 41, and an exact 40
  // also becomes 41.
  const int w = static_cast<int>(std::lround(size.width + 0.5)), h = static_cast<int>(std::lround(size.height + 0.5));
  const int p = retina ? 16 : 8;
  auto context = platform::BitmapContext::createWithPixels(w + 2 * p, bubbleHeight,
                                                           platform::BitmapFormat::PremultipliedRGBA);
  if (!context) return nullptr;
  const auto stretched = bubble->withScale(1.0)->stretchableImage(22, 0);
  context->drawImage(*stretched, platform::Rect{0, 0, double(w + 2 * p), double(bubbleHeight - 1)});
  context->setFillColor(platform::Color::rgb255(102, 102, 102));
  // Centred with 2 spare pixels above and below the label: a bubble 60 high and a label 34 high
  // give y = 11 and height 38, leaving 11 on each side.
  platform::drawText(*context, label, platform::Rect{double(p), double((bubbleHeight - h) / 2 - 2), double(w), double(h + 4)},
                     *font);
  return bitmapFromContext(*context, ZGPixelType32);
}
