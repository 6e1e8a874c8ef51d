/*
 * Builds the services over one data folder and routes each request to one of them. Loading goes in
 * dependency order, since later services are built from earlier ones, and a service that is not
 * available stays a null pointer. GET requests are told apart by path first and, on the root path,
 * by "qt"; POST requests by path first and, on the bare root path, by what the body holds. The
 * first matching test answers, so the order of the tests is part of the routing.
 */
#include "service/map_service.hpp"

#include <filesystem>

#include "service/analytics_upload_handler.hpp"
#include "service/featured_apps_page.hpp"
#include "service/group_buy_handler.hpp"
#include "service/map_block_handler.hpp"
#include "service/offline_package_handler.hpp"
#include "service/reverse_geocoding_handler.hpp"
#include "service/navigation_reply.hpp"
#include "service/route_handler.hpp"
#include "service/route_point_search_handler.hpp"
#include "service/satellite_tile_handler.hpp"
#include "service/taxi_cities.hpp"

namespace {
constexpr size_t kTaxiFleetSize = 24;
}

// Returns null at the first step that fails; the half-built service and all it owns are then
// released by the unique_ptr.
std::unique_ptr<MapService> MapService::load(const std::string& dataRoot, std::string& error) {
  auto service = std::make_unique<MapService>();
  service->data_ = ServiceMapData::load(dataRoot, error);
  if (!service->data_) return nullptr;
  // Needs data_, which supplies the root folder, so the check for a failed data load has to come
  // first.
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
  // Only a missing optional stops the load. A list that was read but is empty passes this test and
  // is handed to the taxi service.
  std::optional<std::vector<int>> taxiCities = loadTaxiOpenCities(service->data_->dataRoot(), error);
  if (!taxiCities) return nullptr;
  service->taxi_ = std::make_unique<TaxiService>(
      std::make_shared<TaxiFleet>(service->data_->dataDirectory(), kTaxiFleetSize), std::move(*taxiCities));
  // Routing is optional too: a data folder without a road network answers no route searches.
  const std::string roads = service->data_->dataDirectory() + "roadnet.json";
  if (std::filesystem::exists(roads)) {
    // Once the file exists it must load: a network that cannot be read fails the whole service
    // instead of leaving routing off.
    service->roads_ = RoadNetwork::load(roads, error);
    if (!service->roads_) return nullptr;
    // From here the order matters: the place search is built from the roads, and the details,
    // suggestions, deals and bus lines all take its catalogue, so places_ must be set before them.
    service->places_ = std::make_unique<PlaceSearchService>(*service->roads_, service->data_->dataDirectory());
    // The panorama sites are passed as null when there is no street view, which is why streetView_
    // is settled before this block.
    service->placeDetails_ = std::make_unique<PlaceDetailService>(
        service->places_->catalog(), *service->roads_, service->streetView_ ? &service->streetView_->sites() : nullptr);
    service->suggestions_ = std::make_unique<PlaceSuggestionService>(service->places_->catalog());
    service->groupBuy_ = std::make_unique<GroupBuyService>(service->places_->catalog());
    service->busLines_ = std::make_unique<BusLines>(*service->roads_, service->places_->catalog());
    // The bus lines are built from the catalogue of places_, so they can only be handed back to it
    // afterwards. The pointer is a borrowed one; busLines_ keeps ownership.
    service->places_->setBusLines(service->busLines_.get());
    service->shuttles_ = std::make_unique<ShuttleService>(*service->roads_);
  }
  service->statistics_ = std::make_unique<StatisticsService>(service->data_->dataRoot());
  // Both links are made only for services that exist, so the statistics service has to be created
  // after the optional ones were decided.
  if (service->places_) service->statistics_->setPlaceCatalog(&service->places_->catalog());
  if (service->streetView_) service->statistics_->setPanoramaSites(&service->streetView_->sites());
  // Only the path is put together here; whether the file exists is not checked.
  service->analyticsStrategyFile_ = (std::filesystem::path(service->data_->dataRoot()) / "analytics" / "strategy.json").string();
  return service;
}

