#pragma once
// Routes made by hand around the sample city's middle, made the current route result with the
// ends named, on the marker tests' window with the real map view.
#include <memory>
#include <vector>

#include "route/model/json_route.hpp"
#include "route/route_search_data_manager.hpp"
#include "tests/markers/marker_test_support.hpp"

namespace routetest {

// A route of the kind through the points (map units), one segment starting at each index given.
template <typename Segment>
std::shared_ptr<JsonRoute> routeThrough(int32_t type, const std::vector<RoutePoint>& points,
                                        const std::vector<std::shared_ptr<Segment>>& segments) {
  auto route = std::make_shared<JsonRoute>();
  route->type = type;
  route->mutablePoints() = points;
  for (const auto& s : segments) route->segmentsTest.push_back(s);
  route->startPoint = GVPointInfo::initWithName("起点站", {points.front().x, points.front().y});
  route->endPoint = GVPointInfo::initWithName("终点站", {points.back().x, points.back().y});
  route->calcMBR();
  return route;
}

inline std::shared_ptr<RouteCarSegment> carSegment(int32_t coorStart, std::string road, std::string action = "") {
  auto s = std::make_shared<RouteCarSegment>();
  s->coorStart = coorStart;
  s->roadName = std::move(road);
  s->action = std::move(action);
  s->roadLength = 300;
  return s;
}

inline std::shared_ptr<RouteBusSegment> busSegment(int32_t coorStart, int32_t type, std::string name, std::string on,
                                                   std::string off) {
  auto s = std::make_shared<RouteBusSegment>();
  s->coorStart = coorStart;
  s->type = type;
  s->name = std::move(name);
  s->on = std::move(on);
  s->off = std::move(off);
  return s;
}

// Makes the routes the current result (selected `selected`) with the ends named 起点 and 终点,
// the destination at the last point of the first route.
inline void setResult(const std::vector<std::shared_ptr<JsonRoute>>& routes, int32_t selected = 0) {
  auto& manager = RouteSearchDataManager::defaultManager();
  auto parameter = std::make_shared<RouteSearchParameter>();
  const RoutePoint last = routes.front()->points().back();
  parameter->setStartPoint(GVPointInfo::initWithName("起点", routes.front()->startPoint->mapPoint()));
  parameter->setDestPoint(GVPointInfo::initWithName("终点", {last.x + 50, last.y + 50}));
  manager.setSearchParameter(parameter);
  auto result = std::make_shared<RouteResult>();
  result->routes = routes;
  result->selectedRouteIndex = selected;
  manager.setResult(result);
}

inline void clearResult() { RouteSearchDataManager::defaultManager().setResult(nullptr); }

// A point `dx`, `dy` map units from the sample city's middle.
inline RoutePoint near(int32_t dx, int32_t dy) {
  const auto c = tiletest::sampleCentre();
  return {c.x + dx, c.y + dy};
}

}  // namespace routetest
