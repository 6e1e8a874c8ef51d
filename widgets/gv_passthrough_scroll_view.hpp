#pragma once
// The scroll view of a panel over the map. With `passthroughTouches` it takes a touch only where
// its content is (hidden content included) and lets the rest through; without, it takes every
// touch in its bounds. A tap that ends on the scroll view itself is reported to a delegate that
// also adopts GVPassthroughScrollViewDelegate. A drag that starts on a control inside still
// scrolls. Main thread only.
#include "platform/ui/scroll_view.hpp"

class GVPassthroughScrollView;

// Optional: a scroll view delegate that also derives from this hears plain taps.
class GVPassthroughScrollViewDelegate {
 public:
  virtual ~GVPassthroughScrollViewDelegate() = default;
  virtual void scrollViewDidClick(GVPassthroughScrollView& scrollView) = 0;
};

class GVPassthroughScrollView : public platform::ScrollView {
 public:
  explicit GVPassthroughScrollView(const platform::Rect& frame = platform::Rect()) : ScrollView(frame) {}

  bool passthroughTouches() const { return passthroughTouches_; }
  void setPassthroughTouches(bool passthrough) { passthroughTouches_ = passthrough; }

  bool pointInside(platform::Point point, const platform::Event* event) const override;
  // Tells the delegate of the tap instead of passing the touch on.
  void touchesEnded(const platform::TouchSet& touches, const platform::Event* event) override;
  bool touchesShouldCancelInContentView(platform::View* view) override { return true; }

 private:
  bool passthroughTouches_ = false;
};
