/*
 * Connects the street-view screens with the main screen, the discover page, shared links, the map
 * and the statistics' configuration channel. A request that can be served ends in a fresh
 * StreetViewController, started by panorama id and angles or from a place record. The
 * recommendation list reports its choice through a delegate object whose callback differs between
 * the main screen and the discover page. Callbacks that need the application hold its delegate
 * weakly and do nothing, or answer null, once it is gone. The overlay of the recommended spot is
 * added in a later turn of the main queue.
 */
#include "app/launcher/streetview/street_view_plug.hpp"

#include <any>

#include "app/shell/app_launch_url_receiver.hpp"
#include "app/shell/badge_chain_manager.hpp"
#include "app/shell/base_view_controller.hpp"
#include "app/shell/kx_frame_ui_navigation_controller.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "core/place/json_poi_info.hpp"
#include "deals/screens/gv_discover_controller.hpp"
#include "map/view/gv_map_view.hpp"
#include "markers/gv_place_annotation.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "search/cards/place_card_services.hpp"
#include "stats/user_op_data_manager.hpp"
#include "streetview/screens/street_view_controller.hpp"
#include "streetview/screens/street_view_screen_host.hpp"
#include "streetview/screens/streetview_config_data_manager.hpp"
#include "streetview/screens/streetview_overlay.hpp"
#include "streetview/screens/streetview_recommend_view_controller.hpp"

using namespace platform;

namespace {

constexpr const char* kLogTag = "streetview";

// The statistics' configuration channel carries the recommendations (command 230).
class StatisticsStreetviewConfigChannel final : public StreetviewConfigChannel {
 public:
  void getConfigData(GVConnectionItem& item) override { UserOpDataManager::sharedInstance()->getConfigData(item); }
  void parseConfigData(GVConnectionItem& item) override { UserOpDataManager::sharedInstance()->parseConfigData(&item); }
};

// any_cast matches the exact stored type, so a marker must be put in as shared_ptr<GVAnnotation>;
// a shared_ptr<GVPlaceAnnotation> would not be recognised. The dynamic_cast then picks out place
// annotations and gives null for other kinds and for an empty pointer. Other contents, an empty
// any included, end in null.
std::shared_ptr<JsonPOIInfo> placeOf(const std::any& place) {
  if (const auto* poi = std::any_cast<std::shared_ptr<JsonPOIInfo>>(&place)) return *poi;
  if (const auto* annotation = std::any_cast<std::shared_ptr<GVAnnotation>>(&place)) {
    if (const auto* placeAnnotation = dynamic_cast<const GVPlaceAnnotation*>(annotation->get())) return placeAnnotation->place();
  }
  return nullptr;
}

// A street-view screen over `from`: for a recommended spot, else for a place with a panorama.
void startStreetView(ViewController& from, const std::any& place) {
  // Tests both the type and the pointer. A null spot falls through to placeOf, which does not know
  // its type and returns null, so the request ends at the log line below.
  if (const auto* spot = std::any_cast<std::shared_ptr<JsonStreetviewPOIInfo>>(&place); spot && *spot) {
    const auto& poi = *spot;
    // The vertical angle goes before the horizontal one, the same order as pitch and heading in
    // the link opener. A spot without an svid is started with an empty id.
    StreetViewController::create()->start(from, poi->svid().value_or(std::string()), poi->verticalAngle(), poi->horizontalAngle(), poi);
    return;
  }
  auto info = placeOf(place);
  // The null test must come first, since hasStreetview() is called through the pointer.
  if (!info || !info->hasStreetview()) {
    log(LogLevel::Info, kLogTag, "the place has no panorama");
    return;
  }
  StreetViewController::create()->startWithPOI(info, from);
}

// The recommendations hand the chosen spot back to whoever opened them.
class RecommendFinish final : public StreetviewRecommendViewControllerDelegate {
 public:
  explicit RecommendFinish(std::function<void(StreetviewRecommendViewController&, std::shared_ptr<JsonStreetviewPOIInfo>)> finish)
      : finish_(std::move(finish)) {}
  void streetviewRecommendControllerDidFinishWithPOI(StreetviewRecommendViewController& controller,
                                                     std::shared_ptr<JsonStreetviewPOIInfo> poi) override {
    // Called without a test: an empty std::function would throw here, so the constructor must be
    // given a callable one.
    finish_(controller, std::move(poi));
  }

