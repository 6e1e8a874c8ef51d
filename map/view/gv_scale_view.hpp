#pragma once
// GVScaleView: the scale bar in the map's lower left corner. The map view sets the distance the
// bar stands for (metres, from the level table) and its length in points; the view draws a
// one-point black bracket with a white border and, centred above it, the distance as text with a
// white outline. Label pictures are rendered once per text and kept for the life of the view.
// Takes no touches; clear background.
//
// Main thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/graphics/bitmap_context.hpp"
#include "platform/graphics/image.hpp"
#include "platform/ui/view.hpp"

class GVScaleView : public platform::View {
 public:
  // Levels 3 to 19; entry i serves level 19 − i.
  static constexpr int kMinimumLevel = 3;
  static constexpr int kMaximumLevel = 19;
  using DistanceTable = std::array<int32_t, kMaximumLevel - kMinimumLevel + 1>;

  explicit GVScaleView(const platform::Rect& frame = platform::Rect());

  // The distance in metres a bar stands for, by table entry (19 − level).
  static const DistanceTable& scaleMeterForShow();
  // The table's distance for a level; levels outside 3…19 take the nearest end of the table.
  static int32_t metersForLevel(int level);

  int32_t scaleShowValue() const { return scaleShowValue_; }
  // A changed value also renames the label: "%d公里" from 1000 m on (whole kilometres, cut),
  // "%d米" below.
  void setScaleShowValue(int32_t meters);
  float width() const { return width_; }
  // The bar length in points; the caller asks for a redraw.
  void setWidth(float points) { width_ = points; }
  const std::string& labelScale() const { return labelScale_; }

  void drawRect(platform::BitmapContext& context, const platform::Rect& rect) override;

  // The label picture of a text: the text in the system font of half the view's height, outlined
  // in white and filled in black, one point of margin on each side, at the screen's scale.
  std::shared_ptr<const platform::Image> imageOfLabel(const std::string& text);
  // Draws a rendered text picture with its top left corner at the rectangle's origin.
  static void drawInRect(const platform::Rect& rect, const platform::Image& textLayer,
                         platform::BitmapContext& context);

 private:
  int32_t scaleShowValue_ = 0;
  float width_ = 0;
  std::string labelScale_;
  // Made on first use.
  std::unique_ptr<std::unordered_map<std::string, std::shared_ptr<const platform::Image>>> dictionaryScaleImages_;
};
