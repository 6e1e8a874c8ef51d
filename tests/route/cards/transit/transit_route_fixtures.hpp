/*
 * Builds the routes that the transit card tests read. step, walk and ride each make one segment,
 * busRoute sets a list of segments between two named ends, and the plan functions combine these
 * into whole examples. Each call makes new objects, so a test may change its route freely. Walks
 * and rides of a bus plan are both RouteBusSegment, told apart by type, while walkingRoute holds
 * RouteWalkSegment steps directly.
 */
#pragma once
// Bus plans made by hand for the transit card tests: the segments a route answer gives, with
// the names of the sample city's lines.
#include <memory>
#include <string>
#include <vector>

#include "route/model/json_route.hpp"

namespace transit_test {

// walkTips stays unset for an empty tip. The tests pass "u" for an underpass and "o" for a
// footbridge.
inline std::shared_ptr<RouteWalkSegment> step(std::string action, std::string road, int32_t metres, std::string tip = "") {
  auto s = std::make_shared<RouteWalkSegment>();
  s->action = std::move(action);
  s->roadName = std::move(road);
  s->roadLength = metres;
  if (!tip.empty()) s->walkTips = platform::Value::array({platform::Value::dictionary({{"type", tip}, {"coor_start", 0}})});
  return s;
}

// metres is stored as given and need not equal the sum of the steps, which lets a test make the
// two differ.
inline std::shared_ptr<RouteBusSegment> walk(std::string direction, int32_t metres, int32_t minutes,
                                             std::vector<std::shared_ptr<RouteWalkSegment>> steps = {}, int32_t transfer = 0,
                                             int32_t tips = 0) {
  auto s = std::make_shared<RouteBusSegment>();
  s->type = RouteBusSegment::kWalk;
  s->walkDirection = std::move(direction);
  s->roadLength = metres;
  s->time = minutes;
  s->detailSteps = std::move(steps);
  s->isTransfer = transfer;
  s->tipsType = tips;
  return s;
}

// Filled by position in braces, so the field order matters to the callers. Each field has a
// default, and trailing ones may be left out: a ride that ends after off has 0 stops and no
// stations.
struct Ride {
  int32_t type = RouteBusSegment::kBus;
  std::string name{}, direction{}, on{}, off{};
  int32_t stops = 0;
  std::vector<std::string> stations{};
  std::string onExit{}, offExit{};
  std::vector<std::string> options{};
};

inline std::shared_ptr<RouteBusSegment> ride(const Ride& r) {
  auto s = std::make_shared<RouteBusSegment>();
  s->type = r.type;
  s->name = r.name;
  s->direction = r.direction;
  s->on = r.on;
  s->off = r.off;
  s->stopNum = r.stops;
  s->onExit = r.onExit;
  s->offExit = r.offExit;
  for (const auto& name : r.stations) {
    auto station = std::make_shared<RouteBusStation>();
    station->name = name;
    s->stations.push_back(station);
  }
  for (const auto& name : r.options) {
    auto option = std::make_shared<RouteBusSegment>();
    // An alternative line carries nothing but its name.
    option->name = name;
    s->options.push_back(option);
  }
  return s;
}

inline std::shared_ptr<JsonRoute> busRoute(std::vector<std::shared_ptr<RouteSegment>> segments, std::string start = "科学大道",
                                           std::string end = "休宁路口") {
  auto route = std::make_shared<JsonRoute>();
  route->type = JsonRoute::kTypeBus;
  route->startPoint = GVPointInfo::initWithName(std::move(start), {0, 0});
  route->endPoint = GVPointInfo::initWithName(std::move(end), {0, 0});
  route->segmentsTest = std::move(segments);
  // The totals are fixed and not added up from the segments; a test that depends on them sets its
  // own.
  route->time = 38;
  route->distance = 6400;
  route->walkDistance = 600;
  return route;
}

// A walking route from 合肥站 (setting out east, 50 m) along 长江中路 to 大蜀山 (30 m due north).
inline std::shared_ptr<JsonRoute> walkingRoute() {
  auto route = std::make_shared<JsonRoute>();
  route->type = JsonRoute::kTypeWalk;
  route->startPoint = GVPointInfo::initWithName("合肥站", {0, 0});
  route->endPoint = GVPointInfo::initWithName("大蜀山", {0, 0});
  route->startPoint->setUserInfo(platform::Value::dictionary({{"dir", "东"}, {"distance", 50}}));
  route->endPoint->setUserInfo(platform::Value::dictionary({{"dir", "北"}, {"distance", 30}}));
  route->segmentsTest = {step("", "长江中路", 400)};
  return route;
}

// Shared by the tests as a template: copy it before changing a field.
const Ride kLine1{RouteBusSegment::kBus, "1路", "科学大道站-休宁路站方向", "科学大道站", "长江东路站", 12,
                  {"科学大道站", "环城南路站", "长江东路站"}};

// No change: a walk, 1路, a walk.
inline std::shared_ptr<JsonRoute> directPlan() {
  return busRoute({walk("北", 300, 4, {step("右转", "科学大道", 180), step("", "", 120)}), ride(kLine1), walk("东", 200, 3)});
}

// One change: 1路 to 一环路站, a walk across the junction, 2路 onwards.
inline std::shared_ptr<JsonRoute> oneChangePlan() {
  // Only the alighting stop changes; the copy keeps the direction, stop count and stations of
  // kLine1.
  Ride first = kLine1;
  first.off = "一环路站";
  return busRoute({walk("北", 300, 4), ride(first), walk("南", 150, 2),
                   ride({RouteBusSegment::kBus, "2路", "", "一环路站", "太湖路站", 5, {"一环路站", "芜湖路站"}}), walk("西", 100, 2)});
}

// Two changes: 1路, a change inside 长江中路站 to the metro, out at 拱辰街站, 2路 onwards.
inline std::shared_ptr<JsonRoute> twoChangePlan() {
  Ride first = kLine1;
  first.off = "长江中路站";
  // The final 1 marks this walk as a change, unlike the one in oneChangePlan.
  return busRoute({walk("北", 300, 4), ride(first), walk("南", 80, 1, {}, 1),
                   ride({RouteBusSegment::kRail, "地铁1号线", "北一环路站方向", "长江中路站", "拱辰街站", 1, {"长江中路站", "拱辰街站"},
                         "A出口", "C出口"}),
                   walk("东", 120, 2), ride({RouteBusSegment::kBus, "2路", "", "拱辰街站", "太湖路站", 4, {}}), walk("西", 100, 2)});
}

}  // namespace transit_test
