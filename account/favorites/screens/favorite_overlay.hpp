#pragma once
// FavoriteOverlay: a star for every favourite place on the map, none while the favourites are
// hidden; it reloads whenever the favourites change. A star's callout offers the overlay's
// default buttons; its other left button opens street view at the place. Main thread only.
#include <memory>

#include "account/favorites/favorite_data_manager.hpp"
#include "markers/place_marker_overlay.hpp"
#include "platform/foundation/notification_center.hpp"

class FavoriteOverlay : public PlaceMarkerOverlay {
 public:
  static constexpr const char* kImageName = "star.png";

  // The shared favourites, or the given manager's.
  explicit FavoriteOverlay(std::shared_ptr<FavoriteDataManager> manager = nullptr);

  // The overlay the main map shows (the last one made), or null.
  static std::shared_ptr<FavoriteOverlay> current();
  void setAsCurrent();

  int type() const override { return GVOverlayTypeFavorite; }
  void doLoad() override;
  std::shared_ptr<GVAnnotationView> viewForAnnotation(const std::shared_ptr<GVAnnotation>& annotation,
                                                      std::shared_ptr<GVAnnotationView> reusingView) override;

 private:
  std::shared_ptr<FavoriteDataManager> manager_;
  platform::ObserverToken changed_;
};
