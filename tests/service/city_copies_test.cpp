// Copies of a city side by side (the data builder's --copies): names take each copy's prefix,
// nodes and links are numbered on, forbidden turns follow their links, the streets that end on
// facing edges are joined, and the service's network routes from the first copy to the last.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "service/route_planner.hpp"
#include "tools/map_data_builder/city_copies.hpp"
#include "tools/map_data_builder/road_network_writer.hpp"

namespace {

using nlohmann::json;

// Two streets across a small city from its west edge to its east edge, a place and a stop.
json smallCity() {
  return json::parse(R"({
    "type": "FeatureCollection",
    "map": {"levels": "standard", "cities": [{"name": "sample", "bbox": [117.0, 31.0, 117.1, 31.1]}]},
    "features": [
      {"type": "Feature", "properties": {"kind": "road_link", "name": "长江路", "speedClass": 2, "fromNode": 0, "toNode": 1},
       "geometry": {"type": "LineString", "coordinates": [[117.01, 31.05], [117.05, 31.05]]}},
      {"type": "Feature", "properties": {"kind": "road_link", "name": "长江路", "speedClass": 2, "fromNode": 1, "toNode": 2},
       "geometry": {"type": "LineString", "coordinates": [[117.05, 31.05], [117.09, 31.05]]}},
      {"type": "Feature", "properties": {"kind": "road_link", "name": "", "speedClass": 4, "fromNode": 1, "toNode": 3},
       "geometry": {"type": "LineString", "coordinates": [[117.05, 31.05], [117.05, 31.08]]}},
      {"type": "Feature", "properties": {"kind": "turn_restriction", "fromLink": 0, "toLink": 2},
       "geometry": {"type": "Point", "coordinates": [117.05, 31.05]}},
      {"type": "Feature", "properties": {"kind": "transit_line", "name": "1路", "lineType": 1, "stops": [["东站", 117.02, 31.05], ["西站", 117.08, 31.05]]},
       "geometry": {"type": "LineString", "coordinates": [[117.02, 31.05], [117.08, 31.05]]}},
      {"type": "Feature", "properties": {"kind": "poi", "name": "包河公园", "style": 152},
       "geometry": {"type": "Point", "coordinates": [117.04, 31.06]}}
    ]})");
}

TEST(CityCopies, SideBySideWithTheirOwnNamesAndJoinedStreets) {
  const json copies = mapdata::placeCopiesSideBySide(smallCity(), 3);
  const json bbox = copies["map"]["cities"][0]["bbox"];
  EXPECT_NEAR(bbox[0].get<double>(), 117.0, 1e-9);
  EXPECT_NEAR(bbox[2].get<double>(), 117.3, 1e-9);
  const json network = mapdata::readRoadNetwork(copies);
  // 3 links a copy, and one join of 长江路 across each of the two seams.
  ASSERT_EQ(network["links"].size(), 3u * 3 + 2);
  const json& firstJoin = network["links"][9];
  EXPECT_EQ(firstJoin["from"], 2);
  EXPECT_EQ(firstJoin["to"], 4 + 0);  // node 0 of the second copy
  EXPECT_EQ(network["links"][10]["name"], mapdata::cityCopyPrefix(1) + "长江路");
  EXPECT_EQ(network["links"][3]["from"], 4);
  ASSERT_EQ(network["restrictions"].size(), 3u);
  EXPECT_EQ(network["restrictions"][2]["fromLink"], 6);
  EXPECT_EQ(network["restrictions"][2]["toLink"], 8);
  ASSERT_EQ(network["lines"].size(), 3u);
  EXPECT_EQ(network["lines"][2]["name"], mapdata::cityCopyPrefix(2) + "1路");
  EXPECT_EQ(network["lines"][2]["stops"][0]["name"], mapdata::cityCopyPrefix(2) + "东站");
  std::set<std::string> places;
  for (const json& place : network["places"]) places.insert(place["name"].get<std::string>());
  EXPECT_EQ(places, (std::set<std::string>{"包河公园", mapdata::cityCopyPrefix(1) + "包河公园", mapdata::cityCopyPrefix(2) + "包河公园"}));

  // The service reads the network whole and drives from the first copy's west end to the last's east end.
  const std::filesystem::path folder = std::filesystem::path(VURN_TEST_SANDBOX) / "city-copies";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  mapdata::writeRoadNetwork(network, folder);
  std::string error;
  const auto roads = RoadNetwork::load((folder / "roadnet.json").string(), error);
  ASSERT_TRUE(roads) << error;
  const auto route = planRoute(*roads, 0, 2 * 4 + 2, TravelMode::Car, {});
  ASSERT_TRUE(route);
  EXPECT_EQ(route->steps.size(), 3u * 2 + 2);

  EXPECT_EQ(mapdata::placeCopiesSideBySide(smallCity(), 1), smallCity());
  EXPECT_THROW(mapdata::placeCopiesSideBySide(smallCity(), 0), std::runtime_error);
  EXPECT_THROW(mapdata::placeCopiesSideBySide(smallCity(), mapdata::maximumCityCopies() + 1), std::runtime_error);
}

}  // namespace
