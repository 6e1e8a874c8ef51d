#pragma once
// An on/off switch (51 × 31 points). A tap toggles it and sends value-changed; setting it in
// code sends nothing. Main thread only.
#include "platform/ui/control.hpp"

namespace platform {

class Switch : public Control {
 public:
  static constexpr Size kSize{51, 31};

  explicit Switch(const Rect& frame = Rect());

  bool isOn() const { return on_; }
  void setOn(bool on, bool animated = false);
  const Color& onTintColor() const { return onTintColor_; }
  void setOnTintColor(const Color& color) { onTintColor_ = color; setNeedsDisplay(); }

  void endTrackingWithTouch(const Touch& touch, const Event* event) override;
  void drawRect(BitmapContext& context, const Rect& rect) override;
  Size sizeThatFits(Size size) const override { return kSize; }

 private:
  bool on_ = false;
  Color onTintColor_ = Color::rgb255(76, 217, 100);
};

}  // namespace platform
