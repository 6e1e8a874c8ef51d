/*
 * Asks the server for places matching a typed name and sorts the answer into one of three delegate
 * callbacks. search drops the running request, builds the URL from the environment and queues an
 * item with this object as its delegate; the pool then calls connectionItemDidFinish or
 * connectionItemDidFailWithError. The user's position goes out converted from world units to
 * degrees, while the candidates arrive in degrees and become map points. The environment is one
 * object shared by every search.
 */
#include "route/search/gv_route_point_search.hpp"

#include <cmath>
#include <numbers>

#include "core/coordinate_transformer.hpp"
#include "core/gv_connection_pool.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/foundation/text.hpp"
#include "search/poi_search_parser.hpp"

namespace {

// 360 degrees of longitude span this many units: x is 0 at -180 and 134217728 at 0. y grows
// southwards, with the equator also at 134217728.
constexpr double kWorldUnits = 268435456.0;  // 2^28

POISearchEnvironment& environment() {
  static platform::NeverDestroyed<POISearchEnvironment> environment(POISearchEnvironment::standard());
  return *environment;
}

// Text that can't be escaped becomes an empty string, so its parameter is still sent, with no
// value.
std::string escaped(std::string_view text) {
  return platform::addingPercentEscapes(text, platform::TextEncoding::UTF8, {}, platform::kURLArgumentCharactersToEscape)
      .value_or(std::string());
}

// Inverse of mapPointFromDegrees. The product is formed in double; in int32_t it would overflow
// from about 5.97 million units.
double longitudeOf(int32_t x) { return x * 360.0 / kWorldUnits - 180.0; }
double latitudeOf(int32_t y) {
  return 2.0 * std::atan(std::exp((180.0 - y * 360.0 / kWorldUnits) * std::numbers::pi / 180.0)) * 180.0 / std::numbers::pi -
         90.0;
}

}  // namespace

void GVRoutePointSearch::setEnvironment(POISearchEnvironment newEnvironment) { environment() = std::move(newEnvironment); }

