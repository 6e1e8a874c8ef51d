#pragma once
// A label that can strike through its whole text, or the characters from `start` to `end`
// (both included, UTF-16 indexes), with a one-point line of its own colour. Main thread only.
#include "platform/ui/label.hpp"

class GVStrikeThroughLabelView : public platform::Label {
 public:
  explicit GVStrikeThroughLabelView(const platform::Rect& frame = platform::Rect());

  // Components 0–255, alpha 0–1.
  void setStrikeThroughRGB(double r, double g, double b, double a);
  void setStartEndPos(int start, int end);
  bool enableStrikeThrough() const { return enableStrikeThrough_; }
  void setEnableStrikeThrough(bool enable) { enableStrikeThrough_ = enable; setNeedsDisplay(); }

  // Where the line goes within `rect`.
  platform::Rect strikeThroughRect(const platform::Rect& rect) const;

  void drawRect(platform::BitmapContext& context, const platform::Rect& rect) override;

 private:
  double r_ = 0, g_ = 0, b_ = 0, a_ = 0;
  int start_ = 0;
  int end_ = 0;
  bool enableStrikeThrough_ = false;
};
