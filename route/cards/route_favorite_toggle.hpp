#pragma once
// The favourite button of a route's detail list (car, bus and walking routes alike): a press adds
// the route to the favourites, written at once, or asks before removing it; the store's refusal
// of a 101st route is shown as an alert. The owner redraws its icon when `changed` is called.
// Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/alert_view.hpp"

class FavoriteDataManager;
class JsonRoute;

class RouteFavoriteToggle : public platform::AlertViewDelegate, public std::enable_shared_from_this<RouteFavoriteToggle> {
 public:
  static constexpr int kRemoveAlertTag = 1;
  static constexpr const char* kRemoveConfirmation = "确认删除该收藏路线？ ";
  static constexpr const char* kFavoritesFull = "收藏夹里的路线已满，请整理收藏夹后再试";
  static constexpr const char* kFavoriteIcon = "iconlist_favorite.png";
  static constexpr const char* kFavoriteActiveIcon = "iconlist_favorite_active.png";

  explicit RouteFavoriteToggle(std::function<void()> changed) : changed_(std::move(changed)) {}
  ~RouteFavoriteToggle() override {
    if (alert_) alert_->setDelegate({});
  }

  // The favourites worked on (by default the shared manager).
  void setFavoriteDataManager(std::shared_ptr<FavoriteDataManager> favorites) { favorites_ = std::move(favorites); }
  FavoriteDataManager& favorites();

  // The favourite button's icon for the route.
  std::string iconName(const std::shared_ptr<JsonRoute>& route);
  // The press: add, or ask before removing.
  void press(const std::shared_ptr<JsonRoute>& route);
  void alertViewClickedButtonAtIndex(platform::AlertView& alertView, int buttonIndex) override;
  const std::shared_ptr<platform::AlertView>& alert() const { return alert_; }

 private:
  std::function<void()> changed_;
  std::shared_ptr<JsonRoute> asked_;  // the route the removal alert asks about
  std::shared_ptr<platform::AlertView> alert_;
  std::shared_ptr<FavoriteDataManager> favorites_;
};
