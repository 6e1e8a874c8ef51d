/*
 * Keeps the map in step with the selected line held by the data manager. An update notification
 * rebuilds the stop markers and then posts a presentation request, which the overlay also
 * receives: it clears the callouts, redraws the course and moves the map. Other code can post the
 * same request to move the map without rebuilding the markers. Focusing a stop works only for
 * stops that already have a marker, so the markers must be loaded before a request is handled.
 */
#include "search/busline/busline_overlay.hpp"

#include <algorithm>
#include <cstring>

#include "core/coordinate_transformer.hpp"
#include "map/view/gv_map_view.hpp"
#include "map/view/gv_user_location.hpp"
#include "markers/gv_annotation_view.hpp"
#include "markers/gv_callout_view.hpp"
#include "markers/gv_focus_annotation.hpp"
#include "markers/gv_mini_callout_view.hpp"

using platform::Value;

// Each action looks up the shared map view when it is called, so the overlay can be made before
// the map exists. Without a map the actions do nothing, and the user position is empty.
BuslineMapActions BuslineMapActions::standard() {
  BuslineMapActions actions;
  actions.clearRouteGroup = [](int type) {
    if (GVMapView* map = GVMapView::defaultMapView()) map->clearRouteGroup(type);
  };
  actions.showRoute = [](const std::vector<double>& pairs, const std::vector<OverlayLineInfo>& segments, int type) {
    GVMapView* map = GVMapView::defaultMapView();
    if (!map) return;
    // The first count is the number of doubles, not of points: 3 points give 6. Empty lists are
    // passed as null pointers with a count of 0.
    map->showRoute(pairs.empty() ? nullptr : pairs.data(), int(pairs.size()), int(segments.size()),
                   segments.empty() ? nullptr : segments.data(), 0, nullptr, type);
  };
  actions.setSelectedRoute = [](int index, int type) {
    if (GVMapView* map = GVMapView::defaultMapView()) map->setSelectedRoute(index, type);
  };
  actions.fitRect = [](const GVRect& rect, const platform::EdgeInsets& padding) {
    if (GVMapView* map = GVMapView::defaultMapView()) map->setVisibleMapRect(rect, padding, true);
  };
  actions.centre = [](_ZGMapPoint point, int level) {
    if (GVMapView* map = GVMapView::defaultMapView()) map->setCenterCoordinate(point, level, true);
  };
  actions.userPosition = []() -> std::optional<_ZGMapPoint> {
    GVMapView* map = GVMapView::defaultMapView();
    if (!map || !map->userLocation()) return std::nullopt;
    return map->userLocation()->coordinate();
  };
  actions.clearCallouts = [] {
    if (auto* callout = GVCalloutView::existingCalloutView()) callout->clear();
    if (auto* mini = GVMiniCalloutView::existingCalloutView()) mini->clear();
  };
  return actions;
}

// A null manager means the shared one. Both handlers capture this, so the registrations must not
// outlive the overlay.
BuslineOverlay::BuslineOverlay(std::shared_ptr<BuslsDataManager> manager, BuslineMapActions actions)
    : manager_(manager ? std::move(manager) : BuslsDataManager::defaultManager()), actions_(std::move(actions)) {
  auto& center = platform::NotificationCenter::defaultCenter();
  updateObserver_ = center.addObserver(GVSelectedBusLineInfoUpdateNotification,
                                       [this](const platform::Notification& n) { handleSelectedBuslineUpdate(n); });
  presentationObserver_ =
      center.addObserver(GVSelectedBusLinePresentationChangedNoitfication, [this](const platform::Notification& n) {
        // A post without a dictionary gives a null pointer here and is handled as an empty
        // request, which has no mode.
        const auto* request = std::any_cast<Value>(&n.object);
        handleSelectedBuslinePresentationChanged(request ? *request : Value());
      });
}

