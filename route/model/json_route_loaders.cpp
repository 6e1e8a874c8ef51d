// Filling a route record from its content, one loader per route kind.
#include "core/coordinate_transformer.hpp"
#include "route/model/json_route.hpp"
#include "route/model/route_utillity.hpp"

namespace {

// Directions run counterclockwise from east in steps of 45 degrees: 0 gives 东, 2 gives 北, 3 gives
// 西北. A value outside 0 to 7 gives an empty name.
const char* compassName(int32_t direction) {
  static constexpr const char* kNames[] = {"东", "东北", "北", "西北", "西", "西南", "南", "东南"};
  return direction >= 0 && direction < 8 ? kNames[direction] : "";
}

// Only the name can come from the fallback; the position is read from the route's own JSON. With
// neither a query nor a fallback the name stays empty.
std::shared_ptr<GVPointInfo> endOf(const platform::Value& end, const std::shared_ptr<GVPointInfo>& fallback) {
  std::string name = routeText(end["query"]);
  if (name.empty() && fallback) name = fallback->name();
  return GVPointInfo::initWithName(std::move(name), routeServerPoint(end));
}

// The static lives inside the function so that it is constructed on first use, even when
// setSearchEnds is called during static initialisation. It holds an empty function until then,
// which is why loadFromJson tests it before the call.
std::function<JsonRouteEnds()>& searchEndsSource() {
  static std::function<JsonRouteEnds()> source;
  return source;
}

}  // namespace

void JsonRoute::setSearchEnds(std::function<JsonRouteEnds()> ends) { searchEndsSource() = std::move(ends); }

void JsonRoute::loadFromJson(const platform::Value& content) {
  const platform::Value& info = content["info"];
  type = routeInt(info["type"]);
  cond = routeInt(info["cond"]);
  // The ends are asked for at each load, so a fallback name is the one the search holds at that
  // moment. Both end points must exist before the switch, because the walk loader writes into
  // them. An unknown type gets no further than its type, cond and ends.
  const JsonRouteEnds ends = searchEndsSource() ? searchEndsSource()() : JsonRouteEnds{};
  startPoint = endOf(info["start"], ends.start);
  endPoint = endOf(info["dest"], ends.dest);
  switch (type) {
    case kTypeWalk: loadWalkFromJson(content); break;
    case kTypeCar: loadRouteFromJson(content); break;
    case kTypeBus: loadBusFromJson(content); break;
    default: break;
  }
}

// Turns the walk of one transfer into a segment, appends its polyline to points_ and adds its
// length and time to the route's totals. A walk shorter than 1 or without polyline text returns
// null and changes nothing.
std::shared_ptr<RouteBusSegment> JsonRoute::busWalk(const platform::Value& transfer, bool withTips) {
  const platform::Value& walk = transfer["walk"];
  const std::string_view segmentText = walk["segment"].asStringView();
  if (routeInt(walk["distance"]) < 1 || segmentText.empty()) return nullptr;
  auto segment = std::make_shared<RouteBusSegment>();
  segment->type = RouteBusSegment::kWalk;
  // Taken before the walk's points are appended, so it is the index of the walk's first point.
  // With 120 points already present, a walk of 30 points starts at 120 and fills 120 to 149.
  segment->coorStart = int32_t(points_.size());
  segment->walkDirection = compassName(routeInt(walk["direction"]));
  segment->roadLength = routeInt(walk["distance"]);
  segment->time = routeInt(walk["time"]);
  // A walk without a time counts as one minute in the route's total.
  if (segment->time == 0) segment->time = 1;
  if (withTips) {
    segment->isTransfer = routeInt(transfer["internal"]);
    const platform::Value& tip = walk["tips"][size_t(0)];
    if (walk["tips"].size() > 0) {
      const std::string_view tipType = tip["type"].asStringView();
      segment->tipsType = tipType == "o" ? 1 : tipType == "u" ? 2 : 0;
      // The tip counts its start from the beginning of this walk, while points_ runs through the
      // whole plan. A tip at 5 in a walk that starts at 120 therefore becomes 125.
      segment->tipsStartNum = routeSum(segment->coorStart, routeInt(tip["coor_start"]));
    }
  }
  const auto walkPoints = parseBusPoints(segmentText);
  points_.insert(points_.end(), walkPoints.begin(), walkPoints.end());
  // The steps have a polyline of their own, in the other encoding, and their coorStart indexes
  // that one and not points_. The position is therefore resolved here, while stepPoints exists; a
  // step whose index is out of range keeps its default mapPoint.
  const auto stepPoints = parseNavPoints(walk["route"]["coors"].asStringView());
  for (const platform::Value& entry : walk["route"]["segmentList"].asArray()) {
    auto step = RouteWalkSegment::walkSegmentFromJson(entry);
    if (!step) continue;
    if (step->coorStart >= 0 && size_t(step->coorStart) < stepPoints.size()) {
      step->mapPoint = {stepPoints[size_t(step->coorStart)].x, stepPoints[size_t(step->coorStart)].y};
    }
    segment->detailSteps.push_back(std::move(step));
  }
  segmentsTest.push_back(segment);
  distance = routeSum(distance, segment->roadLength);
  walkDistance = routeSum(walkDistance, segment->roadLength);
  time = routeSum(time, segment->time);
  return segment;
}

