// The entry and exit effects of the eight UI modes.
#include <algorithm>
#include <cmath>

#include "app/shell/base_view_parts.hpp"
#include "app/shell/kx_frame_ui_navigation_controller.hpp"
#include "app/shell/ui_mode_stack.hpp"
#include "core/ui/orientation_policy.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/value.hpp"
#include "route/results/route_search_result_overlay.hpp"
#include "stats/user_op_data_manager.hpp"

namespace {

using base_view_parts::kTrackingFollowWithHeading;
using base_view_parts::kTrackingNone;

// Map modes of the map view.
constexpr int kMapModeStandard = 1;
constexpr int kMapModeNavigation = 3;
using base_view_parts::kTrafficButtonY;
using base_view_parts::kTrafficButtonYInNavigation;
// Taxi panel types.
constexpr int kTaxiUIClosed = 0;
// Chosen in enterTaxi from the order state: this one when no order is known.
constexpr int kTaxiUIStart = 1;
constexpr int kTaxiUIOrdering = 4;
constexpr int kTaxiUIAccepted = 5;

// The object travels inside a std::any, so a payload given as platform::Value must be cast back to
// platform::Value, not to the bool or double within. Without an argument the any is empty.
void post(std::string_view name, std::any object = {}) {
  platform::NotificationCenter::defaultCenter().post(name, std::move(object));
}

}  // namespace

// Applies only the entry effects and leaves the mode stack alone. An unknown mode does nothing.
// The route result entry reads the top of the stack, so its outcome depends on what has been
// pushed by the time of this call.
void UIModeStack::enterUiMode(int mode) {
  switch (mode) {
    case BaseViewUIModeMain:
      enterMain();
      break;
    case BaseViewUIModeRouteResult:
      enterRouteResult();
      break;
    case BaseViewUIModeLocationShare:
      screen_.setToolBarGroupHidden(true);
      screen_.setLocationShareButtonHidden(false);
      screen_.showLocationShareMap();
      screen_.hidePopSettingView();
      screen_.setExtraHeaderHeight(screen_.isLocationShareFriendWithoutClient() ? kHeaderHeightLocationShareWithoutClient
                                                                                : kHeaderHeightLocationShare);
      screen_.setClickAnnotationEnabled(false);
      break;
    case BaseViewUIModeNavigation:
      enterNavigation();
      break;
    case BaseViewUIModePointPicker:
      // Clearing this mode turns following and the reverse point overlay back on, but neither
      // tracking nor label taps; the main and search-around entries enable the taps again.
      screen_.showPointPicker();
      screen_.stopTrackingLocation();
      screen_.setClickAnnotationEnabled(false);
      screen_.setFollowUserLocationEnabled(false);
      screen_.setReversePointOverlayHidden(true);
      break;
    case BaseViewUIModeRoutePreview:
      screen_.showRouteMapController();
      // Undoes the hiding done when a route result mode is cleared.
      screen_.setRouteOverlayHidden(false);
      screen_.showQuitPreviewButton();
      screen_.setToolBarGroupHidden(false);
      break;
    case BaseViewUIModeSearchAround:
      screen_.showSearchAroundBar();
      // Must be paired with the opposite call in clearUiMode, or the card would stay below a bar
      // that is gone.
      screen_.setPlaceCardBelowSearchAroundBar(true);
      screen_.hidePopSettingView();
      screen_.setSearchOverlaysHidden(false);
      screen_.setToolBarGroupHidden(false);
      screen_.setExtraHeaderHeight(kHeaderHeightDefault);
      screen_.setClickAnnotationEnabled(true);
      break;
    case BaseViewUIModeTaxi:
      enterTaxi();
      break;
    default:
      break;
  }
}

