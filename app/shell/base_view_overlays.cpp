// The main screen's overlays of markers, in their stacking order, and the switches the UI modes
// make of them.
#include "app/shell/base_view_controller.hpp"
#include "markers/gv_overlay.hpp"
#include "markers/gv_text_annotation_overlay.hpp"
#include "markers/location_overlay.hpp"
#include "search/busline/busline_overlay.hpp"
#include "search/poi_dot_overlay.hpp"
#include "search/poi_search_result_overlay.hpp"
#include "search/reverse_point_result_overlay.hpp"
#include "app/shell/base_view_parts.hpp"
#include "route/results/route_search_result_overlay.hpp"
#include "taxi/screens/gv_taxi_ui.hpp"

#include "platform/foundation/never_destroyed.hpp"

using namespace platform;

namespace {
BaseViewController::OverlayBuilder& favoriteOverlayBuilder() {
  static NeverDestroyed<BaseViewController::OverlayBuilder> builder;
  return *builder;
}
}  // namespace

void BaseViewController::setFavoriteOverlayBuilder(OverlayBuilder builder) { favoriteOverlayBuilder() = std::move(builder); }

std::function<void()>& base_view_parts::favoriteArchiveSaver() {
  static NeverDestroyed<std::function<void()>> saver;
  return *saver;
}

void BaseViewController::setFavoriteArchiveSaver(std::function<void()> saver) {
  base_view_parts::favoriteArchiveSaver() = std::move(saver);
}

// The order of addOverlay is the order in which the map stacks them, bottom first: the route
// lies under the numbered results and the marks a user puts on it. The favourites are made by
// their feature; route guidance and taxi join with their features.
void BaseViewController::initOverlays() {
  if (!baseView_) return;
  releaseOverlays();
  textAnnotationOverlay_ = std::make_shared<GVTextAnnotationOverlay>();
  poiDotOverlay_ = std::make_shared<POIDotOverlay>();
  routeSearchOverlay_ = std::make_shared<RouteSearchResultOverlay>();
  routeSearchOverlay_->setAllowDisplayMultiRoute([this] { return allowDisplayMultiRoute(); });
  poiSearchOverlay_ = std::make_shared<POISearchResultOverlay>();
  reversePointOverlay_ = std::make_shared<ReversePointResultOverlay>();
  busLineOverlay_ = std::make_shared<BuslineOverlay>();
  favoriteOverlay_ = favoriteOverlayBuilder() ? favoriteOverlayBuilder()() : nullptr;
  baseView_->addOverlay(textAnnotationOverlay_);
  if (favoriteOverlay_) baseView_->addOverlay(favoriteOverlay_);
  baseView_->addOverlay(poiDotOverlay_);
  baseView_->addOverlay(routeSearchOverlay_);
  baseView_->addOverlay(poiSearchOverlay_);
  baseView_->addOverlay(reversePointOverlay_);
  baseView_->addOverlay(busLineOverlay_);
  if (RouteNavigationScreen* navigation = routeNavigationScreen()) {
    routeGuidanceOverlay_ = navigation->guidanceOverlay();
    if (routeGuidanceOverlay_) {
      routeGuidanceOverlay_->setHidden(true);
      baseView_->addOverlay(routeGuidanceOverlay_);
    }
  }
  taxiOverlay_ = std::make_shared<GVTaxiOverlay>();
  taxiOverlay_->setHidden(uiMode() != BaseViewUIModeTaxi);
  baseView_->addOverlay(taxiOverlay_);
  if (taxiUI_) taxiUI_->setTaxiOverlay(taxiOverlay_);
}

void BaseViewController::releaseOverlays() {
  // The dots ask the server on a timer: stop it before the overlay goes.
  if (poiDotOverlay_) poiDotOverlay_->stopTimer();
  for (auto* overlay : std::initializer_list<const GVMapOverlay*>{
           textAnnotationOverlay_.get(), poiDotOverlay_.get(), poiSearchOverlay_.get(), reversePointOverlay_.get(),
           routeSearchOverlay_.get(), favoriteOverlay_.get(), busLineOverlay_.get(), routeGuidanceOverlay_.get(), taxiOverlay_.get()}) {
    if (overlay && baseView_) baseView_->removeOverlay(overlay);
  }
  textAnnotationOverlay_.reset();
  poiDotOverlay_.reset();
  poiSearchOverlay_.reset();
  reversePointOverlay_.reset();
  routeSearchOverlay_.reset();
  favoriteOverlay_.reset();
  busLineOverlay_.reset();
  routeGuidanceOverlay_.reset();
  taxiOverlay_.reset();
}

void BaseViewController::setSearchOverlaysHidden(bool hidden) {
  if (poiSearchOverlay_) poiSearchOverlay_->setHidden(hidden);
  if (poiDotOverlay_) poiDotOverlay_->setHidden(hidden);
  if (busLineOverlay_) busLineOverlay_->setHidden(hidden);
}

void BaseViewController::setReversePointOverlayHidden(bool hidden) {
  if (reversePointOverlay_) reversePointOverlay_->setHidden(hidden);
}
