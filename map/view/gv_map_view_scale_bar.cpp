// The map view's scale bar: where it sits in the container and how long it is at the current
// level.
#include <algorithm>
#include <cmath>

#include "map/view/gv_map_view.hpp"
#include "map/view/gv_scale_view.hpp"
#include "platform/location/location.hpp"

namespace {

// The bar is measured along one fixed row of a phone-wide screen.
constexpr float kMeasureRowY = 230;
constexpr float kMeasureWidth = 320;

platform::Rect scaleViewFrame(const platform::View& container) {
  return {11, container.bounds().height() - 130, 108, 20};
}

}  // namespace

void GVMapView::addScaleViewToView(platform::View& container) {
  if (!scaleView_) {
    scaleView_ = std::make_shared<GVScaleView>(scaleViewFrame(container));
    scaleView_->setAutoresizingMask(platform::ViewAutoresizingFlexibleRightMargin |
                                    platform::ViewAutoresizingFlexibleTopMargin);
  } else {
    scaleView_->removeFromSuperview();
    scaleView_->setFrame(scaleViewFrame(container));
  }
  container.insertSubview(scaleView_, std::min<size_t>(1, container.subviews().size()));
  updateScaleView();
}

void GVMapView::adjustScaleViewPosY(int y, int) {
  if (!scaleView_) return;
  platform::Rect frame = scaleView_->frame();
  frame.origin.y = y - frame.height();
  scaleView_->setFrame(frame);
}

void GVMapView::updateScaleView() {
  if (!scaleView_) return;
  const int32_t meters = GVScaleView::metersForLevel(scale());
  scaleView_->setScaleShowValue(meters);
  platform::LocationCoordinate left, right;
  GLMapScreenToLonLat(world_, 0, kMeasureRowY, &left.longitude, &left.latitude);
  GLMapScreenToLonLat(world_, kMeasureWidth, kMeasureRowY, &right.longitude, &right.latitude);
  const double distance = platform::distanceMetersBetween(left, right);
  // A degenerate viewport measures nothing; the bar keeps its last length.
  if (!(distance > 0) || !std::isfinite(distance)) return;
  scaleView_->setWidth(static_cast<float>(std::round(meters * kMeasureWidth / distance)));
  scaleView_->setNeedsDisplay();
}
