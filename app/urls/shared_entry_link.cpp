/*
 * Turns the text of a shared link into the entry the router acts on. One parser cuts the URL into
 * a map of decoded parameters, and each entry function then picks its keys from that map, checks
 * them and builds its result or logs why there is none. Street-view and place links share the code
 * that reads a coordinate and fills the place dictionary. Route ends have their own rules, since
 * they may name the user's position instead of a coordinate.
 */
#include "app/urls/shared_entry_link.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "core/coordinate_transformer.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/percent_escape.hpp"

namespace {

constexpr const char* kLogTag = "LaunchURL";

// The views need not end in a zero byte, so both are printed with an explicit length.
void refuse(std::string_view entry, std::string_view why) {
  platform::logf(platform::LogLevel::Warning, kLogTag, "%.*s link opens nothing: %.*s", static_cast<int>(entry.size()),
                 entry.data(), static_cast<int>(why.size()), why.data());
}

bool isSkipped(char c) { return c == '&' || c == '?' || c == '/'; }

// Keeps empty parts, so callers can check the shape by counting: "1,2" gives two parts, "1,,2"
// three, and a text without the separator one. The parts are views into the text, which must
// outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// The phone's numeric readings of parameter texts.
double doubleOf(const std::string& text) { return platform::Value(text).asDouble(0); }
bool boolOf(const std::string& text) { return platform::Value(text).asBool(false); }

// A coordinate is read as far as its number goes, after leading blanks; text that begins with no
// number ("nan", "inf", "", "x") or a number beyond a double (1e309) gives NaN, which no range
// check passes, so such a link names no place (the phone's reading made "nan" the 0 of the equator).
double coordinateOf(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);  // from_chars takes no '+'
  double value = 0;
  // Parsing stops at the first character that is not part of the number, so "12.5abc" reads as
  // 12.5; the end position is deliberately left unchecked.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || !std::isfinite(value)) return std::numeric_limits<double>::quiet_NaN();
  return value;
}

// Looks the key up without building a string, which the map's transparent std::less<> allows. The
// result points into the map and holds only as long as the map does.
const std::string* find(const SharedEntryParameters& parameters, std::string_view key) {
  auto it = parameters.find(key);
  return it == parameters.end() ? nullptr : &it->second;
}

// The fallback stands in for a missing key only; a key present with an empty value returns that
// empty value.
std::string valueOr(const SharedEntryParameters& parameters, std::string_view key, std::string fallback = {}) {
  const std::string* value = find(parameters, key);
  return value ? *value : fallback;
}

// "coord", else "m": a longitude and a latitude separated by one comma.
std::optional<_ZGLocationCoordinate2D> placeCoordinate(const SharedEntryParameters& parameters) {
  const std::string* text = find(parameters, "coord");
  // "m" is read only when "coord" is missing; a malformed "coord" does not fall back to it.
  if (!text) text = find(parameters, "m");
  if (!text) return std::nullopt;
  auto parts = split(*text, ',');
  if (parts.size() != 2) return std::nullopt;
  return _ZGLocationCoordinate2D{coordinateOf(parts[0]), coordinateOf(parts[1])};
}

// The limits themselves are valid. Comparisons with NaN are false, so an unreadable number fails
// here as well.
bool isValid(_ZGLocationCoordinate2D coordinate) {
  return coordinate.longitude >= -180 && coordinate.longitude <= 180 && coordinate.latitude >= -90 &&
         coordinate.latitude <= 90;
}

enum class PlaceSource { StreetView, Place };

