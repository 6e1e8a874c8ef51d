/*
 * Draws the selected route on the default map view: its line with traffic stretches, the markers
 * along it and, for a bus route, name flags. Posting kGVRouteOverlayNotification drives a redraw:
 * handleRouteOverlayChanged clears the old line and flags, calls reload, then passes fresh line
 * data to the map. doLoad turns the route's segments into markers and flags, and viewForAnnotation
 * gives a marker its image, anchor and callout rule. These steps read the route from
 * RouteSearchDataManager each time, so a new result must be stored there before the notification
 * is posted.
 */
#include "route/results/route_search_result_overlay.hpp"

#include <algorithm>
#include <cstring>

#include "core/coordinate_transformer.hpp"
#include "map/view/gv_map_view.hpp"
#include "markers/gv_callout_view.hpp"
#include "markers/gv_mini_callout_view.hpp"
#include "platform/foundation/error.hpp"
#include "platform/foundation/string_format.hpp"
#include "route/route_search_data_manager.hpp"

using platform::Value;

namespace {

constexpr const char* kStartImage = "start_point_in_map.png";
constexpr const char* kEndImage = "end_point_in_map.png";
constexpr const char* kPinImage = "marker_selected.png";
constexpr const char* kBusStationImage = "bus_station_in_map.png";
constexpr const char* kMetroStationImage = "metro_station_in_map.png";
constexpr const char* kTransferImage = "transfer_in_map.png";
constexpr const char* kWalkImage = "walk_in_map.png";
constexpr const char* kBridgeImage = "walk_bridge_in_map.png";
constexpr const char* kUnderpassImage = "walk_underground_in_map.png";
constexpr const char* kParkingImage = "icon_parking.png";

// A missing end gives an empty name, so callers may pass a null start or destination.
std::string endName(const std::shared_ptr<GVPointInfo>& point) { return point ? point->name() : std::string(); }

// Takes client coordinates, as route points hold them, and stores server coordinates in the
// content.
Value markerContent(const std::string& name, _ZGMapPoint point) {
  return Value::dictionary({{"name", name},
                            {"pointx", CoordinateTransformer::clientToServerX(point.x)},
                            {"pointy", CoordinateTransformer::clientToServerY(point.y)}});
}

// Can return null when no place is made from the content, so callers test the result before adding
// it. An empty image leaves the place without a file name, which viewForAnnotation then reads as
// an empty string.
std::shared_ptr<JsonPOIInfo> marker(Value content, const std::string& image) {
  auto place = JsonPOIInfo::initWithContent(std::move(content));
  if (place && !image.empty()) place->setImageFileName(image);
  return place;
}

// A footbridge or underpass of a walk at the route point `index`; null for another tip or an
// index outside the route.
std::shared_ptr<JsonPOIInfo> tipMarker(int32_t tipsType, int32_t index, const std::vector<RoutePoint>& points) {
  if (tipsType != 1 && tipsType != 2) return nullptr;
  if (index < 0 || static_cast<size_t>(index) >= points.size()) return nullptr;
  const RoutePoint p = points[index];
  auto tip = marker(markerContent(tipsType == 1 ? "天桥" : "地下通道", {p.x, p.y}), tipsType == 1 ? kBridgeImage : kUnderpassImage);
  if (tip) tip->setAngle(0);
  return tip;
}

// Steps back over UTF-8 continuation bytes when the cut falls inside a character. One ASCII letter
// followed by 22 three-byte characters is 67 bytes: byte 63 is inside the character that starts at
// 61, so 61 bytes are kept.
void copyName(char (&field)[64], const std::string& text) {
  // At most 63 bytes, never ending inside a character.
  size_t n = std::min(text.size(), sizeof(field) - 1);
  while (n > 0 && n < text.size() && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

}  // namespace

RouteSearchResultOverlay::RouteSearchResultOverlay() {
  // The handler captures this, so the registration must not outlast the overlay.
  observer_ = platform::NotificationCenter::defaultCenter().addMainThreadObserver(
      kGVRouteOverlayNotification, [this](const platform::Notification& n) { handleRouteOverlayChanged(n.object); });
}

// The flag's text travels inside the image name. A name over the limit is cut at a character
// boundary and so ends without its closing bracket.
std::string RouteSearchResultOverlay::flagImageName(const std::string& text) {
  std::string name = "[drawFlag:" + text + "]";
  // One byte stays free for the terminator, which doLoad copies together with the name.
  constexpr size_t kLimit = sizeof(GLMapAnnotationItem::imageName) - 1;
  if (name.size() <= kLimit) return name;
  size_t n = kLimit;
  while (n > 0 && (static_cast<uint8_t>(name[n]) & 0xC0) == 0x80) --n;
  name.resize(n);
  return name;
}

void RouteSearchResultOverlay::doLoad() {
  auto& manager = RouteSearchDataManager::defaultManager();
  const auto result = manager.result();
  const std::shared_ptr<JsonRoute> route = result ? result->selectedRoute() : nullptr;
  // Cleared before the early return, so that a missing route leaves no flags of the previous one
  // behind.
  flagItems_.clear();
  if (!route) {
    setPlaces({});
    return;
  }
  const auto& parameter = manager.searchParameter();
  const std::shared_ptr<GVPointInfo> start = parameter ? parameter->startPoint() : nullptr;
  const std::shared_ptr<GVPointInfo> dest = parameter ? parameter->destPoint() : nullptr;
  const std::vector<RoutePoint>& points = route->points();
  const auto& segments = route->segmentsTest;

  // The final order is a, then b, then the end mark and the destination pin. For a bus route this
  // puts the start mark and the walking tips after the stops.
  std::vector<std::shared_ptr<JsonPOIInfo>> a, b;
  for (size_t i = 0; i < segments.size(); ++i) {
    const RouteSegment& segment = *segments[i];
    // A segment that starts outside the route's points is skipped whole, including its parkings
    // and, for the first segment, the start mark.
    if (segment.coorStart < 0 || static_cast<size_t>(segment.coorStart) >= points.size()) continue;
    const RoutePoint p = points[segment.coorStart];
    Value content = markerContent("innerPoint", {p.x, p.y});
    if (route->isTypeBus()) {
      const auto* bus = dynamic_cast<const RouteBusSegment*>(&segment);
      std::string image;
      if (bus && (bus->type == RouteBusSegment::kBus || bus->type == RouteBusSegment::kRail)) {
        // A stop "A" on line "12" is named "A（12）".
        content.set("name", platform::stringWithFormat("%@（%@）", {bus->on, bus->name}));
        if (!bus->direction.empty()) content.set("addr", bus->direction);
        image = bus->type == RouteBusSegment::kBus ? kBusStationImage : kMetroStationImage;
      } else if (bus && bus->type == RouteBusSegment::kWalk) {
        // A walk begins where the previous leg ended, so it takes that leg's alighting stop as its
        // name. The first walk takes the name of the route's start.
        const auto* previous = i > 0 ? dynamic_cast<const RouteBusSegment*>(segments[i - 1].get()) : nullptr;
        content.set("name", i == 0 ? endName(start) : (previous ? previous->off : std::string()));
        image = bus->isTransfer ? kTransferImage : kWalkImage;
        // The station image of the leg just left wins over the transfer and walk images, which
        // therefore remain only when no bus or rail leg comes directly before.
        if (previous && previous->type == RouteBusSegment::kBus) image = kBusStationImage;
        if (previous && previous->type == RouteBusSegment::kRail) image = kMetroStationImage;
        if (auto tip = tipMarker(bus->tipsType, bus->tipsStartNum, points)) b.push_back(tip);
      }
      // Read before content is moved into the marker, because the flag may still need the name.
      const std::string markerName = content["name"].asString();
      auto m = marker(std::move(content), i == 0 ? kStartImage : image);
      if (!m) continue;
      // The first segment gets the start image whatever its type, and no flag.
      if (i == 0) {
        b.push_back(m);
        continue;
      }
      a.push_back(m);
      // The boarding stop comes first, then the line name, then the marker's own name. A walk with
      // neither of the first two is flagged with the stop where the previous leg ended.
      std::string flag = bus && !bus->on.empty() ? bus->on : (bus && !bus->name.empty() ? bus->name : markerName);
      if (!flag.empty()) {
        GLMapAnnotationItem item;
        const std::string imageName = flagImageName(flag);
        std::memcpy(item.imageName, imageName.c_str(), imageName.size() + 1);
        item.point = m->coordinate();
        item.anchorX = 0;
        item.anchorY = kFlagAnchorY;
        item.angle = m->angle();
        item.userInteractionEnabled = true;
        flagItems_.push_back(item);
      }
    } else if (route->isTypeCar()) {
      // A car route marks its start and the parkings of its segments, but not the turns between
      // them.
      if (i == 0) {
        if (auto m = marker(std::move(content), kStartImage)) b.push_back(m);
      }
      if (const auto* car = dynamic_cast<const RouteCarSegment*>(&segment)) {
        for (const RouteKeyPlace& parking : car->parkings) {
          if (auto m = marker(markerContent(parking.name, {parking.x, parking.y}), kParkingImage)) b.push_back(m);
        }
      }
    } else {
      if (i == 0) {
        content.set("name", endName(start));
        if (auto m = marker(std::move(content), kStartImage)) b.push_back(m);
      }
      if (const auto* walk = dynamic_cast<const RouteWalkSegment*>(&segment)) {
        if (auto tip = tipMarker(walk->tipsType(), walk->tipsStartNum(), points)) a.push_back(tip);
      }
    }
  }
  if (route->isTypeBus() && !flagItems_.empty()) {
    if (GVMapView* map = GVMapView::defaultMapView()) {
      map->addOpenGLOverlay(kFlagOverlayType, flagItems_.data(), static_cast<int>(flagItems_.size()));
    }
  }
  a.insert(a.end(), b.begin(), b.end());
  if (!points.empty()) {
    // The end mark sits on the last point of the line and the pin on the destination itself, since
    // the two places can differ.
    const RoutePoint last = points.back();
    if (auto m = marker(markerContent(endName(dest), {last.x, last.y}), kEndImage)) a.push_back(m);
  }
  if (dest) {
    if (auto m = marker(markerContent(dest->name(), dest->mapPoint()), kPinImage)) a.push_back(m);
  }
  setPlaces(a);
  currentRoute_ = route.get();
}

std::shared_ptr<GVAnnotationView> RouteSearchResultOverlay::viewForAnnotation(const std::shared_ptr<GVAnnotation>& annotation,
                                                                           std::shared_ptr<GVAnnotationView> reusingView) {
  // The view may have served another annotation, so image, anchor, angle and callout are all set
  // again below.
  auto view = reuse(annotation, std::move(reusingView));
  const std::shared_ptr<JsonPOIInfo> place = placeOf(annotation.get());
  const std::string image = place && place->imageFileName() ? *place->imageFileName() : std::string();
  view->setImageName(image);
  // The pin's tip sits on its point; the other marks are drawn centred there.
  view->setAnchorPoint(image == kPinImage ? platform::Point{13, 32} : platform::Point{0, 0});
  view->setAngle(place ? place->angle() : 0);
  const auto result = RouteSearchDataManager::defaultManager().result();
  const auto route = result ? result->selectedRoute() : nullptr;
  // Every marker of a bus route may open a callout, but on a car route only parkings may. With no
  // route selected, none does.
  bool callout = false;
  if (route && route->isTypeBus()) {
    callout = true;
  } else if (route && route->isTypeCar()) {
    callout = image == kParkingImage;
  } else if (route) {
    callout = image != "icon_segment_car_normal.png";
  }
  view->setCanShowCallout(callout);
  return view;
}

void RouteSearchResultOverlay::setHidden(bool hidden) {
  PlaceMarkerOverlay::setHidden(hidden);
  // The flags are a separate OpenGL overlay, so they are hidden here along with the markers.
  if (GVMapView* map = GVMapView::defaultMapView()) map->setOpenGLOverlayHidden(kFlagOverlayType, hidden);
}

// The object selects the action: a true Value redraws and fits the route, an Error leaves the
// drawing as it is, and anything else redraws without moving the map.
void RouteSearchResultOverlay::handleRouteOverlayChanged(const std::any& object) {
  const auto* value = std::any_cast<Value>(&object);
  const bool fit = value && value->asBool();
  auto& center = platform::NotificationCenter::defaultCenter();
  // Posted before the Error test, so location tracking is told to stop in that case too.
  center.post(kGVStopTrackingLocationNotification);
  if (std::any_cast<platform::Error>(&object)) return;
  GVMapView* map = GVMapView::defaultMapView();
  // This must come before reload: doLoad adds the new flags under the same overlay type, and
  // removing it afterwards would take them away.
  if (map) {
    map->clearRouteGroup(kOverlayType);
    map->removeOpenGLOverlay(kFlagOverlayType);
  }
  const auto result = RouteSearchDataManager::defaultManager().result();
  const std::shared_ptr<JsonRoute> route = result ? result->selectedRoute() : nullptr;
  reload();
  if (auto* callout = GVCalloutView::existingCalloutView()) callout->clear();
  if (auto* mini = GVMiniCalloutView::existingCalloutView()) mini->clear();
  if (!map) return;
  if (!route) {
    map->setCircleMapPoint({0, 0});
    return;
  }
  if (fit) map->setVisibleMapRect(route->frame(), platform::EdgeInsets{92, 20, 105, 20}, true);
  // An unset callback counts as permission to show several routes.
  const bool multi = !allowDisplayMultiRoute_ || allowDisplayMultiRoute_();
  if (multi && result->isTypeCar() && result->routes.size() >= 2) {
    for (size_t i = 0; i < result->routes.size(); ++i) {
      createDataForRouteTexture(*result->routes[i]);
      // The selection is made once the route with that index has been handed over: with index 1,
      // right after the second route.
      if (static_cast<int32_t>(i) == result->selectedRouteIndex) {
        map->setSelectedRoute(result->selectedRouteIndex, kOverlayType);
      }
    }
  } else {
    // Only one line is added here, so its index is 0 whatever selectedRouteIndex says.
    createDataForRouteTexture(*route);
    map->setSelectedRoute(0, kOverlayType);
  }
}

RouteLineData RouteSearchResultOverlay::routeLineData(const JsonRoute& route) {
  RouteLineData data;
  const std::vector<RoutePoint>& points = route.points();
  const int32_t k = static_cast<int32_t>(points.size());
  // Each point becomes two numbers, longitude first.
  data.coordinates.reserve(points.size() * 2);
  for (const RoutePoint& p : points) {
    data.coordinates.push_back(CoordinateTransformer::clientXToLongitude(p.x));
    data.coordinates.push_back(CoordinateTransformer::clientYToLatitude(p.y));
  }
  const auto& segments = route.segmentsTest;
  // Kept at 0 for a route without points, because std::clamp needs an upper bound not below the
  // lower one.
  const int32_t lastIndex = std::max(k - 1, 0);
  for (size_t i = 0; i < segments.size(); ++i) {
    OverlayLineInfo record;
    const int32_t start = std::clamp(segments[i]->coorStart, 0, lastIndex);
    // A segment runs up to the point where the next one starts, and the last runs to the final
    // point. With ten points and starts 0, 4 and 7 the ranges are 0–4, 4–7 and 7–9.
    const int32_t e = i + 1 < segments.size() ? std::clamp(segments[i + 1]->coorStart, 0, lastIndex) : k - 1;
    record.startIndex = start;
    // Two segments with the same start would give an empty range. With starts 4 and 4 the first
    // becomes 4–5.
    record.endIndex = e > start ? e : start + 1;
    if (route.isTypeBus()) {
      const auto* bus = dynamic_cast<const RouteBusSegment*>(segments[i].get());
      if (bus) copyName(record.name, bus->name);
      const int32_t kind = bus ? bus->type : -1;
      record.style = kind == RouteBusSegment::kWalk ? 4 : kind == RouteBusSegment::kRail ? 5 : 0;
    } else {
      if (const auto* car = dynamic_cast<const RouteCarSegment*>(segments[i].get())) copyName(record.name, car->roadName);
      if (const auto* walk = dynamic_cast<const RouteWalkSegment*>(segments[i].get())) copyName(record.name, walk->roadName);
      record.style = route.isTypeCar() ? 0 : 5;
    }
    data.segments.push_back(record);
  }
  for (const std::vector<RouteTraffic>& entry : route.traffics) {
    // A stretch must lie on the route's points: one outside them is left out.
    if (entry.empty() || entry[0].from < 0 || entry[0].to < entry[0].from || entry[0].to >= k) continue;
    OverlayLineInfo record;
    record.startIndex = entry[0].from;
    record.endIndex = entry[0].to;
    record.style = entry[0].color;
    record.speed = entry[0].speed;
    data.traffic.push_back(record);
  }
  return data;
}

void RouteSearchResultOverlay::createDataForRouteTexture(const JsonRoute& route) {
  GVMapView* map = GVMapView::defaultMapView();
  if (!map) return;
  const RouteLineData data = routeLineData(route);
  // The first count is of single numbers, twice the number of points. The arrays belong to a
  // local, so the pointers are valid only during this call.
  map->showRoute(data.coordinates.data(), static_cast<int>(data.coordinates.size()), static_cast<int>(data.segments.size()),
                 data.segments.data(), static_cast<int>(data.traffic.size()), data.traffic.empty() ? nullptr : data.traffic.data(),
                 kOverlayType);
}
