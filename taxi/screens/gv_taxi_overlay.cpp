/*
 * Gives the map one annotation per taxi and a view for each. doLoad passes on the current list, so
 * a change through setTaxis shows only after a reload.
 */
#include "taxi/screens/gv_taxi_overlay.hpp"

#include "core/coordinate_transformer.hpp"
#include "markers/gv_annotation_view.hpp"
#include "markers/gv_overlay_type.hpp"

_ZGMapPoint GVTaxiAnnotation::coordinate() const {
  return {CoordinateTransformer::serverToClientX(CoordinateTransformer::longitudeToServerX(longitude_)),
          CoordinateTransformer::serverToClientY(CoordinateTransformer::latitudeToServerY(latitude_))};
}

int GVTaxiOverlay::type() const { return GVOverlayTypeTaxi; }

void GVTaxiOverlay::doLoad() { setAnnotationSet({taxis_.begin(), taxis_.end()}); }

std::shared_ptr<GVAnnotationView> GVTaxiOverlay::viewForAnnotation(const std::shared_ptr<GVAnnotation>& annotation,
                                                                   std::shared_ptr<GVAnnotationView> reusingView) {
  // A reused view still carries its previous taxi, so every property is set again below, for new
  // and reused views alike.
  auto view = reusingView ? std::move(reusingView) : std::make_shared<GVAnnotationView>(annotation);
  view->setAnnotation(annotation);
  view->setUserInteractionEnabled(false);
  view->setCanShowCallout(false);
  // An annotation of another type yields null here and gets the ordinary taxi image.
  const auto* taxi = dynamic_cast<const GVTaxiAnnotation*>(annotation.get());
  view->setImageName(taxi && taxi->isFocus() ? kFocusedTaxiImage : kTaxiImage);
  view->setAnchorPoint({12, 12});
  return view;
}
