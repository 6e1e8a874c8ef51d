#pragma once
// Shared-entry links: the query-string parser shared by the entries, and what each entry asks the
// main screen to do. Parsing is pure: every refusal is logged (tag "LaunchURL") and answered as
// "nothing to do", never as an error the user sees.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/zg_map_point.hpp"
#include "platform/foundation/value.hpp"

// Longer launch URLs are refused whole: no link we share comes near it, and it bounds what a
// forwarded URL may cost the running instance.
inline constexpr size_t kMaxLaunchURLLength = 8192;

// Key → value, both percent-decoded as UTF-8; a later duplicate replaces an earlier key.
using SharedEntryParameters = std::map<std::string, std::string, std::less<>>;

// Scans past "scheme://", then splits at "&" (skipping "&", "?" and "/" before each token).
// Tokens without exactly one "=", or whose key or value does not decode, are skipped (and
// logged). A URL without "//" yields nothing.
SharedEntryParameters parametersOfSharedEntryURL(std::string_view url);

// A place made from a link: `content` is the dictionary a place record is made from
// ("pointx"/"pointy" in server units, "name", "addr", "phone", "uid", "poitype", "xpinfo"),
// `category` the record's category.
struct SharedPlace {
  platform::Value content;
  std::string category;
};

struct StreetViewEntry {
  std::string panoramaId;
  std::optional<SharedPlace> place;  // only with a valid coordinate and a name
  double pitch = 0;
  double heading = 0;
  bool showDetailAfterLoad = false;
};

// One end of a route: the user's position, or a named map point.
struct RouteEnd {
  bool isCurrentLocation = false;
  std::string name;
  _ZGMapPoint mapPoint{};
};

struct RouteEntry {
  std::string calculateRouteMode;  // "Car", "Walk" or "Bus": the setting "CalculateRouteMode"
  // Both ends when they resolved. When an end named neither a coordinate nor "我的位置", the other
  // screens are still closed and nothing else happens: `ends` is then empty.
  std::optional<std::pair<RouteEnd, RouteEnd>> ends;
};

inline constexpr std::string_view kCurrentLocationName = "我的位置";
inline constexpr std::string_view kLongPressPlaceCategory = "长按选择的点";
inline constexpr std::string_view kSharedPlaceCategory = "分享进来的点";

// Each answers nothing when the link opens nothing (the reason is logged).
std::optional<StreetViewEntry> streetViewEntryFromURL(std::string_view url);
std::optional<SharedPlace> placeEntryFromURL(std::string_view url);
std::optional<RouteEntry> routeEntryFromURL(std::string_view url);
std::optional<std::string> locationShareSessionFromURL(std::string_view url);  // "sessionId"
