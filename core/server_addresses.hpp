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

// Every server address setting, for tools that point them all somewhere else.
inline constexpr std::array kServerAddressSettings = {
    kVectorMapServerSetting,      kSatelliteTileServerSetting,  kRouteServiceServerSetting,
    kStreetViewTileServerSetting, kStreetViewInfoServerSetting, kStreetViewImageServerSetting,
    kPacketServiceServerSetting, kAnalyticsUploadServerSetting, kOfflinePackageServerSetting,
    kOfflinePackageMirrorServerSetting, kOfflineConfigServerSetting, kStatisticsServerSetting,
    kLocationServiceServerSetting};

// The base address of a server, always ending with "/"; empty when the setting is missing.
std::string serverAddress(std::string_view settingKey);
// The base address followed by a path and query ("sateTiles/…", "?qt=rtt…"); empty when the
// setting is missing, so no request goes to a made-up host.
std::string serverURL(std::string_view settingKey, std::string_view pathAndQuery);
