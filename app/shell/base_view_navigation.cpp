// The parts of car navigation that live on the main screen: the navigation tool bar with its
// tracking button and menu, the entry into and exit from navigation mode, the show animation,
// and the wait after a touch after which the map follows the user again.
#include "app/shell/base_view_controller.hpp"
#include "app/shell/base_view_parts.hpp"
#include "app/shell/base_view_ui_mode.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/animation_curve.hpp"
#include "route/navigation/disclaimer_view_controller.hpp"
#include "route/navigation/route_navigation_data_manager.hpp"
#include "route/navigation/route_navigation_view_controller.hpp"
#include "stats/user_op_data_manager.hpp"
#include "widgets/gv_image.hpp"

using namespace platform;
using namespace base_view_parts;

namespace {

constexpr double kRoutePreviewSeconds = 15.0;
constexpr double kRoutePreviewFitDelaySeconds = 1.0;
constexpr double kGuideFadeSeconds = 0.3;
constexpr int kNavigationScale = 16;

// The screen is held in one static slot, so every BaseViewController shares it. It stays null
// until setRouteNavigationScreen fills it, which is why the methods here check it before use.
std::shared_ptr<RouteNavigationScreen>& navigationScreen() {
  static NeverDestroyed<std::shared_ptr<RouteNavigationScreen>> screen;
  return *screen;
}

constexpr double kToolbarHeight = 60;
constexpr double kToolbarButtonSize = 44;
constexpr double kShowAnimationSeconds = 0.5;
// After the last touch on the map, the map follows the user again this much later.
constexpr double kResumeTrackingSeconds = 5.0;
// Passed as the cap inset on all four edges of the button images, so that their corners keep their
// shape when stretched.
constexpr double kMenuButtonCap = 10;

// The subviews of the navigation tool bar that the guide swaps: the continue-navigation control
// while the user looks around, the other while the map follows.
constexpr int kContinueNavigationTag = 1;
// shouldShowNavigationGuideView finds both views by these tags and does nothing if either is
// missing.
constexpr int kFollowingGuideTag = 2;

// The menu's items after the sheet's first other index.
constexpr int kMenuRoutePreview = 0;
constexpr int kMenuRouteDetail = 1;
constexpr int kMenuSatellite = 2;
// These offsets must follow the order of the titles in handleStopNavigation. Exit must stay the
// last one, because the click handler takes any index above it for the cancel button.
constexpr int kMenuExit = 3;

}  // namespace

void BaseViewController::buildNavigationToolbar(View& view) {
  const Rect bounds = view.bounds();
  routeNavigationToolbar_ = std::make_shared<View>(Rect(0, bounds.height() - kToolbarHeight, bounds.width(), kToolbarHeight));
  routeNavigationToolbar_->setBackgroundColor(Color::white(0.15, 0.9));
  routeNavigationToolbar_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleTopMargin);

  // Centres the buttons vertically: (60 - 44) / 2 leaves 8 above and below.
  const double inset = (kToolbarHeight - kToolbarButtonSize) / 2;
  locationTrackButton_ = Button::buttonWithType(ButtonType::Custom);
  locationTrackButton_->setFrame(Rect(inset, inset, kToolbarButtonSize, kToolbarButtonSize));
  locationTrackButton_->setImage(imageNamed("navi_icon_location.png"), ControlStateNormal);
  locationTrackButton_->setImage(imageNamed("navi_icon_location.png"), ControlStateHighlighted);
  locationTrackButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { handleLocationTrack(); });
  routeNavigationToolbar_->addSubview(locationTrackButton_);

  // The middle: the continue-navigation control and, in its place while the map follows, the guide.
  const Rect middle(kToolbarHeight, inset, bounds.width() - 2 * kToolbarHeight - 40, kToolbarButtonSize);
  auto continueButton = makeButton(middle, "继续导航", kContinueNavigationTag);
  continueButton->setTitleColor(Color::white(1), ControlStateNormal);
  continueButton->setBackgroundColor(std::nullopt);
  continueButton->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  continueButton->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) {
    handleContinueNavigationButton();
  });
  routeNavigationToolbar_->addSubview(continueButton);
  auto guide = std::make_shared<View>(middle);
  guide->setTag(kFollowingGuideTag);
  guide->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  routeNavigationToolbar_->addSubview(guide);

  navigationMenuButton_ = makeButton(
      Rect(bounds.width() - kToolbarHeight - 40 + inset, inset, kToolbarHeight + 40 - 2 * inset, kToolbarButtonSize),
      "菜单", 0);
  navigationMenuButton_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
  navigationMenuButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { handleStopNavigation(); });
  routeNavigationToolbar_->addSubview(navigationMenuButton_);

  // The bar is built hidden; doRouteNavViewShowAnimation reveals it and doRouteNavHideAnimation
  // hides it again.
  routeNavigationToolbar_->setHidden(true);
  view.addSubview(routeNavigationToolbar_);
}

