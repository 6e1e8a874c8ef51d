#pragma once
// ReversePointResultOverlay: the long-pressed map point of ReversePointDataManager as one marker
// with its callout. A newly held point drops onto the map; the same point filled in by its lookup
// only lays its open callout out again. Main thread only.
#include <memory>

#include "markers/place_marker_overlay.hpp"
#include "platform/foundation/notification_center.hpp"
#include "search/reverse_point_data_manager.hpp"

class ReversePointResultOverlay : public PlaceMarkerOverlay {
 public:
  static constexpr const char* kImageName = "marker_selected.png";
  static constexpr platform::Point kAnchor{13, 32};

  // Shows the shared manager's point, or the given manager's.
  explicit ReversePointResultOverlay(std::shared_ptr<ReversePointDataManager> manager = nullptr);

  int type() const override { return GVOverlayTypeReversePoint; }
  void doLoad() override;
  std::shared_ptr<GVAnnotationView> viewForAnnotation(const std::shared_ptr<GVAnnotation>& annotation,
                                                      std::shared_ptr<GVAnnotationView> reusingView) override;
  // Selecting the long-pressed point shows the overlay again when it was hidden.
  bool unhidesWhenSelected() const override { return true; }
  void configView(GVAnnotationView& view);
  void handleReversePointChanged(const platform::Notification& notification);

 private:
  std::shared_ptr<ReversePointDataManager> manager_;
  platform::ObserverToken changed_;
};
