/*
 * Finds the named place nearest to a position given in degrees and answers with it as JSON. The
 * two coordinates are parsed strictly and converted to server units, then a linear scan over the
 * network's places picks the nearest within reach. A second scan over the road links supplies the
 * address. The network is only read, and nothing is kept between requests.
 */
#include "service/reverse_geocoding_handler.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "core/coordinate_transformer.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/value.hpp"

namespace {

// Mercator stops short of the poles; the app never asks beyond it.
constexpr double kMaximumLatitude = 85;

// A plain decimal in degrees ("117.270000", "-0.5"), within the limit; nothing otherwise.
std::optional<double> parseDegrees(const std::string* text, double limit) {
  // A missing parameter arrives as null and is refused like an empty one. The fixed format takes
  // no exponent, so "1e2" stops at the "e" and fails the test that the whole text was used.
  // from_chars does accept "inf" and "nan", hence the finite test.
  if (text == nullptr || text->empty() || text->front() == '+') return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value, std::chars_format::fixed);
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  if (!std::isfinite(value) || std::fabs(value) > limit) return std::nullopt;
  return value;
}

// The nearest named road to a point, by its shape points; "" when the network has none.
std::string nearestRoadName(const RoadNetwork& network, ServerPoint point) {
  // Distance is taken to the shape points, not to the segments between them, so a long straight
  // road counts as far from its middle. On a tie the first link stays. The pointer avoids copying
  // a name at each improvement.
  double best = std::numeric_limits<double>::max();
  const std::string* name = nullptr;
  for (const RoadLink& link : network.links()) {
    if (link.name.empty()) continue;
    for (const ServerPoint& shapePoint : link.points) {
      const double metres = groundMetres(shapePoint, point);
      if (metres < best) {
        best = metres;
        name = &link.name;
      }
    }
  }
  return name ? *name : std::string();
}

ServiceAnswer jsonAnswer(const platform::Value& results) {
  const platform::Value answer = platform::Value::dictionary(
      {{"info", platform::Value::dictionary({{"error", 0}, {"type", 32}})},
       {"detail", platform::Value::dictionary({{"results", results}})}});
  auto text = platform::writeJSON(answer, platform::JSONStyle::Compact);
  if (!text.ok()) return ServiceAnswer::dataError("the answer has no JSON form");
  return ServiceAnswer::ok("application/json; charset=utf-8", std::vector<uint8_t>(text->begin(), text->end()));
}

}  // namespace

ServiceAnswer answerReverseGeocoding(const RoadNetwork& network, const ServiceRequest& request) {
  const std::optional<double> longitude = parseDegrees(request.value("px"), 180);
  if (!longitude) return ServiceAnswer::badRequest("px is no longitude");
  // The latitude is limited before the conversion, as the Mercator ordinate grows without bound
  // towards the poles.
  const std::optional<double> latitude = parseDegrees(request.value("py"), kMaximumLatitude);
  if (!latitude) return ServiceAnswer::badRequest("py is no latitude");
  const ServerPoint position{CoordinateTransformer::longitudeToServerX(*longitude),
                             CoordinateTransformer::latitudeToServerY(*latitude)};

  const std::vector<std::pair<std::string, ServerPoint>>& places = network.places();
  std::optional<size_t> nearest;
  // Starting at the reach makes one comparison do both jobs. A place at exactly 10000 m still
  // counts, and of two equally near places the later one wins.
  double nearestMetres = kReverseGeocodingReachMetres;
  for (size_t i = 0; i < places.size(); ++i) {
    const double metres = groundMetres(places[i].second, position);
    if (metres <= nearestMetres) {
      nearestMetres = metres;
      nearest = i;
    }
  }
  platform::Value results = platform::Value::array();
  if (nearest) {
    // The road is looked up from the place found, not from the position asked about, so a place
    // has the same address whatever the query. The coordinates go out in server units, not
    // degrees.
    const auto& [name, point] = places[*nearest];
    // Ids follow the places' order in the network, as the place search numbers them.
    results.push(platform::Value::dictionary({{"uid", "hf" + std::to_string(*nearest + 1)},
                                              {"name", name},
                                              {"addr", nearestRoadName(network, point)},
                                              {"pointx", point.x},
                                              {"pointy", point.y}}));
  }
  return jsonAnswer(results);
}
