/*
 * Switches between a subview test and the base class's own test, and reports finished touches.
 */
#include "widgets/gv_passthrough_scroll_view.hpp"

#include "widgets/gv_passthrough_view.hpp"

using namespace platform;

bool GVPassthroughScrollView::pointInside(Point point, const Event* event) const {
  if (passthroughTouches_) return GVPassthroughView::subviewContainsPoint(*this, point, event, false);
  return ScrollView::pointInside(point, event);
}

void GVPassthroughScrollView::touchesEnded(const TouchSet&, const Event*) {
  // Without a delegate of this second type the cast is null and the touch goes unreported.
  if (auto listener = std::dynamic_pointer_cast<GVPassthroughScrollViewDelegate>(delegate())) {
    listener->scrollViewDidClick(*this);
  }
}