// The counterpart of enterUiMode, though not an exact mirror. No branch here resets the extra
// header height, for example, so an entry that needs a certain height has to set it itself.
void UIModeStack::clearUiMode(int mode) {
  switch (mode) {
    case BaseViewUIModeMain:
      screen_.setToolBarGroupHidden(true);
      screen_.hideSearchBar();
      screen_.setSearchOverlaysHidden(true);
      screen_.clearCallouts();
      screen_.hideViewInTableBar();
      break;
    case BaseViewUIModeRouteResult:
      screen_.setToolBarGroupHidden(true);
      screen_.removeRouteTitleBar();
      screen_.setNavigationButtonHidden(true);
      screen_.setRouteOverlayHidden(true);
      screen_.setReversePointOverlayHidden(false);
      // enterRouteResult posts this same notification with a boolean; here the object is empty, so
      // an observer has to check before casting.
      post(kGVRouteOverlayNotification);
      post(GVHideRouteMiniDetailNotification);
      break;
    case BaseViewUIModeLocationShare:
      screen_.setToolBarGroupHidden(true);
      screen_.setLocationShareButtonHidden(true);
      screen_.removeLocationShareMap();
      break;
    case BaseViewUIModeNavigation:
      leaveNavigation();
      break;
    case BaseViewUIModePointPicker:
      screen_.setReversePointOverlayHidden(false);
      screen_.removePointPicker();
      screen_.setFollowUserLocationEnabled(true);
      break;
    case BaseViewUIModeRoutePreview:
      screen_.hideQuitPreviewButton();
      screen_.removeRouteMapController();
      break;
    case BaseViewUIModeSearchAround:
      screen_.removeSearchAroundBar();
      screen_.setPlaceCardBelowSearchAroundBar(false);
      screen_.setToolBarGroupHidden(true);
      screen_.setSearchOverlaysHidden(true);
      screen_.clearCallouts();
      break;
    case BaseViewUIModeTaxi:
      // Closes the panel only on the screen. The order state is asked for again by enterTaxi,
      // which picks the panel anew.
      screen_.setTaxiUIType(kTaxiUIClosed);
      screen_.setTaxiOverlayHidden(true);
      screen_.setClickAnnotationEnabled(true);
      screen_.setTrafficButtonHidden(true);
      // The zoom panel may have been dimmed by the taxi screens.
      post(GVHandleSetZoomViewAlphaNotification, platform::Value(1.0));
      break;
    default:
      break;
  }
}

void UIModeStack::enterMain() {
  screen_.setToolBarGroupHidden(false);
  screen_.parkSearchBar();
  screen_.hidePopSettingView();
  screen_.setSearchOverlaysHidden(false);
  screen_.setTaxiOverlayHidden(true);
  screen_.setExtraHeaderHeight(kHeaderHeightDefault);
  screen_.setClickAnnotationEnabled(true);
  // While the view is loading, the wipe is skipped and the flag kept, so a later entry into this
  // mode still does it. Once the wipe has been posted the flag is dropped, and further entries
  // leave the annotations alone until it is set again.
  if (screen_.isFromCircum() && !isLoadingView_) {
    post(GVWipeUpAllAnnotationsNotification);
    screen_.setIsFromCircum(false);
  }
  screen_.showViewInTableBar();
}

void UIModeStack::enterRouteResult() {
  screen_.setToolBarGroupHidden(false);
  screen_.showRouteTitleBarAndCard();
  screen_.setReversePointOverlayHidden(true);
  screen_.setRouteOverlayHidden(false);
  screen_.setExtraHeaderHeight(kHeaderHeightDefault);
  // A route result shown over navigation (its pack on top) tells the route overlay so.
  const bool overNavigation = !uiModeStack_.empty() && uiModeStack_.back().uiMode == BaseViewUIModeNavigation;
  // The value is inverted: with a navigation pack on top it is false, with an empty stack or
  // another mode on top it is true. The emptiness test must come first, since back() on an empty
  // vector-like container is undefined.
  post(kGVRouteOverlayNotification, platform::Value(!overNavigation));
  screen_.setClickAnnotationEnabled(false);
  // Comes after showRouteTitleBarAndCard, which puts the card's container in place.
  screen_.showRouteCard();
}

