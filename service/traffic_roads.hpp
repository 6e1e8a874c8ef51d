#pragma once
// The roads that real-time traffic colours in one city: every road of the traffic layers of the
// city's blocks, at every data level, once per road id, with a position on the map (the mean of
// its points where it was first met) that the congestion model uses to move waves across town.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TrafficRoadSite {
  uint32_t roadId = 0;
  int32_t x = 0;  // map units
  int32_t y = 0;
};

// Reads the blocks through the renderer's own data manager; the sites come sorted by road id.
std::vector<TrafficRoadSite> collectTrafficRoads(const std::string& dataDirectory, uint16_t cityIndex);

struct TrafficRoad;
// Every traffic road of every block of the city, level by level (data level index given); a road
// that crosses blocks comes once per block.
void forEachTrafficRoad(const std::string& dataDirectory, uint16_t cityIndex,
                        const std::function<void(const TrafficRoad& road, size_t level)>& visit);
