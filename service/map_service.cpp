#include "service/map_service.hpp"

#include <filesystem>

#include "service/analytics_upload_handler.hpp"
#include "service/map_block_handler.hpp"
#include "service/offline_package_handler.hpp"
#include "service/reverse_geocoding_handler.hpp"
#include "service/route_handler.hpp"
#include "service/satellite_tile_handler.hpp"

namespace {
constexpr size_t kTaxiFleetSize = 24;
}

std::unique_ptr<MapService> MapService::load(const std::string& dataRoot, std::string& error) {
  auto service = std::make_unique<MapService>();
  service->data_ = ServiceMapData::load(dataRoot, error);
  if (!service->data_) return nullptr;
  service->tiles_ = std::make_unique<AerialTileRenderer>(service->data_->dataRoot());
  if (!service->tiles_->ready()) {
    error = "the tile renderer cannot read " + service->data_->dataDirectory();
    return nullptr;
  }
  service->traffic_ = std::make_unique<TrafficService>(*service->data_);
  // Street view is optional: a data folder without sample panoramas simply has none, but a
  // damaged panorama list is refused like damaged map data.
  if (StreetViewService::present(service->data_->dataRoot())) {
    service->streetView_ = StreetViewService::load(service->data_->dataRoot(), error);
    if (!service->streetView_) return nullptr;
  }
  std::vector<int> cities;
  for (size_t i = 0; i < service->data_->config().cities.size(); ++i) cities.push_back(static_cast<int>(i));
  service->taxi_ = std::make_unique<TaxiService>(
      std::make_shared<TaxiFleet>(service->data_->dataDirectory(), kTaxiFleetSize), std::move(cities));
  // Routing is optional too: a data folder without a road network answers no route searches.
  const std::string roads = service->data_->dataDirectory() + "roadnet.json";
  if (std::filesystem::exists(roads)) {
    service->roads_ = RoadNetwork::load(roads, error);
    if (!service->roads_) return nullptr;
    service->places_ = std::make_unique<PlaceSearchService>(*service->roads_, service->data_->dataDirectory());
  }
  service->statistics_ = std::make_unique<StatisticsService>(service->data_->dataRoot());
  return service;
}

ServiceAnswer MapService::answer(std::string_view target, int64_t unixSeconds) {
  auto request = ServiceRequest::parse(target);
  // The dots' query sends its texts in GB 18030.
  if (auto gb = target.find("qt=synmks") == std::string_view::npos
                    ? std::nullopt
                    : ServiceRequest::parse(target, platform::TextEncoding::GB18030);
      gb && gb->path.empty() && gb->value("qt") && *gb->value("qt") == "synmks") {
    request = std::move(gb);
  }
  if (!request) return ServiceAnswer::badRequest("malformed request target");
  const std::string& path = request->path;
  if (path == "mobile_map") return answerMapBlock(*data_, *request);
  if (path == "sate") return answerSatelliteTileSet(*tiles_, *request);
  if (path.starts_with("sateTiles/")) return answerSatelliteTile(*tiles_, *request);
  if (streetView_ && StreetViewService::handles(path)) return streetView_->answer(*request);
  if (StatisticsService::handlesPath(path)) return statistics_->answerSplashPicture(*request);
  if (path == "loc") {
    return roads_ ? answerReverseGeocoding(*roads_, *request) : ServiceAnswer::notFound("no named places here");
  }
  if (path == "city_data_ver") {
    return packages_ ? answerCityDataVersion(*packages_, *request) : ServiceAnswer::notFound("no offline packages here");
  }
  if (path.empty()) {
    // The route and place server's query-string services.
    const std::string* service = request->value("qt");
    if (!service) return ServiceAnswer::badRequest("qt names no service");
    if (*service == "rtt") return traffic_->answer(*request, unixSeconds);
    if (roads_ && isRouteSearchService(*service)) return answerRouteSearch(*roads_, *request, *service);
    if (places_ && PlaceSearchService::handles(*service)) return places_->answer(*request, *service);
    return ServiceAnswer::notFound("qt names no service here");
  }
  return ServiceAnswer::notFound("no endpoint here");
}

ServiceAnswer MapService::answerPost(std::string_view target, const std::vector<uint8_t>& body,
                                     const std::string& clientAddress, int64_t unixMilliseconds) {
  const auto request = ServiceRequest::parse(target);
  if (!request) return ServiceAnswer::badRequest("malformed request target");
  if (request->path == "analytics/upload") return answerAnalyticsUpload(body, clientAddress, unixMilliseconds);
  if (request->path.empty() && request->query.empty() && StatisticsService::handles(body)) {
    return statistics_->answer(body, clientAddress, unixMilliseconds / 1000, packages_.get());
  }
  // The packet service: taxi packets on the root path.
  if (request->path.empty() && request->query.empty()) return taxi_->answer(body, unixMilliseconds / 1000.0);
  return ServiceAnswer::notFound("no endpoint here");
}

