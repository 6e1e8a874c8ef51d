// The main screen's entries into other features: the me page, the offline city list, the
// street-view recommendations and street view itself, the favourites and route search. The
// screens are the features'; they plug their builders in, and the main screen presents them.
#include <map>

#include "app/shell/badge_chain_manager.hpp"
#include "app/shell/base_view_controller.hpp"
#include "app/shell/kx_frame_ui_navigation_controller.hpp"
#include "app/stats/user_op_data_manager.hpp"
#include "core/ui/gv_compatibility.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "route/route_result_manager.hpp"

using namespace platform;

namespace {

std::map<BaseViewController::EntryScreen, BaseViewController::EntryScreenBuilder>& entryScreenBuilders() {
  static NeverDestroyed<std::map<BaseViewController::EntryScreen, BaseViewController::EntryScreenBuilder>> builders;
  return *builders;
}

BaseViewController::StreetViewStarter& streetViewStarter() {
  static NeverDestroyed<BaseViewController::StreetViewStarter> starter;
  return *starter;
}

void logMissing(const char* what) {
  logf(LogLevel::Info, "BaseViewController", "%s is not available in this build", what);
}

}  // namespace

void BaseViewController::setEntryScreenBuilder(EntryScreen entry, EntryScreenBuilder builder) {
  entryScreenBuilders()[entry] = std::move(builder);
}

void BaseViewController::setStreetViewStarter(StreetViewStarter starter) { streetViewStarter() = std::move(starter); }

// Modal entries come up in a navigation controller of their own, sliding up from the bottom.
void BaseViewController::presentEntryScreen(EntryScreen entry, const char* what) {
  const auto found = entryScreenBuilders().find(entry);
  auto screen = found != entryScreenBuilders().end() && found->second ? found->second() : nullptr;
  if (!screen) {
    logMissing(what);
    return;
  }
  auto navigation = std::make_shared<KXFrameUINavigationController>(std::move(screen));
  navigation->setModalTransitionStyle(ModalTransitionStyle::CoverVertical);
  GVCompatibility::presentViewControllerGVCompatibly(*this, std::move(navigation), true);
}

void BaseViewController::handleOptionButton() { UserOpDataManager::accumulate("I_M_OPT"); }

void BaseViewController::handlePopSettingButton() {
  UserOpDataManager::accumulate("I_M_MORE_SET");
  presentEntryScreen(EntryScreen::UserPage, "the me page");
}

void BaseViewController::handleCityButton() {
  UserOpDataManager::accumulate("I_M_DOWN");
  presentEntryScreen(EntryScreen::OfflineCityList, "the offline city list");
  BadgeChainManager::defaultManager()->tapOnBadge(kBadgeCity);
}

void BaseViewController::handleStreetButton() {
  BadgeChainManager::defaultManager()->tapOnBadge(kBadgeStreetView);
  presentEntryScreen(EntryScreen::StreetviewRecommend, "the street-view recommendations");
}

// The favourites are pushed, not presented: they dismiss themselves back to the map.
void BaseViewController::collectButtonEvent() {
  UserOpDataManager::accumulate("I_FM_CNT");
  const auto found = entryScreenBuilders().find(EntryScreen::Favorites);
  auto screen = found != entryScreenBuilders().end() && found->second ? found->second() : nullptr;
  NavigationController* navigation = navigationController();
  if (!screen || !navigation) {
    logMissing("the favourites");
    return;
  }
  navigation->pushViewController(std::move(screen), true);
}

void BaseViewController::handleRouteButton() {
  if (routeResultManager_) routeResultManager_->handleRouteButton();
}

void BaseViewController::streetviewRecommendControllerDidFinish(ViewController& controller, const std::any& place) {
  if (!place.has_value()) {
    GVCompatibility::dismissViewControllerAnimatedGVCompatibly(*this, true);
    return;
  }
  if (const auto& starter = streetViewStarter()) {
    starter(controller, place);
  } else {
    logMissing("street view");
  }
}

void BaseViewController::handleStartStreetviewFromPOIAnnotation(const std::any& place) {
  if (!place.has_value()) return;
  if (const auto& starter = streetViewStarter()) {
    starter(*this, place);
  } else {
    logMissing("street view");
  }
}
