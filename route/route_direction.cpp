/*
 * Turns the Chinese turn text of a route step into an icon file name and then into an image. The
 * static helpers and the walking row share one exact-match table; the row adds a second list for
 * texts that give a compass direction instead of a turn. An unmatched text ends as an empty name
 * and a null image, not as an error.
 */
#include "route/route_direction.hpp"

#include <array>
#include <utility>

#include "platform/graphics/image_library.hpp"

namespace {

// Each prefix ends in an underscore so that the suffix can follow directly: "左转" with "pv" gives
// "turn_left_in_pv.png".
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kTurnIcons = {{
    {"直行", "go_straight_in_"},
    {"偏右转", "go_right_in_"},
    {"右转", "turn_right_in_"},
    {"右后转", "turn_right_back_in_"},
    {"靠右", "near_right_in_"},
    {"偏左转", "go_left_in_"},
    {"左转", "turn_left_in_"},
    {"左转调头", "turn_around_in_"},
    {"左后转", "turn_left_back_in_"},
    {"靠左", "near_left_in_"},
    {"进入环岛", "island_in_"},
}};

constexpr std::array<std::string_view, 8> kWalkingDirections = {
    "向东步行", "向西步行", "向南步行", "向北步行", "朝东南方向步行", "朝西南方向步行", "朝东北方向步行", "朝西北方向步行"};

}  // namespace

std::optional<std::string> RouteDirection::getActionImageName(std::string_view action, std::string_view suffix) {
  if (action.empty()) action = "直行";
  for (const auto& [turn, prefix] : kTurnIcons) {
    if (turn == action) return std::string(prefix) + std::string(suffix) + ".png";
  }
  return std::nullopt;
}

std::shared_ptr<const platform::Image> RouteDirection::getActionIcon(std::string_view action) {
  const auto name = getActionImageName(action, "list_2");
  if (!name) return nullptr;
  return platform::imageNamedIfPresent(*name);
}

void WalkRouteDetailItem::setAction(std::string action) {
  if (action.empty()) action = "直行";
  action_ = std::move(action);
  bool walking = false;
  for (std::string_view direction : kWalkingDirections) walking = walking || direction == action_;
  // A compass text such as "向东步行" is not in the turn table and would get no icon, so it takes the
  // straight-on one.
  actionIconName_ = walking ? "go_straight_in_list_2.png"
                            : RouteDirection::getActionImageName(action_, "list_2").value_or("");
  actionIcon_ = actionIconName_.empty() ? nullptr : platform::imageNamedIfPresent(actionIconName_);
}

// Leaves action_ untouched; an empty name clears the icon without asking the image library.
void WalkRouteDetailItem::setActionIconName(std::string name) {
  actionIconName_ = std::move(name);
  actionIcon_ = actionIconName_.empty() ? nullptr : platform::imageNamedIfPresent(actionIconName_);
}
