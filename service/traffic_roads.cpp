/*
 * Walks a city's map blocks at each data level and hands the traffic roads found there to a
 * visitor. collectTrafficRoads() uses that walk to reduce the roads to one site per id, while
 * other callers can take the full geometry from forEachTrafficRoad().
 */
#include "service/traffic_roads.hpp"

#include <algorithm>
#include <map>

#include "map/render/map_data_manager.hpp"
#include "map/render/road_layers.hpp"

namespace {

void addRoad(const TrafficRoad& road, std::map<uint32_t, TrafficRoadSite>& sites) {
  // The first part with points fixes the position. Levels are visited in ascending order, so it
  // comes from the lowest level index that has the road. Skipping empty parts also avoids a
  // division by zero below.
  if (road.parts.points.empty() || sites.count(road.roadId)) return;
  // Summed in 64 bits, since many 32-bit coordinates together could overflow.
  int64_t sumX = 0, sumY = 0;
  for (const BlockMapPoint& p : road.parts.points) sumX += p.x, sumY += p.y;
  const auto n = static_cast<int64_t>(road.parts.points.size());
  sites[road.roadId] = {road.roadId, static_cast<int32_t>(sumX / n), static_cast<int32_t>(sumY / n)};
}

}  // namespace

std::vector<TrafficRoadSite> collectTrafficRoads(const std::string& dataDirectory, uint16_t cityIndex) {
  // The map both removes repeats and yields the sites in id order.
  std::map<uint32_t, TrafficRoadSite> sites;
  forEachTrafficRoad(dataDirectory, cityIndex, [&sites](const TrafficRoad& road, size_t) { addRoad(road, sites); });
  std::vector<TrafficRoadSite> out;
  out.reserve(sites.size());
  for (const auto& [id, site] : sites) out.push_back(site);
  return out;
}

void forEachTrafficRoad(const std::string& dataDirectory, uint16_t cityIndex,
                        const std::function<void(const TrafficRoad& road, size_t level)>& visit) {
  // Each call loads its own manager, so clearing the cache below touches no one else's blocks.
  MapDataManager data;
  if (data.LoadConfiguration(dataDirectory) != 0 || cityIndex >= data.config().cities.size()) return;
  const CityEntry& city = data.config().cities[cityIndex];
  for (size_t level = 0; level < data.config().levels.size(); ++level) {
    const LevelEntry& entry = data.config().levels[level];
    if (!cityHasLevel(city, entry)) continue;
    const CityGrid grid = cityGrid(city, entry);
    for (int32_t row = grid.firstRow; row < grid.firstRow + grid.rows; ++row) {
      for (int32_t column = grid.firstColumn; column < grid.firstColumn + grid.columns; ++column) {
        // Grid positions times the block size give the block's origin on the map.
        const BlockPlacement placement{column * grid.size, row * grid.size, int32_t{1} << entry.shift};
        BlockRecordRef block;
        // A block that cannot be read is skipped and the walk goes on.
        if (data.ReadBlock(blockKey(static_cast<uint32_t>(level), cityIndex), grid.blockNumber(column, row), placement,
                           block) == 0) {
          for (const auto& layer : block->layers) {
            // The type test is what makes the static_cast below valid.
            if (layer->type() != LayerTypeRoadTraffic) continue;
            for (const TrafficRoad& road : static_cast<const CRoadTrafficLayer&>(*layer).roads()) visit(road, level);
          }
        }
      }
    }
    // The blocks of one level are read once each; the cache would only grow.
    data.ClearCache();
  }
}
