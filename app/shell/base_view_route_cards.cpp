// The main screen's side of a route result: the route overlay draws the selected route, the route
// card container shows one card per route under the route title bar, and the segment pager of
// route preview pages through the selected route. The title bar moves out of the way while a card
// is expanded; a route tapped on the map, a step picked in a card and the quit-preview button
// move between the route result (UI mode 2) and its preview (UI mode 6).
#include "app/shell/base_view_controller.hpp"
#include "app/shell/base_view_parts.hpp"
#include "app/shell/base_view_ui_mode.hpp"
#include "app/shell/ui_mode_bars.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/ui/label.hpp"
#include "route/cards/car_route_detail_header_view_controller.hpp"
#include "route/cards/car_route_detail_view_controller.hpp"
#include "route/cards/route_detail_container_controller.hpp"
#include "route/results/main_screen_mode.hpp"
#include "route/results/route_detail_for_map_view_controller.hpp"
#include "route/results/route_search_result_overlay.hpp"
#include "route/route_result_manager.hpp"
#include "route/route_search_data_manager.hpp"
#include "stats/user_op_data_manager.hpp"

using namespace platform;
using base_view_parts::numberIn;

namespace {
// Padding for fitting the selected route's frame into the visible map, used when a route card is
// requested while the route result is already showing.
constexpr EdgeInsets kRouteFitPadding{72, 20, 105, 20};
}  // namespace

// Builds the container on the first call and returns the same one afterwards. The frame and the
// place in the view tree are set in that creating call alone, and only if the main view is loaded
// by then.
RouteDetailContainerController* BaseViewController::routeDetailContainerController() {
  if (!routeDetailContainerController_) {
    routeDetailContainerController_ = std::make_shared<RouteDetailContainerController>();
    const std::shared_ptr<View>& cards = routeDetailContainerController_->view();
    // Stays hidden until show(): facts() reports a route card only for a container that is loaded,
    // visible and has routes.
    cards->setHidden(true);
    if (isViewLoaded()) {
      View& main = *view();
      cards->setFrame(main.bounds());
      insertCardContainerView(cards);
    }
  }
  return routeDetailContainerController_.get();
}

// Made on first use. The route result manager is handed the pager at that moment only, so it must
// already be set if it is to share this one.
RouteDetailForMapViewController* BaseViewController::routeMapController() {
  if (!routeMapController_) {
    routeMapController_ = std::make_shared<RouteDetailForMapViewController>();
    if (routeResultManager_) routeResultManager_->setRouteMapController(routeMapController_);
  }
  return routeMapController_.get();
}

