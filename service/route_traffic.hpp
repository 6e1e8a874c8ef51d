#pragma once
// Traffic along a car route, from the same congestion model the traffic layer serves: each piece
// of the route between two of its points takes the state of the traffic road nearest its middle
// (within kMatchDistance map units), and runs of equal state become the route's traffic stretches
// {"c": state, "f": first point, "t": last point, "s": speed km/h, "d": metres}. Pieces on no
// traffic road are stretches of state 3 (no data): once a route has traffic stretches the map
// draws those alone, so they cover the whole route. A route that meets no traffic road at all has
// none. The overview is the state that covers most of the matched length.
//
// The road index is built from the city's blocks once, on first use. Thread-safe.
#include <cstdint>
#include <functional>
#include <optional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/foundation/value.hpp"
#include "service/road_network.hpp"
#include "service/traffic_model.hpp"

struct RouteTrafficAnswer {
  static constexpr int kNoData = 3;
  platform::Value sections = platform::Value::array();
  int overview = 0;
};

class RouteTrafficIndex {
 public:
  static constexpr int32_t kMatchDistance = 300;  // map units, about 40 m
  static constexpr int32_t kCellSize = 4096;

  struct Piece {
    int32_t ax, ay, bx, by;
    uint32_t roadId;
  };

  void addRoad(uint32_t roadId, const std::vector<std::pair<int32_t, int32_t>>& points);
  // The road nearest the map point, if any lies within kMatchDistance.
  std::optional<uint32_t> roadAt(int32_t x, int32_t y) const;

 private:
  static int64_t cellKey(int32_t cx, int32_t cy) { return (int64_t(cx) << 32) ^ uint32_t(cy); }
  std::vector<Piece> pieces_;
  std::unordered_map<int64_t, std::vector<uint32_t>> cells_;
};

// Where a car route's traffic comes from: the stretches of a route whose points are in server
// units (empty where the city has no traffic).
using RouteTrafficSource = std::function<RouteTrafficAnswer(const std::vector<ServerPoint>& points)>;

// The stretches of a route whose points are in server units.
RouteTrafficAnswer routeTraffic(const std::vector<ServerPoint>& points, const RouteTrafficIndex& index,
                                const TrafficModel& model, int64_t step);