// Builds the place from a coordinate the caller has already checked with isValid. The two sources
// differ in how they fill "poitype" and "xpinfo".
SharedPlace sharedPlace(const SharedEntryParameters& parameters, _ZGLocationCoordinate2D coordinate, PlaceSource source) {
  platform::Value content = platform::Value::dictionary({
      {"pointx", CoordinateTransformer::longitudeToServerX(coordinate.longitude)},
      {"pointy", CoordinateTransformer::latitudeToServerY(coordinate.latitude)},
  });
  // Keys whose parameter is missing are left out of the dictionary rather than set to empty text.
  for (auto [parameter, key] : {std::pair{"n", "name"}, {"a", "addr"}, {"p", "phone"}, {"i", "uid"}}) {
    if (const std::string* value = find(parameters, parameter)) content.set(key, *value);
  }
  const std::string* type = find(parameters, "pt");
  const std::string* pano = find(parameters, "pano");
  // A street-view link stores the type as an integer, 0 when "pt" is missing; a place link stores
  // the text as it came, and nothing without "pt".
  if (source == PlaceSource::StreetView) {
    content.set("poitype", type ? platform::Value(*type).asInt(0) : 0);
  } else if (type) {
    content.set("poitype", *type);
  }
  // Street-view places carry "xpinfo" in every case, place links only when they name a panorama.
  if (source == PlaceSource::StreetView || pano) {
    content.set("xpinfo", platform::Value::dictionary({{"svid", pano ? *pano : std::string()}, {"src", 1}}));
  }
  bool chosenByLongPress = boolOf(valueOr(parameters, "rvs"));
  return {content, std::string(chosenByLongPress ? kLongPressPlaceCategory : kSharedPlaceCategory)};
}

_ZGMapPoint mapPointOf(double longitude, double latitude) {
  return CoordinateTransformer::coordinateToClientPoint({longitude, latitude});
}

}  // namespace

SharedEntryParameters parametersOfSharedEntryURL(std::string_view url) {
  SharedEntryParameters parameters;
  // Checked here too, so the limit holds for callers that do not come through the router. They get
  // an empty map, as for a link without parameters.
  if (url.size() > kMaxLaunchURLLength) {
    refuse("shared", "longer than the limit");
    return parameters;
  }
  size_t schemeEnd = url.find("//");
  if (schemeEnd == std::string_view::npos) return parameters;
  size_t position = schemeEnd;
  while (position < url.size()) {
    while (position < url.size() && isSkipped(url[position])) ++position;
    if (position >= url.size()) break;
    // Only "&" ends a token, so "/" and "?" inside a value are kept.
    size_t end = url.find('&', position);
    if (end == std::string_view::npos) end = url.size();
    std::string_view token = url.substr(position, end - position);
    position = end;
    // Splitting comes before decoding, so an escaped separator stays part of the value: "n=a%26b"
    // gives "a&b". An unescaped second "=", as in "n=a=b", makes three parts and drops the token.
    auto parts = split(token, '=');
    if (parts.size() != 2) continue;
    auto key = platform::replacingPercentEscapes(parts[0]);
    auto value = platform::replacingPercentEscapes(parts[1]);
    if (!key || !value) {
      platform::logf(platform::LogLevel::Info, kLogTag, "skipping a parameter that does not decode");
      continue;
    }
    parameters[*key] = *value;
  }
  return parameters;
}

// Only the panorama id is required. A missing name or an unusable coordinate costs the link its
// place, not the whole entry.
std::optional<StreetViewEntry> streetViewEntryFromURL(std::string_view url) {
  SharedEntryParameters parameters = parametersOfSharedEntryURL(url);
  if (parameters.empty()) {
    refuse("street-view", "no parameters");
    return std::nullopt;
  }
  StreetViewEntry entry;
  entry.panoramaId = valueOr(parameters, "pano");
  if (entry.panoramaId.empty()) {
    refuse("street-view", "no panorama id");
    return std::nullopt;
  }
  entry.pitch = doubleOf(valueOr(parameters, "pitch"));
  entry.heading = doubleOf(valueOr(parameters, "heading"));
  entry.showDetailAfterLoad = boolOf(valueOr(parameters, "detail"));
  auto coordinate = placeCoordinate(parameters).value_or(_ZGLocationCoordinate2D{-1000, -1000});
  const std::string* name = find(parameters, "n");
  if (isValid(coordinate) && name && !name->empty()) {
    entry.place = sharedPlace(parameters, coordinate, PlaceSource::StreetView);
  } else if (name && !name->empty()) {
    platform::logf(platform::LogLevel::Info, kLogTag, "street-view link: coordinate missing or out of range, no place");
  }
  return entry;
}

