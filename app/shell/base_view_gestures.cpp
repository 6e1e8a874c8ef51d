// The main screen's answers to the map's gestures: taps, long presses, label clicks and changes of
// the visible area; the focusing of annotations, the clearing of results and the nearby page.
#include <cstdint>

#include "app/shell/base_view_controller.hpp"
#include "app/shell/base_view_parts.hpp"
#include "app/shell/base_view_ui_mode.hpp"
#include "core/coordinate_transformer.hpp"
#include "core/place/json_poi_info.hpp"
#include "map/view/text_annotation_data_manager.hpp"
#include "markers/gv_callout_view.hpp"
#include "markers/gv_mini_callout_view.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/value.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "search/busline/busls_data_manager.hpp"
#include "search/poi_dot_overlay.hpp"
#include "search/poi_search_data_manager.hpp"
#include "search/reverse_point_data_manager.hpp"
#include "stats/user_op_data_manager.hpp"
#include "streetview/screens/streetview_config_data_manager.hpp"

using namespace platform;
using namespace base_view_parts;

namespace {

// Compared exactly, including case, with the "searchType" entry of a wipe request.
constexpr std::string_view kSearchTypePOI = "POI";
constexpr std::string_view kSearchTypeBusLines = "Busls";
constexpr const char* kMapCentreName = "地图中心点";

// Process-long: the builder is plugged in once by the place-search feature.
BaseViewController::NearbyPageBuilder& nearbyPageBuilder() {
  // Made on first use and never deleted, so it can be set before any screen exists and outlives
  // them all. It stays empty until setNearbyPageBuilder() fills it.
  static auto* builder = new BaseViewController::NearbyPageBuilder();
  return *builder;
}

}  // namespace

// The payloads are type-erased, and the pointer form of any_cast gives null on a wrong type
// instead of throwing. A sender must therefore post exactly the type named here: a Point held in
// some other type would not be recognised.
void BaseViewController::observeGestureNotifications() {
  auto& center = NotificationCenter::defaultCenter();
  observers_.push_back(center.addMainThreadObserver(kGVMapViewGestureDidBeginWithLongPressNotification,
                                                    [this](const Notification& n) {
                                                      const auto* point = std::any_cast<Point>(&n.object);
                                                      // A payload that is not a Point still counts as a
                                                      // long press; handleLongPress() then takes the point
                                                      // (0, 0).
                                                      handleLongPress(point ? std::optional<Point>(*point) : std::nullopt);
                                                    }));
  observers_.push_back(center.addMainThreadObserver(kGVMapViewTextAnnotationDidClickNotification,
                                                    [this](const Notification& n) {
                                                      if (const auto* label = std::any_cast<Value>(&n.object)) {
                                                        handleTextAnnotationDidClick(*label);
                                                      }
                                                    }));
  observers_.push_back(center.addMainThreadObserver(kGVMapViewDidSingleTapNotification, [this](const Notification& n) {
    // Without a readable flag the tap counts as having hit nothing, so it closes the open
    // callouts.
    handleMapViewDidSingleTap(flagIn(n.object).value_or(false));
  }));
  observers_.push_back(center.addMainThreadObserver(GVFocusAnnotationNotification, [this](const Notification& n) {
    if (const auto* request = std::any_cast<GVFocusAnnotation>(&n.object)) handleFocusAnnotation(*request);
  }));
  observers_.push_back(center.addMainThreadObserver(GVWipeUpSearchResultNotification, [this](const Notification& n) {
    const auto* request = std::any_cast<Value>(&n.object);
    handleWipeUpSearchResult(request ? *request : Value());
  }));
  observers_.push_back(center.addMainThreadObserver(GVWipeUpAllAnnotationsNotification,
                                                    [this](const Notification&) { handleWipeUpAllAnnotations(); }));
  observers_.push_back(center.addMainThreadObserver(GVSetCircumSearchPointNotification, [this](const Notification& n) {
    if (const auto* place = std::any_cast<std::shared_ptr<JsonPOIInfo>>(&n.object)) {
      handleSetCircumPointNotification(*place);
    }
  }));
}

