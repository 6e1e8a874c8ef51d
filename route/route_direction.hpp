#pragma once
// Turn texts and their icons, and the rows of a walking step list.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/image.hpp"

class RouteDirection {
 public:
  // "%@%@.png" with the turn's icon prefix and the suffix ("list_2" for lists, "pv" for the
  // segment pager); nothing for a turn text not in the table. An empty text is "直行".
  static std::optional<std::string> getActionImageName(std::string_view action, std::string_view suffix);
  // The list icon of a turn; null for a turn text not in the table or a missing image.
  static std::shared_ptr<const platform::Image> getActionIcon(std::string_view action);
};

// One row of a walking step list.
class WalkRouteDetailItem {
 public:
  // Keeps the turn text (an empty one becomes "直行") and picks the row's icon.
  void setAction(std::string action);
  const std::string& action() const { return action_; }
  // The icon's file name, empty when the turn has none.
  const std::string& actionIconName() const { return actionIconName_; }
  std::shared_ptr<const platform::Image> actionIcon() const { return actionIcon_; }
  // An icon of its own, without a turn (the start and end rows).
  void setActionIconName(std::string name);

  int32_t walkRouteDetailType = 0;  // 0 a step, 1 the start row, 2 the end row
  std::string walkText;
  std::string walkDistance;

 private:
  std::string action_;
  std::string actionIconName_;
  std::shared_ptr<const platform::Image> actionIcon_;
};

// The texts of one segment for the segment pager.
struct RouteSegmentDescription {
  std::string imageFileName;
  std::string description;
  std::string subDescription;
  std::string distanceDesc;
};
