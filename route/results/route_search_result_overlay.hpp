#pragma once
// RouteSearchResultOverlay: the selected route of the current route result on the map. Its
// markers (start, end, destination pin, a bus plan's stations and transfers, footbridges and
// underpasses, car parks) are overlay type 3; the route lines go to the map view's route group 3,
// and a bus plan's station flags, drawn by the engine itself, to the engine overlay 14.
//
// It reads nothing of the answer itself: every load shows the `selectedRoute` of
// RouteSearchDataManager's result, with the names of the ends from its search parameter. The
// route lines are rebuilt only by kGVRouteOverlayNotification (object: a platform::Value bool,
// "also fit the map to the route"; none means no; a platform::Error does nothing but stop the
// tracking), after the markers were reloaded.
//
// Point indices from the answer are checked against the route's point list: a marker at an index
// outside it is skipped and a line record is clamped into it.
//
// Main thread only. The main screen makes one and keeps it for its life.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "map/engine/gl_map_annotation_item.hpp"
#include "markers/place_marker_overlay.hpp"
#include "platform/foundation/notification_center.hpp"
#include "route/model/json_route.hpp"

inline constexpr const char* kGVRouteOverlayNotification = "GVRouteOverlayNotification";

// One route's line as the map view takes it: longitude and latitude pairs, a record per segment
// and a record per traffic stretch.
struct RouteLineData {
  std::vector<double> coordinates;
  std::vector<OverlayLineInfo> segments;
  std::vector<OverlayLineInfo> traffic;
};

class RouteSearchResultOverlay : public PlaceMarkerOverlay {
 public:
  static constexpr int kOverlayType = 3;
  static constexpr int kFlagOverlayType = 14;
  static constexpr int32_t kFlagAnchorY = 40;

  RouteSearchResultOverlay();

  int type() const override { return kOverlayType; }
  void doLoad() override;
  std::shared_ptr<GVAnnotationView> viewForAnnotation(const std::shared_ptr<GVAnnotation>& annotation,
                                                      std::shared_ptr<GVAnnotationView> reusingView) override;
  void setHidden(bool hidden) override;

  // The redraw on kGVRouteOverlayNotification.
  void handleRouteOverlayChanged(const std::any& object);
  // Hands one route's line to the default map view (added to route group 3).
  void createDataForRouteTexture(const JsonRoute& route);
  static RouteLineData routeLineData(const JsonRoute& route);
  // "[drawFlag:text]", cut to the 127 bytes the engine's name field holds (never inside a
  // character).
  static std::string flagImageName(const std::string& text);

  // The route the last marker load was built for (not owned; null before the first).
  const JsonRoute* currentRoute() const { return currentRoute_; }
  void setCurrentRoute(const JsonRoute* route) { currentRoute_ = route; }
  // The flag labels of the last load of a bus plan.
  const std::vector<GLMapAnnotationItem>& flagItems() const { return flagItems_; }

  // The main screen's answer whether alternative routes are drawn too (not in route preview);
  // without one they are.
  void setAllowDisplayMultiRoute(std::function<bool()> allow) { allowDisplayMultiRoute_ = std::move(allow); }

 private:
  const JsonRoute* currentRoute_ = nullptr;
  std::vector<GLMapAnnotationItem> flagItems_;
  std::function<bool()> allowDisplayMultiRoute_;
  platform::ObserverToken observer_;
};
