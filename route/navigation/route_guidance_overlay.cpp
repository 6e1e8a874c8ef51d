/*
 * Keeps two map markers in step with the manager's current result. A result notification calls
 * reload(), doLoad() builds the marker set from the first and last route points, and
 * viewForAnnotation() dresses a new or reused view for a marker.
 */
#include "route/navigation/route_guidance_overlay.hpp"

#include "core/place/json_poi_info.hpp"
#include "markers/gv_place_annotation.hpp"

namespace {

std::shared_ptr<JsonPOIInfo> endMarker(const char* name, _RouteGuidanceMapPoint point, const char* image) {
  // The marker is made from a place record so that the picture and angle travel with the point
  // until viewForAnnotation reads them back.
  platform::Value dictionary = platform::Value::dictionary({{"name", name}, {"pointx", point.x}, {"pointy", point.y}});
  auto place = JsonPOIInfo::initWithDictionary(dictionary);
  if (place) {
    place->setImageFileName(std::string(image));
    place->setAngle(0);
  }
  return place;
}

}  // namespace

RouteGuidanceOverlay::RouteGuidanceOverlay(std::shared_ptr<RouteNavigationDataManager> manager)
    : manager_(std::move(manager)) {
  resultObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
      kGVRouteGuidanceResultChangedNotification, [this](const platform::Notification& n) {
        // A notification carrying an error brings no new result, so the present markers stay.
        if (n.object.type() == typeid(platform::Error)) return;
        reload();
      });
}

void RouteGuidanceOverlay::doLoad() {
  const auto& result = manager_->result();
  // With no result or fewer than two points, the empty set takes the old markers away.
  if (!result || result->mapPointsCount() <= 1) {
    setAnnotationSet({});
    return;
  }
  std::vector<std::shared_ptr<GVAnnotation>> markers;
  if (auto start = endMarker("起点", result->mapPoints().front(), "start_point_in_map.png")) {
    markers.push_back(GVPlaceAnnotation::forPlace(start));
  }
  if (auto end = endMarker("终点", result->mapPoints().back(), "end_point_in_map.png")) {
    markers.push_back(GVPlaceAnnotation::forPlace(end));
  }
  setAnnotationSet(std::move(markers));
}

std::shared_ptr<GVAnnotationView> RouteGuidanceOverlay::viewForAnnotation(const std::shared_ptr<GVAnnotation>& annotation,
                                                                          std::shared_ptr<GVAnnotationView> reusingView) {
  std::shared_ptr<GVAnnotationView> view = reusingView ? std::move(reusingView) : std::make_shared<GVAnnotationView>(annotation);
  // A reused view still carries its former annotation, so the annotation, picture and angle are
  // set again every time.
  view->setAnnotation(annotation);
  const auto* marker = dynamic_cast<const GVPlaceAnnotation*>(annotation.get());
  const JsonPOIInfo* place = marker ? marker->place().get() : nullptr;
  view->setImageName(place && place->imageFileName() ? *place->imageFileName() : std::string());
  view->setAnchorPoint({12, 12});
  view->setAngle(place ? place->angle() : 0);
  view->setCanShowCallout(false);
  return view;
}