// The observers capture this, so their registrations in observers_ must not outlive the
// controller.
void BaseViewController::observeRouteCardNotifications() {
  setMainScreenNavigationQuery([this] { return uiMode() == BaseViewUIModeNavigation; });
  auto& center = NotificationCenter::defaultCenter();
  observers_.push_back(center.addMainThreadObserver(kGVShowRouteMiniDetailNotification,
                                                    [this](const Notification&) { handleShowRouteCardNotification(); }));
  // Tests the member instead of calling the getter, so a hide request never creates a container.
  observers_.push_back(center.addMainThreadObserver(GVHideRouteMiniDetailNotification, [this](const Notification&) {
    if (routeDetailContainerController_) routeDetailContainerController_->hide();
  }));
  observers_.push_back(center.addMainThreadObserver(kGVRouteMiniDetailDidShowNotification, [this](const Notification&) {
    handleRouteMiniDetailDidShowNotification(0.3);
  }));
  // Showing and hiding a card both bring the title bar back to the top of the map area; only the
  // delay differs. With the 0.25 s animation the bar settles after 0.55 s on show and 0.45 s on
  // hide.
  observers_.push_back(center.addMainThreadObserver(kGVRouteMiniDetailDidHideNotification, [this](const Notification&) {
    handleRouteMiniDetailDidShowNotification(0.2);
  }));
  observers_.push_back(center.addMainThreadObserver(kGVRouteMiniDetailDidExpandNotification, [this](const Notification&) {
    handleRouteMiniDetailDidExpandNotification();
  }));
  // any_cast matches the exact type: an index posted as anything but int is ignored here, whereas
  // the preview observer below also reads a Value through numberIn.
  observers_.push_back(center.addMainThreadObserver(kGVSwitchRouteNotification, [this](const Notification& n) {
    if (const auto* index = std::any_cast<int>(&n.object)) handleSwitchRoute(*index);
  }));
  observers_.push_back(center.addMainThreadObserver(kGVShowRoutePreviewNotification, [this](const Notification& n) {
    const auto index = numberIn(n.object);
    // A notification without a number still opens the preview, with -1 passed on to the pager.
    handleShowRoutePreview(index ? static_cast<int>(*index) : -1);
  }));
  observers_.push_back(center.addMainThreadObserver(GVShowDisclaimerNotification, [this](const Notification& n) {
    const auto* observer = std::any_cast<const void*>(&n.object);
    handleShowDisclaimer(observer ? *observer : nullptr);
  }));
  observers_.push_back(center.addMainThreadObserver(kGVStartNavigationNotification, [this](const Notification&) {
    UserOpDataManager::accumulate("I_N_M_N");
    if (RouteNavigationScreen* navigation = routeNavigationScreen(); navigation && view()) {
      navigation->startNavigation(*view());
    } else {
      log(LogLevel::Info, "BaseViewController", "car navigation is not in this build");
    }
  }));
}

// Without a selected route it returns before touching the mode, the title bar or the cards.
void BaseViewController::handleShowRouteCardNotification() {
  auto& manager = RouteSearchDataManager::defaultManager();
  const auto result = manager.result();
  const auto route = result ? result->selectedRoute() : nullptr;
  if (!route) return;
  // Read before setUiMode, since afterwards the test below could no longer tell a repeated request
  // from an entry out of another mode.
  const int previous = uiMode();
  setUiMode(BaseViewUIModeRouteResult);
  if (routeDetailTitleBar_) {
    // A missing point and a point with an empty name both get the fallback text.
    auto name = [](const std::shared_ptr<GVPointInfo>& point) {
      return point && !point->name().empty() ? point->name() : std::string("未知地点");
    };
    if (auto* start = dynamic_cast<Label*>(routeDetailTitleBar_->viewWithTag(kRouteTitleStartLabelTag))) start->setText(name(route->startPoint));
    if (auto* end = dynamic_cast<Label*>(routeDetailTitleBar_->viewWithTag(kRouteTitleEndLabelTag))) end->setText(name(route->endPoint));
  }
  routeDetailContainerController()->setSelectRoute(route, &result->routes);
  // The screen was already in route result mode, so the redraw notice and the map fit are issued
  // here. On entry from another mode this method does neither.
  if (previous == BaseViewUIModeRouteResult) {
    NotificationCenter::defaultCenter().post(kGVRouteOverlayNotification);
    if (baseView_) baseView_->setVisibleMapRect(route->frame(), kRouteFitPadding, true);
  }
}

namespace {
// Guards both the cards and the pager: a result may exist without a selected route.
bool hasSelectedRoute() {
  const auto result = RouteSearchDataManager::defaultManager().result();
  return result && result->selectedRoute();
}
}  // namespace

// The cards and the pager show a route result: a mode entered without one shows neither.
void BaseViewController::showRouteCard() {
  if (hasSelectedRoute()) routeDetailContainerController()->show();
}

