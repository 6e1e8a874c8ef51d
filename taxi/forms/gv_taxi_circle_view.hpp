#pragma once
// GVTaxiCircleView: the progress ring of the voice toast: a black ring 4 points wide with a blue
// arc over it from 12 o'clock clockwise to `percent` of the circle. Main thread only.
#include "platform/ui/view.hpp"

class GVTaxiCircleView : public platform::View {
 public:
  static constexpr double kLineWidth = 4;

  explicit GVTaxiCircleView(const platform::Rect& frame);

  float percent() const { return percent_; }
  void setPercent(float percent) { percent_ = percent; }
  const platform::Color& color() const { return color_; }

  void drawRect(platform::BitmapContext& context, const platform::Rect& rect) override;

 private:
  float percent_ = 0;
  platform::Color color_ = platform::Color::rgba(0.17578125, 0.48828125, 0.83984375);
};
