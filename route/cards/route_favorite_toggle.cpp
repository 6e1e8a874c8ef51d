/*
 * Turns presses of the button into changes of the favourites store. A press on an unknown route
 * adds it at once; on a known one it remembers the route in asked_ and shows an alert, whose
 * answer arrives in alertViewClickedButtonAtIndex and does the removal.
 */
#include "route/cards/route_favorite_toggle.hpp"

#include <vector>

#include "account/favorites/favorite_data_manager.hpp"
#include "route/model/json_route.hpp"

using namespace platform;

FavoriteDataManager& RouteFavoriteToggle::favorites() {
  if (!favorites_) favorites_ = FavoriteDataManager::defaultManager();
  return *favorites_;
}

std::string RouteFavoriteToggle::iconName(const std::shared_ptr<JsonRoute>& route) {
  return route && favorites().isRouteExist(*route) ? kFavoriteActiveIcon : kFavoriteIcon;
}

void RouteFavoriteToggle::press(const std::shared_ptr<JsonRoute>& route) {
  if (!route) return;
  if (favorites().isRouteExist(*route)) {
    asked_ = route;
    // The alert gets a weak reference to this object, so the toggle must be owned by a shared_ptr
    // before the first press.
    alert_ = std::make_shared<AlertView>(std::string(), kRemoveConfirmation,
                                         std::weak_ptr<AlertViewDelegate>(shared_from_this()), std::string("取消"),
                                         std::vector<std::string>{"确定"});
    alert_->setTag(kRemoveAlertTag);
    alert_->show();
    return;
  }
  if (favorites().addRoute(route)) {
    // Kept on disk at once: the store writes its routes only when asked.
    favorites().saveRoutes();
    if (changed_) changed_();
    return;
  }
  alert_ = std::make_shared<AlertView>(std::string(), kFavoritesFull, std::weak_ptr<AlertViewDelegate>(),
                                       std::string("我知道了"), std::vector<std::string>{});
  alert_->show();
}

void RouteFavoriteToggle::alertViewClickedButtonAtIndex(AlertView& alertView, int buttonIndex) {
  if (alertView.tag() != kRemoveAlertTag || buttonIndex == alertView.cancelButtonIndex()) return;
  if (asked_) {
    // The route is looked up again rather than by a remembered index, as the store may have
    // changed while the alert was up; a negative index means it is gone.
    const long index = favorites().findRoute(*asked_);
    if (index >= 0) {
      favorites().removeRouteAtIndex(static_cast<size_t>(index));
      favorites().saveRoutes();
    }
  }
  if (changed_) changed_();
}