// Rebuilds the marker set in stop order, reusing the marker of a stop that was already shown so
// that its identity survives a reload. The map is keyed by the stop's address; this holds because
// each marker keeps its stop alive. With no selected line both collections end up empty.
void BuslineOverlay::doLoad() {
  std::unordered_map<const JsonBusStationPOIInfo*, std::shared_ptr<BusStationAnnotation>> kept;
  std::vector<std::shared_ptr<GVAnnotation>> set;
  if (const auto& line = manager_->selectedBusline()) {
    for (const auto& stop : line->annotations()) {
      auto found = annotations_.find(stop.get());
      auto annotation = found != annotations_.end() ? found->second : std::make_shared<BusStationAnnotation>(stop);
      kept[stop.get()] = annotation;
      set.push_back(annotation);
    }
  }
  annotations_ = std::move(kept);
  setAnnotationSet(std::move(set));
}

std::shared_ptr<GVAnnotation> BuslineOverlay::annotationForStop(const JsonBusStationPOIInfo* stop) const {
  const auto found = annotations_.find(stop);
  return found != annotations_.end() ? found->second : nullptr;
}

std::shared_ptr<GVAnnotationView> BuslineOverlay::viewForAnnotation(const std::shared_ptr<GVAnnotation>& annotation,
                                                                    std::shared_ptr<GVAnnotationView> reusingView) {
  std::shared_ptr<GVAnnotationView> view = std::move(reusingView);
  if (view) {
    view->setAnnotation(annotation);
  } else {
    view = std::make_shared<GVAnnotationView>(annotation);
  }
  const auto& set = annotationSet();
  const auto* station = dynamic_cast<const BusStationAnnotation*>(annotation.get());
  // The ends of the line take precedence over the kind of stop. The last marker is tested first,
  // so a line with a single stop gets the end image.
  if (!set.empty() && set.back() == annotation) {
    view->setImageName(kEndImage);
  } else if (!set.empty() && set.front() == annotation) {
    view->setImageName(kStartImage);
  } else if (station && station->stop()->poitype() == 1) {
    view->setImageName(kBusStopImage);
  } else if (station && station->stop()->poitype() == 2) {
    view->setImageName(kMetroStationImage);
  }
  view->setCanShowCallout(true);
  view->setAnchorPoint(platform::Point{0, 0});
  view->setRightCalloutAccessoryView(defaultRightCalloutButton());
  view->setLeftCalloutAccessoryView(defaultLeftCalloutButton());
  return view;
}

// Chooses how the map moves from where the selection came from: "new" asks for the adaptive mode,
// "reverse" for the whole line, and any other or missing source for the focused stop.
void BuslineOverlay::handleSelectedBuslineUpdate(const platform::Notification& notification) {
  // Must come before the posts, because focus() looks stops up among the markers that doLoad()
  // builds.
  reload();
  const auto* object = std::any_cast<Value>(&notification.object);
  const std::string source = object ? (*object)["sourceType"].asString() : std::string();
  auto& center = platform::NotificationCenter::defaultCenter();
  if (source == "new") {
    center.post(GVSelectedBusLinePresentationChangedNoitfication,
                Value::dictionary({{"presentationMode", "adaptive"}, {"delay", kPresentationDelaySeconds}}));
  } else if (source == "reverse") {
    center.post(GVSelectedBusLinePresentationChangedNoitfication,
                Value::dictionary({{"presentationMode", "full"}, {"delay", kPresentationDelaySeconds}}));
  } else {
    center.post(GVSelectedBusLinePresentationChangedNoitfication);
  }
}

// Asks for the stop's marker to be focused; a stop without a marker is ignored. Callers pass
// notCentered as true after fitting the whole line and as false after centring on the stop.
void BuslineOverlay::focus(const std::shared_ptr<JsonBusStationPOIInfo>& stop, double delaySeconds, bool notCentered) {
  auto annotation = annotationForStop(stop.get());
  if (!annotation) return;
  platform::NotificationCenter::defaultCenter().post(
      GVFocusAnnotationNotification, GVFocusAnnotation{std::move(annotation), false, notCentered, delaySeconds});
}

