/*
 * Extracts the routing data from a description and saves it as JSON. readRoadNetwork walks the
 * features once and sorts them by kind into four lists, converting positions to server units on
 * the way. writeRoadNetwork stores the result with the same temporary-and-rename step as the map
 * files, so the folder must exist first.
 */
#include "tools/map_data_builder/road_network_writer.hpp"

#include <stdexcept>

#include "core/coordinate_transformer.hpp"
#include "tools/map_data_builder/map_data_writer.hpp"

namespace mapdata {

using json = nlohmann::json;

namespace {

// Expects longitude before latitude, as GeoJSON orders them. A position with fewer than two values
// throws; further values are ignored.
json serverPoint(const json& lonLat) {
  const double lon = lonLat.at(0).get<double>();
  const double lat = lonLat.at(1).get<double>();
  return json::array({CoordinateTransformer::longitudeToServerX(lon), CoordinateTransformer::latitudeToServerY(lat)});
}

json serverLine(const json& coordinates) {
  json points = json::array();
  for (const auto& p : coordinates) points.push_back(serverPoint(p));
  return points;
}

}  // namespace

bool isRoadNetworkKind(const std::string& kind) {
  return kind == "road_link" || kind == "turn_restriction" || kind == "transit_line";
}

json readRoadNetwork(const json& description) {
  json links = json::array(), restrictions = json::array(), lines = json::array(), places = json::array();
  for (const auto& feature : description.at("features")) {
    const json& properties = feature.at("properties");
    const std::string kind = properties.at("kind").get<std::string>();
    // Kind and coordinates are read before the kind is tested, so every feature must have them,
    // including those that add nothing to the network.
    const json& coordinates = feature.at("geometry").at("coordinates");
    if (kind == "road_link") {
      links.push_back({{"name", properties.value("name", "")},
                       {"speedClass", properties.at("speedClass").get<int>()},
                       {"oneway", properties.value("oneway", 0)},
                       {"from", properties.at("fromNode").get<int>()},
                       {"to", properties.at("toNode").get<int>()},
                       {"points", serverLine(coordinates)}});
    } else if (kind == "turn_restriction") {
      restrictions.push_back({{"fromLink", properties.at("fromLink").get<int>()},
                              {"toLink", properties.at("toLink").get<int>()}});
    } else if (kind == "transit_line") {
      json stops = json::array();
      for (const auto& stop : properties.at("stops")) {
        // A stop is an array of name, longitude and latitude; the last two are repacked as a
        // position for serverPoint.
        stops.push_back({{"name", stop.at(0).get<std::string>()},
                         {"point", serverPoint(json::array({stop.at(1), stop.at(2)}))}});
      }
      lines.push_back({{"name", properties.at("name").get<std::string>()},
                       {"type", properties.at("lineType").get<int>()},
                       {"points", serverLine(coordinates)},
                       {"stops", std::move(stops)}});
    } else if (kind == "poi" && properties.contains("name") && coordinates.is_array() && coordinates.size() == 2 &&
               coordinates.at(0).is_number()) {
      places.push_back({{"name", properties.at("name").get<std::string>()}, {"point", serverPoint(coordinates)}});
    }
  }
  // Without links the other three lists are dropped too, and the nullptr becomes a JSON null that
  // callers test with is_null().
  if (links.empty()) return nullptr;
  return {{"links", std::move(links)}, {"restrictions", std::move(restrictions)}, {"lines", std::move(lines)},
          {"places", std::move(places)}};
}

void writeRoadNetwork(const json& network, const std::filesystem::path& folder) {
  const std::string text = network.dump();
  writeFileAtomically(folder / "roadnet.json", std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace mapdata