// Tests run from top to bottom and the first match returns. Where a service is null, some branches
// answer not found themselves, while others skip their test and let the request fall through to
// later ones.
ServiceAnswer MapService::answer(std::string_view target, int64_t unixSeconds) {
  auto request = ServiceRequest::parse(target);
  // The dots' query and the map label's lookup send their texts in GB 18030.
  if (auto gb = target.find("qt=synmks") == std::string_view::npos && target.find("qt=mbase") == std::string_view::npos
                    ? std::nullopt
                    : ServiceRequest::parse(target, platform::TextEncoding::GB18030);
      gb && gb->path.empty() && gb->value("qt") && (*gb->value("qt") == "synmks" || *gb->value("qt") == "mbase")) {
    // The substring search only spares other requests a second parse; the parsed "qt" decides. A
    // target with "qt=synmks2" passes the search, but its value is not equal to "synmks", so the
    // first parse is kept.
    request = std::move(gb);
  }
  if (!request) return ServiceAnswer::badRequest("malformed request target");
  // Refers into request, so it is taken only after the possible replacement above.
  const std::string& path = request->path;
  if (path == "mobile_map") return answerMapBlock(*data_, *request);
  if (path == "sate") return answerSatelliteTileSet(*tiles_, *request);
  if (path.starts_with("sateTiles/")) return answerSatelliteTile(*tiles_, *request);
  if (streetView_ && StreetViewService::handles(path)) return streetView_->answer(*request);
  if (StatisticsService::handlesPath(path)) return statistics_->answerSplashPicture(*request);
  if (PlaceDetailService::handlesPath(path)) {
    return placeDetails_ ? placeDetails_->answerPath(*request) : ServiceAnswer::notFound("no named places here");
  }
  if (ShuttleService::handlesPath(path)) {
    return shuttles_ ? shuttles_->answer(*request, double(unixSeconds)) : ServiceAnswer::notFound("no shuttles here");
  }
  if (isJunctionPicturePath(path)) return answerJunctionPicture(data_->dataRoot(), path);
  if (path == "loc") {
    return roads_ ? answerReverseGeocoding(*roads_, *request) : ServiceAnswer::notFound("no named places here");
  }
  if (mapUser_ && MapUserService::handlesPath(path)) return mapUser_->answerFace(*request);
  if (openPlatform_ && OpenPlatformService::handlesPath(path)) return openPlatform_->answer(*request);
  if (openPlatformOAuth_ && OpenPlatformOAuthService::handlesPath(path)) return openPlatformOAuth_->answer(*request, unixSeconds);
  if (openApi_ && OpenApiService::handlesPath(path)) return openApi_->answerGet(*request, unixSeconds);
  if (peloryPlatform_ && PeloryPlatformService::handlesPath(path)) return peloryPlatform_->answer(*request, unixSeconds);
  if (microBlog_ && MicroBlogGateway::handlesGetPath(path)) {
    auto answer = microBlog_->answerGet(path);
    // The gateway has an answer type of its own, so its fields are moved over one by one and the
    // last member is left empty.
    return {answer.status, std::move(answer.contentType), std::move(answer.body), {}};
  }
  if (path == AnalyticsEventLog::kPath) return analyticsEvents_.answer();
  if (path == AnalyticsSpeedLog::kPath) return analyticsSpeed_.answer();
  if (path == AnalyticsUserInfoLog::kPath) return analyticsUserInfos_.answer();
  if (AnalyticsSpeedTargets::handlesPath(path)) return speedTargets_.answer(*request);
  if (ShortLinkStore::handlesPath(path)) return shortLinks_.answer(*request, baseAddress_);
  if (GroupBuyService::handlesPath(path)) {
    return groupBuy_ ? groupBuy_->answerPath(*request) : ServiceAnswer::notFound("no deals here");
  }
  if (path == kFeaturedAppsPagePath) return answerFeaturedAppsPage(data_->dataRoot());
  if (path == "city_data_ver") {
    return packages_ ? answerCityDataVersion(*packages_, *request) : ServiceAnswer::notFound("no offline packages here");
  }
  // Looks at the whole request, not just its path, so it stands before the root path branch, which
  // returns in every case.
  if (LocationShareService::handles(*request)) return locationShare_.answer(*request, double(unixSeconds));
  if (path.empty()) {
    // The route and place server's query-string services.
    const std::string* service = request->value("qt");
    // No "qt" at all is a bad request, while a "qt" that nobody claims ends as not found below.
    if (!service) return ServiceAnswer::badRequest("qt names no service");
    if (*service == "rtt") return traffic_->answer(*request, unixSeconds);
    // Without a road network this test fails even for a route search, and the request runs on to
    // the not found answer at the end of the branch.
    if (roads_ && isRouteSearchService(*service)) {
      const TrafficService* traffic = traffic_.get();
      return answerRouteSearch(
          *roads_, *request, *service,
          [traffic, unixSeconds](const std::vector<ServerPoint>& points) { return traffic->trafficAlong(points, unixSeconds); },
          baseAddress_.empty() ? std::string() : baseAddress_ + "junction/");
    }
    if (busLines_ && BusLines::handles(*request)) return busLines_->answer(*request);
    if (places_ && PlaceSearchService::handles(*service)) return places_->answer(*request, *service);
    if (placeDetails_ && PlaceDetailService::handles(*service)) return placeDetails_->answer(*request, *service);
    if (places_ && *service == "poibus") return answerRoutePointSearch(places_->catalog(), *request);
    if (suggestions_ && PlaceSuggestionService::handles(*service)) return suggestions_->answer(*request);
    return ServiceAnswer::notFound("qt names no service here");
  }
  return ServiceAnswer::notFound("no endpoint here");
}