void BaseViewController::handleRouteMiniDetailDidShowNotification(double delaySeconds) {
  if (routeDetailTitleBar_) {
    // The copied pointer keeps the bar alive until the delayed animation has run, even if the
    // member is reset meanwhile.
    const std::shared_ptr<View> bar = routeDetailTitleBar_;
    const Rect frame = bar->frame();
    const double top = topOfMapArea();
    View::animateWithDuration(0.25, delaySeconds, 0, [bar, frame, top] {
      bar->setFrame(Rect(frame.x(), top, frame.width(), frame.height()));
    });
  }
  // Posted at once, without waiting for the animation, and also when there is no title bar.
  NotificationCenter::defaultCenter().post(GVHandleBaseViewUIUpdateNotification);
}

void BaseViewController::handleRouteMiniDetailDidExpandNotification() {
  if (!routeDetailTitleBar_) return;
  const Rect frame = routeDetailTitleBar_->frame();
  // Puts the bar's bottom edge 5 above the top of the screen: a height of 44 gives y = -49. There
  // is no animation, unlike the way back.
  routeDetailTitleBar_->setFrame(Rect(frame.x(), -(frame.height() + 5), frame.width(), frame.height()));
}

void BaseViewController::handleSwitchRoute(int index) {
  UserOpDataManager::accumulate("I_M_SWITCH_REOUTE");
  const auto result = RouteSearchDataManager::defaultManager().result();
  // With three routes, 0 to 2 pass; anything else leaves the selection, pager and cards as they
  // were.
  if (!result || index < 0 || index >= static_cast<int>(result->routes.size())) return;
  // Stored before selectedRoute() is read for the pager, so that the pager receives the newly
  // chosen route.
  result->selectedRouteIndex = index;
  RouteDetailForMapViewController* pager = routeMapController();
  pager->setCurrentRoute(result->selectedRoute());
  pager->goMapViewWithSegmentIndex(-2, false);
  routeDetailContainerController()->setSelectIndex(index);
}

// Switches the mode first, then gives the pager its route before moving it to the segment. Without
// a result the pager's route is set to null.
void BaseViewController::handleShowRoutePreview(int index) {
  setUiMode(BaseViewUIModeRoutePreview);
  const auto result = RouteSearchDataManager::defaultManager().result();
  RouteDetailForMapViewController* pager = routeMapController();
  pager->setCurrentRoute(result ? result->selectedRoute() : nullptr);
  pager->goMapViewWithSegmentIndex(index, false);
  if (popSettingView_ && !popSettingView_->isHidden()) layoutFloatingToolBar(false, false);
}

// Does not set the mode itself; leaving the preview is up to whoever observes the posted
// notification.
void BaseViewController::handleQuitCarRoutePreview() {
  UserOpDataManager::accumulate("I_R_BACK");
  NotificationCenter::defaultCenter().post(GVShowRouteMapViewNotification);
}

// The route overlay asks this through the callback installed in initOverlays, so the answer
// follows the mode at the time of asking.
bool BaseViewController::allowDisplayMultiRoute() const { return uiMode() != BaseViewUIModeRoutePreview; }

void BaseViewController::showRouteMapController() {
  if (!hasSelectedRoute()) return;
  RouteDetailForMapViewController* pager = routeMapController();
  const std::shared_ptr<View>& banner = pager->view();
  const Rect bounds = view()->bounds();
  // Takes the full width of the main view but keeps the banner's own height.
  banner->setFrame(Rect(0, topOfMapArea(), bounds.width(), banner->frame().height()));
  if (routeDetailContainerController_) routeDetailContainerController_->hide();
  view()->addSubview(banner);
}

// The pager object survives the removal and is reused by the next preview. Checking isViewLoaded
// avoids loading a view merely to take it away.
void BaseViewController::removeRouteMapController() {
  // The route result it returns to shows the cards again.
  if (routeMapController_ && routeMapController_->isViewLoaded()) routeMapController_->view()->removeFromSuperview();
}

// Does nothing while the overlays are not built, and the request is not remembered for an overlay
// made later.
void BaseViewController::setRouteOverlayHidden(bool hidden) {
  if (routeSearchOverlay_) routeSearchOverlay_->setHidden(hidden);
}
