// The main screen's overlays of markers, in their stacking order, and the switches the UI modes
// make of them.
#include "app/shell/base_view_controller.hpp"
#include "markers/gv_text_annotation_overlay.hpp"
#include "markers/location_overlay.hpp"
#include "search/poi_dot_overlay.hpp"
#include "search/poi_search_result_overlay.hpp"
#include "search/reverse_point_result_overlay.hpp"

using namespace platform;

// The order of addOverlay is the order in which the map stacks them. The favourites, route
// search, bus line, route guidance and taxi overlays join with their features.
void BaseViewController::initOverlays() {
  if (!baseView_) return;
  releaseOverlays();
  textAnnotationOverlay_ = std::make_shared<GVTextAnnotationOverlay>();
  poiDotOverlay_ = std::make_shared<POIDotOverlay>();
  poiSearchOverlay_ = std::make_shared<POISearchResultOverlay>();
  reversePointOverlay_ = std::make_shared<ReversePointResultOverlay>();
  baseView_->addOverlay(textAnnotationOverlay_);
  baseView_->addOverlay(poiDotOverlay_);
  baseView_->addOverlay(poiSearchOverlay_);
  baseView_->addOverlay(reversePointOverlay_);
}

void BaseViewController::releaseOverlays() {
  // The dots ask the server on a timer: stop it before the overlay goes.
  if (poiDotOverlay_) poiDotOverlay_->stopTimer();
  for (auto* overlay : std::initializer_list<const GVMapOverlay*>{
           textAnnotationOverlay_.get(), poiDotOverlay_.get(), poiSearchOverlay_.get(), reversePointOverlay_.get()}) {
    if (overlay && baseView_) baseView_->removeOverlay(overlay);
  }
  textAnnotationOverlay_.reset();
  poiDotOverlay_.reset();
  poiSearchOverlay_.reset();
  reversePointOverlay_.reset();
}

void BaseViewController::setSearchOverlaysHidden(bool hidden) {
  if (poiSearchOverlay_) poiSearchOverlay_->setHidden(hidden);
  if (poiDotOverlay_) poiDotOverlay_->setHidden(hidden);
}

void BaseViewController::setReversePointOverlayHidden(bool hidden) {
  if (reversePointOverlay_) reversePointOverlay_->setHidden(hidden);
}
