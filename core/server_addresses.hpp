#pragma once
// Where the maker's servers are: one setting per server, holding its base address (scheme, host,
// port and a path that ends with "/"), to which each request appends its own path and query.
// The defaults in resources/settings.json name the local stand-in service on its default port;
// scripts/run points them at the stand-in it starts (environment variables VURN_SETTING_<key>).
//
// Any thread.
#include <array>
#include <string>
#include <string_view>

// Map blocks ("mobile_map?df=1&idx=…&lv=…&bn=…").
inline constexpr std::string_view kVectorMapServerSetting = "VectorMapServer";
// Satellite tiles ("sateTiles/…" and "sate?dt=tile…").
inline constexpr std::string_view kSatelliteTileServerSetting = "SatelliteTileServer";
// The route and place server: its query-string services are told apart by "qt" (route search,
// places, real-time traffic "qt=rtt"); requests go to its root path.
inline constexpr std::string_view kRouteServiceServerSetting = "RouteServiceServer";
// The navigation service of car guidance (command 241).
inline constexpr std::string_view kNavigationServiceServerSetting = "NavigationServiceServer";

// The packet service: the common packets of taxi hailing (and of the other binary protocols)
// are POSTed to its root path.
inline constexpr std::string_view kPacketServiceServerSetting = "PacketServiceServer";

// The street-view servers, whose bases the panorama engine is given: panorama thumbnails and
// tile batches ("mthumb?…", "multile?…"), street information and photo lists ("sv?…",
// "photos?…"), and park photo images ("image?…").
inline constexpr std::string_view kStreetViewTileServerSetting = "StreetViewTileServer";
inline constexpr std::string_view kStreetViewInfoServerSetting = "StreetViewInfoServer";
inline constexpr std::string_view kStreetViewImageServerSetting = "StreetViewImageServer";

// The analytics SDK's server ("analytics/upload"); the SDK reads the same key itself.
inline constexpr std::string_view kAnalyticsUploadServerSetting = "AnalyticsServer";

// Offline city packages: the primary package host (packages lie under its "vurn_map/") and the
// second host (packages at its root), and the configuration service that answers the offline
// city-data update information ("city_data_ver?…").
inline constexpr std::string_view kOfflinePackageServerSetting = "OfflinePackageServer";
inline constexpr std::string_view kOfflinePackageMirrorServerSetting = "OfflinePackageMirrorServer";
inline constexpr std::string_view kOfflineConfigServerSetting = "OfflineConfigServer";

// The statistics server: the usage statistics upload, the configuration channel and the update
// check are POSTed to its root path.
inline constexpr std::string_view kStatisticsServerSetting = "StatisticsServer";

// The location service: reverse geocoding of a position ("loc?…&px=…&py=…").
inline constexpr std::string_view kLocationServiceServerSetting = "LocationServiceServer";

// The feedback server: a user's feedback line is POSTed to its "stat".
inline constexpr std::string_view kFeedbackServerSetting = "FeedbackServer";

// The place cards' servers: the rich-information server (place comments, "rich?type=json&…"),
// the street-view thumbnail server ("mmthumb?from=iOS&…") and the mobile web server (place pages
// under "app/poi/" and shared place links "loc/d.jsp?…").
inline constexpr std::string_view kRichInfoServerSetting = "RichInfoServer";
inline constexpr std::string_view kStreetViewThumbnailServerSetting = "StreetViewThumbnailServer";
inline constexpr std::string_view kMobileWebServerSetting = "MobileWebServer";

// The map user server: account sessions, head pictures and the cloud favourites ("?s=2&…").
inline constexpr std::string_view kMapUserServerSetting = "MapUserServer";

// The messaging platform's web API: the messaging-app sign-in's tokens and profile ("sns/…").
inline constexpr std::string_view kDunamiApiServerSetting = "DunamiApiServer";

// The real-time bus service: the company shuttles' companies, lines and bus positions ("rtbus?qt=…").
inline constexpr std::string_view kRealTimeBusServerSetting = "RealTimeBusServer";

// The microblog's gateways: sign-in and verify code ("g/api") and posts ("fileupload_vantor/api").
inline constexpr std::string_view kMicroBlogApiServerAddressSetting = "MicroBlogApiServer";
inline constexpr std::string_view kMicroBlogUploadServerAddressSetting = "MicroBlogUploadServer";

// Every server address setting, for tools that point them all somewhere else.
inline constexpr std::array kServerAddressSettings = {
    kVectorMapServerSetting,      kSatelliteTileServerSetting,  kRouteServiceServerSetting,
    kStreetViewTileServerSetting, kStreetViewInfoServerSetting, kStreetViewImageServerSetting,
    kPacketServiceServerSetting, kAnalyticsUploadServerSetting, kOfflinePackageServerSetting,
    kOfflinePackageMirrorServerSetting, kOfflineConfigServerSetting, kStatisticsServerSetting,
    kLocationServiceServerSetting, kFeedbackServerSetting, kRichInfoServerSetting,
    kStreetViewThumbnailServerSetting, kMobileWebServerSetting, kMapUserServerSetting, kRealTimeBusServerSetting,
    kNavigationServiceServerSetting, kDunamiApiServerSetting, kMicroBlogApiServerAddressSetting,
    kMicroBlogUploadServerAddressSetting};

// The base address of a server, always ending with "/"; empty when the setting is missing.
std::string serverAddress(std::string_view settingKey);
// The base address followed by a path and query ("sateTiles/…", "?qt=rtt…"); empty when the
// setting is missing, so no request goes to a made-up host.
std::string serverURL(std::string_view settingKey, std::string_view pathAndQuery);