 private:
  std::function<void(StreetviewRecommendViewController&, std::shared_ptr<JsonStreetviewPOIInfo>)> finish_;
};

// The list keeps its delegate alive for as long as it lives (the delegate is not retained).
class RecommendList final : public StreetviewRecommendViewController {
 public:
  // The body passes the member because the parameter is empty after the move. The member is
  // already set by then, so the delegate has an owner from the moment it is registered.
  explicit RecommendList(std::shared_ptr<RecommendFinish> finish) : finish_(std::move(finish)) { setDelegate(finish_); }

 private:
  std::shared_ptr<RecommendFinish> finish_;
};

// The map's layer of the spot last chosen in the recommendations, added once the map exists.
std::shared_ptr<StreetviewOverlay>& recommendedSpotOverlay() {
  // Null means that no layer has been added, or that it was taken out again; plugging and
  // unplugging both decide by this.
  static std::shared_ptr<StreetviewOverlay> overlay;
  return overlay;
}

void plugHost(std::weak_ptr<RIZarAppDelegate> delegate) {
  // The host is shared and can outlive the application delegate, so each callback that needs the
  // delegate copies the weak pointer and locks it per call. A strong copy would keep the delegate
  // alive.
  StreetViewScreenHost& host = StreetViewScreenHost::shared();
  host.closeMapDrawing = [delegate] {
    if (auto app = delegate.lock()) app->closeBaseViewOpenGLResource();
  };
  host.openMapDrawing = [delegate] {
    if (auto app = delegate.lock()) app->openBaseViewOpenGLResource();
  };
  host.mapDrawingContext = []() -> std::shared_ptr<GLContext> {
    // Asked for at each call instead of being captured, so a map made after plugging is still
    // found.
    GVMapView* map = GVMapView::defaultMapView();
    return map ? map->glContext() : nullptr;
  };
  host.frameController = [delegate]() -> NavigationController* {
    auto app = delegate.lock();
    return app ? app->frameController() : nullptr;
  };
  host.routeSearchScreen = [](std::shared_ptr<GVPointInfo> end) -> std::shared_ptr<ViewController> {
    // The builder is looked up per call, so it may be plugged in before or after street view;
    // until then the answer is null.
    const auto& builder = PlaceCardServices::shared().routeSearchScreen;
    return builder ? builder(std::move(end)) : nullptr;
  };
  host.accumulateCount = [](std::string_view key, int64_t count) {
    UserOpDataManager::sharedInstance()->accumulateCount(key, count);
  };
}

}  // namespace