void BaseViewController::setRouteNavigationScreen(std::shared_ptr<RouteNavigationScreen> screen) {
  navigationScreen() = std::move(screen);
}

RouteNavigationScreen* BaseViewController::routeNavigationScreen() { return navigationScreen().get(); }

void BaseViewController::observeNavigationNotifications() {
  auto& center = NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserver(kGVShowRouteNavigationNotification, [this](const Notification& n) {
    handleShowRouteNavigation(flagIn(n.object));
  }));
  observers_.push_back(center.addObserver(kGVRouteReCalculateFinishedNotification, [this](const Notification&) {
    handleGVRouteReCalculateFinished();
  }));
}

// ---- Entering and leaving navigation.

void BaseViewController::handleShowRouteNavigation(std::optional<bool> show) {
  if (!show) return;
  if (*show) {
    if (uiMode() != BaseViewUIModeNavigation) setUiMode(BaseViewUIModeNavigation);
  } else if (uiMode() == BaseViewUIModeNavigation) {
    cancelRouteNavigation();
  }
}

// A new notice each time, on top of everything over the map; accepting it tells its asker.
void BaseViewController::handleShowDisclaimer(const void* observer) {
  if (!isViewLoaded()) return;
  disclaimerViewController_ = std::make_shared<DisclaimerViewController>();
  const std::shared_ptr<View>& notice = disclaimerViewController_->view();
  notice->setFrame(view()->bounds());
  disclaimerViewController_->setObserver(observer);
  view()->addSubview(notice);
}

void BaseViewController::cancelRouteNavigation() { restoreUiMode(); }

// Leaving navigation mode ends guidance on the main screen, and the session with it.
void BaseViewController::cancelNavigationSession() {
  setNavigating(false);
  isShowRoutePreviewInNav_ = false;
  // The flag is good for one leave only. It is read and cleared even when no session is running,
  // so a forced stop cannot carry over to a later one.
  const bool force = forceStopVoiceOnLeave_;
  forceStopVoiceOnLeave_ = false;
  if (RouteNavigationScreen* screen = routeNavigationScreen(); screen && screen->isNavigating()) {
    screen->cancelNavigation(force);
  }
}

// The guidance view goes over the map, under the tool bar. Its panels take the top of the screen,
// where the more button stands: that button's tool bar has nothing to offer while guidance runs.
void BaseViewController::attachCurrentRoadDisplay() {
  RouteNavigationScreen* screen = routeNavigationScreen();
  if (!screen || !view()) return;
  auto guidance = screen->guidanceView();
  guidance->setFrame(view()->bounds());
  view()->addSubview(guidance);
  // doRouteNavHideAnimation undoes this, so the two must stay paired or the button remains hidden
  // after guidance.
  if (moreButtonContaner_) moreButtonContaner_->setHidden(true);
  screen->layoutViewForOrientation(interfaceOrientation());
}

void BaseViewController::removeRouteDetailInNavigationView() {
  if (RouteNavigationScreen* screen = routeNavigationScreen()) screen->removeStepList();
}

void BaseViewController::setNavigating(bool navigating) {
  // Set before updateIdleTimer runs below, because that method reads the field to decide whether
  // the screen may go dark.
  isNavigating_ = navigating;
  if (baseView_) baseView_->setNavigating(navigating);
  // A wait begun during guidance must not make the map follow the user after it.
  if (!navigating) stopNaviTimer();
  updateIdleTimer(baseView_ ? baseView_->userTrackingMode() : kTrackingNone);
}