std::optional<SharedPlace> placeEntryFromURL(std::string_view url) {
  SharedEntryParameters parameters = parametersOfSharedEntryURL(url);
  auto coordinate = placeCoordinate(parameters);
  if (!coordinate) {
    refuse("place", "no coordinate of two parts");
    return std::nullopt;
  }
  if (!isValid(*coordinate)) {
    refuse("place", "coordinate out of range or not a number");
    return std::nullopt;
  }
  return sharedPlace(parameters, *coordinate, PlaceSource::Place);
}

// Fails in two degrees: nothing when an end has neither a name nor a coordinate, and an entry with
// empty ends when an end is given but cannot be resolved. An unknown or missing type means "Bus".
std::optional<RouteEntry> routeEntryFromURL(std::string_view url) {
  SharedEntryParameters parameters = parametersOfSharedEntryURL(url);
  std::string type = valueOr(parameters, "type");
  RouteEntry entry;
  entry.calculateRouteMode = (type == "Car" || type == "drive") ? "Car" : (type == "Walk" || type == "walk") ? "Walk" : "Bus";

  // The coordinate parts are views into the strings in parameters, so an EndText must not outlive
  // that map or see it changed.
  struct EndText {
    std::optional<std::string> name;
    std::optional<std::vector<std::string_view>> coordinate;
  };
  auto endText = [&](std::string_view nameKey, std::string_view coordinateKey) {
    EndText end;
    if (const std::string* name = find(parameters, nameKey)) {
      // Route names travel escaped twice.
      end.name = platform::replacingPercentEscapes(*name);
      if (!end.name) platform::logf(platform::LogLevel::Info, kLogTag, "route link: a name that does not decode");
    }
    if (const std::string* coordinate = find(parameters, coordinateKey)) end.coordinate = split(*coordinate, ',');
    return end;
  };
  EndText from = endText("from", "fromcoord");
  EndText to = endText("to", "tocoord");
  if ((!from.name && !from.coordinate) || (!to.name && !to.coordinate)) {
    refuse("route", "an end has neither a name nor a coordinate");
    return std::nullopt;
  }
  // A coordinate of two parts wins over the name. If one of its numbers is unreadable, the end
  // fails even when the name is the user's position; with any other number of parts, the name is
  // tried.
  auto resolve = [](const EndText& end) -> std::optional<RouteEnd> {
    if (end.coordinate && end.coordinate->size() == 2) {
      // No range check: the transformer saturates what lies off the map; only a number it can
      // take is one.
      const double longitude = coordinateOf((*end.coordinate)[0]), latitude = coordinateOf((*end.coordinate)[1]);
      if (std::isnan(longitude) || std::isnan(latitude)) return std::nullopt;
      return RouteEnd{false, end.name.value_or(std::string()), mapPointOf(longitude, latitude)};
    }
    if (end.name == kCurrentLocationName) return RouteEnd{true, std::string(kCurrentLocationName), {}};
    return std::nullopt;
  };
  auto start = resolve(from);
  // Both ends are stored together or not at all, so the route search is never given half a route.
  auto destination = start ? resolve(to) : std::nullopt;
  if (start && destination) {
    entry.ends = std::pair{*start, *destination};
  } else {
    refuse("route", "an end is neither a coordinate nor the user's position");
  }
  return entry;
}

// Decided by the "sessionId" parameter alone. On refusal only the scheme is logged, not the rest
// of the link.
std::optional<std::string> locationShareSessionFromURL(std::string_view url) {
  SharedEntryParameters parameters = parametersOfSharedEntryURL(url);
  const std::string* session = find(parameters, "sessionId");
  if (!session) {
    // Every link no other entry takes comes here: most are simply not the application's.
    const size_t colon = url.find(':');
    const std::string_view scheme = colon == std::string_view::npos ? std::string_view() : url.substr(0, colon);
    platform::logf(platform::LogLevel::Warning, kLogTag,
                   "the link opens nothing: no entry of the application takes \"%.*s:\" links, and it is no "
                   "location-share invitation (no sessionId)",
                   static_cast<int>(scheme.size()), scheme.data());
    return std::nullopt;
  }
  return *session;
}