_ZGMapPoint GVRoutePointSearch::mapPointFromDegrees(double longitude, double latitude) {
  const double x = (longitude + 180.0) / 360.0 * kWorldUnits;
  const double y =
      (180.0 - std::log(std::tan((latitude + 90.0) * std::numbers::pi / 360.0)) * 180.0 / std::numbers::pi) / 360.0 *
      kWorldUnits;
  // Casting a double outside the int32_t range is undefined, so values are clamped first. The
  // finiteness test has to lead: NaN fails both comparisons and would reach the cast.
  auto truncated = [](double v) -> int32_t {
    if (!std::isfinite(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(v);
  };
  return {truncated(x), truncated(y)};
}

std::shared_ptr<GVPointInfo> GVRoutePointSearch::pointFromPOI(const platform::Value& poi) {
  auto point = std::make_shared<GVPointInfo>();
  if (poi.contains("uid")) point->setUid(poi["uid"].asString());
  point->setName(poi["name"].asString());
  point->setAddr(poi["addr"].asString());
  point->setMapPoint(mapPointFromDegrees(poi["pointx"].asDouble(), poi["pointy"].asDouble()));
  return point;
}

// A missing city falls back to the map's city, but an empty string given by the caller is sent as
// it is. Environment functions that aren't set yield an empty city, a zero rectangle, position 0,0
// or no suffix.
std::string GVRoutePointSearch::requestURL(const std::string& keyword, const std::optional<std::string>& city,
                                           const std::string& type, bool onlyInCity) {
  const POISearchEnvironment& env = environment();
  const std::string cityName = city ? *city : (env.currentCity ? env.currentCity() : std::string());
  const GVRect r = env.visibleMapRect ? env.visibleMapRect() : GVRect{};
  const int32_t x0 = CoordinateTransformer::clientToServerX(static_cast<int32_t>(r.origin.x));
  const int32_t y0 = CoordinateTransformer::clientToServerY(static_cast<int32_t>(r.origin.y));
  const int32_t x1 = CoordinateTransformer::clientToServerX(static_cast<int32_t>(r.origin.x + r.size.width));
  const int32_t y1 = CoordinateTransformer::clientToServerY(static_cast<int32_t>(r.origin.y + r.size.height));
  double px = 0;
  double py = 0;
  if (auto user = env.userLocation ? env.userLocation() : nullptr) {
    const _ZGMapPoint p = user->coordinate();
    px = longitudeOf(p.x);
    py = latitudeOf(p.y);
  }
  // type is inserted unescaped, so callers must pass URL-safe text. The common parameters follow
  // py directly and must bring their own leading "&".
  const std::string query = platform::stringWithFormat(
      "%@&type=%@&c=%@&nj=%@&wd=%@&rl=10&b=%d,%d,%d,%d&px=%lf&py=%lf%@",
      {"?qt=poibus&fm=1&rn=10", type, escaped(cityName), onlyInCity ? "1" : "0", escaped(keyword), x0, y0, x1, y1, px,
       py, env.commonQueryParameters ? env.commonQueryParameters() : std::string()});
  return serverURL(kRouteServiceServerSetting, query);
}

std::string GVRoutePointSearch::unwrap(std::string_view response) {
  if (response.find(kCallbackHead) == std::string_view::npos) return std::string(response);
  const size_t head = kCallbackHead.size() + 1;
  // Without this check the unsigned length below would wrap. The empty result is no dictionary, so
  // the search ends in fail.
  if (response.size() < head + 1) return std::string();
  return std::string(response.substr(head, response.size() - head - 1));
}

void GVRoutePointSearch::search(const std::string& keyword, const std::optional<std::string>& city,
                                const std::string& type, bool onlyInCity) {
  platform::assertMainThread("GVRoutePointSearch::search");
  // Must come before addTask: tasks are removed by requester, so a later cancel would take the new
  // request too.
  cancel();
  auto item = GVConnectionItem::itemWithCmd(kPointSearchCommand, requestURL(keyword, city, type, onlyInCity),
                                            shared_from_this(), {});
  GVConnectionPool::defaultConnectionPool().addTask(item);
}

void GVRoutePointSearch::cancel() { GVConnectionPool::defaultConnectionPool().removeTask(this); }

void GVRoutePointSearch::fail(const std::optional<platform::Error>& error) {
  if (auto d = delegate()) d->routePointSearchDidFailWithError(*this, error);
}

void GVRoutePointSearch::connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) {
  const auto response = item->responseString(false);
  if (!response) return fail(std::nullopt);
  const std::string text = unwrap(*response);
  const auto parsed = platform::parseJSON(text);
  if (!parsed.ok() || !parsed->isDictionary()) return fail(std::nullopt);
  const platform::Value& answer = *parsed;
  // Tested before "pois", so an answer holding both counts as matches in other cities.
  if (answer.contains("detail")) {
    POISearchParser parser;
    if (parser.parseSearchResult(text) != 0) return fail(std::nullopt);
    // Stored before the callback, so the delegate can also read it from the search; a new search
    // doesn't clear it.
    resultInOtherCity_ = parser.resultInOtherCity();
    if (auto d = delegate()) d->routePointSearchDidFindPointsInOtherCity(*this, resultInOtherCity_);
    return;
  }
  // An empty list is still reported as found, so the delegate must cope with an empty vector.
  if (answer["pois"].isArray()) {
    std::vector<std::shared_ptr<GVPointInfo>> points;
    for (const auto& poi : answer["pois"].asArray()) points.push_back(pointFromPOI(poi));
    if (auto d = delegate()) d->routePointSearchDidFindPoints(*this, points);
    return;
  }
  fail(std::nullopt);
}

void GVRoutePointSearch::connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>&,
                                                        const platform::Error& error) {
  fail(error);
}
