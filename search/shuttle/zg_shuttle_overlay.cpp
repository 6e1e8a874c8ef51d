/*
 * Projects bus positions from degrees to map points and dresses the marker views, new or reused,
 * with one fixed look.
 */
#include "search/shuttle/zg_shuttle_overlay.hpp"

#include <cmath>

#include "markers/gv_annotation_view.hpp"

_ZGMapPoint ZGShuttleAnnotation::coordinate() const {
  constexpr double kWorld = 268435456.0;  // 2^28
  // Web Mercator on a square world 2^28 units wide, y growing southwards: longitude 0, latitude 0
  // gives the centre, (134217728, 134217728).
  const double x = (pointX + 180.0) / 360.0 * kWorld;
  const double y = (180.0 - std::log(std::tan((pointY + 90.0) * M_PI / 360.0)) * 180.0 / M_PI) / 360.0 * kWorld;
  return _ZGMapPoint{int32_t(x), int32_t(y)};
}

std::shared_ptr<GVAnnotationView> ZGShuttleOverlay::viewForAnnotation(const std::shared_ptr<GVAnnotation>& annotation,
                                                                      std::shared_ptr<GVAnnotationView> reusingView) {
  std::shared_ptr<GVAnnotationView> view = std::move(reusingView);
  if (view) {
    view->setAnnotation(annotation);
  } else {
    view = std::make_shared<GVAnnotationView>(annotation);
  }
  view->setUserInteractionEnabled(false);
  view->setCanShowCallout(false);
  view->setImageName(kImageName);
  view->setAnchorPoint(platform::Point{12.0, 12.0});
  return view;
}
