#pragma once
// A toolbar: a bar of bar-button items laid out from left to right. Fixed spaces take their
// width, flexible spaces share what is left, custom views keep their size and the other items
// become buttons of their title or image. A tap on an item runs its action. Main thread only.
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/bar_button_item.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/view.hpp"

namespace platform {

enum class BarStyle { Default, Black, BlackTranslucent };

class Toolbar : public View {
 public:
  static constexpr double kHeight = 44;
  static constexpr double kEdgeMargin = 12;
  static constexpr double kItemSpacing = 10;

  explicit Toolbar(const Rect& frame = Rect(0, 0, 320, kHeight));
  ~Toolbar() override;

  const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
  BarStyle barStyle() const { return barStyle_; }
  void setBarStyle(BarStyle style) { barStyle_ = style; setNeedsDisplay(); rebuild(); }
  const std::optional<Color>& tintColor() const { return tintColor_; }
  void setTintColor(std::optional<Color> color) { tintColor_ = color; rebuild(); }
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool translucent) { translucent_ = translucent; setNeedsDisplay(); }

  // The view showing an item (its button or custom view); null for spaces.
  View* viewForItem(const BarButtonItem& item) const;

  void layoutSubviews() override;
  void drawRect(BitmapContext& context, const Rect& rect) override;
  Size sizeThatFits(Size size) const override { return {size.width, kHeight}; }

 private:
  void rebuild();
  double naturalWidth(size_t index) const;

  std::vector<std::shared_ptr<BarButtonItem>> items_;
  std::vector<std::shared_ptr<View>> views_;  // one per item, null for spaces
  BarStyle barStyle_ = BarStyle::Default;
  std::optional<Color> tintColor_;
  bool translucent_ = false;
};

}  // namespace platform