void BuslineOverlay::handleSelectedBuslinePresentationChanged(const Value& request) {
  // Any action may be left empty, so each is tested before its call.
  if (actions_.clearCallouts) actions_.clearCallouts();
  // Runs before the check for a line, so that clearing the selection also removes the old course
  // from the map.
  showSelectedBuslineRoute();
  const auto line = manager_->selectedBusline();
  if (!line) return;
  const auto focused = manager_->focusStation();
  const std::string mode = request["presentationMode"].asString();
  const double delay = request["delay"].asDouble();
  const platform::EdgeInsets margins{66, 10, 66, 10};
  if (mode == "full") {
    if (actions_.fitRect) actions_.fitRect(line->lineFrame(), margins);
    if (focused) focus(focused, delay, true);
    return;
  }
  if (mode == "adaptive") {
    const auto user = actions_.userPosition ? actions_.userPosition() : std::nullopt;
    if (user) {
      // Reached only with a known user position. When no stop is acceptable, control falls through
      // to fitting the line, just as it does without a position.
      if (auto nearest = line->nearestAcceptableStopFromPoint(*user, nullptr)) {
        if (actions_.centre) actions_.centre(nearest->coordinate(), kFocusLevel);
        focus(nearest, delay, false);
        return;
      }
    }
    if (actions_.fitRect) actions_.fitRect(line->lineFrame(), margins);
    // The fallback focuses with no delay, unlike the other branches, which pass on the delay from
    // the request.
    if (focused) focus(focused, 0, true);
    platform::NotificationCenter::defaultCenter().post(kGVHidePOIMiniDetailNotification);
    return;
  }
  // No mode, or an unknown one: the map stays where it is unless a stop has the focus.
  if (!focused) return;
  if (actions_.centre) actions_.centre(focused->coordinate(), kFocusLevel);
  focus(focused, delay, false);
}

// Makes one segment per stop index, running to the next stop's index and for the last stop to the
// final point. With indices 0, 4, 9 and 12 points the segments are 0-4, 4-9 and 9-11, so
// neighbours share a point.
std::vector<OverlayLineInfo> BuslineOverlay::segmentsOf(const JsonBuslineInfo& line) {
  std::vector<OverlayLineInfo> segments;
  const auto& indices = line.annotationIndexOnline();
  // The subtraction is done on a signed value: an empty course gives -1, which is raised to 0.
  const int32_t last = std::max<int32_t>(int32_t(line.points().size()) - 1, 0);
  for (size_t i = 0; i < indices.size(); ++i) {
    OverlayLineInfo segment;
    segment.startIndex = indices[i];
    segment.endIndex = i + 1 < indices.size() ? indices[i + 1] : last;
    segment.style = kSegmentStyle;
    segments.push_back(segment);
  }
  return segments;
}

// Replaces the course in the overlay's own route group. Without a line it passes empty lists,
// which leaves the group empty.
void BuslineOverlay::showSelectedBuslineRoute() {
  if (actions_.clearRouteGroup) actions_.clearRouteGroup(kOverlayType);
  const auto line = manager_->selectedBusline();
  std::vector<double> pairs;
  std::vector<OverlayLineInfo> segments;
  if (line) {
    segments = segmentsOf(*line);
    pairs.reserve(line->points().size() * 2);
    for (const RoutePoint& p : line->points()) {
      // Longitude goes first. Each point adds two doubles, while the segment indices count points.
      pairs.push_back(CoordinateTransformer::clientXToLongitude(p.x));
      pairs.push_back(CoordinateTransformer::clientYToLatitude(p.y));
    }
  }
  if (actions_.showRoute) actions_.showRoute(pairs, segments, kOverlayType);
  if (actions_.setSelectedRoute) actions_.setSelectedRoute(0, kOverlayType);
}
