/*
 * Builds a larger test city by editing the JSON description itself, before it is turned into a
 * plan. placeCopiesSideBySide first counts the nodes and links of the original, then appends a
 * shifted and renumbered set of features for each copy, then adds the links that join neighbouring
 * copies, and last widens the bounding box. It reads from the untouched description and writes to
 * a separate result, so the original features keep their place at the front and every offset is
 * taken from the same base.
 */
#include "tools/map_data_builder/city_copies.hpp"

#include <array>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace mapdata {

using json = nlohmann::json;

namespace {

// Town names that no sample name starts with, so a copy's names read differently from the
// first syllable on.
constexpr std::array<std::string_view, 9> kPrefixes = {"东湖", "西山", "南港", "北塘", "青阳", "白沙", "云峰", "明珠", "金川"};

// Two positions of a description are one end point when they agree to the 7 decimals the
// generator writes.
constexpr double kSameDegrees = 5e-7;

// Goes down through nested arrays until it meets one that starts with a number, so the same code
// serves points, lines, polygons and lists of reference points. Only the longitude changes:
// shifting [[113.0, 22.5], [113.1, 22.6]] by 0.5 gives 113.5 and 113.6 with the same latitudes.
void shiftPosition(json& position, double degrees) {
  if (position.is_array() && position.size() >= 2 && position[0].is_number()) {
    position[0] = position[0].get<double>() + degrees;
    return;
  }
  for (json& inner : position) shiftPosition(inner, degrees);
}

std::string firstCityName(const json& description) {
  const json& cities = description.at("map").at("cities");
  if (!cities.is_array() || cities.empty()) throw std::runtime_error("no city in the description");
  return cities[0].at("name").get<std::string>();
}

// A feature without a city belongs to the first one, the same default that readDescription uses,
// so both agree on what is copied.
bool belongsTo(const json& feature, const std::string& city) {
  const json& properties = feature.at("properties");
  return !properties.contains("city") || properties["city"] == city;
}

struct RoadEnd {
  int node = 0;
  double longitude = 0;
  double latitude = 0;
  size_t link = 0;  // index among the description's features
};

// The dead ends of the road links that lie on the network's west and east edges.
std::pair<std::vector<RoadEnd>, std::vector<RoadEnd>> edgeEnds(const json& features) {
  // Counts how many link ends meet at each node. A count of 1 marks a dead end; a node where two
  // links meet on the edge already continues and is not joined.
  std::map<int, int> degree;
  std::vector<RoadEnd> ends;
  for (size_t i = 0; i < features.size(); ++i) {
    const json& properties = features[i].at("properties");
    if (properties.at("kind") != "road_link") continue;
    const json& points = features[i].at("geometry").at("coordinates");
    for (const auto& [key, point] : {std::pair{"fromNode", points.front()}, std::pair{"toNode", points.back()}}) {
      const int node = properties.at(key).get<int>();
      ++degree[node];
      ends.push_back({node, point.at(0).get<double>(), point.at(1).get<double>(), i});
    }
  }
  // The extremes are taken over all link ends, not just dead ends, so a dead end short of the
  // outermost node is not taken for an edge. Without road links both lists come back empty.
  double west = INFINITY, east = -INFINITY;
  for (const RoadEnd& end : ends) {
    west = std::min(west, end.longitude);
    east = std::max(east, end.longitude);
  }
  std::vector<RoadEnd> westEnds, eastEnds;
  for (const RoadEnd& end : ends) {
    if (degree[end.node] != 1) continue;
    if (std::abs(end.longitude - west) < kSameDegrees) westEnds.push_back(end);
    if (std::abs(end.longitude - east) < kSameDegrees) eastEnds.push_back(end);
  }
  return {westEnds, eastEnds};
}

}  // namespace

int maximumCityCopies() { return int(kPrefixes.size()) + 1; }

std::string cityCopyPrefix(int copy) {
  // Copy 0 is the original and has no prefix, so valid numbers start at 1 and map to index copy -
  // 1.
  if (copy < 1 || copy >= maximumCityCopies()) throw std::runtime_error("no prefix for copy " + std::to_string(copy));
  return std::string(kPrefixes[size_t(copy - 1)]);
}

