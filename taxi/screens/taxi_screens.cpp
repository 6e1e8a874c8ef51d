/*
 * Ties the map and marker code to the taxi order data through two small adapters and two
 * callbacks. They keep no state of their own: each call asks the shared data manager, or the map,
 * at that moment.
 */
#include "taxi/screens/taxi_screens.hpp"

#include <memory>

#include "map/view/gv_map_view.hpp"
#include "map/view/gv_user_location.hpp"
#include "markers/gv_marker_layer_services.hpp"
#include "markers/location_overlay.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "taxi/order/gv_taxi_data_mgr.hpp"
#include "taxi/protocol/taxi_protocol_engine.hpp"

namespace {

// The voice manager is fetched anew on each call, so no pointer to it is held between calls.
class OrderVoicePlayer final : public GVVoiceOrderPlayer {
 public:
  bool isPlaying() const override { return GVTaxiDataMgr::sharedTaxiDataMgr().voiceMgr()->isPlaying(); }
  void startPlayVoice() override { GVTaxiDataMgr::sharedTaxiDataMgr().voiceMgr()->startPlayVoice(); }
  void stopPlayVoice() override { GVTaxiDataMgr::sharedTaxiDataMgr().voiceMgr()->stopPlayVoice(); }
};

class OrderLocationName final : public GVMyLocationNameSink {
 public:
  void setMyLocationName(const std::string& name) override { GVTaxiDataMgr::sharedTaxiDataMgr().setMyLocationName(name); }
};

}  // namespace

void plugTaxiScreens() {
  // Function statics, so a repeated call would hand out the same two adapters again.
  static platform::NeverDestroyed<std::shared_ptr<OrderVoicePlayer>> player(std::make_shared<OrderVoicePlayer>());
  static platform::NeverDestroyed<std::shared_ptr<OrderLocationName>> name(std::make_shared<OrderLocationName>());
  GVMarkerLayerServices::setTaxiModuleQuery([] { return GVTaxiDataMgr::sharedTaxiDataMgr().isInTaxiModule(); });
  LocationOverlay::setVoiceOrderPlayer(player.get());
  GVUserLocation::setMyLocationNameSink(name.get());
  // The taxi server learns the city at the centre of the main map with each order's head.
  TaxiProtocolEngine::setClientFieldsSource([] {
    TaxiClientFields fields = TaxiProtocolEngine::deviceClientFields();
    // With no main map yet, the city stays as deviceClientFields left it.
    if (GVMapView* map = GVMapView::defaultMapView()) fields.city = map->currentCity();
    return fields;
  });
}