// Puts the bar into its starting state, with the guide visible and the continue control
// transparent, then moves the guidance view and the bar in from opposite edges over the same half
// second.
void BaseViewController::doRouteNavViewShowAnimation() {
  setNavigating(true);
  const EdgeInsets caps{kMenuButtonCap, kMenuButtonCap, kMenuButtonCap, kMenuButtonCap};
  if (auto* continueButton = dynamic_cast<Button*>(routeNavigationToolbar_->viewWithTag(kContinueNavigationTag))) {
    const ImageRef normal = GVImage::imageNamed("navi_button", caps);
    continueButton->setBackgroundImage(normal, ControlStateNormal);
    continueButton->setBackgroundImage(normal, ControlStateSelected);
    continueButton->setBackgroundImage(GVImage::imageNamed("navi_button_press", caps), ControlStateHighlighted);
    continueButton->layer().setOpacity(0);
  }
  if (View* guide = routeNavigationToolbar_->viewWithTag(kFollowingGuideTag)) guide->layer().setOpacity(1);

  // The guidance view comes down from just above the screen.
  const Rect bounds = view()->bounds();
  if (RouteNavigationScreen* screen = routeNavigationScreen()) {
    auto guidance = screen->guidanceView();
    // Starts one full screen height above its place: with a height of 480 the view slides from y =
    // -480 to 0.
    guidance->setFrame(bounds.offsetBy(0, -bounds.height()));
    // The view may already be in place through attachCurrentRoadDisplay, in which case it is not
    // added again.
    if (guidance->superview() != view().get()) view()->addSubview(guidance);
    View::animateWithDuration(kShowAnimationSeconds, 0, AnimationOptionLayoutSubviews,
                              [guidance, bounds] { guidance->setFrame(bounds); });
  }

  // The tool bar rises from below the bottom edge.
  const double height = view()->bounds().height();
  const Rect frame = routeNavigationToolbar_->frame();
  routeNavigationToolbar_->setFrame(Rect(frame.x(), height, frame.width(), frame.height()));
  routeNavigationToolbar_->setHidden(false);
  // The guidance view fills the screen and may have been added after the bar, so the bar has to be
  // raised above it.
  view()->bringSubviewToFront(routeNavigationToolbar_.get());
  auto toolbar = routeNavigationToolbar_;
  // The end position comes from the current height, not from the old y: a bar 60 high on a screen
  // 480 high stops at 420.
  View::animateWithDuration(kShowAnimationSeconds, 0, AnimationOptionLayoutSubviews, [toolbar, frame, height] {
    toolbar->setFrame(Rect(frame.x(), height - frame.height(), frame.width(), frame.height()));
  });
}

// Despite the name nothing is animated here: both views jump to their places outside the screen,
// the guidance view is taken out and the bar is hidden.
void BaseViewController::doRouteNavHideAnimation() {
  const double height = view()->bounds().height();
  if (RouteNavigationScreen* screen = routeNavigationScreen()) {
    auto guidance = screen->guidanceView();
    const Rect g = guidance->frame();
    guidance->setFrame(Rect(g.x(), -g.height(), g.width(), g.height()));
    guidance->removeFromSuperview();
  }
  if (moreButtonContaner_) moreButtonContaner_->setHidden(false);
  const Rect frame = routeNavigationToolbar_->frame();
  routeNavigationToolbar_->setFrame(Rect(frame.x(), height, frame.width(), frame.height()));
  routeNavigationToolbar_->setHidden(true);
}

// ---- The orientation.

void BaseViewController::willAnimateRotationToInterfaceOrientation(InterfaceOrientation orientation, double) {
  layoutViewForOrientation(orientation);
}

void BaseViewController::layoutViewForOrientation(InterfaceOrientation orientation) {
  if (uiMode() == BaseViewUIModeNavigation && trafficButton_) {
    // The button moves before the notification goes out, so that a layout pass that follows can
    // take the button's new bottom edge as the slider's upper bound.
    setTrafficButtonOriginY(isLandscape(orientation) ? kTrafficButtonYInLandscapeNavigation : kTrafficButtonYInNavigation);
  }
  if (RouteNavigationScreen* screen = routeNavigationScreen()) screen->layoutViewForOrientation(orientation);
  NotificationCenter::defaultCenter().post(GVHandleBaseViewUIUpdateNotification);
}

// ---- The guide and the continue-navigation control.

