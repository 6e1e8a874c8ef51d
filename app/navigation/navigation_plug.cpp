/*
 * Connects the shared guidance session to the main screen through one object, which builds its
 * guidance view, step list and overlay on demand and keeps them. A start comes either from the
 * route already selected or from a place card, which first stores a new search parameter; both
 * meet in startNavigation, with a flag telling them apart. When the disclaimer is due, the start
 * waits: a notification goes out carrying this object's address, and an acceptance carrying the
 * same address starts the session. Background, foreground and cancel calls become state on the
 * shared manager.
 */
#include "app/navigation/navigation_plug.hpp"

#include "app/shell/base_view_controller.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/ui/window.hpp"
#include "route/route_search_data_manager.hpp"
#include "search/cards/place_card_services.hpp"
#include "route/navigation/disclaimer_view_controller.hpp"
#include "route/navigation/ifly_tts_manager.hpp"
#include "route/navigation/route_detail_in_navigation_view_controller.hpp"
#include "route/navigation/route_guidance_overlay.hpp"
#include "route/navigation/route_navigation_data_manager.hpp"
#include "route/navigation/route_navigation_view_controller.hpp"

namespace {

constexpr std::string_view kSpeechOutputFileSetting = "SpeechOutputFile";

// Spoken once per navigation when the app leaves the foreground during it.
constexpr std::string_view kBackgroundGuidanceNotice = "Corvath地图转为语音播报模式，将继续为您导航";

class CarNavigationScreen final : public RouteNavigationScreen {
 public:
  CarNavigationScreen() : manager_(RouteNavigationDataManager::defaultManager()) {
    accepted_ = platform::NotificationCenter::defaultCenter().addObserver(
        kGVDisclaimerAcceptedNotification, [this](const platform::Notification& n) {
          // The pointer form of any_cast gives null instead of throwing when the notification
          // carries another type, so acceptances meant for other requesters are ignored.
          const auto* observer = std::any_cast<const void*>(&n.object);
          if (observer && *observer == this) manager_->start(fromSelectedRoute_);
        });
  }

  void startNavigation(platform::View& host) override { startNavigation(host, true); }

  // From a place card: from the user's position to the place, the route asked for.
  void startNavigationTo(std::shared_ptr<GVPointInfo> end) {
    // The last route search goes first: its routes must not stay in the route tab beside the guidance.
    RouteSearchDataManager::defaultManager().clear();
    auto parameter = std::make_shared<RouteSearchParameter>();
    parameter->setStartPoint(GVPointInfo::currentLocation());
    parameter->setDestPoint(std::move(end));
    RouteSearchDataManager::defaultManager().setSearchParameter(parameter);
    platform::Window* window = platform::Window::keyWindow();
    // Guidance starts only if there is a key window whose root controller has a view; otherwise
    // the call ends with just the new parameter stored.
    platform::ViewController* root = window ? window->rootViewController() : nullptr;
    if (root && root->view()) startNavigation(*root->view(), false);
  }

  void startNavigation(platform::View& host, bool fromSelectedRoute) {
    guidance();  // the session's delegate before it starts
    // Kept because the acceptance arrives later, in the observer, where this call's argument is
    // gone.
    fromSelectedRoute_ = fromSelectedRoute;
    if (!manager_->needsShowDisclaimer()) {
      manager_->start(fromSelectedRoute);
      return;
    }
    // The main screen shows the notice; its acceptance comes back here.
    platform::NotificationCenter::defaultCenter().post(GVShowDisclaimerNotification, static_cast<const void*>(this));
  }

  std::shared_ptr<platform::View> guidanceView() override { return guidance()->view(); }
  void layoutViewForOrientation(platform::InterfaceOrientation orientation) override {
    guidance()->layoutViewForOrientation(orientation);
  }
  void hideEnlargementViewAnimated(bool animated) override { guidance()->hideEnlargementViewAnimated(animated); }
  bool isNavigating() const override { return manager_->isNavigating(); }

