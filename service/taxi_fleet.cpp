/*
 * Simulates taxis whose positions are computed from the clock, with no stored movement. Both
 * constructors end in build(), which turns road polylines into routes with cumulative distances
 * and then creates the taxis; position() picks a taxi's route, folds the time into a distance
 * along it, and along() turns that distance into a coordinate. Taxis exist only when a usable
 * route does, so an index below size() has a road.
 */
#include "service/taxi_fleet.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/coordinate_transformer.hpp"
#include "map/render/road_layers.hpp"
#include "service/traffic_roads.hpp"

namespace {

constexpr const char* kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴"};

// Keeps one run per road id, the one with the most points rather than the most metres. The scan
// stops after the first city that yields a road.
std::vector<std::vector<_ZGMapPoint>> readRoads(const std::string& dataDirectory) {
  std::map<uint32_t, std::vector<_ZGMapPoint>> longest;  // by road id
  for (uint16_t city = 0; city < 64 && longest.empty(); ++city) {
    forEachTrafficRoad(dataDirectory, city, [&longest](const TrafficRoad& road, size_t) {
      for (size_t run = 0; run < road.parts.count(); ++run) {
        const auto points = road.parts.run(run);
        auto& kept = longest[road.roadId];
        if (points.size() < 2 || points.size() <= kept.size()) continue;
        kept.clear();
        for (const BlockMapPoint& p : points) kept.push_back({p.x, p.y});
      }
    });
  }
  std::vector<std::vector<_ZGMapPoint>> roads;
  for (auto& [id, points] : longest) {
    if (points.size() >= 2) roads.push_back(std::move(points));
  }
  return roads;
}

}  // namespace

double metersBetween(_ZGLocationCoordinate2D a, _ZGLocationCoordinate2D b) {
  return CoordinateTransformer::distanceBetweenClientPoint1(CoordinateTransformer::coordinateToClientPoint(a),
                                                            CoordinateTransformer::coordinateToClientPoint(b));
}

TaxiFleet::TaxiFleet(const std::string& dataDirectory, size_t taxiCount) { build(readRoads(dataDirectory), taxiCount); }

TaxiFleet::TaxiFleet(std::vector<std::vector<_ZGMapPoint>> roads, size_t taxiCount) {
  build(std::move(roads), taxiCount);
}

void TaxiFleet::build(std::vector<std::vector<_ZGMapPoint>> roads, size_t taxiCount) {
  for (auto& points : roads) {
    Route route;
    route.meters.push_back(0);
    for (size_t i = 1; i < points.size(); ++i) {
      route.meters.push_back(route.meters.back() + CoordinateTransformer::distanceBetweenClientPoint1(points[i - 1], points[i]));
    }
    route.points = std::move(points);
    // Dropping roads of at most 1 m also removes empty and single-point ones, so along() has two
    // points to work with and position() a nonzero length for fmod.
    if (route.meters.back() > 1.0) routes_.push_back(std::move(route));
  }
  // Longest first, and stable, so equal lengths keep their input order and the same data gives
  // each taxi the same road.
  std::stable_sort(routes_.begin(), routes_.end(),
                   [](const Route& a, const Route& b) { return a.meters.back() > b.meters.back(); });
  if (routes_.empty()) return;
  for (size_t i = 0; i < taxiCount; ++i) {
    Taxi taxi;
    taxi.driverName = std::string(kSurnames[i % std::size(kSurnames)]) + "师傅";
    char plate[16];
    // The remainder is taken before the addition, so numbers stay within 1000 to 9999: taxi 1 gets
    // 1037. As 37 and 9000 share no factor, the first 9000 plates differ.
    std::snprintf(plate, sizeof plate, "B·T%04zu", 1000 + i * 37 % 9000);
    taxi.taxiNo = plate;
    taxi.company = "城区出租汽车公司";
    char phone[32];
    std::snprintf(phone, sizeof phone, "1390000%04zu", i);
    taxi.driverPhone = phone;
    taxi.photoUrl = "";
    taxi.orderCount = static_cast<int>(120 + i * 53 % 900);
    taxi.praiseCount = static_cast<int>(80 + i * 29 % 500);
    taxis_.push_back(std::move(taxi));
  }
}

_ZGLocationCoordinate2D TaxiFleet::along(const Route& route, double meters) const {
  const auto next = std::upper_bound(route.meters.begin(), route.meters.end(), meters);
  // With meters {0, 100, 250}, 130 m gives i = 2 and f = 30 / 150 = 0.2. At 250 m the search runs
  // off the end, and the clamp brings i back to the last segment with f = 1.
  const size_t i = std::clamp<size_t>(static_cast<size_t>(next - route.meters.begin()), 1, route.points.size() - 1);
  const double span = route.meters[i] - route.meters[i - 1];
  const double f = span > 0 ? std::clamp((meters - route.meters[i - 1]) / span, 0.0, 1.0) : 0.0;
  const _ZGMapPoint a = route.points[i - 1];
  const _ZGMapPoint b = route.points[i];
  const _ZGMapPoint p{static_cast<int32_t>(a.x + f * (b.x - a.x)), static_cast<int32_t>(a.y + f * (b.y - a.y))};
  return CoordinateTransformer::clientPointToCoordinate(p);
}

_ZGLocationCoordinate2D TaxiFleet::position(size_t index, double unixSeconds) const {
  const Route& route = routes_[index % routes_.size()];
  // On a 1000 m road the cycle is 2000 m: at time 0 a taxi with index 2 has travelled 1994 m, so
  // it is on its way back, 6 m from the first point.
  const double length = route.meters.back();
  // Up the road and back: a phase of its own per taxi, so taxis on one road keep apart.
  const double travelled = std::fmod(std::max(0.0, unixSeconds) * kSpeedMetersPerSecond + index * 997.0, 2 * length);
  return along(route, travelled <= length ? travelled : 2 * length - travelled);
}
