/*
 * Turns a map level into a round distance and draws it as a bracket with a label above. The caller
 * sets the distance, which fixes the text, and separately the length, then asks for a redraw;
 * drawing itself computes neither. Label pictures are rendered on first need and looked up by
 * their text from then on, so a redraw at a known distance only copies an image.
 */
#include "map/view/gv_scale_view.hpp"

#include <algorithm>
#include <cmath>

#include "platform/foundation/string_format.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/text.hpp"
#include "platform/ui/screen.hpp"

namespace {

// Room reserved up front, not a limit: nothing is evicted. The table's 17 distances fit without
// rehashing.
constexpr size_t kLabelCacheCapacity = 20;

}  // namespace

GVScaleView::GVScaleView(const platform::Rect& frame) : platform::View(frame) {
  setUserInteractionEnabled(false);
  setBackgroundColor(platform::Color::clear());
  setOpaque(false);
}

const GVScaleView::DistanceTable& GVScaleView::scaleMeterForShow() {
  static constexpr DistanceTable table = {5,     10,    20,     50,     100,    200,    500,    1000,   2000,
                                          5000,  10000, 20000,  50000,  100000, 200000, 500000, 1000000};
  return table;
}

int32_t GVScaleView::metersForLevel(int level) {
  const int clamped = std::clamp(level, kMinimumLevel, kMaximumLevel);
  // The table runs from the closest level outwards: level 16 reads entry 3, 50 m, and level 2 is
  // clamped to 3 and reads entry 16, 1,000,000 m.
  return scaleMeterForShow()[static_cast<size_t>(kMaximumLevel - clamped)];
}

void GVScaleView::setScaleShowValue(int32_t meters) {
  // The value starts at 0 with an empty label, so setting 0 first leaves the label empty and
  // drawRect() draws the bracket alone.
  if (meters == scaleShowValue_) return;
  scaleShowValue_ = meters;
  labelScale_ = meters > 999 ? platform::stringWithFormat("%d公里", {meters / 1000})
                             : platform::stringWithFormat("%d米", {meters});
}

void GVScaleView::drawRect(platform::BitmapContext& context, const platform::Rect&) {
  const double w = width_;
  // A one-point black bracket, open at the top, inside a one-point white border.
  context.setFillColor(platform::Color::whiteColor());
  // The white shapes go first and the black ones lie one point inside them. For a width of 60, the
  // white base covers x 0 to 60 and the black line x 1 to 59.
  context.fillRect({0, 14, 3, 3});
  context.fillRect({0, 17, w, 3});
  context.fillRect({w - 3, 14, 3, 3});
  context.setFillColor(platform::Color::black());
  context.fillRect({1, 15, 1, 3});
  context.fillRect({1, 18, w - 2, 1});
  context.fillRect({w - 2, 15, 1, 3});

  if (labelScale_.empty()) return;
  const auto label = imageOfLabel(labelScale_);
  const platform::Size size = label->size();
  // Centred on a whole point, but never left of the view: width 40 with a 30-point label gives 5,
  // while width 20 with 35 gives -7 and so 0.
  const double x = std::max(0.0, std::trunc((w - size.width) / 2));
  drawInRect({x, 1, size.width, size.height}, *label, context);
}

std::shared_ptr<const platform::Image> GVScaleView::imageOfLabel(const std::string& text) {
  if (!dictionaryScaleImages_) {
    dictionaryScaleImages_ = std::make_unique<std::unordered_map<std::string, std::shared_ptr<const platform::Image>>>();
    dictionaryScaleImages_->reserve(kLabelCacheCapacity);
  }
  // The text alone is the key, so a label keeps the font size and screen scale of its first
  // rendering.
  if (auto found = dictionaryScaleImages_->find(text); found != dictionaryScaleImages_->end()) return found->second;

  const auto font = platform::Font::systemFont(bounds().height() / 2);
  const platform::Size textSize = platform::sizeOfText(text, *font);
  auto context = platform::BitmapContext::create({textSize.width + 2, textSize.height + 2},
                                                 platform::Screen::mainScreen().scale());
  std::shared_ptr<const platform::Image> image;
  if (context) {
    // A white outline under the black text, so the label reads on any map colour.
    context->setTextDrawingMode(platform::TextDrawingMode::Stroke);
    context->setFillColor(platform::Color::whiteColor());
    context->setStrokeColor(platform::Color::whiteColor());
    // A stroke lies half on each side of the glyph's edge, so a width of 2 reaches one point
    // outwards and just fills the margin.
    context->setLineWidth(2);
    context->setLineJoin(platform::LineJoin::Round);
    platform::drawText(*context, text, {1, 1}, *font);
    context->setTextDrawingMode(platform::TextDrawingMode::Fill);
    context->setFillColor(platform::Color::black());
    platform::drawText(*context, text, {1, 1}, *font);
    image = context->makeImage();
  }
  // drawRect() dereferences the result, so a failed rendering must still yield an image. The clear
  // one is cached too, and that text is not tried again.
  if (!image) image = platform::Image::withColor(platform::Color::clear());
  (*dictionaryScaleImages_)[text] = image;
  return image;
}

// Uses only the rectangle's origin; the picture keeps its own size. Saving and restoring keeps the
// shift from reaching later drawing.
void GVScaleView::drawInRect(const platform::Rect& rect, const platform::Image& textLayer,
                             platform::BitmapContext& context) {
  context.save();
  context.translate(rect.x(), rect.y());
  context.drawImage(textLayer, platform::Point{0, 0});
  context.restore();
}
