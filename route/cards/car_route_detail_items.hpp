#pragma once
// The rows of a car route's step list: a road group (or the start or end row) and one driving
// step, and the texts the list shows for them. Plain records; main thread, like the list.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/attributed_string.hpp"
#include "route/model/json_route.hpp"

struct CarRouteDetailUnfoldItem {
  // Nil or empty stores "直行".
  void setAction(const std::string& text) { action_ = text.empty() ? "直行" : text; }
  const std::string& action() const { return action_; }
  std::string name;
  std::string direction;
  int32_t distance = 0;
  int32_t unFoldIndex = 0;
  int32_t unFoldCount = 0;
  int32_t segmentPosOfWhole = 0;

  // "%@ %@%@": the action, "沿" after "直行" else "进入", and the road.
  std::string stepText() const;
  // "向%@行驶 %@" with the direction, or "行驶 %@" without one.
  std::string distanceText() const;

 private:
  std::string action_ = "直行";
};

struct CarRouteDetailItem {
  std::string name;
  std::string exitName;
  int32_t distance = 0;
  bool isUnfold = false;
  bool isHighSpeed = false;
  bool haveToll = false;
  std::vector<std::shared_ptr<CarRouteDetailUnfoldItem>> unfoldItemList;
};

// The exit text of a group: "%@ %@" with the exit name and "出口离开" in Helvetica 14 of the dark
// text colour, justified and word-wrapped; on a freeway group the exit name alone is bold red.
platform::AttributedString carRouteExitText(const CarRouteDetailItem& item);

// One row: exactly one of the two is set.
struct CarRouteDetailRow {
  std::shared_ptr<CarRouteDetailItem> item;
  std::shared_ptr<CarRouteDetailUnfoldItem> step;
};

// The folded rows of a route: start, one per road group, end; none without groups. Groups on a
// freeway show their exit emphasised.
std::vector<CarRouteDetailRow> carRouteDetailRows(const JsonRoute& route);
