/*
 * Gives the row types their two pieces of logic: a walking step's icon is looked up from its turn
 * text, and the holder of a row's stacked steps is created on demand.
 */
#include "route/cards/transit/bus_route_detail_items.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace {

// Compared as whole strings, so "左转" does not also match "左转调头".
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kStepIcons = {{
    {"直行", "go_straight_in_list_walk.png"},
    {"偏右转", "go_right_in_list_walk.png"},
    {"右转", "turn_right_in_list_walk.png"},
    {"右后转", "turn_right_back_in_list_walk.png"},
    {"靠右", "near_right_in_list_walk.png"},
    {"偏左转", "go_left_in_list_walk.png"},
    {"左转", "turn_left_in_list_walk.png"},
    {"左转调头", "turn_around_in_list_walk.png"},
    {"左后转", "turn_left_back_in_list_walk.png"},
    {"靠左", "near_left_in_list_walk.png"},
}};

}  // namespace

void RouteDetailUnfoldItem::setAction(std::string action) {
  if (action.empty()) action = "直行";
  action_ = std::move(action);
  for (const auto& [turn, icon] : kStepIcons) {
    if (turn == action_) actionIconName_ = std::string(icon);
  }
}

// Returns a reference to the row's own pointer, so callers fill the same holder that later calls
// return.
const std::shared_ptr<RouteDetailUnfoldSetItem>& BusRouteDetailItem::unfoldSetItem() {
  if (!unfoldSetItem_) unfoldSetItem_ = std::make_shared<RouteDetailUnfoldSetItem>();
  return unfoldSetItem_;
}
