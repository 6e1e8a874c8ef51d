#pragma once
// The settings, files, commands and notifications of the usage statistics, the configuration
// channel, the update check and the splash adverts. Constants only.
#include <cstdint>
#include <string_view>

// Settings (user defaults). The versions of the channel's configurations that a feature reads as
// well live in its header: "KCircumNewVersion" and "KCircumCanUpdate" (search/nearby),
// "KStreetViewNewVersion" (streetview/screens), "KOfflineCityVersion" (offline),
// "KTuanCategoryVersion" (deals/manager).
inline constexpr std::string_view kKeyUserActionStatUpLoad = "KKeyUserActionStatUpLoad";
inline constexpr std::string_view kKeyAdvSplashVersion = "KKeyAdvSplashVersion";
inline constexpr std::string_view kSoftWareVersion = "KSoftWareVersion";
inline constexpr std::string_view kSoftwareVersionOfLastUse = "softwareVersionOfLastUse";
inline constexpr std::string_view kSoftwareVersionOfLastAlert = "softwareVersionOfLastAlert";
inline constexpr std::string_view kLastDateOfAlertUpgrade = "lastDateOfAlertUpgrade";
inline constexpr std::string_view kOptionShowTraffic = "OptionShowTraffic";
inline constexpr std::string_view kOptionShowSatelite = "OptionShowSatelite";
inline constexpr std::string_view kOptionShow3DMap = "OptionShow3DMap";

// Files.
inline constexpr std::string_view kUserOpLogFileName = "mapst.dat";
inline constexpr std::string_view kSoftUpdateFileName = "softupdate.dat";
inline constexpr std::string_view kAdvSplashArchiveName = "advpicdata.archive";

// Connection commands.
inline constexpr int32_t kUserActionUploadCommand = 258;
inline constexpr int32_t kConfigCheckCommand = 259;
inline constexpr int32_t kCircumConfigCommand = 257;
inline constexpr int32_t kStreetViewConfigCommand = 230;
inline constexpr int32_t kOfflineCityConfigCommand = 217;
inline constexpr int32_t kSoftwareVersionCommand = 229;
inline constexpr int32_t kTuanCategoryCommand = 266;
inline constexpr int32_t kAdvSplashDownloadCommandBase = 700;

// Configuration names of the channel.
inline constexpr std::string_view kConfCircumCategory = "circum_category";
inline constexpr std::string_view kConfStreetView = "street_view";
inline constexpr std::string_view kConfCityDataVer = "city_data_ver";
inline constexpr std::string_view kConfSoftVer = "soft_ver";
inline constexpr std::string_view kConfTuangouCategory = "tuangou_category";

// Notifications of the update check (no object).
inline constexpr std::string_view GVSoftwareVersionStateDidUpdateNotification =
    "GVSoftwareVersionStateDidUpdateNotification";
inline constexpr std::string_view GVSoftwareVersionStateDidFailUpdateNotification =
    "GVSoftwareVersionStateDidFailUpdateNotification";
inline constexpr std::string_view GVBadgeChainUpgrading = "GVBadgeChainUpgrading";

// Statistics keys this folder writes itself.
inline constexpr std::string_view kStatAppStart = "I_APP_ST";
inline constexpr std::string_view kStatTrafficState = "I_M_TF_S";
inline constexpr std::string_view kStatSatelliteState = "I_M_SA_S";
inline constexpr std::string_view kStat3DState = "I_M_3D_S";
inline constexpr std::string_view kStatEnterForeground = "I_M_E_F";
inline constexpr std::string_view kStatLastCity = "lastcity";
inline constexpr std::string_view kStatLastPosition = "lastlc";