  bool enterBackground() override {
    // Without a session the mode becomes 2 and the caller gets false; during one it becomes 1 and
    // the caller gets true. Coming forward sets 0 in both cases.
    if (!manager_->isNavigating()) {
      manager_->setBackgroundMode(2);
      return false;
    }
    manager_->setBackgroundMode(1);
    if (manager_->needsEnterBackgroundVoice()) {
      iFlyTTSManager::defaultManager().speak(std::string(kBackgroundGuidanceNotice), false);
      // Cleared after speaking, so the next switch to the background stays silent for as long as
      // the flag remains false.
      manager_->setNeedsEnterBackgroundVoice(false);
    }
    return true;
  }
  void enterForeground() override {
    manager_->setBackgroundMode(0);
    if (manager_->isNavigating()) manager_->setNeedsPlayTTs(true);
  }
  void cancelNavigation(bool forceStopVoice) override {
    // Set before cancel(), so the choice is already in place while the session is being ended.
    manager_->setForceStopVoice(forceStopVoice);
    manager_->cancel();
  }

  std::optional<GVRect> routeMapRect() const override {
    const auto& result = manager_->result();
    const auto route = result ? result->jsonRoute() : nullptr;
    if (!route) return std::nullopt;
    return route->frame();
  }

  void showStepList(platform::View& host) override {
    const auto& result = manager_->result();
    if (!result) return;
    // Made at first use and then reused; the route is handed over on each showing, so a reused
    // page does not keep an earlier one.
    if (!stepList_) stepList_ = std::make_shared<RouteDetailInNavigationViewController>();
    stepList_->setRoute(result->jsonRoute());
    auto page = stepList_->view();
    page->setFrame(host.bounds());
    host.addSubview(page);
    stepList_->changeCurrentCardViewController();
  }

  void removeStepList() override {
    // isViewLoaded() is asked first, so that removing a list does not load its view merely to take
    // it away. The controller stays for the next showing.
    if (stepList_ && stepList_->isViewLoaded()) stepList_->view()->removeFromSuperview();
  }

  RouteNavigationViewController* guidanceScreen() { return guidance().get(); }
  RouteDetailInNavigationViewController* stepList() const { return stepList_.get(); }

  std::shared_ptr<GVOverlay> guidanceOverlay() override {
    if (!overlay_) overlay_ = std::make_shared<RouteGuidanceOverlay>(manager_);
    return overlay_;
  }

 private:
  const std::shared_ptr<RouteNavigationViewController>& guidance() {
    if (!guidance_) {
      guidance_ = std::make_shared<RouteNavigationViewController>(manager_);
      // Called for its effect, not its result: the view is loaded here, so callers get a screen
      // whose view already exists.
      guidance_->view();
    }
    return guidance_;
  }

  std::shared_ptr<RouteNavigationDataManager> manager_;
  std::shared_ptr<RouteNavigationViewController> guidance_;
  std::shared_ptr<RouteDetailInNavigationViewController> stepList_;
  std::shared_ptr<RouteGuidanceOverlay> overlay_;
  bool fromSelectedRoute_ = true;
  platform::ObserverToken accepted_;
};

}  // namespace

RouteNavigationViewController* pluggedGuidanceScreen() {
  // dynamic_cast yields null for a null pointer as well as for another kind of screen. Asking for
  // the guidance screen builds it if needed, whereas pluggedStepList() gives null until the list
  // has been shown once.
  auto* screen = dynamic_cast<CarNavigationScreen*>(BaseViewController::routeNavigationScreen());
  return screen ? screen->guidanceScreen() : nullptr;
}

RouteDetailInNavigationViewController* pluggedStepList() {
  auto* screen = dynamic_cast<CarNavigationScreen*>(BaseViewController::routeNavigationScreen());
  return screen ? screen->stepList() : nullptr;
}

void plugCarNavigation() {
  const std::string speechFile = platform::Settings::shared().string(kSpeechOutputFileSetting);
  if (!speechFile.empty()) {
    iFlyTTSManager::defaultManager().setOutputTarget(platform::AudioOutputTarget::toFile(speechFile));
  }
  auto screen = std::make_shared<CarNavigationScreen>();
  // Taken before the screen is moved away below. The place card's action holds the screen weakly,
  // so it does not prolong its life and does nothing once it is gone.
  std::weak_ptr<CarNavigationScreen> weak = screen;
  PlaceCardServices::shared().startNavigating = [weak](std::shared_ptr<GVPointInfo> end) {
    if (auto alive = weak.lock()) alive->startNavigationTo(std::move(end));
  };
  BaseViewController::setRouteNavigationScreen(std::move(screen));
}