void plugStreetView(std::weak_ptr<RIZarAppDelegate> delegate) {
  plugHost(delegate);
  BaseViewController::setStreetViewStarter(startStreetView);

  StreetviewConfigDataManager::Environment environment;
  environment.channel = std::make_shared<StatisticsStreetviewConfigChannel>();
  environment.turnOnRecommendBadge = [] { BadgeChainManager::defaultManager()->turnOnChain(GVBadgeChainStreetViewRecommend); };
  // Set before the hook and the queued block below can reach defaultManager(), so the channel and
  // the badge callback are in place by then.
  StreetviewConfigDataManager::setEnvironment(std::move(environment));
  UserOpDataManager::sharedInstance()->environment().streetViewQueryConfig = [] {
    StreetviewConfigDataManager::defaultManager()->queryConfig();
  };

  // The main screen presents the list and hears back through its own finish.
  BaseViewController::setEntryScreenBuilder(BaseViewController::EntryScreen::StreetviewRecommend, [delegate] {
    auto finish = std::make_shared<RecommendFinish>([delegate](StreetviewRecommendViewController& list, std::shared_ptr<JsonStreetviewPOIInfo> poi) {
      // The main screen is looked up when the choice is made, not when the list is built, as it
      // may have gone in between.
      auto app = delegate.lock();
      BaseViewController* main = app ? app->baseViewController() : nullptr;
      if (!main) return;
      // A null spot is passed as an empty any. Wrapping it directly would give an any that has a
      // value, namely a null pointer, and has_value() would no longer tell the two cases apart.
      main->streetviewRecommendControllerDidFinish(list, poi ? std::any(poi) : std::any());
    });
    return std::static_pointer_cast<ViewController>(std::make_shared<RecommendList>(std::move(finish)));
  });
  // The discover page pushes it: back pops to the page's root, a spot opens street view over it.
  GVDiscoverController::setStreetViewRecommendBuilder([](GVDiscoverController&) {
    auto finish = std::make_shared<RecommendFinish>([](StreetviewRecommendViewController& list, std::shared_ptr<JsonStreetviewPOIInfo> poi) {
      if (!poi) {
        if (NavigationController* navigation = list.navigationController()) navigation->popToRootViewControllerAnimated(false);
        return;
      }
      // The any holds a shared_ptr<JsonStreetviewPOIInfo>, so this takes the first branch of
      // startStreetView, with the list as the screen to open over.
      startStreetView(list, std::any(poi));
    });
    return std::static_pointer_cast<ViewController>(std::make_shared<RecommendList>(std::move(finish)));
  });

  AppLaunchURLReceiver::setStreetViewLinkOpener([](BaseViewController& main, const StreetViewEntry& entry, std::shared_ptr<JsonPOIInfo> place) {
    logf(LogLevel::Info, "LaunchURL", "opening street view at panorama %s", entry.panoramaId.c_str());
    auto screen = StreetViewController::create();
    screen->setIsFromWAP(true);
    const auto pitch = static_cast<float>(entry.pitch);
    const auto heading = static_cast<float>(entry.heading);
    // Without a place record the panorama id alone decides what opens, and the link's
    // showDetailAfterLoad is not applied. With one, the screen starts from the place and the id is
    // used only in the log line.
    if (!place) {
      screen->start(main, entry.panoramaId, pitch, heading, nullptr);
      return;
    }
    screen->setShowDetailPageAfterLoad(entry.showDetailAfterLoad);
    screen->startWithPOIAndAngle(place, main, pitch, heading);
  });
  // The configuration manager is made as the launch runs, before the configuration check answers.
  MainQueue::async([] {
    StreetviewConfigDataManager::defaultManager();
    // The overlay test keeps a second plugging from adding a second layer. Without a map nothing
    // is made, so the pointer stays null and a later plugging can still add it.
    if (GVMapView* map = GVMapView::defaultMapView(); map && !recommendedSpotOverlay()) {
      recommendedSpotOverlay() = std::make_shared<StreetviewOverlay>();
      map->addOverlay(recommendedSpotOverlay());
    }
  });
}

void unplugStreetView() {
  // Comes before the reset below, because the map is told which layer to remove by its raw
  // pointer.
  if (GVMapView* map = GVMapView::defaultMapView(); map && recommendedSpotOverlay()) map->removeOverlay(recommendedSpotOverlay().get());
  recommendedSpotOverlay().reset();
  // Assigning a fresh host replaces all its callbacks at once, along with the weak delegates they
  // captured.
  StreetViewScreenHost::shared() = StreetViewScreenHost{};
  BaseViewController::setStreetViewStarter(nullptr);
  BaseViewController::setEntryScreenBuilder(BaseViewController::EntryScreen::StreetviewRecommend, nullptr);
  GVDiscoverController::setStreetViewRecommendBuilder(nullptr);
  AppLaunchURLReceiver::setStreetViewLinkOpener(nullptr);
  UserOpDataManager::sharedInstance()->environment().streetViewQueryConfig = nullptr;
}