void BaseViewController::shouldShowNavigationGuideView(bool show) {
  if (uiMode() != BaseViewUIModeNavigation) return;
  RouteNavigationScreen* screen = routeNavigationScreen();
  // Without a running session the continue control must not appear, as there is nothing to
  // continue. Showing the guide needs no session.
  if (!show && !(screen && screen->isNavigating())) return;
  View* continueControl = routeNavigationToolbar_->viewWithTag(kContinueNavigationTag);
  View* guide = routeNavigationToolbar_->viewWithTag(kFollowingGuideTag);
  if (!continueControl || !guide) return;
  if (!show) UserOpDataManager::accumulate("I_NAV_CONTINUE_SHOW");
  View* in = show ? guide : continueControl;
  View* out = show ? continueControl : guide;
  // Fades still running from an earlier switch are dropped first, so that quick changes of
  // tracking mode do not leave two animations working on the same opacity.
  in->layer().removeAllAnimations();
  out->layer().removeAllAnimations();
  View::animateWithDuration(kGuideFadeSeconds, [in, out] {
    in->layer().setOpacity(1);
    out->layer().setOpacity(0);
  });
}

void BaseViewController::handleContinueNavigationButton() {
  UserOpDataManager::accumulate("I_N_C_N");
  if (!baseView_) return;
  baseView_->setUserTrackingMode(baseView_->previousTrackingMode());
  // After a route preview the map goes to heading mode whatever mode came before it, so this
  // second call overrides the one above.
  if (isShowRoutePreviewInNav_) {
    isShowRoutePreviewInNav_ = false;
    baseView_->setUserTrackingMode(kTrackingFollowWithHeading);
  }
  baseView_->setScale(kNavigationScale, true);
}

// ---- The whole route for 15 s, and the step list.

void BaseViewController::handleRoutePreviewInNavButton() {
  if (!baseView_) return;
  // Centre, scale and tracking mode are read before the map is flattened and tracking stops. Read
  // later, they would describe the changed map, and the timer would restore the wrong view.
  const _ZGMapPoint center = baseView_->centerCoordinate();
  const int scale = baseView_->scale();
  const int tracking = baseView_->userTrackingMode();
  baseView_->setSkew(false, true);
  NotificationCenter::defaultCenter().post(kGVStopTrackingLocationNotification);
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The fit runs a second after the flattening and the stop of tracking. The weak pointer is
  // checked first because the screen may be gone by then.
  RunLoop::current().performAfterDelay(this, kRoutePreviewFitDelaySeconds, [this, weak] {
    if (weak.lock()) delaySetVisibleMapRect();
  });
  isShowRoutePreviewInNav_ = !isShowRoutePreviewInNav_;
  startPreviewNaviTimer(center, scale, tracking);
  if (RouteNavigationScreen* screen = routeNavigationScreen()) screen->hideEnlargementViewAnimated(true);
}

void BaseViewController::delaySetVisibleMapRect() {
  RouteNavigationScreen* screen = routeNavigationScreen();
  const std::optional<GVRect> rect = screen ? screen->routeMapRect() : std::nullopt;
  // Without a route rectangle the map stays where it is.
  if (rect && baseView_) baseView_->setVisibleMapRect(*rect, EdgeInsets{132, 20, 20, 20}, true);
}

// Shares naviTimer_ with the wait after a touch, so only one of them can be pending. A touch
// during the preview cancels this restore, and lifting the finger starts the wait of 5 s instead.
void BaseViewController::startPreviewNaviTimer(_ZGMapPoint center, int scale, int trackingMode) {
  stopNaviTimer();
  std::weak_ptr<ViewController> weak = weak_from_this();
  naviTimer_ = Timer::scheduledTimer(kRoutePreviewSeconds, false, [this, weak, center, scale, trackingMode](Timer&) {
    if (weak.lock()) handlePreviewTimerEvent(center, scale, trackingMode);
  });
}

void BaseViewController::handlePreviewTimerEvent(_ZGMapPoint center, int scale, int trackingMode) {
  naviTimer_ = nullptr;
  if (!baseView_) return;
  // The saved position goes in before the tracking mode, so that a following mode takes over from
  // the restored view.
  baseView_->setCenterCoordinate(center, scale, false, true);
  baseView_->setUserTrackingMode(trackingMode);
}

void BaseViewController::handleRouteDetailInNavButton() {
  if (RouteNavigationScreen* screen = routeNavigationScreen(); screen && view()) screen->showStepList(*view());
}

void BaseViewController::handleGVRouteReCalculateFinished() {
  if (baseView_) baseView_->setUserTrackingMode(kTrackingFollowWithHeading);
}

// ---- The tracking button during navigation.

