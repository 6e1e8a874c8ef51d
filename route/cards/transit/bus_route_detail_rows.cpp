/*
 * Turns a route into the entries of the detail list, one builder for bus routes and one for
 * walking routes. Both append to the caller's list without clearing it, and the bus builder treats
 * the list's front as the trip's start, so it should be handed an empty list. For a bus route each
 * ride or walk becomes a row with its stops or steps attached, the first row is recast as the
 * start and an end row is added. The icon pass comes last, because a row's marker depends on the
 * kinds of its neighbours.
 */
#include "route/cards/transit/bus_route_detail_rows.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/foundation/string_format.hpp"
#include "platform/foundation/text.hpp"
#include "route/model/route_utillity.hpp"

using platform::stringWithFormat;

namespace {

// The two tables choose the wording: "东" reads "向东步行", while "东南" reads "朝东南方向步行". A direction in
// neither table gets no direction sentence.
constexpr std::array<std::string_view, 4> kCardinal = {"东", "西", "南", "北"};
constexpr std::array<std::string_view, 4> kDiagonal = {"东南", "西南", "东北", "西北"};

bool isIn(std::string_view word, const std::array<std::string_view, 4>& words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

std::string distanceText(int32_t metres) { return RouteUtillity::distanceToString(metres); }

const RouteBusSegment* rowBusSegmentAt(const JsonRoute& route, size_t index) {
  // Callers may ask for the segment after the last one; they get null, as they do for an empty
  // slot or another kind of segment.
  if (index >= route.segmentsTest.size()) return nullptr;
  return dynamic_cast<const RouteBusSegment*>(route.segmentsTest[index].get());
}

std::string pointName(const std::shared_ptr<GVPointInfo>& point) { return point ? point->name() : std::string(); }

// "(direction)", or nothing for no direction.
std::string directionPart(const RouteBusSegment& segment) {
  return segment.direction.empty() ? std::string() : stringWithFormat("(%@)", {segment.direction});
}

// The pointer is borrowed from the list, which keeps ownership; an entry of another type gives
// null.
BusRouteDetailItem* busItem(BusRouteDetailEntry& entry) {
  auto* item = std::get_if<std::shared_ptr<BusRouteDetailItem>>(&entry);
  return item ? item->get() : nullptr;
}

// Fills a walk between rides by looking at the segments on both sides: the row is named after the
// stop where the ride before ended, and its destination is the stop where the next one starts. The
// first walk keeps the segment's own name, and the last one leads to the route's end point.
void fillWalk(const JsonRoute& route, size_t i, const RouteBusSegment& segment, BusRouteDetailItem& row) {
  row.name = segment.name;
  if (i > 0) {
    if (const RouteBusSegment* before = rowBusSegmentAt(route, i - 1)) row.name = before->off;
  }
  std::string destination = pointName(route.endPoint);
  if (i + 1 < route.segmentsTest.size()) {
    if (const RouteBusSegment* next = rowBusSegmentAt(route, i + 1)) {
      destination = next->on;
      if (next->type == RouteBusSegment::kRail) destination += next->onExit;
    }
  }
  const RouteBusSegment* next = rowBusSegmentAt(route, i + 1);
  // The change wording needs the next line's name, so a transfer with no bus segment after it
  // falls back to the walking sentence. isTransferSub is read later by updateRouteDetailIconForBus
  // to reword the ride that follows.
  if (segment.isTransfer == 1 && next) {
    row.unFoldContent = stringWithFormat("换乘%@", {next->name});
    row.isTransferSub = true;
  } else {
    row.unFoldContent =
        stringWithFormat("向%@步行%@, 到达%@", {segment.walkDirection, busWalkTipWord(segment.tipsType), destination});
  }
  row.titleImage = "walk_in_list.png";
  row.typeImage = "routedetail_icon_walk.png";
  row.busRouteDetailType = BusRouteDetailItem::kWalk;
  row.timeAndDist = stringWithFormat("%@, %@", {RouteUtillity::minutesToString(segment.time), distanceText(segment.roadLength)});

  int32_t total = 0;
  for (size_t j = 0; j < segment.detailSteps.size(); ++j) {
    const RouteWalkSegment* step = segment.detailSteps[j].get();
    if (!step) continue;
    auto item = std::make_shared<RouteDetailUnfoldItem>();
    item->busRouteDetailUnfoldType = RouteDetailUnfoldItem::kWalkStep;
    const RouteWalkSegment* before = j > 0 ? segment.detailSteps[j - 1].get() : nullptr;
    // A step's action is the turn made at its end, so each row shows the turn of the step before
    // it. Steps on roads A and B with actions "右转" and "左转" give "直行,进入A" and "右转,进入B"; the first
    // has no turn before it and becomes "直行".
    item->setAction(before ? before->action : std::string());
    const int32_t tips = step->tipsType();
    // An underpass or footbridge replaces the turn and road text, but the icon picked by setAction
    // stays.
    if (tips == 2) {
      item->textInfo = "进入地下通道";
    } else if (tips == 1) {
      item->textInfo = "上过街天桥";
    } else if (step->roadName.empty()) {
      item->textInfo = stringWithFormat("%@,进入无名路", {item->action()});
    } else {
      item->textInfo = stringWithFormat("%@,进入%@", {item->action(), step->roadName});
    }
    item->distance = distanceText(step->roadLength);
    total = routeSum(total, step->roadLength);
    row.unfoldItemList.push_back(item);
  }
  // The vector is copied but the step objects are shared, so both lists show the same steps.
  row.unfoldSetItem()->unfoldItemList = row.unfoldItemList;
  // The steps' sum is preferred; the segment's own length stands in when there are no steps or
  // they add up to zero.
  row.nameDiscription = stringWithFormat("步行%@", {distanceText(row.unfoldItemList.empty() || total == 0 ? segment.roadLength : total)});
}

void fillRide(const RouteBusSegment& segment, BusRouteDetailItem& row) {
  // Every type other than kRail is treated as a bus; the caller has already taken out the walks.
  const bool subway = segment.type == RouteBusSegment::kRail;
  row.busRouteDetailType = subway ? BusRouteDetailItem::kSubway : BusRouteDetailItem::kBus;
  row.typeImage = subway ? "routedetail_icon_sub.png" : "routedetail_icon_bus.png";
  row.name = segment.on;
  // The leading "乘坐" is relied on by updateRouteDetailIconForBus, which cuts off the first two
  // characters for a change of line. Another opening here would need a matching change there.
  row.nameDiscription = stringWithFormat("乘坐%@", {segment.name});
  // Two entries are stored even if the direction is empty, so the stop count stays at index 1.
  row.directionAndStopNumber = {segment.direction, stringWithFormat("%d站", {segment.stopNum})};
  if (subway) {
    // "出站" is added only after a named exit; without one the sentence ends at the station.
    row.unFoldContent = stringWithFormat("乘坐%@%@, 到达%@%@%@", {segment.name, directionPart(segment), segment.off, segment.offExit,
                                                                 std::string(segment.offExit.empty() ? "" : "出站")});
  } else {
    row.unFoldContent = stringWithFormat("乘坐%@%@, 到达%@", {segment.name, directionPart(segment), segment.off});
  }
  for (const auto& station : segment.stations) {
    if (!station) continue;
    auto item = std::make_shared<RouteDetailUnfoldItem>();
    item->busRouteDetailUnfoldType = subway ? RouteDetailUnfoldItem::kSubwayStation : RouteDetailUnfoldItem::kBusStop;
    item->textInfo = station->name;
    row.unfoldItemList.push_back(item);
  }
}

std::shared_ptr<BusRouteDetailItem> endRow(const JsonRoute& route) {
  auto end = std::make_shared<BusRouteDetailItem>();
  end->busRouteDetailType = BusRouteDetailItem::kEnd;
  end->name = pointName(route.endPoint);
  end->titleImage = "routedetailend.png";
  return end;
}

// "dir" and "distance" of an end's details; nothing when the end has none.
bool endDetails(const std::shared_ptr<GVPointInfo>& point, std::string& direction, int32_t& metres) {
  // On false both outputs are left as they were, so callers may read them only after true.
  if (!point || point->userInfo().size() == 0) return false;
  direction = point->userObjectForKey("dir").asString();
  // Clamped before narrowing, so 3000000000 becomes 2147483647 instead of wrapping to a negative
  // number.
  metres = static_cast<int32_t>(std::clamp<int64_t>(point->userObjectForKey("distance").asInt(), INT32_MIN, INT32_MAX));
  return true;
}

}  // namespace

// Any other type gives an empty word, which simply drops out of fillWalk's sentence.
std::string busWalkTipWord(int32_t tipsType) {
  if (tipsType == 1) return "经天桥";
  if (tipsType == 2) return "经地下通道";
  return {};
}

void updateRouteDetailDataForBus(const JsonRoute& route, std::vector<BusRouteDetailEntry>& list) {
  std::vector<std::shared_ptr<RouteDetailUnfoldItem>> walkSteps;
  int32_t walkMetres = 0;
  for (size_t i = 0; i < route.segmentsTest.size(); ++i) {
    const RouteSegment* segment = route.segmentsTest[i].get();
    // Such steps get no row of their own; they are gathered here and handleWalkDetail puts them
    // under a single walk row.
    if (const auto* step = dynamic_cast<const RouteWalkSegment*>(segment)) {
      // A walking step standing directly in the list: a walking-only answer.
      auto item = std::make_shared<RouteDetailUnfoldItem>();
      item->busRouteDetailUnfoldType = RouteDetailUnfoldItem::kWalkStep;
      // The step keeps its own turn and ready text here, whereas fillWalk takes the turn from the
      // step before.
      item->setAction(step->action);
      item->textInfo = step->textInfo;
      walkSteps.push_back(item);
      walkMetres = routeSum(walkMetres, step->roadLength);
      continue;
    }
    const auto* bus = dynamic_cast<const RouteBusSegment*>(segment);
    if (!bus) continue;
    auto row = std::make_shared<BusRouteDetailItem>();
    // Added before it is filled; the shared pointer lets the code below go on writing to the same
    // row.
    list.push_back(row);
    if (!bus->options.empty()) {
      row->otherInfo = "还可乘坐: ";
      for (const auto& option : bus->options) {
        if (option) row->otherInfo += stringWithFormat("%@  ", {option->name});
      }
    }
    if (bus->type == RouteBusSegment::kWalk) {
      fillWalk(route, i, *bus, *row);
    } else {
      fillRide(*bus, *row);
    }
  }
  if (!list.empty()) {
    // Only the kind, name and marker are replaced; the description, kind icon and unfolded items
    // of the first leg remain. Its neighbour now sees a start above it, not a ride or walk, and
    // that affects the marker chosen for the second row.
    if (BusRouteDetailItem* first = busItem(list.front())) {
      first->busRouteDetailType = BusRouteDetailItem::kStart;
      first->name = pointName(route.startPoint);
      first->titleImage = "routedetailstart.png";
    }
    list.push_back(endRow(route));
  }
  // When the route has nothing but walking steps, the list is still empty at this point and
  // receives just a walk row and an end row.
  handleWalkDetail(route, walkSteps, walkMetres, list);
  updateRouteDetailIconForBus(list);
}

void handleWalkDetail(const JsonRoute& route, const std::vector<std::shared_ptr<RouteDetailUnfoldItem>>& steps, int32_t,
                      std::vector<BusRouteDetailEntry>& list) {
  // Without loose walking steps the list is left untouched.
  if (steps.empty()) return;
  auto walk = std::make_shared<BusRouteDetailItem>();
  walk->busRouteDetailType = BusRouteDetailItem::kWalk;
  walk->name = pointName(route.startPoint);
  walk->titleImage = "walk_in_list.png";
  // The length comes from the route's own distance, not from adding up the steps.
  walk->nameDiscription = stringWithFormat("步行%@", {distanceText(route.distance)});
  walk->unfoldItemList = steps;
  list.push_back(walk);
  list.push_back(endRow(route));
}

// Chooses the marker of each row between the first and the last from the kinds above and below it.
// It changes titleImage, the station flags and some ride descriptions but never a row's kind, so
// an earlier step of the loop cannot mislead a later one.
void updateRouteDetailIconForBus(std::vector<BusRouteDetailEntry>& list) {
  const size_t n = list.size();
  // The first and last rows keep the markers they already have, so two rows or fewer leave nothing
  // to do.
  if (n <= 2) return;
  auto kindAt = [&](size_t index) {
    const BusRouteDetailItem* item = busItem(list[index]);
    // Entries that are not BusRouteDetailItem count as kind 0, which matches no case.
    return item ? item->busRouteDetailType : 0;
  };
  // Stops one short of the end, so both index - 1 and index + 1 are valid.
  for (size_t index = 1; index + 1 < n; ++index) {
    BusRouteDetailItem* q = busItem(list[index]);
    const BusRouteDetailItem* p = busItem(list[index - 1]);
    if (!q) continue;
    const int32_t above = kindAt(index - 1), below = kindAt(index + 1);
    switch (q->busRouteDetailType) {
      case BusRouteDetailItem::kSubway:
        // Two subway rides in a row are a change without a walk between them, so the rider neither
        // enters nor leaves a station here.
        if (above == BusRouteDetailItem::kSubway) {
          q->titleImage = "routedetail_subtransfer.png";
          q->isSubEnd = false;
          q->isSubStart = false;
        } else {
          q->titleImage = "routedetail_subbottom.png";
          q->isSubStart = true;
          q->isSubEnd = false;
          // A transfer walk in first place no longer counts, because its kind has become kStart.
          if (above == BusRouteDetailItem::kWalk && p && p->isTransferSub) {
            // The ride is a change from the line before: "乘坐" becomes "换乘".
            if (platform::utf16Length(q->nameDiscription) >= 2) {
              // Both words are two UTF-16 units long, so "乘坐2号线" turns into "换乘2号线" with the line
              // name intact.
              q->nameDiscription = "换乘" + platform::utf16SubstringFromIndex(q->nameDiscription, 2);
            }
          }
        }
        break;
      case BusRouteDetailItem::kBus:
        // For start, bus, bus, end the first bus has no bus above it and gets the bottom marker,
        // while the second has a bus above and the end below and gets the top one. If a walk
        // followed in place of the end, the second would get the transfer marker.
        if (above == BusRouteDetailItem::kBus && (below == BusRouteDetailItem::kBus || below == BusRouteDetailItem::kWalk)) {
          q->titleImage = "routedetail_bustransfer.png";
        } else if (above != BusRouteDetailItem::kBus || below == BusRouteDetailItem::kBus) {
          q->titleImage = "routedetail_busbottom.png";
        } else {
          q->titleImage = "routedetail_bustop.png";
        }
        break;
      case BusRouteDetailItem::kWalk:
        // A walk after a ride marks the stop where the rider got off. After anything else it keeps
        // the walking marker set by fillWalk.
        if (above == BusRouteDetailItem::kBus) {
          q->titleImage = "routedetail_bustop.png";
        } else if (above == BusRouteDetailItem::kSubway) {
          q->titleImage = "routedetail_subtop.png";
          q->isSubEnd = true;
        }
        break;
      default:
        break;
    }
  }
}

// Builds a start row, one row per walking step and an end row. The start and end rows appear only
// if their point carries details; a step's row never depends on them.
void updateRouteDetailDataForWalk(const JsonRoute& route, std::vector<BusRouteDetailEntry>& list) {
  std::string direction;
  int32_t metres = 0;
  if (endDetails(route.startPoint, direction, metres)) {
    auto start = std::make_shared<WalkRouteDetailItem>();
    const std::string name = pointName(route.startPoint);
    // A direction in neither table leaves the text empty, yet the row is still added with its icon
    // and distance.
    if (isIn(direction, kCardinal)) {
      start->walkText = name.empty() ? stringWithFormat("从未知地点出发,向%@步行", {direction})
                                     : stringWithFormat("从%@出发,向%@步行", {name, direction});
    } else if (isIn(direction, kDiagonal)) {
      start->walkText = name.empty() ? stringWithFormat("从未知地点出发,朝%@方向步行", {direction})
                                     : stringWithFormat("从%@出发,朝%@方向步行", {name, direction});
    }
    start->setActionIconName("routedetailstart.png");
    start->walkDistance = distanceText(metres);
    start->walkRouteDetailType = 1;
    list.push_back(start);
  }
  for (size_t i = 0; i < route.segmentsTest.size(); ++i) {
    const auto* step = dynamic_cast<const RouteWalkSegment*>(route.segmentsTest[i].get());
    if (!step) continue;
    auto row = std::make_shared<WalkRouteDetailItem>();
    std::string action;
    if (i > 0) {
      // As in fillWalk, the turn shown is the one that ended the step before. Only the first step
      // is described by its compass direction, such as "向东步行".
      if (const auto* before = dynamic_cast<const RouteWalkSegment*>(route.segmentsTest[i - 1].get())) action = before->action;
    } else if (isIn(step->direction, kCardinal)) {
      action = stringWithFormat("向%@步行", {step->direction});
    } else if (isIn(step->direction, kDiagonal)) {
      action = stringWithFormat("朝%@方向步行", {step->direction});
    }
    row->setAction(action);
    const int32_t tips = step->tipsType();
    if (tips == 2) {
      row->walkText = "进入地下通道";
    } else if (tips == 1) {
      row->walkText = "上过街天桥";
    } else if (step->roadName.empty()) {
      // The text reads the action back from the row after setAction, so it shows what the row
      // holds rather than the local string.
      row->walkText = stringWithFormat("%@,沿无名路段", {row->action()});
    } else {
      row->walkText = stringWithFormat("%@,沿%@", {row->action(), step->roadName});
    }
    row->walkDistance = distanceText(step->roadLength);
    row->walkRouteDetailType = 3;
    list.push_back(row);
  }
  if (endDetails(route.endPoint, direction, metres)) {
    auto end = std::make_shared<WalkRouteDetailItem>();
    const std::string name = pointName(route.endPoint);
    // The bearing goes into walkDistance, since walkText holds the fixed arrival text. A cardinal
    // direction gets "正" in front, as in "在正东方向", and a diagonal one does not.
    if (isIn(direction, kCardinal)) {
      end->walkDistance = stringWithFormat("%@在正%@方向%@", {name, direction, distanceText(metres)});
    } else if (isIn(direction, kDiagonal)) {
      end->walkDistance = stringWithFormat("%@在%@方向%@", {name, direction, distanceText(metres)});
    }
    end->walkText = "到达终点";
    end->setActionIconName("routedetailend.png");
    end->walkRouteDetailType = 2;
    list.push_back(end);
  }
}
