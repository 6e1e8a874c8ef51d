/*
 * Installs callbacks and a configuration channel in static slots of the main screen, the discover
 * page and the nearby categories, and empties such slots again. The discover tab's builder leaves
 * a weak reference to the page it made; the nearby page builder reads it later to tell a new page
 * where it was opened from. No page is owned here: the builders hand out shared pointers and keep
 * none.
 */
#include "app/launcher/nearby/nearby_wiring.hpp"

#include "app/shell/badge_chain_manager.hpp"
#include "app/shell/base_view_controller.hpp"
#include "app/shell/kx_frame_ui_navigation_controller.hpp"
#include "deals/screens/gv_discover_controller.hpp"
#include "markers/gv_marker_layer_services.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "search/bar/poi_search_controller.hpp"
#include "search/bar/suggest_data_source.hpp"
#include "search/bar/suggest_view_controller.hpp"
#include "search/nearby/gv_circum_json.hpp"
#include "search/nearby/nearby_screens.hpp"
#include "stats/user_op_data_manager.hpp"

namespace {

// The nearby categories ask through the statistics' configuration channel.
class StatisticsCircumConfigChannel final : public GVCircumConfigChannel {
 public:
  void getConfigData(GVConnectionItem& item) override { UserOpDataManager::sharedInstance()->getConfigData(item); }
  void parseConfigData(GVConnectionItem& item) override { UserOpDataManager::sharedInstance()->parseConfigData(&item); }
};

// The discover tab's page: a tab action cancels its searches.
class DiscoverTabScreen final : public GVDiscoverController, public BaseViewController::CancellableTabScreen {
 public:
  DiscoverTabScreen() : GVDiscoverController(GVTuanDataManager::getInstance(), nullptr) {}
  // The qualified call runs the base's version; a plain cancel() would call this override again
  // without end.
  void cancel() override { GVDiscoverController::cancel(); }
};

// The tab's page, so that a nearby page opened while the tab shows reports back to it.
std::weak_ptr<GVDiscoverController>& discoverTab() {
  // The holder is not torn down at exit, so a late caller still finds a valid, perhaps empty, weak
  // pointer.
  static platform::NeverDestroyed<std::weak_ptr<GVDiscoverController>> page;
  return *page;
}

}  // namespace

void plugNearbyScreens() {
  GVCircumJson::setConfigChannel(std::make_shared<StatisticsCircumConfigChannel>());
  registerNearbyScreens([](std::shared_ptr<platform::ViewController> root) -> std::shared_ptr<platform::NavigationController> {
    return std::make_shared<KXFrameUINavigationController>(std::move(root));
  });
  BaseViewController::setNearbyPageBuilder([](std::shared_ptr<JsonPOIInfo> centre, bool fromDiscover) {
    std::weak_ptr<GVNearbyJumpSource> jumpFrom;
    // If the tab's page is gone, lock() gives null and jumpFrom stays empty, just as when
    // fromDiscover is false.
    if (fromDiscover) jumpFrom = discoverTab().lock();
    return std::static_pointer_cast<platform::ViewController>(makeNearbyPage(std::move(centre), jumpFrom));
  });
  GVDiscoverController::setBadgeChain({
      [](int badgeId) { return BadgeChainManager::defaultManager()->hiddenForBadge(badgeId); },
      [](int badgeId) { BadgeChainManager::defaultManager()->tapOnBadge(badgeId); },
  });
  BaseViewController::setTabScreenBuilder(TablebarIdDiscover, [] {
    auto page = std::make_shared<DiscoverTabScreen>();
    page->registerNotification();
    page->doDisableBackButton();
    // A rebuilt tab replaces the earlier page here, so nearby pages opened from then on report to
    // the newest one.
    discoverTab() = page;
    return std::static_pointer_cast<platform::ViewController>(page);
  });
}

void unplugNearbyScreens() {
  GVCircumJson::setConfigChannel(nullptr);
  POISearchController::setNearbyPageBuilder({});
  SuggestDataSource::setSharedCircumHistorySource({});
  SuggestViewController::setCircumHistoryClearer({});
  GVMarkerLayerServices::setCircumSearchOpener({});
  BaseViewController::setNearbyPageBuilder({});
  GVDiscoverController::setBadgeChain({});
  BaseViewController::setTabScreenBuilder(TablebarIdDiscover, {});
  // Forgets the page without destroying it; whoever holds its shared pointer still does.
  discoverTab().reset();
}
