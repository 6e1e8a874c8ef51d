/*
 * Asks the direct subviews, each in its own coordinates, whether they contain a point, and stops
 * at the first that does.
 */
#include "widgets/gv_passthrough_view.hpp"

using namespace platform;

bool GVPassthroughView::subviewContainsPoint(const View& view, Point point, const Event* event, bool skipHidden) {
  for (const auto& subview : view.subviews()) {
    if (skipHidden && subview->isHidden()) continue;
    // A nested passthrough view answers for its own subviews in turn.
    if (subview->pointInside(subview->convertPointFromView(point, &view), event)) return true;
  }
  return false;
}

bool GVPassthroughView::pointInside(Point point, const Event* event) const {
  return subviewContainsPoint(*this, point, event, true);
}
