#pragma once
// The phone's screen: its size in points (portrait), the pixels per point and the part left to
// the application under the status bar. The front end may set another size before windows are
// made. Main thread only.
#include "platform/graphics/geometry.hpp"

namespace platform {

class Screen {
 public:
  static constexpr double kStatusBarHeight = 20;

  static Screen& mainScreen();

  Rect bounds() const { return bounds_; }
  void setBounds(const Rect& bounds) { bounds_ = bounds; }
  // Points to pixels; the scale images are loaded and windows are drawn at.
  double scale() const;
  void setScale(double scale);
  // The bounds less the status bar when it shows.
  Rect applicationFrame() const;

 private:
  Rect bounds_{0, 0, 320, 568};
};

}  // namespace platform