void BaseViewController::handleLocationTrack() {
  UserOpDataManager::accumulate("I_N_L_C");
  if (!baseView_) return;
  int next = kTrackingFollow;
  switch (baseView_->userTrackingMode()) {
    case kTrackingFollow:
      next = kTrackingFollowWithHeading;
      break;
    case kTrackingFollowWithHeading:
      next = kTrackingFollow;
      break;
    default:
      // From any mode that does not follow the user, the button returns to heading mode if that
      // was the last one, otherwise to plain following. While following, it switches between the
      // two.
      next = baseView_->previousTrackingMode() == kTrackingFollowWithHeading ? kTrackingFollowWithHeading
                                                                              : kTrackingFollow;
      break;
  }
  baseView_->setUserTrackingMode(next);
  // Heading mode keeps its tilt; only plain following flattens the map.
  if (next == kTrackingFollow) flattenMapAnimated();
}

// ---- Resuming after a touch.

void BaseViewController::startNaviTimer() {
  // Each new touch restarts the full wait, because the pending timer is stopped first.
  stopNaviTimer();
  std::weak_ptr<ViewController> weak = weak_from_this();
  naviTimer_ = Timer::scheduledTimer(kResumeTrackingSeconds, false, [this, weak](Timer&) {
    if (auto alive = weak.lock()) handleTimerEvent();
  });
}

void BaseViewController::stopNaviTimer() {
  if (!naviTimer_) return;
  // Clearing the pointer alone might not stop a scheduled timer, so it is invalidated first.
  naviTimer_->invalidate();
  naviTimer_ = nullptr;
}

void BaseViewController::handleTimerEvent() {
  // The timer fires once, so the spent one is let go before the mode changes.
  naviTimer_ = nullptr;
  if (baseView_) baseView_->setUserTrackingMode(baseView_->previousTrackingMode());
}

// ---- The navigation menu.

void BaseViewController::handleStopNavigation() {
  UserOpDataManager::accumulate("I_NAV_MENU");
  const bool satellite = baseView_ && baseView_->sateliteMode();
  auto sheet = std::make_shared<GVActionSheet>(
      std::vector<std::string>{"路线概览", "方案详情", satellite ? "关闭卫星地图" : "打开卫星地图", "退出导航"});
  sheet->setDelegate(std::shared_ptr<GVActionSheetDelegate>(weak_from_this().lock(), this));
  // The older menu must go before the member is overwritten, since dismissNavigationActionSheet
  // reaches it only through that member.
  dismissNavigationActionSheet();
  routeNavigationActionSheet_ = sheet;
  sheet->showInView(*view());
}

// An older menu goes without telling anyone.
void BaseViewController::dismissNavigationActionSheet() {
  if (!routeNavigationActionSheet_) return;
  auto sheet = std::move(routeNavigationActionSheet_);
  // Without a delegate the dismissal cannot come back as a click on cancel, which would be counted
  // in the statistics.
  sheet->setDelegate({});
  sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
}

void BaseViewController::gvActionSheetClickedButtonAtIndex(GVActionSheet& sheet, int32_t buttonIndex) {
  // The member is cleared only for the sheet it holds, so a late answer from an older menu does
  // not drop a newer one.
  if (routeNavigationActionSheet_.get() == &sheet) routeNavigationActionSheet_ = nullptr;
  const int64_t first = sheet.firstOtherButtonIndex();
  const int64_t index = buttonIndex;
  const bool satellite = baseView_ && baseView_->sateliteMode();
  // The item that turns satellite imagery on counts apart from the one that turns it off; every
  // index past the items (the cancel button) counts as one.
  int64_t item = index;
  if (index == first + kMenuSatellite && !satellite) {
    // Only the counted number changes; the action below still goes by index. If first were 1,
    // turning satellite imagery on would count as 5, turning it off as 3, exit as 4 and cancel as
    // 6.
    item = first + 4;
  } else if (index > first + kMenuExit) {
    item = first + 5;
  }
  UserOpDataManager::accumulate(stringWithFormat("I_NAV_MENU_ITEM%d", {Value(item)}));

  if (index == first + kMenuRoutePreview) {
    handleRoutePreviewInNavButton();
  } else if (index == first + kMenuRouteDetail) {
    handleRouteDetailInNavButton();
  } else if (index == first + kMenuSatellite) {
    setSateliteMode(!satellite);
  } else if (index == first + kMenuExit) {
    // Must be set before the mode is left, because cancelNavigationSession reads the flag once and
    // clears it. Set afterwards, it would act on the next session instead.
    forceStopVoiceOnLeave_ = true;
    cancelRouteNavigation();
    UserDefaults::standard().setBool(kRouteNavigationFromPoiDetail, false);
  }
}