json placeCopiesSideBySide(const json& description, int copies) {
  if (copies < 1 || copies > maximumCityCopies()) {
    throw std::runtime_error("copies must be 1 to " + std::to_string(maximumCityCopies()));
  }
  if (copies == 1) return description;
  const std::string city = firstCityName(description);
  // New features go into this copy while the loops read the description, so growing the array
  // cannot invalidate what is being iterated.
  json result = description;
  json& bbox = result["map"]["cities"][0]["bbox"];
  const double west = bbox.at(0).get<double>(), east = bbox.at(2).get<double>();
  // The box may give its corners in either order, so the width is taken without its sign.
  const double width = std::abs(east - west);

  const json& original = description.at("features");
  int nodeCount = 0, linkCount = 0;
  for (const json& feature : original) {
    const json& properties = feature.at("properties");
    if (properties.at("kind") != "road_link") continue;
    // One more than the highest node number, which keeps the copies' ranges apart even if numbers
    // are skipped. With nodes 0 to 9, node 3 becomes 23 in copy 2.
    nodeCount = std::max({nodeCount, properties.at("fromNode").get<int>() + 1, properties.at("toNode").get<int>() + 1});
    ++linkCount;
  }

  json& features = result["features"];
  for (int copy = 1; copy < copies; ++copy) {
    const std::string prefix = cityCopyPrefix(copy);
    const double shift = width * copy;
    for (const json& feature : original) {
      if (!belongsTo(feature, city)) continue;
      json moved = feature;
      json& properties = moved["properties"];
      shiftPosition(moved["geometry"]["coordinates"], shift);
      // Unnamed features stay unnamed; otherwise they would all share the bare prefix as their
      // name.
      if (properties.contains("name") && properties["name"].is_string() && !properties["name"].get<std::string>().empty()) {
        properties["name"] = prefix + properties["name"].get<std::string>();
      }
      if (properties.contains("reference")) shiftPosition(properties["reference"], shift);
      const std::string kind = properties.at("kind").get<std::string>();
      if (kind == "road_link") {
        properties["fromNode"] = properties.at("fromNode").get<int>() + copy * nodeCount;
        properties["toNode"] = properties.at("toNode").get<int>() + copy * nodeCount;
      } else if (kind == "turn_restriction") {
        // Turn restrictions refer to links by number, so they move by the number of links per
        // copy, just as the nodes move by nodeCount.
        properties["fromLink"] = properties.at("fromLink").get<int>() + copy * linkCount;
        properties["toLink"] = properties.at("toLink").get<int>() + copy * linkCount;
      } else if (kind == "transit_line") {
        // A stop is an array with its name first and its longitude second, so both are changed in
        // place and the rest is kept.
        for (json& stop : properties.at("stops")) {
          stop[0] = prefix + stop.at(0).get<std::string>();
          stop[1] = stop.at(1).get<double>() + shift;
        }
      }
      features.push_back(std::move(moved));
    }
  }

  // The joins come after every copy's own links, so the links of each copy keep their numbers.
  const auto [westEnds, eastEnds] = edgeEnds(original);
  // There is one gap fewer than there are copies, and the last copy has no neighbour to its east.
  for (int copy = 0; copy + 1 < copies; ++copy) {
    for (const RoadEnd& from : eastEnds) {
      for (const RoadEnd& to : westEnds) {
        if (std::abs(from.latitude - to.latitude) >= kSameDegrees) continue;
        // The name and speed class come from the link on the western side of the gap, read from
        // the original, so the name still needs the prefix of the copy it lies in.
        const json& link = original[from.link].at("properties");
        const std::string name = link.value("name", "");
        json properties = {{"kind", "road_link"},
                           {"name", copy == 0 || name.empty() ? name : cityCopyPrefix(copy) + name},
                           {"speedClass", link.at("speedClass")},
                           {"oneway", 0},
                           {"fromNode", from.node + copy * nodeCount},
                           {"toNode", to.node + (copy + 1) * nodeCount}};
        // With a box from 113.0 to 113.5 and streets ending at 113.49 and 113.01, the first join
        // runs from 113.49 to 113.51.
        json coordinates = json::array({json::array({from.longitude + width * copy, from.latitude}),
                                        json::array({to.longitude + width * (copy + 1), to.latitude})});
        features.push_back({{"type", "Feature"},
                            {"properties", std::move(properties)},
                            {"geometry", {{"type", "LineString"}, {"coordinates", std::move(coordinates)}}}});
      }
    }
  }
  // Also puts the corners in west-to-east order. Three copies of a box from 113.0 to 113.5 end at
  // 114.5.
  bbox[0] = std::min(west, east);
  bbox[2] = std::max(west, east) + width * (copies - 1);
  return result;
}

}  // namespace mapdata