void JsonRoute::loadBusFromJson(const platform::Value& content) {
  // A plan with no count returns before the clearing below, so points and segments stay untouched.
  if (routeInt(content["info"]["count"]) < 1) return;
  points_.clear();
  segmentsTest.clear();
  traffics.clear();
  distance = 0;
  walkDistance = 0;
  const platform::Value& plan = content["detail"];
  recommendForBus = routeInt(plan["recommend"]);
  const platform::Value::Array& intervals = plan["intervals"].asArray();
  const platform::Value& trans = plan["trans"];
  // Transfers surround the legs: trans[i] holds the walk and boarding before leg i, trans[i + 1]
  // the getting off after it. Two legs with three transfers give walk 0, leg 0, walk 1, leg 1, and
  // the last walk is added after the loop.
  for (size_t i = 0; i < intervals.size(); ++i) {
    // A plan with fewer transfers than legs + 1 stops where its transfers end.
    if (i + 1 >= trans.size()) break;
    const platform::Value& before = trans[i];
    const platform::Value& after = trans[i + 1];
    busWalk(before, true);
    // The first line of a leg becomes the leg's segment; the other lines that serve the same leg
    // are hung on it as options.
    std::shared_ptr<RouteBusSegment> first;
    for (const platform::Value& line : intervals[i].asArray()) {
      auto segment = std::make_shared<RouteBusSegment>();
      const std::string to = routeText(line["to"]);
      if (routeInt(line["type"]) == 1) {
        segment->type = RouteBusSegment::kBus;
        if (line.contains("from") && line.contains("to")) {
          segment->direction = routeText(line["from"]) + "-" + to + "方向";
        } else {
          segment->direction = line["to"].isString() && !to.empty() ? to + "方向" : "";
        }
      } else {
        segment->type = RouteBusSegment::kRail;
        segment->direction = line.contains("to") ? to + "方向" : "";
        segment->onExit = routeText(before["geton"]["exit"]["name"]);
        segment->offExit = routeText(after["getoff"]["exit"]["name"]);
      }
      // Only the first line adds its polyline and stop names. Adding those of the alternatives too
      // would put several paths for one leg into points_ and shift the coorStart of whatever
      // follows.
      if (!first) {
        segment->coorStart = int32_t(points_.size());
        segment->on = routeText(before["geton"]["name"]);
        segment->off = routeText(after["getoff"]["name"]);
        const auto linePoints = parseBusPoints(line["segment"].asStringView());
        points_.insert(points_.end(), linePoints.begin(), linePoints.end());
      }
      segment->name = routeText(line["name"]);
      segment->roadLength = routeInt(line["distance"]);
      segment->time = routeInt(line["time"]);
      segment->stopNum = routeInt(line["station_num"]);
      for (const platform::Value& station : line["stations"].asArray()) {
        if (auto stop = RouteBusStation::busStationFromJson(station)) segment->stations.push_back(std::move(stop));
      }
      if (!first) {
        first = segment;
      } else {
        first->options.push_back(segment);
      }
    }
    // Totals take the first line alone, since a traveller rides one line per leg. A leg with no
    // lines adds no segment.
    if (first) {
      segmentsTest.push_back(first);
      distance = routeSum(distance, first->roadLength);
      time = routeSum(time, first->time);
    }
  }
  // The walk from the last stop to the destination, present only when there are more transfers
  // than legs. It is loaded without tips, so its isTransfer and tip fields keep their defaults.
  if (!intervals.empty() && intervals.size() < trans.size()) busWalk(trans[intervals.size()], false);
  distanceInfo = RouteUtillity::distanceToString(distance);
  const std::string duration = RouteUtillity::minutesToString(time);
  // Changes are one fewer than legs: three legs read 换乘2次, a single leg reads 直达.
  if (intervals.size() >= 2) {
    description = duration + ", " + distanceInfo + ", 换乘" + std::to_string(intervals.size() - 1) + "次";
  } else {
    description = duration + ", " + distanceInfo + ", 直达";
  }
  // Must follow the last change to points_, as the frame is computed from them.
  calcMBR();
}

