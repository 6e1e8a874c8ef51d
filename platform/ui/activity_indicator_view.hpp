#pragma once
// A spinning activity indicator: twelve spokes, one turn a second while animating, in white
// (large 37 points or 20) or grey (20). Hidden while stopped when hidesWhenStopped.
// The spin reads the clock, so every drawn frame shows the current angle. Main thread only.
#include "platform/ui/view.hpp"

namespace platform {

enum class ActivityIndicatorViewStyle { WhiteLarge, White, Gray };

class ActivityIndicatorView : public View {
 public:
  explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);

  ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
  void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style);
  std::optional<Color> color() const { return color_; }
  void setColor(std::optional<Color> color) { color_ = color; setNeedsDisplay(); }
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool hides);

  void drawRect(BitmapContext& context, const Rect& rect) override;
  Size sizeThatFits(Size size) const override;

 private:
  ActivityIndicatorViewStyle style_;
  std::optional<Color> color_;
  bool animating_ = false;
  bool hidesWhenStopped_ = true;
  double startTime_ = 0;
};

}  // namespace platform