void UIModeStack::enterNavigation() {
  // Read by countNavigationTime when the mode is left; a second entry before that would restart
  // the measurement.
  naviStartTime_ = platform::Clock::current()->date();
  screen_.setToolBarGroupHidden(true);
  screen_.clearCallouts();
  screen_.attachCurrentRoadDisplay();
  screen_.doRouteNavViewShowAnimation();
  screen_.setRouteGuidanceOverlayHidden(false);
  screen_.hidePopSettingView();
  // These map settings, from tracking to the traffic button's position, belong to guidance.
  // leaveNavigation resets the tracking, map mode, centre shift and button, but does not turn
  // satellite imagery back on.
  screen_.setUserTrackingMode(kTrackingFollowWithHeading);
  screen_.setMapMode(kMapModeNavigation);
  screen_.setSateliteMode(false);
  screen_.setCenterMoveDownFlag(true);
  screen_.setTrafficButtonOriginY(kTrafficButtonYInNavigation);
  screen_.setTrafficButtonHidden(false);
  screen_.updateTrafficButton();
  screen_.setExtraHeaderHeight(kHeaderHeightDefault);
  // Guidance may turn to landscape whatever the setting says.
  if (auto* frame = screen_.frameController()) {
    // Setting the mask is not enough by itself; applyOrientationMask makes the system ask for it.
    frame->setOrientationMask(kOrientationMaskPortraitAndLandscape);
    applyOrientationMask();
  }
  screen_.setClickAnnotationEnabled(false);
}

// Takes down what enterNavigation set up, beginning with the open menu and the session, before the
// guidance view is hidden. The tool bar group stays hidden, and the entry of the next mode decides
// whether to show it.
void UIModeStack::leaveNavigation() {
  screen_.dismissNavigationActionSheet();
  // Not cancelRouteNavigation, which leaves the mode itself, the very step already under way here.
  screen_.cancelNavigationSession();
  screen_.setToolBarGroupHidden(true);
  screen_.doRouteNavHideAnimation();
  screen_.setRouteGuidanceOverlayHidden(true);
  screen_.setUserTrackingMode(kTrackingNone);
  screen_.flattenMapAnimated();
  screen_.setMapMode(kMapModeStandard);
  countNavigationTime();
  screen_.setCenterMoveDownFlag(false);
  screen_.setTrafficButtonOriginY(kTrafficButtonY);
  screen_.setTrafficButtonHidden(true);
  screen_.removeRouteDetailInNavigationView();
  if (auto* frame = screen_.frameController()) {
    // Ends the landscape permission given for guidance; the new mask again has to be applied
    // explicitly.
    frame->resetToDefaultOrientationMask();
    applyOrientationMask();
  }
}

// Adds whole seconds to the navigation statistic, rounded down: 754.9 seconds count as 754, and a
// difference of -30 as 0.
void UIModeStack::countNavigationTime() {
  if (!naviStartTime_) return;
  const double seconds = platform::Clock::current()->date().timeIntervalSinceDate(*naviStartTime_);
  // A clock set back during guidance counts nothing rather than a negative time.
  statistics()->accumulateCount(kStatNavigationDuration, static_cast<int64_t>(std::max(0.0, std::floor(seconds))));
  // Clearing the start time makes a second call return early, so one session is never added twice.
  naviStartTime_.reset();
}

// Picks the panel from the current order, so coming back with an order under way does not show the
// start panel.
void UIModeStack::enterTaxi() {
  screen_.setToolBarGroupHidden(false);
  screen_.setClickAnnotationEnabled(false);
  const UIModeTaxiOrderState order = screen_.taxiOrderState();
  // Tested before hasOrder because both can be true; an accepted order must show as accepted, not
  // as still ordering.
  if (order.driverResponded) {
    screen_.setTaxiUIType(kTaxiUIAccepted);
  } else if (order.hasOrder) {
    screen_.setTaxiUIType(kTaxiUIOrdering);
  } else {
    screen_.setTaxiUIType(kTaxiUIStart);
    // Sent only when no order is known and no driver has responded.
    screen_.submitTaxiServiceCheckNetRequest();
  }
  screen_.setTaxiOverlayHidden(false);
  // Sets the ordinary position explicitly, because navigation uses another one for the same
  // button.
  screen_.setTrafficButtonOriginY(kTrafficButtonY);
  screen_.setTrafficButtonHidden(false);
  screen_.updateTrafficButton();
}

// Call it after every change of the frame's mask, as entering and leaving navigation do. Without a
// frame controller it does nothing.
void UIModeStack::applyOrientationMask() {
  auto* frame = screen_.frameController();
  if (!frame) return;
  // Presenting and dismissing an empty screen makes the system ask for the orientations again.
  auto empty = std::make_shared<platform::ViewController>();
  frame->presentViewController(empty, false);
  // If the presentation was not taken up, the empty screen has no presenter and there is nothing
  // to dismiss. Neither step is animated.
  if (empty->presentingViewController()) empty->dismissViewControllerAnimated(false);
}
