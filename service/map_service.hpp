#pragma once
// The stand-in for the maker's servers: routes a request to the handler of its endpoint family
// and returns the answer. Plain functions of the request and the time, so tests call it without
// sockets; http_service.hpp puts it on 127.0.0.1.
//
// Endpoints (one handler file per family):
//   "mobile_map?…"              map blocks              map_block_handler
//   "sateTiles/…", "sate?dt=…"  satellite tiles         satellite_tile_handler
//   "?qt=rtt…" (root path)      real-time traffic       traffic_handler
//   POST to the root path        taxi packets            taxi_handler
//   "sv", "photos", "mthumb",   street view             streetview_handler (when the data root
//   "multile", "image"                                   holds streetview/panoramas.json)
//   POST "analytics/upload"     analytics envelopes     analytics_upload_handler
//   "city_data_ver?ver=N"       offline update info     offline_package_handler
//   POST to the root path: a    statistics uploads,      statistics_handler
//   statistics packet           configuration checks
//   "splash/<name>.png"         splash pictures          statistics_handler
// (offline packages, "….zip" with byte ranges, are served by package_http_server on a port of
// their own)
//   "?qt=carnav|walk|bus…"      route searches          route_handler (when the data hold
//                                                        "roadnet.json")
//   "loc?…&px=…&py=…"           reverse geocoding       reverse_geocoding_handler (the same)
//   "?qt=mpoi|rn|synmks…"       place search, dots      place_search_handler (likewise)
// The root path is the route and place server: its services are told apart by "qt", and a new
// one is one more entry in the query-service table of map_service.cpp.
//
// Any thread: the data are read-only and the tile renderer locks itself.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "service/aerial_tile_renderer.hpp"
#include "service/road_network.hpp"
#include "service/offline_package_store.hpp"
#include "service/place_search_handler.hpp"
#include "service/service_answer.hpp"
#include "service/service_map_data.hpp"
#include "service/taxi_handler.hpp"
#include "service/statistics_handler.hpp"
#include "service/streetview_handler.hpp"
#include "service/traffic_handler.hpp"

class MapService {
 public:
  // Reads the data folder (holding "data/v2/"); nothing, with the reason, when its
  // configuration cannot be read.
  static std::unique_ptr<MapService> load(const std::string& dataRoot, std::string& error);

  // Answers one request target ("/path?query") at the given time (seconds since 1970).
  ServiceAnswer answer(std::string_view target, int64_t unixSeconds);
  // Answers one posted request: its target, body and the client's address.
  ServiceAnswer answerPost(std::string_view target, const std::vector<uint8_t>& body, const std::string& clientAddress,
                           int64_t unixMilliseconds);

  const ServiceMapData& data() const { return *data_; }
  AerialTileRenderer& tiles() { return *tiles_; }
  const TrafficService& traffic() const { return *traffic_; }
  // The offline city packages; null when the service has none.
  const OfflinePackageStore* packages() const { return packages_.get(); }
  void setPackages(std::unique_ptr<OfflinePackageStore> packages) { packages_ = std::move(packages); }
  StatisticsService& statistics() { return *statistics_; }
  // Place search; null without "roadnet.json".
  const PlaceSearchService* placeSearch() const { return places_.get(); }

 private:
  std::unique_ptr<ServiceMapData> data_;
  std::unique_ptr<AerialTileRenderer> tiles_;
  std::unique_ptr<TrafficService> traffic_;
  std::unique_ptr<TaxiService> taxi_;
  std::unique_ptr<StreetViewService> streetView_;  // null without sample panoramas
  std::unique_ptr<OfflinePackageStore> packages_;
  std::unique_ptr<StatisticsService> statistics_;
  std::unique_ptr<RoadNetwork> roads_;             // null without "roadnet.json"
  std::unique_ptr<PlaceSearchService> places_;     // likewise
};
