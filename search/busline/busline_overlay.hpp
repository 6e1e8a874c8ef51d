#pragma once
// BuslineOverlay: the selected bus or metro line on the map. Its markers are the line's stops
// (start and end marked apart); its course is the map's route group of its type. Each time the
// line or its focus changes it moves the map in one of three ways: "full" fits the whole line,
// "adaptive" opens at the stop nearest the user when one lies within 2000 m and otherwise fits
// the line, and no mode centres on the focused stop.
//
// The main map screen makes the one instance and adds it to the map view. What the overlay does
// to the map goes through BuslineMapActions (the standard ones use the shared map view), so the
// presentation is told without a map. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "map/engine/gl_map_annotation_item.hpp"
#include "map/view/gv_rect.hpp"
#include "markers/gv_overlay.hpp"
#include "markers/gv_overlay_type.hpp"
#include "markers/gv_place_annotation.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/graphics/geometry.hpp"
#include "search/busline/busls_data_manager.hpp"

// Posted with a dictionary {"presentationMode": "full" | "adaptive", "delay": seconds}, each optional.
inline constexpr std::string_view GVSelectedBusLinePresentationChangedNoitfication =
    "GVSelectedBusLinePresentationChangedNoitfication";

// A stop as a marker model: opening its callout moves the line's focus to it.
class BusStationAnnotation : public GVPlaceAnnotation {
 public:
  explicit BusStationAnnotation(std::shared_ptr<JsonBusStationPOIInfo> stop)
      : GVPlaceAnnotation(stop), stop_(std::move(stop)) {}
  const std::shared_ptr<JsonBusStationPOIInfo>& stop() const { return stop_; }
  void calloutWillAppear() override { stop_->calloutWillAppear(); }

 private:
  std::shared_ptr<JsonBusStationPOIInfo> stop_;
};

struct BuslineMapActions {
  std::function<void(int type)> clearRouteGroup;
  // Longitude, latitude pairs; an empty list leaves the group empty.
  std::function<void(const std::vector<double>& pairs, const std::vector<OverlayLineInfo>& segments, int type)> showRoute;
  std::function<void(int index, int type)> setSelectedRoute;
  std::function<void(const GVRect& rect, const platform::EdgeInsets& padding)> fitRect;
  std::function<void(_ZGMapPoint point, int level)> centre;
  std::function<std::optional<_ZGMapPoint>()> userPosition;
  std::function<void()> clearCallouts;
  static BuslineMapActions standard();
};

class BuslineOverlay : public GVOverlay {
 public:
  static constexpr int kOverlayType = GVOverlayTypeBusline;
  static constexpr int kFocusLevel = 15;
  static constexpr int kSegmentStyle = 5;
  static constexpr double kPresentationDelaySeconds = 0.9;
  static constexpr const char* kStartImage = "start_point_in_map.png";
  static constexpr const char* kEndImage = "end_point_in_map.png";
  static constexpr const char* kBusStopImage = "bus_stop_in_map.png";
  static constexpr const char* kMetroStationImage = "metro_station_in_map.png";

  explicit BuslineOverlay(std::shared_ptr<BuslsDataManager> manager = nullptr,
                          BuslineMapActions actions = BuslineMapActions::standard());

  int type() const override { return kOverlayType; }
  void doLoad() override;
  std::shared_ptr<GVAnnotationView> viewForAnnotation(const std::shared_ptr<GVAnnotation>& annotation,
                                                      std::shared_ptr<GVAnnotationView> reusingView) override;
  bool respondsToClickCalloutView() const override { return true; }
  void clickCalloutView(GVCalloutView&) override {}

  void handleSelectedBuslineUpdate(const platform::Notification& notification);
  void handleSelectedBuslinePresentationChanged(const platform::Value& request);
  void showSelectedBuslineRoute();

  // The marker model of a stop of the selected line (null when it shows none).
  std::shared_ptr<GVAnnotation> annotationForStop(const JsonBusStationPOIInfo* stop) const;
  // The course segments the map is given for a line.
  static std::vector<OverlayLineInfo> segmentsOf(const JsonBuslineInfo& line);

 private:
  void focus(const std::shared_ptr<JsonBusStationPOIInfo>& stop, double delaySeconds, bool notCentered);

  std::shared_ptr<BuslsDataManager> manager_;
  BuslineMapActions actions_;
  std::unordered_map<const JsonBusStationPOIInfo*, std::shared_ptr<BusStationAnnotation>> annotations_;
  platform::ObserverToken updateObserver_;
  platform::ObserverToken presentationObserver_;
};
