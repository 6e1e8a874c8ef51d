#pragma once
// POISearchResultOverlay: the places of the current keyword search as numbered markers (1 to 10
// in page order), plus a marker for the centre place of a search around a point. It keeps no
// search state: every GVPOIResultChangedNotification rebuilds the markers from the search
// manager's current page. After an answer (GVAnimateSearchResultNotification) the map stops
// following the user, the camera fits the markers and, unless the list is to be shown, the
// chosen marker opens its callout. Main thread only.
#include <functional>
#include <memory>
#include <string_view>

#include "markers/place_marker_overlay.hpp"
#include "platform/foundation/notification_center.hpp"
#include "search/poi_search_data_manager.hpp"

// No object; posted when an answer is to be shown as a list. No screen observes it yet.
inline constexpr std::string_view GVShowSearchListNotification = "GVShowSearchListNotification";

class POISearchResultOverlay : public PlaceMarkerOverlay {
 public:
  static constexpr const char* kCentreImageName = "marker_poi_center.png";
  static constexpr const char* kNumberedImageFormat = "marker_poi_%d.png";
  // A side of the fitted rectangle is at least this long (map-point units).
  static constexpr int32_t kMinimumSide = 1000;
  static constexpr int32_t kSingleResultScale = 15;

  // Shows the shared manager's results, or the given manager's.
  explicit POISearchResultOverlay(std::shared_ptr<POISearchDataManager> manager = nullptr);
  ~POISearchResultOverlay() override;

  // Whether the favourites show the place already (their overlay draws it). The favourites sit
  // beside search, so the launch plugs their manager in for every result overlay; none until set.
  using FavoriteQuery = std::function<bool(const JsonPOIInfo&)>;
  static void setFavoriteQuery(FavoriteQuery query);

  int type() const override { return GVOverlayTypePOISearchResult; }
  void doLoad() override;
  std::shared_ptr<GVAnnotationView> viewForAnnotation(const std::shared_ptr<GVAnnotation>& annotation,
                                                      std::shared_ptr<GVAnnotationView> reusingView) override;

  void handlePOIResultChanged(const platform::Notification& notification);
  void handleAnimateSearchResult(const platform::Notification& notification);
  // Fits the camera to the markers and selects one: {"showList": bool, "selected": index}.
  void refreshSearchResultLayer(const platform::Value& options);

 private:
  std::shared_ptr<POISearchDataManager> manager_;
  platform::ObserverToken resultChanged_, animate_;
};
