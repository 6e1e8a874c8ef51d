/*
 * Forwards the marker layer's questions and requests to functions plugged in beforehand. The
 * setters and the callers share one record of function slots; setting a slot again replaces its
 * function, and an empty function restores the default. Callers test the slot first, so a call
 * before anything is plugged in does nothing or gives a fixed answer.
 */
#include "markers/gv_marker_layer_services.hpp"

#include <utility>

namespace {

struct Services {
  std::function<bool()> taxiModule;
  std::function<bool(const GVAnnotation&)> userLocation;
  std::function<void()> clearReversePoint;
  std::function<void(std::shared_ptr<GVAnnotation>)> openCircumSearch;
  std::function<bool()> locationShareMap;
};

// Built on the first call, so a setter that runs during another file's static initialisation still
// finds the record constructed.
Services& services() {
  static Services s;
  return s;
}

}  // namespace

void GVMarkerLayerServices::setTaxiModuleQuery(std::function<bool()> query) { services().taxiModule = std::move(query); }
bool GVMarkerLayerServices::isInTaxiModule() { return services().taxiModule && services().taxiModule(); }

void GVMarkerLayerServices::setUserLocationQuery(std::function<bool(const GVAnnotation&)> query) {
  services().userLocation = std::move(query);
}
bool GVMarkerLayerServices::isUserLocation(const GVAnnotation& annotation) {
  return services().userLocation && services().userLocation(annotation);
}

void GVMarkerLayerServices::setReversePointClearer(std::function<void()> clear) {
  services().clearReversePoint = std::move(clear);
}
void GVMarkerLayerServices::clearReversePoint() {
  if (services().clearReversePoint) services().clearReversePoint();
}

void GVMarkerLayerServices::setCircumSearchOpener(std::function<void(std::shared_ptr<GVAnnotation>)> open) {
  services().openCircumSearch = std::move(open);
}
void GVMarkerLayerServices::openCircumSearch(std::shared_ptr<GVAnnotation> centre) {
  if (services().openCircumSearch) services().openCircumSearch(std::move(centre));
}

void GVMarkerLayerServices::setNotLocationShareMapQuery(std::function<bool()> query) {
  services().locationShareMap = std::move(query);
}
// An empty slot answers true here, unlike the other queries. The slot already holds the "not the
// sharing map" answer, so it is returned without negation.
bool GVMarkerLayerServices::isNotLocationShareMap() {
  return !services().locationShareMap || services().locationShareMap();
}
