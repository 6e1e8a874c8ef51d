/*
 * Draws text and images into pixel buffers for the panorama engine and decodes compressed image
 * bytes into the same kind of buffer. The bubble functions share one path: metrics are chosen by
 * kind, the text is measured, the bitmap is sized around it, and background, icons, pin and text
 * are drawn before the pixels are copied into the record. The road-name function instead stacks
 * single characters in a column. A result is either pixels with their real size or neither, and no
 * state is kept between calls.
 */
#include "streetview/view/sv_label_bitmaps.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/foundation/bundle.hpp"
#include "platform/graphics/attributed_string.hpp"
#include "platform/graphics/bitmap_context.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/graphics/text.hpp"

using namespace platform;

namespace svbitmaps {
namespace {

// The context's pixels, copied into a malloc'd buffer the engine's side frees.
uint8_t* takePixels(const BitmapContext& context) {
  const Data packed = context.packedPixels();
  // At least one byte is requested, because calloc may return null for a size of zero; a null
  // result therefore means only that the allocation failed.
  auto* pixels = static_cast<uint8_t*>(std::calloc(packed.size() ? packed.size() : 1, 1));
  if (pixels && !packed.empty()) std::memcpy(pixels, packed.data(), packed.size());
  return pixels;
}

// "the nearest whole number to value + 0.5"
double wholeAbove(double value) { return std::round(value + 0.5); }

Size labelSize(const AttributedString& text) { return sizeOfAttributedString(text, {1e6, 1e6}); }

AttributedString whiteText(std::string text, double fontSize) {
  return AttributedString(std::move(text), TextAttributes{Font::boldSystemFont(fontSize), Color::whiteColor(), std::nullopt});
}

std::shared_ptr<const Image> bubbleBackground() {
  auto image = imageNamedIfPresent(kBubbleBackground);
  return image ? image->stretchableImage(27, 13) : nullptr;
}

void drawIfPresent(BitmapContext& context, const std::shared_ptr<const Image>& image, const Rect& rect) {
  if (image) context.drawImage(*image, rect);
}

// The size is taken from the context only when the copy succeeded. The old pixel pointer is
// overwritten without being freed, so the record must not own a buffer on entry.
void store(SVLabelTextureRecord& record, const BitmapContext& context) {
  record.pixels = takePixels(context);
  record.width = record.pixels ? context.pixelWidth() : 0;
  record.height = record.pixels ? context.pixelHeight() : 0;
}

void clearSize(SVLabelTextureRecord& record) {
  record.pixels = nullptr;
  record.width = 0;
  record.height = 0;
}

std::string labelText(const SVLabelTextureRecord& record) { return record.text ? std::string(record.text) : std::string(); }

}  // namespace

// The numbers below are the retina sizes, halved otherwise: kind 2 then gives font 16, margin 4,
// enter icon 10, left icon 20 and bubble height 30. The halves are whole too, so bitmap sizes
// summed from them lose nothing in the cast to int.
BubbleMetrics bubbleMetrics(int32_t kind, bool retina) {
  const double k = retina ? 1 : 0.5;
  if (kind == 2) return {32 * k, 8 * k, 20 * k, 40 * k, 60 * k};
  if (kind == 3) return {32 * k, 8 * k, 20 * k, 40 * k, 52 * k};
  return {32 * k, 6 * k, 24 * k, 0, 52 * k};
}

std::optional<std::filesystem::path> resourcePath(std::string_view name) {
  const Bundle& bundle = Bundle::main();
  if (auto direct = bundle.pathForResource(name, "")) return direct;
  // The stand-in images live with the others under images/.
  return bundle.pathForResource("images/" + std::string(name), "");
}

std::shared_ptr<const Image> resourceImage(std::string_view name) {
  if (name.find('/') == std::string_view::npos) return imageNamedIfPresent(name);
  const auto path = resourcePath(name);
  if (!path) return nullptr;
  const double scale = path->stem().string().ends_with("@2x") ? 2.0 : 1.0;
  const auto image = Image::fromFile(*path);
  return image && scale != 1 ? image->withScale(scale) : image;
}

std::optional<SVIconRecord> createIconWithText(int32_t iconId, std::string_view imageName, std::string_view text) {
  const auto image = resourceImage(imageName);
  if (!image || image->pixelWidth() == 0 || image->pixelHeight() == 0) return std::nullopt;
  auto context = BitmapContext::createWithPixels(image->pixelWidth(), image->pixelHeight(), BitmapFormat::PremultipliedRGBA);
  if (!context) return std::nullopt;
  const double width = image->pixelWidth(), height = image->pixelHeight();
  context->drawImage(*image, Rect{0, 0, width, height});
  if (!text.empty()) {
    const Color blue = Color::rgb255(3, 121, 232);
    context->setFillColor(blue);
    context->setStrokeColor(blue);
    const auto font = Font::boldSystemFont(35);
    const Size size = sizeOfText(text, *font);
    // 10 below the vertical centre.
    drawText(*context, text, platform::Point{(width - size.width) / 2, (height - size.height) / 2 + 10}, *font);
  }
  SVIconRecord record;
  record.iconId = iconId;
  record.pixels = takePixels(*context);
  record.width = context->pixelWidth();
  record.height = context->pixelHeight();
  record.flag = 1;
  record.pixelFormat = 0;
  if (!record.pixels) return std::nullopt;
  return record;
}

void createPoiNameTexture(SVLabelTextureRecord& record, bool retina) {
  const auto pin = imageNamedIfPresent(kMarkerPin);
  if (!pin) {
    clearSize(record);
    return;
  }
  const BubbleMetrics m = bubbleMetrics(record.kind, retina);
  const AttributedString text = whiteText(labelText(record), m.font);
  const Size size = labelSize(text);
  // wholeAbove goes to the next whole number even from an exact one: 80.2 and 80.0 both become 81.
  // The text box is therefore a little larger than the measured text, which leaves room for
  // rounding.
  const double w = wholeAbove(size.width), h = wholeAbove(size.height);
  const double pinWidth = pin->pixelWidth(), pinHeight = pin->pixelHeight();
  // Three margins: before the text, between text and enter icon, and after the icon. With the
  // retina metrics of a marker name and w = 100 the width is 100 + 18 + 24 = 142, the text covers
  // 6 to 106 and the icon 112 to 136.
  const double width = w + 3 * m.margin + m.enterIcon;
  const double height = m.bubbleHeight + pinHeight + m.margin;
  auto context = BitmapContext::createWithPixels(static_cast<int>(width), static_cast<int>(height), BitmapFormat::PremultipliedRGBA);
  if (!context) {
    clearSize(record);
    return;
  }
  drawIfPresent(*context, bubbleBackground(), {0, 0, width, m.bubbleHeight});
  drawIfPresent(*context, imageNamedIfPresent(kBubbleEnterIcon),
                {width - m.enterIcon - m.margin, (m.bubbleHeight - m.enterIcon) / 2, m.enterIcon, m.enterIcon});
  context->drawImage(*pin, Rect{(width - pinWidth) / 2, m.bubbleHeight + m.margin, pinWidth, pinHeight});
  drawAttributedString(*context, text, {m.margin, (m.bubbleHeight - h) / 2, w, h});
  store(record, *context);
}

void createEntranceNameTexture(SVLabelTextureRecord& record, bool retina) {
  const BubbleMetrics m = bubbleMetrics(2, retina);
  const AttributedString text = whiteText(labelText(record), m.font);
  const Size size = labelSize(text);
  const double w = wholeAbove(size.width), h = wholeAbove(size.height);
  // Two pixels narrower than the sum of its parts.
  const double width = w + 4 * m.margin + m.enterIcon + m.leftIcon - 2;
  const double height = m.bubbleHeight + m.margin;
  auto context = BitmapContext::createWithPixels(static_cast<int>(width), static_cast<int>(height), BitmapFormat::PremultipliedRGBA);
  if (!context) {
    clearSize(record);
    return;
  }
  drawIfPresent(*context, bubbleBackground(), {0, 0, width, m.bubbleHeight});
  drawIfPresent(*context, imageNamedIfPresent(kBubbleEnterIcon),
                {width - m.enterIcon - m.margin, (m.bubbleHeight - m.enterIcon) / 2, m.enterIcon, m.enterIcon});
  drawIfPresent(*context, resourceImage(kBubbleLeftIcon), {m.margin, (m.bubbleHeight - m.leftIcon) / 2, m.leftIcon, m.leftIcon});
  // The text starts after margin, left icon and margin: with retina and w = 100 it covers 56 to
  // 156. The enter icon begins at 162, so the two pixels taken off the width come out of this gap,
  // 6 instead of 8.
  drawAttributedString(*context, text, {m.leftIcon + 2 * m.margin, (m.bubbleHeight - h) / 2, w, h});
  store(record, *context);
}

void createLinkpoiNameTexture(SVLabelTextureRecord& record, bool retina) {
  const auto pin = resourceImage(kLinkMarkerPin);
  if (!pin) {
    clearSize(record);
    return;
  }
  const BubbleMetrics m = bubbleMetrics(3, retina);
  const AttributedString text = whiteText(labelText(record), m.font);
  const Size size = labelSize(text);
  const double w = wholeAbove(size.width), h = wholeAbove(size.height);
  const double pinWidth = pin->pixelWidth(), pinHeight = pin->pixelHeight();
  const double width = w + 4 * m.margin + m.enterIcon + m.leftIcon;
  // With a pin 60 high and retina metrics this is 52 + 60 + 8 = 120 rows; the pin fills rows 60 to
  // 90 and the last 30 stay empty.
  const double height = m.bubbleHeight + pinHeight + m.margin;
  auto context = BitmapContext::createWithPixels(static_cast<int>(width), static_cast<int>(height), BitmapFormat::PremultipliedRGBA);
  if (!context) {
    clearSize(record);
    return;
  }
  drawIfPresent(*context, bubbleBackground(), {0, 0, width, m.bubbleHeight});
  drawIfPresent(*context, imageNamedIfPresent(kBubbleEnterIcon),
                {width - m.enterIcon - m.margin, (m.bubbleHeight - m.enterIcon) / 2, m.enterIcon, m.enterIcon});
  drawIfPresent(*context, resourceImage(kBubbleLeftIcon), {m.margin, (m.bubbleHeight - m.leftIcon) / 2, m.leftIcon, m.leftIcon});
  // The pin at half its pixel size; the bitmap keeps room for the whole pin.
  context->drawImage(*pin, Rect{(width - pinWidth / 2) / 2, m.bubbleHeight + m.margin, pinWidth / 2, pinHeight / 2});
  drawAttributedString(*context, text, {m.leftIcon + 2 * m.margin, (m.bubbleHeight - h) / 2, w, h});
  store(record, *context);
}

void createLabelTexture(SVLabelTextureRecord& record, bool retina) {
  switch (record.kind) {
    case 2: createEntranceNameTexture(record, retina); break;
    case 3: createLinkpoiNameTexture(record, retina); break;
    default: createPoiNameTexture(record, retina); break;
  }
}

void createRoadNameTexture(SVRoadNameRecord& record, bool retina) {
  record.pixels = nullptr;
  record.bitmapWidth = 0;
  record.bitmapHeight = 0;
  // The length is bounded by the field's size because a name that fills it need not end in a zero
  // byte.
  const std::string name(record.name, strnlen(record.name, sizeof(record.name)));
  std::vector<std::string> characters;
  for (size_t i = 0; i < name.size();) {
    // Splits UTF-8 by the lead byte: 0xE8 starts a character of three bytes, 0xC3 one of two. A
    // stray continuation byte (0x80 to 0xBF) counts as one byte, so the loop always moves on.
    size_t length = 1;
    const auto lead = static_cast<unsigned char>(name[i]);
    if (lead >= 0xF0) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
    // A character cut off at the end of the name keeps the bytes that are left, which stops i from
    // running past the end.
    length = std::min(length, name.size() - i);
    characters.push_back(name.substr(i, length));
    i += length;
  }
  if (characters.empty()) return;
  const double fontSize = retina ? 100 : 50, spacing = retina ? 10 : 5;
  const auto font = Font::boldSystemFont(fontSize);
  const double h = wholeAbove(labelSize(AttributedString(name, TextAttributes{font, Color::whiteColor(), std::nullopt})).height);
  const int width = static_cast<int>(fontSize);
  // One cell per character, with a gap between cells but none after the last: three characters
  // with retina give 3 × 110 − 10 = 320 rows, otherwise 3 × 55 − 5 = 160.
  const int height = static_cast<int>(std::trunc(static_cast<double>(characters.size()) * (fontSize + spacing) - spacing));
  auto context = BitmapContext::createWithPixels(width, height, BitmapFormat::PremultipliedRGBA);
  if (!context) return;
  ParagraphStyle centred;
  centred.alignment = TextAlignment::Center;
  // A dark outline first, then the white letters over it.
  for (const bool outline : {true, false}) {
    // The outline pass finishes for the whole column before the first letter is filled, so the
    // outline of one character cannot darken the white of its neighbour.
    context->setTextDrawingMode(outline ? TextDrawingMode::Stroke : TextDrawingMode::Fill);
    if (outline) {
      context->setStrokeColor(Color::black().withAlpha(0.4));
      context->setLineWidth(6);
    } else {
      context->setFillColor(Color::whiteColor());
    }
    for (size_t i = 0; i < characters.size(); ++i) {
      const AttributedString character(characters[i], TextAttributes{font, outline ? Color::black().withAlpha(0.4) : Color::whiteColor(), centred});
      drawAttributedString(*context, character, {0, static_cast<double>(i) * (fontSize + spacing), static_cast<double>(width), h});
    }
  }
  record.pixels = takePixels(*context);
  if (!record.pixels) return;
  record.bitmapWidth = width;
  record.bitmapHeight = height;
}

}  // namespace svbitmaps

uint8_t* SVPlatformDecodeImage(const uint8_t* bytes, size_t length, int* width, int* height) {
  if (!bytes || length == 0) return nullptr;
  const auto image = Image::fromData(ByteView(bytes, length));
  if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return nullptr;
  const Data pixels = image->rgbaPixels(true);
  // Widened to size_t before multiplying, so a large image does not overflow int; 256 × 256 pixels
  // give 262144 bytes. The comparison with this number guards the memcpy, which reads exactly that
  // many bytes.
  const size_t expected = static_cast<size_t>(image->pixelWidth()) * 4 * static_cast<size_t>(image->pixelHeight());
  if (pixels.size() != expected) return nullptr;
  auto* copy = static_cast<uint8_t*>(std::malloc(expected));
  if (!copy) return nullptr;
  std::memcpy(copy, pixels.data(), expected);
  *width = image->pixelWidth();
  *height = image->pixelHeight();
  return copy;
}