// ---- What the map view reports.

void BaseViewController::mapViewDidChangePosition(GVMapView&, bool scaleChanged) {
  // The zoom tool depends on the scale alone, so plain panning skips it, while the dot overlay
  // below hears of every move.
  if (scaleChanged) updateMapZoomTool();
  // The point picker of the route screens follows the map in its mode once it exists.
  if (poiDotOverlay_) poiDotOverlay_->mapPositionChanged(scaleChanged);
  if (pointPicker_ && uiMode() == BaseViewUIModePointPicker) pointPicker_->mapPositionChanged(scaleChanged);
}

// Returning true lets the label click go ahead. A mini callout without a user counts as no open
// card. With a card open the click is refused in every mode, but outside the main mode the card
// stays open.
bool BaseViewController::mapViewShouldClickTextAnnotation(GVMapView&) {
  GVMiniCalloutView* mini = GVMiniCalloutView::existingCalloutView();
  if (!mini || !mini->user()) return true;
  // The first tap on a label while a card is open only closes the card.
  if (uiMode() == BaseViewUIModeMain) clearMiniCalloutAndLongPressPoint();
  return false;
}

void BaseViewController::handleMapViewDidSingleTap(bool hit) {
  if (hit) return;
  // The ordinary callout closes in any mode, the mini callout only in the main one.
  if (GVCalloutView* callout = GVCalloutView::existingCalloutView()) callout->clear();
  if (uiMode() == BaseViewUIModeMain) clearMiniCalloutAndLongPressPoint();
}

void BaseViewController::clearMiniCalloutAndLongPressPoint() {
  if (GVMiniCalloutView* mini = GVMiniCalloutView::existingCalloutView()) mini->clear();
  // Cleared along with the card, even when no card exists, so that the long-pressed point does not
  // outlast it.
  ReversePointDataManager::defaultManager()->clear();
}

void BaseViewController::handleLongPress(std::optional<Point> point) {
  if (!baseView_) return;
  const Point pressed = point.value_or(Point{0, 0});
  // The point arrives in the main view; the map may not start at its origin.
  const Rect frame = baseView_->frame();
  // The press is cut to whole points before the map's origin is taken off. With the map starting
  // at (0, 64), a press at (120.7, 200.9) becomes (120, 136).
  const Point inMap{static_cast<double>(static_cast<int32_t>(pressed.x)) - frame.origin.x,
                    static_cast<double>(static_cast<int32_t>(pressed.y)) - frame.origin.y};
  ReversePointDataManager::defaultManager()->search(baseView_->devToGeo(inMap));
}

void BaseViewController::handleTextAnnotationDidClick(const Value& label) {
  // A payload that is not a dictionary is dropped here, before the click is counted and before its
  // entries are looked up by key.
  if (!label.isDictionary()) return;
  UserOpDataManager::accumulate("I_TA_CLK_CNT");
  const Value& coordinate = label["coordinate"];
  // The coordinates arrive as doubles and lose their fraction, towards zero, on the way to the
  // manager.
  TextAnnotationDataManager::defaultManager().setName(
      label["name"].asString(),
      {static_cast<int32_t>(coordinate["x"].asDouble()), static_cast<int32_t>(coordinate["y"].asDouble())});
}

// ---- Focusing annotations.

void BaseViewController::handleFocusAnnotation(const GVFocusAnnotation& request) {
  if (request.delaySeconds > 0) {
    // Cancelled with the screen (its destructor cancels its performs).
    RunLoop::main().performAfterDelay(this, request.delaySeconds,
                                      [this, request] { focusAnnotationWithDictionary(request); });
  } else {
    focusAnnotationWithDictionary(request);
  }
}