// Time arrives in milliseconds here but in seconds in answer(). Integer division drops the
// fraction for the services that take whole seconds: 1700000000999 becomes 1700000000.
ServiceAnswer MapService::answerPost(std::string_view target, const std::vector<uint8_t>& body,
                                     const std::string& clientAddress, int64_t unixMilliseconds) {
  const auto request = ServiceRequest::parse(target);
  if (!request) return ServiceAnswer::badRequest("malformed request target");
  if (mapUser_ && MapUserService::handles(*request)) return mapUser_->answerPost(*request, body, unixMilliseconds);
  if (microBlog_ && MicroBlogGateway::handlesPostPath(request->path)) {
    auto answer = microBlog_->answerPost(request->path, body, unixMilliseconds / 1000);
    return {answer.status, std::move(answer.contentType), std::move(answer.body), {}};
  }
  if (request->path == "analytics/upload") {
    // The logs passed here are the same members that answer() reads back under their GET paths.
    // The crash store pointer is null until a folder is set.
    return answerAnalyticsUpload(body, clientAddress, unixMilliseconds, analyticsStrategyFile_, crashReports_.get(),
                                 &analyticsEvents_, &analyticsSpeed_, &analyticsUserInfos_,
                                 speedTargets_.source(baseAddress_));
  }
  if (FeedbackStore::handlesPath(request->path)) {
    return feedback_ ? feedback_->answer(body, clientAddress, unixMilliseconds) : ServiceAnswer::notFound("no feedback store here");
  }
  if (openPlatform_ && request->path == OpenPlatformService::kReportPath) return openPlatform_->answerReport(body);
  if (openPlatformOAuth_ && request->path == OpenPlatformOAuthService::kAuthorizePath) {
    return openPlatformOAuth_->answerPost(*request, body, unixMilliseconds / 1000);
  }
  if (openApi_ && OpenApiService::handlesPath(request->path)) {
    return openApi_->answerPost(*request, body, unixMilliseconds / 1000);
  }
  if (peloryPlatform_ && request->path == PeloryPlatformService::kAuthorizePath) {
    return peloryPlatform_->answerAuthorize(body, unixMilliseconds / 1000);
  }
  // On the bare root path only the body tells the services apart, so this check must run before
  // the taxi service below, which takes whatever is left.
  if (request->path.empty() && request->query.empty() && StatisticsService::handles(body)) {
    return statistics_->answer(body, clientAddress, unixMilliseconds / 1000, packages_.get());
  }
  // The packet service: group-buy and taxi packets on the root path.
  if (request->path.empty() && request->query.empty() && groupBuy_ && GroupBuyService::handles(body)) {
    return groupBuy_->answer(body, unixMilliseconds / 1000);
  }
  // Takes every remaining body, even an empty one. Dividing by 1000.0 keeps the fraction, so
  // 1700000000999 becomes 1700000000.999.
  if (request->path.empty() && request->query.empty()) return taxi_->answer(body, unixMilliseconds / 1000.0);
  // A root path POST that carries a query also ends here unless the map user server claimed it at
  // the top.
  return ServiceAnswer::notFound("no endpoint here");
}

