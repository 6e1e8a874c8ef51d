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
//   POST "analytics/upload"     analytics envelopes     analytics_upload_handler (crash reports
//                                                        into crash_report_store)
//   GET  "analytics/events"     the events received     analytics_event_log
//   GET  "analytics/speed"      probe results received  analytics_speed_log
//   GET  "analytics/userinfo"   user infos received     analytics_user_info_log
//   GET  "analytics/speed/quick", "analytics/speed/slow?ms=N"
//                               the speed probes' pages analytics_speed_targets
//   "city_data_ver?ver=N"       offline update info     offline_package_handler
//   POST to the root path: a    statistics uploads,      statistics_handler
//   statistics packet           configuration checks
//   POST "stat"                  feedback records        feedback_handler (when a folder is set)
//   "mobile/apps/iphone/soft.htm" the featured-apps page  featured_apps_page
//   "splash/<name>.png"         splash pictures          statistics_handler
// (offline packages, "….zip" with byte ranges, are served by package_http_server on a port of
// their own)
//   "?qt=carnav|walk|bus…"      route searches          route_handler (when the data hold
//                                                        "roadnet.json")
//   "loc?…&px=…&py=…"           reverse geocoding       reverse_geocoding_handler (the same)
//   "?qt=mpoi|rn|synmks…"       place search, dots      place_search_handler (likewise)
//   "?qt=sg…"                   suggestions             place_suggestion_handler (likewise)
//   "api/shorten?url=…", "s/…"  short links             short_link_store
//   POST "?s=2&…", "face?uin=N" map user server         map_user_service (when one is set)
//   POST "g/api", "fileupload_vantor/api", GET "microblog/posts…"
//                               the microblog gateways   microblog/micro_blog_gateway (when one is set)
//   "user/…", "t/…", "sabrin/…",  the open platform's API  open_api_service (when one is set)
//   "oauth2.0/…", "ftn_handler"…
//   "sns/…"                     the messaging platform   pelory_platform_service (when one is set)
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
#include "service/bus_lines.hpp"
#include "service/crash_report_store.hpp"
#include "service/analytics_event_log.hpp"
#include "service/analytics_speed_log.hpp"
#include "service/analytics_speed_targets.hpp"
#include "service/analytics_user_info_log.hpp"
#include "service/short_link_store.hpp"
#include "service/feedback_handler.hpp"
#include "service/location_share_service.hpp"
#include "service/map_user_service.hpp"
#include "service/microblog/micro_blog_gateway.hpp"
#include "service/group_buy_handler.hpp"
#include "service/openplatform_oauth.hpp"
#include "service/open_api_service.hpp"
#include "service/openplatform_service.hpp"
#include "service/pelory_platform_service.hpp"
#include "service/road_network.hpp"
#include "service/offline_package_store.hpp"
#include "service/place_detail_handler.hpp"
#include "service/place_search_handler.hpp"
#include "service/place_suggestion_handler.hpp"
#include "service/service_answer.hpp"
#include "service/service_map_data.hpp"
#include "service/shuttle_service.hpp"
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
  const AnalyticsEventLog& analyticsEvents() const { return analyticsEvents_; }
  const AnalyticsSpeedLog& analyticsSpeed() const { return analyticsSpeed_; }
  const AnalyticsUserInfoLog& analyticsUserInfos() const { return analyticsUserInfos_; }
  // The speed probes' targets; the speed strategy names them under the base address.
  const AnalyticsSpeedTargets& speedTargets() const { return speedTargets_; }
  // The analytics strategy settings, read afresh per query (default: "analytics/strategy.json"
  // of the data folder; without the file, the built-in strategy). Set before serving.
  void setAnalyticsStrategyFile(std::string path) { analyticsStrategyFile_ = std::move(path); }
  // The feedback server; null until set (the program sets it, tests may).
  FeedbackStore* feedback() const { return feedback_.get(); }
  void setFeedbackFolder(std::filesystem::path folder) { feedback_ = std::make_unique<FeedbackStore>(std::move(folder)); }
  // The analytics crash reports' store; null until set (the program sets it, tests may).
  CrashReportStore* crashReports() const { return crashReports_.get(); }
  void setCrashFolder(std::filesystem::path folder) { crashReports_ = std::make_unique<CrashReportStore>(std::move(folder)); }
  // The open platform's update and report services; null until set.
  OpenPlatformService* openPlatform() const { return openPlatform_.get(); }
  OpenApiService* openApi() const { return openApi_.get(); }
  void setOpenApi(std::unique_ptr<OpenApiService> openApi) { openApi_ = std::move(openApi); }
  void setOpenPlatform(std::unique_ptr<OpenPlatformService> openPlatform) { openPlatform_ = std::move(openPlatform); }
  OpenPlatformOAuthService* openPlatformOAuth() const { return openPlatformOAuth_.get(); }
  void setOpenPlatformOAuth(std::unique_ptr<OpenPlatformOAuthService> oauth) { openPlatformOAuth_ = std::move(oauth); }
  // The messaging platform's web API; null until set.
  PeloryPlatformService* peloryPlatform() const { return peloryPlatform_.get(); }
  void setPeloryPlatform(std::unique_ptr<PeloryPlatformService> platform) { peloryPlatform_ = std::move(platform); }
  // The taxi server; its text messages go to the inbox (none until set).
  TaxiService& taxi() { return *taxi_; }
  // The map user server (sessions, head pictures, cloud favourites); null until set.
  MapUserService* mapUser() const { return mapUser_.get(); }
  void setMapUser(std::unique_ptr<MapUserService> mapUser) { mapUser_ = std::move(mapUser); }
  // The microblog gateways; null until set.
  MicroBlogGateway* microBlog() const { return microBlog_.get(); }
  void setMicroBlog(std::unique_ptr<MicroBlogGateway> gateway) { microBlog_ = std::move(gateway); }
  // Place search; null without "roadnet.json".
  const PlaceSearchService* placeSearch() const { return places_.get(); }
  GroupBuyService* groupBuy() { return groupBuy_.get(); }
  // The road network and the sample panoramas; null without them.
  const RoadNetwork* roads() const { return roads_.get(); }
  // Where this service listens ("http://127.0.0.1:PORT/"): the navigation answer names its
  // junction pictures under it.
  void setBaseAddress(std::string address) {
    locationShare_.setBaseAddress(address);
    if (streetView_) streetView_->setBaseAddress(address);
    baseAddress_ = std::move(address);
  }
  // The map user server's location sharing (GETs with "cmd_no=locshare_…").
  LocationShareService& locationShare() { return locationShare_; }

  const StreetViewService* streetView() const { return streetView_.get(); }

 private:
  std::unique_ptr<ServiceMapData> data_;
  std::unique_ptr<AerialTileRenderer> tiles_;
  std::unique_ptr<TrafficService> traffic_;
  std::unique_ptr<TaxiService> taxi_;
  std::unique_ptr<StreetViewService> streetView_;  // null without sample panoramas
  std::unique_ptr<OfflinePackageStore> packages_;
  std::unique_ptr<StatisticsService> statistics_;
  std::string analyticsStrategyFile_;
  AnalyticsEventLog analyticsEvents_;
  AnalyticsSpeedLog analyticsSpeed_;
  AnalyticsUserInfoLog analyticsUserInfos_;
  AnalyticsSpeedTargets speedTargets_;
  LocationShareService locationShare_;
  ShortLinkStore shortLinks_;
  std::unique_ptr<FeedbackStore> feedback_;
  std::unique_ptr<CrashReportStore> crashReports_;
  std::unique_ptr<MapUserService> mapUser_;
  std::unique_ptr<OpenPlatformService> openPlatform_;
  std::unique_ptr<OpenPlatformOAuthService> openPlatformOAuth_;
  std::unique_ptr<OpenApiService> openApi_;
  std::unique_ptr<PeloryPlatformService> peloryPlatform_;
  std::unique_ptr<MicroBlogGateway> microBlog_;
  std::string baseAddress_;
  std::unique_ptr<RoadNetwork> roads_;             // null without "roadnet.json"
  std::unique_ptr<PlaceSearchService> places_;     // likewise
  std::unique_ptr<PlaceDetailService> placeDetails_;  // with the places
  std::unique_ptr<PlaceSuggestionService> suggestions_;  // over places_' catalogue
  std::unique_ptr<GroupBuyService> groupBuy_;            // likewise
  std::unique_ptr<BusLines> busLines_;                   // with the places
  std::unique_ptr<ShuttleService> shuttles_;             // with the road network
};