void BaseViewController::focusAnnotationWithDictionary(const GVFocusAnnotation& request) {
  // Posted first, and even when there turns out to be no map or annotation to select.
  NotificationCenter::defaultCenter().post(kGVStopTrackingLocationNotification);
  if (baseView_ && request.annotation) {
    // The request says "not centred" while the map is told whether to centre, hence the negation:
    // a request with notCentered true passes false.
    baseView_->selectAnnotation(*request.annotation, !request.notCentered, request.animated);
  }
}

void BaseViewController::focusAnnotation(const std::shared_ptr<GVAnnotation>& annotation) {
  // Goes straight to the focusing step, so the annotation is selected within this call and no
  // delay applies.
  focusAnnotationWithDictionary(GVFocusAnnotation{annotation, true, false, 0});
}

// ---- Clearing results.

void BaseViewController::wipeUpSearchResult(std::string_view searchType) {
  // Each test spares only the other kind: "POI" clears the places, "Busls" clears the bus lines,
  // and any other text, such as "all", clears both.
  if (searchType != kSearchTypeBusLines) POISearchDataManager::defaultManager()->clear();
  if (searchType != kSearchTypePOI) BuslsDataManager::defaultManager()->clear();
}

void BaseViewController::handleWipeUpSearchResult(const Value& request) {
  wipeUpSearchResult(request["searchType"].asString());
}

void BaseViewController::handleWipeUpAllAnnotations() {
  ReversePointDataManager::defaultManager()->clear();
  wipeUpSearchResult("all");
  TextAnnotationDataManager::defaultManager().clear();
  StreetviewConfigDataManager::defaultManager()->setSelectedPOI(nullptr);
  if (poiSearchController_) poiSearchController_->setSearchBarText(std::nullopt);
}

// ---- The nearby page.

void BaseViewController::setNearbyPageBuilder(NearbyPageBuilder builder) { nearbyPageBuilder() = std::move(builder); }

void BaseViewController::presentCirumSearchControllerWithPOI(std::shared_ptr<JsonPOIInfo> poi) {
  const NearbyPageBuilder& builder = nearbyPageBuilder();
  // The builder is empty until the place-search feature sets it; asking for the page before then
  // only leaves a log entry.
  if (!builder) {
    log(LogLevel::Info, "BaseViewController", "the nearby page is not available in this build");
    return;
  }
  // The page is told whether the discover tab is the current one. The place is moved into the
  // builder, so `poi` must not be used after this call.
  std::shared_ptr<ViewController> page = builder(std::move(poi), getTablebarId() == TablebarIdDiscover);
  NavigationController* navigation = navigationController();
  // Either may be missing: the builder can return no page, and this controller may not be inside a
  // navigation controller. A page already built is then released unseen.
  if (!page || !navigation) {
    log(LogLevel::Warning, "BaseViewController", "the nearby page has nowhere to be shown");
    return;
  }
  navigation->pushViewController(page, true);
}

void BaseViewController::handleSetCircumPointNotification(std::shared_ptr<JsonPOIInfo> poi) {
  presentCirumSearchControllerWithPOI(std::move(poi));
}

void BaseViewController::handleCircumButton() {
  if (!baseView_) return;
  // The user's location is preferred as the centre; the middle of the map serves only when there
  // is none.
  std::shared_ptr<JsonPOIInfo> centre = baseView_->userLocation();
  if (!centre) {
    const _ZGMapPoint point = baseView_->centerCoordinate();
    // The map gives its centre in client coordinates, while the place's content takes server ones,
    // so both axes are converted before the place is built.
    centre = JsonPOIInfo::initWithContent(Value::dictionary({
        {"name", Value(kMapCentreName)},
        {"pointx", Value(CoordinateTransformer::clientToServerX(point.x))},
        {"pointy", Value(CoordinateTransformer::clientToServerY(point.y))},
    }));
    centre->setName(std::string(kMapCentreName));
  }
  presentCirumSearchControllerWithPOI(std::move(centre));
}