void JsonRoute::loadRouteFromJson(const platform::Value& content) {
  const platform::Value::Array& steps = content["segmentList"].asArray();
  if (steps.empty()) return;
  time = routeInt(content["traffictime"]);
  points_ = parseNavPoints(content["coors"].asStringView());
  segmentsTest.clear();
  traffics.clear();
  lightCount = 0;
  std::vector<std::shared_ptr<RouteCarSegment>> cars;
  // Shifts the actions by one step: steps with actions A, B, C give segments with an empty action,
  // A and B. The last step's action reaches no segment.
  std::string previousAction;
  for (const platform::Value& step : steps) {
    auto segment = std::make_shared<RouteCarSegment>();
    segment->textInfo = routeText(step["textInfo"]);
    segment->coorStart = routeInt(step["coorStart"]);
    segment->action = previousAction;  // the turn that leads into this segment
    previousAction = routeText(step["action"]);
    segment->direction = routeText(step["direction"]);
    segment->roadName = routeText(step["roadName"]);
    segment->feeType = routeInt(step["fee"]);
    segment->roadLength = routeInt(step["roadLength"]);
    distance = routeSum(distance, segment->roadLength);
    lightCount += int32_t(step["light"].size());
    for (const platform::Value& place : step["kp"].asArray()) segment->keyPlaces.push_back(RouteKeyPlace::fromJson(place));
    for (const platform::Value& park : step["parks"].asArray()) segment->parkings.push_back(RouteKeyPlace::fromJson(park));
    // The same objects go into both lists. cars keeps their concrete type, which the layers below
    // need to pick segments by index.
    cars.push_back(segment);
    segmentsTest.push_back(segment);
  }
  segmentLayers.clear();
  for (const platform::Value& entry : content["segmentLayer"].asArray()) {
    auto layer = std::make_shared<RouteSegmentLayer>();
    layer->name = routeText(entry["name"]);
    layer->exitName = routeText(entry["exitName"]);
    layer->distance = routeInt(entry["roadLength"]);
    const int32_t grade = routeInt(entry["grade"]);
    layer->isFreeway = grade == 0 || grade == 7;
    const int32_t start = routeInt(entry["segmentStart"]);
    const int32_t end = routeInt(entry["segmentEnd"]);
    // The end is exclusive: start 2 and end 5 take segments 2, 3 and 4. A negative start gives an
    // empty layer, and an end past the list stops at the last segment.
    for (int32_t i = start; i >= 0 && i < end && size_t(i) < cars.size(); ++i) layer->segmentList.push_back(cars[size_t(i)]);
    segmentLayers.push_back(std::move(layer));
  }
  for (const platform::Value& entry : content["traffic"].asArray()) {
    // An entry becomes a list of one. The values are passed by position, so their order has to
    // match RouteTraffic.
    traffics.push_back({RouteTraffic{routeInt(entry["c"]), routeInt(entry["f"]), routeInt(entry["t"]),
                                     routeInt(entry["s"]), routeInt(entry["d"])}});
  }
  trafficOverview = routeInt(content["traffic_overview"]);
  distanceInfo = RouteUtillity::distanceToString(distance);
  description = distanceInfo + "(" + RouteUtillity::minutesToString(time) + ")";
  calcMBR();
}

void JsonRoute::loadWalkFromJson(const platform::Value& content) {
  const platform::Value& detail = content["detail"];
  const platform::Value& route = detail["route"][size_t(0)];
  // Runs before the check for steps, so the ends receive their dir and distance even when the
  // route has none. The pairs copy the shared pointers, so the writes reach the record's own end
  // points.
  for (const auto& [key, end] : {std::pair{"startInfo", startPoint}, std::pair{"endInfo", endPoint}}) {
    const platform::Value& endInfo = route[key];
    if (!endInfo.isDictionary()) continue;
    end->userInfo().set("dir", endInfo["dir"]);
    end->userInfo().set("distance", endInfo["distance"]);
  }
  const platform::Value::Array& steps = route["segmentList"].asArray();
  if (steps.empty()) return;
  distance = routeInt(detail["distance"]);
  time = routeInt(detail["time"]);
  // Zero and negative times become 1, so the description shows at least one minute.
  if (time < 2) time = 1;
  points_ = parseNavPoints(route["coors"].asStringView());
  segmentsTest.clear();
  for (const platform::Value& step : steps) {
    // Entries that are not objects are dropped, so a segment's index can be lower than its index
    // in the JSON list.
    if (auto segment = RouteWalkSegment::walkSegmentFromJson(step)) segmentsTest.push_back(std::move(segment));
  }
  traffics.clear();
  distanceInfo = RouteUtillity::distanceToString(distance);
  description = "步行" + RouteUtillity::minutesToString(time) + ", " + distanceInfo;
  calcMBR();
}
