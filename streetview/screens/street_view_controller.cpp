/*
 * Runs the street-view screen from entry to exit. An entry call takes over the main map's drawing,
 * builds the view, sends the panorama id to the engine view and zooms the presenting screen, which
 * then presents this one inside a navigation controller of its own. While it is open, delegate
 * callbacks and notifications drive the title bar, the alerts and the detail bar, with state flags
 * such as isClosing_ and isOpeningShare_ holding off events that come at the wrong moment. Leaving
 * runs the other way: the panorama is destroyed first, then the map gets its drawing back, and
 * teardown covers whatever the normal exit did not do.
 */
#include "streetview/screens/street_view_controller.hpp"

#include <cmath>

#include "core/gv_device.hpp"
#include "core/net_state.hpp"
#include "core/ui/orientation_policy.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/net/network_reachability.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/device.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "streetview/screens/street_view_screen_host.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

constexpr const char* kLogTag = "StreetViewController";
constexpr std::string_view kMyLocationPrefix = "我的位置: ";

// Removes the text wherever it stands in the name, not only at the front. The search starts again
// from the beginning after each erase, so repeats go too: "我的位置: 我的位置: A" becomes "A". Each erase
// shortens the string, so the loop ends.
std::string withoutMyLocationPrefix(std::string name) {
  for (size_t at = name.find(kMyLocationPrefix); at != std::string::npos; at = name.find(kMyLocationPrefix)) {
    name.erase(at, kMyLocationPrefix.size());
  }
  return name;
}

double nowSeconds() { return Clock::current()->wallTime(); }

}  // namespace

// One instance for the whole process, built at the first call. Its hooks may be unset, so callers
// test each one before calling it.
StreetViewScreenHost& StreetViewScreenHost::shared() {
  static StreetViewScreenHost host;
  return host;
}

// No shared pointer to the screen is left at this point, so teardown and what it calls must not
// use self().
StreetViewController::~StreetViewController() { teardown(); }

// Works only while a shared pointer owns the screen, as create() arranges; the entry calls and
// viewDidLoad depend on it.
std::shared_ptr<StreetViewController> StreetViewController::self() {
  return std::static_pointer_cast<StreetViewController>(shared_from_this());
}

// ---- Drawing resources of the main map.

void StreetViewController::closeMapDrawing() {
  // The flag makes a second entry call harmless: the hook runs once for each time the drawing is
  // held, and the flag is set even when no hook is installed.
  if (holdsMapDrawing_) return;
  holdsMapDrawing_ = true;
  if (const auto& close = StreetViewScreenHost::shared().closeMapDrawing) close();
}

void StreetViewController::giveBackMapDrawing() {
  // Reached from both ways of quitting and from teardown; the first one hands the drawing back and
  // the others find the flag down. Call it only after destroyStreetView.
  if (!holdsMapDrawing_) return;
  holdsMapDrawing_ = false;
  if (const auto& open = StreetViewScreenHost::shared().openMapDrawing) open();
}

// ---- Entries.

void StreetViewController::start(ViewController& from, const std::string& streetViewId, float pitch, float yaw,
                                 std::shared_ptr<JsonStreetviewPOIInfo> streetPOI) {
  // The spot, the drawing hold and the name are set before view() is asked for, because createView
  // needs the drawing context and viewDidLoad takes the title from displayPOIName_.
  streetPOI_ = std::move(streetPOI);
  closeMapDrawing();
  if (streetPOI_) displayPOIName_ = streetPOI_->name();
  if (!view()) return;
  commonStart(from, streetViewId);
  // With a spot, both aims are sent: the caller's angles first, then the spot's position with its
  // own panorama id, which may differ from the streetViewId that was loaded.
  if (streetView_) streetView_->setPitchAngle(pitch, yaw);
  if (streetPOI_) {
    setAngleOfPOI(streetPOI_->pointx().asDouble(), streetPOI_->pointy().asDouble(), streetPOI_->svid());
  }
}

// A null place is allowed: the name stays empty, so the title falls back to the product title, and
// the empty panorama id makes commonStart show the data error.
void StreetViewController::startWithPOI(std::shared_ptr<JsonPOIInfo> poi, ViewController& from) {
  closeMapDrawing();
  poi_ = std::move(poi);
  displayPOIName_ = poi_ ? withoutMyLocationPrefix(poi_->name()) : std::string();
  if (!view()) return;
  commonStart(from, poi_ ? poi_->svid().value_or(std::string()) : std::string());
  if (poi_) setAngleOfPOI(poi_->pointx().asDouble(), poi_->pointy().asDouble(), poi_->svid());
}

// Here the angles are sent after the place's position, the reverse of the order in start().
void StreetViewController::startWithPOIAndAngle(std::shared_ptr<JsonPOIInfo> poi, ViewController& from, float pitch, float yaw) {
  startWithPOI(std::move(poi), from);
  if (streetView_) streetView_->setPitchAngle(pitch, yaw);
}

void StreetViewController::setAngleOfPOI(double poiX, double poiY, const std::optional<std::string>& svid) {
  if (!streetView_) return;
  // An absent id is passed on as an empty string. The local keeps its characters alive for the
  // length of the call.
  const std::string id = svid.value_or(std::string());
  streetView_->setAngleOfPOI(0.0, 0.0, poiX, poiY, displayPOIName_.c_str(), id.c_str());
}

// The presenting screen zooms away; the screen is presented once it has, and grows in.
void StreetViewController::commonStart(ViewController& from, const std::string& svid) {
  // The id is kept for the place record that anyPOI builds later. The presenting screen is held
  // weakly, so each later step has to lock it and cope with it being gone.
  sStreetViewId_ = svid;
  parentViewController_ = &from;
  presenting_ = from.weak_from_this();
  // A spot or place without a panorama has nothing to load: the data error, as for a panorama
  // the server does not know.
  if (svid.empty()) {
    // The alert does not stop the entry: the zoom below still runs and the screen is still
    // presented.
    showErrorAlert("数据错误，请稍后重试！");
  } else if (streetView_) {
    streetView_->startStreetBySvid(svid.c_str());
  }
  std::shared_ptr<View> presentingView = from.view();
  // Touches stay off until the zoom ends, so a second tap on the presenting screen cannot start
  // another entry meanwhile.
  presentingView->setUserInteractionEnabled(false);
  // Nothing holds the screen until it is presented but this animation's end.
  std::shared_ptr<StreetViewController> screen = self();
  std::weak_ptr<View> weakView = presentingView;
  View::animateWithDuration(
      kEnterZoomSeconds,
      [presentingView] {
        presentingView->setAlpha(0.7);
        presentingView->setTransform(AffineTransform::scaling(2, 2));
      },
      [screen, weakView](bool) {
        screen->enterAnimationFinished();
        if (auto shown = weakView.lock()) shown->setUserInteractionEnabled(true);
      });
}

// If the presenting screen has gone, or a quit has begun, nothing is presented. The screen then
// dies with its last owner, and teardown gives the drawing back.
void StreetViewController::enterAnimationFinished() {
  auto presenting = presenting_.lock();
  if (!presenting || isClosing_) return;
  auto navigation = std::make_shared<NavigationController>(self());
  navigation->setNavigationBarHidden(true, false);
  navigation->setModalTransitionStyle(ModalTransitionStyle::FlipHorizontal);
  presenting->presentViewController(navigation, false);
  std::shared_ptr<View> root = view();
  // The presentation itself is not animated; the growth is made here, from 1 % of the size and 30
  // % opacity up to full within kGrowSeconds.
  root->setTransform(AffineTransform::scaling(0.01, 0.01));
  root->setAlpha(0.3);
  std::weak_ptr<StreetViewController> weakSelf = self();
  View::animateWithDuration(
      kGrowSeconds, 0, 0,
      [root] {
        root->setTransform(AffineTransform::identity());
        root->setAlpha(1);
      },
      [weakSelf](bool) {
        // quitStreetView removes the layer's animations, which can end this one early. The
        // isClosing_ test then keeps the detail bar from sliding in while the screen is leaving.
        auto screen = weakSelf.lock();
        if (!screen || screen->isClosing_) return;
        screen->showDetailView(screen->showDetailPageAfterLoad_, true);
        if (screen->streetView_) screen->streetView_->resetViewAfterAnimation();
      });
  // The zoom from commonStart is undone at once, so a dismissal that does not pass through
  // handleCloseStreetView finds the presenting view at its normal size.
  if (std::shared_ptr<View> presentingView = presenting->view()) {
    presentingView->setTransform(AffineTransform::identity());
    presentingView->setAlpha(1);
  }
}

// ---- The view.

void StreetViewController::loadView() {
  auto root = std::make_shared<View>(Rect(Point(), Screen::mainScreen().bounds().size));
  root->setBackgroundColor(Color::black());
  root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  // The layout's three views: the logo, the hold picture and the short help text.
  logoImgView_ = std::make_shared<ImageView>(imageNamedIfPresent("VURNStreetView.bundle/sv_streetview_logo.png"));
  // Six points from the left and bottom edges: in a view 480 high the logo's top is at 454. The
  // flexible top margin keeps it at the bottom when the height changes.
  logoImgView_->setFrame(Rect(6, root->bounds().height() - 6 - 20, 60, 20));
  logoImgView_->setAutoresizingMask(ViewAutoresizingFlexibleTopMargin);
  root->addSubview(logoImgView_);
  holdImgView_ = std::make_shared<ImageView>(imageNamedIfPresent("VURNStreetView.bundle/ic_streetscape.png"));
  holdImgView_->setFrame(Rect(root->bounds().width() / 2 - 30, root->bounds().height() / 2 - 30, 60, 60));
  holdImgView_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin |
                                    ViewAutoresizingFlexibleTopMargin | ViewAutoresizingFlexibleBottomMargin);
  // The picture and the help text lie over the panorama, so both let touches through; otherwise a
  // drag begun on them would not reach it.
  holdImgView_->setUserInteractionEnabled(false);
  root->addSubview(holdImgView_);
  guideTextView_ = std::make_shared<Label>(Rect(20, root->bounds().height() / 2 - 120, root->bounds().width() - 40, 20));
  guideTextView_->setText("拖动可环视四周，点击箭头前进");
  guideTextView_->setFont(Font::systemFont(13));
  guideTextView_->setTextColor(Color::whiteColor());
  guideTextView_->setTextAlignment(TextAlignment::Center);
  guideTextView_->setBackgroundColor(std::nullopt);
  guideTextView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleTopMargin | ViewAutoresizingFlexibleBottomMargin);
  guideTextView_->setUserInteractionEnabled(false);
  root->addSubview(guideTextView_);
  setView(root);
}

void StreetViewController::viewDidLoad() {
  isShowWaitingView_ = isHidingNavigator_ = isClosing_ = isOpeningShare_ = isPauseDeviceMotion_ = false;
  // Light status-bar text over the dark title bar and panorama.
  Application::sharedApplication().setStatusBarStyle(StatusBarStyle::LightContent);
  // streetView_ can still be null afterwards, when there is no drawing context. The screen then
  // opens without a panorama, which is why later uses test the pointer.
  createView();
  View& root = *view();
  const double width = root.bounds().width();
  navigationBar_ = std::make_shared<GVNavigationBar>(Rect(0, statusBarOffset(), width, kTitleBarHeight));
  navigationBar_->setUseOldStyle(true);
  navigationBar_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  // The screen owns the bar and the bar owns these handlers, so a strong capture would keep the
  // screen alive for good.
  std::weak_ptr<StreetViewController> weakSelf = self();
  const std::string prefix = "title_btn_sv";
  navigationBar_->setLeftBarButtonItemWithImgName("返回", prefix, this, [weakSelf](Control&, const Event*) {
    if (auto screen = weakSelf.lock()) screen->handleBackButton();
  });
  navigationBar_->setRightBarButtonItemWithImgName("分享", prefix, this, [weakSelf](Control&, const Event*) {
    if (auto screen = weakSelf.lock()) screen->handleShareButton();
  });
  navigationBar_->setTitle(displayPOIName_.empty() ? std::string(kProductTitle) : displayPOIName_);
  navigationBar_->setUseBackgroundShadow(false);
  navigationBar_->backgroundView().setImage(imageNamed("blackbar_nav.png"));
  navigationBar_->backgroundView().setBackgroundColor(Color::black().withAlpha(0.6));
  root.addSubview(navigationBar_);
  // Both pictures start invisible; viewDidAppear fades them in a second after the screen appears.
  logoImgView_->setAlpha(0);
  holdImgView_->setAlpha(0);
  observeNotifications();
  waitingView_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::White);
  // Centred across, a little above the lower quarter: in a 320 by 480 view the centre is (160,
  // 345).
  waitingView_->setCenter(Point{width / 2, root.bounds().height() * 3 / 4 - 15});
  waitingView_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin |
                                    ViewAutoresizingFlexibleTopMargin | ViewAutoresizingFlexibleBottomMargin);
  waitingView_->setHidden(true);
  root.addSubview(waitingView_);
  // A device can also report lying flat or an unknown position; engineOrientation turns those into
  // portrait.
  if (streetView_) streetView_->setScreenOrientation(engineOrientation(static_cast<int>(Device::currentDevice().orientation())));
  // Only the first load sets the start time. Zero means the view never loaded, and teardown then
  // counts no duration.
  if (timeOnViewDidLoad_ == 0) timeOnViewDidLoad_ = nowSeconds();
}

void StreetViewController::createView() {
  // A panorama view that already exists is kept, so calling this again neither replaces it nor
  // adds a second one.
  if (streetView_) return;
  const Rect bounds = view()->bounds();
  const auto& context = StreetViewScreenHost::shared().mapDrawingContext;
  streetView_ = QStreetView::create(bounds, context ? context() : nullptr);
  if (!streetView_) {
    log(LogLevel::Warning, kLogTag, "street view has no drawing context here");
    return;
  }
  // The delegate is weak because the screen owns the panorama view; a strong one would form a
  // cycle.
  streetView_->setDelegate(std::weak_ptr<QStreetViewDelegate>(self()));
  streetView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  // Index 0 puts the panorama beneath the logo, hold picture and help text that loadView has
  // already added.
  view()->insertSubview(streetView_, 0);
}

void StreetViewController::observeNotifications() {
  NotificationCenter& center = NotificationCenter::defaultCenter();
  // Dropping the old tokens first keeps a second load of the view from handling each notification
  // twice. The handlers capture this directly, so the tokens must not outlive the screen; teardown
  // clears them.
  observers_.clear();
  observers_.push_back(center.addMainThreadObserver(GVSwitchStreetViewNavigatorNotification, [this](const Notification&) {
    // The bar must not move while the screen is shrinking away or a share is being opened.
    if (isClosing_ || isOpeningShare_) return;
    handleSwitchNavigator(true);
  }));
  observers_.push_back(center.addMainThreadObserver(GVShowStreetViewWaitingView, [this](const Notification& n) {
    // The pointer form of any_cast gives null for a payload of another type instead of throwing.
    // Such a payload hides the indicator here, and in the title handler below it brings back the
    // product title.
    const Value* value = std::any_cast<Value>(&n.object);
    handleShowWaitingView(value && value->asBool());
  }));
  observers_.push_back(center.addMainThreadObserver(GVStreetViewNoWifiAlertView, [this](const Notification&) { handleNoWifiAlert(); }));
  observers_.push_back(center.addMainThreadObserver(GVUpdateStreetViewTile, [this](const Notification& n) {
    const Value* value = std::any_cast<Value>(&n.object);
    handleTitle(value ? value->asString() : std::string());
  }));
  observers_.push_back(center.addMainThreadObserver(kNetworkReachabilityChangedNotification, [this](const Notification& n) {
    const auto* monitor = std::any_cast<std::shared_ptr<NetworkReachability>>(&n.object);
    if (monitor && *monitor) handleNetworkChange(static_cast<int>((*monitor)->currentReachabilityStatus()));
  }));
}

void StreetViewController::viewWillAppear(bool) {
  // A share pauses the motion sensors and sets this flag; the pause is applied again if the screen
  // reappears before shareDidFinish has cleared it.
  if (isPauseDeviceMotion_ && streetView_) streetView_->pauseDeviceMotionLongTime();
}

void StreetViewController::viewDidAppear(bool) {
  // Being on screen again lifts the share's block on rotation, even if shareDidFinish has not run
  // yet.
  isOpeningShare_ = false;
  std::weak_ptr<StreetViewController> weakSelf = self();
  // Queued under this, so that cancelPerforms(this) can drop it, as quitting and teardown do.
  // After the fade the hold picture disappears again while the logo stays; on a later appearance
  // the logo is already opaque and only the hold picture shows briefly.
  RunLoop::main().performAfterDelay(this, 1.0, [weakSelf] {
    auto screen = weakSelf.lock();
    if (!screen || !screen->logoImgView_) return;
    auto logo = screen->logoImgView_;
    auto hold = screen->holdImgView_;
    View::animateWithDuration(
        0.4,
        [logo, hold] {
          if (logo->alpha() == 0) logo->setAlpha(1);
          if (hold->alpha() == 0) hold->setAlpha(1);
        },
        [hold](bool) {
          if (hold->alpha() != 0) hold->setAlpha(0);
        });
  });
}

void StreetViewController::viewDidLayoutSubviews() {
  if (streetView_) streetView_->setFrame(view()->bounds());
}

bool StreetViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
  return !isOpeningShare_ && orientation != InterfaceOrientationPortraitUpsideDown;
}

unsigned StreetViewController::supportedInterfaceOrientations() {
  return InterfaceOrientationMaskPortrait | InterfaceOrientationMaskLandscape;
}

void StreetViewController::willRotateToInterfaceOrientation(InterfaceOrientation orientation, double) {
  if (streetView_) streetView_->setScreenOrientation(engineOrientation(static_cast<int>(orientation)));
}

int StreetViewController::engineOrientation(int deviceOrientation) {
  // Shifts the platform's values 1 to 4 down by one: 3 gives 2, while 0 and 5 both give 0.
  return deviceOrientation >= 1 && deviceOrientation <= 4 ? deviceOrientation - 1 : 0;
}

void StreetViewController::touchesBegan(const TouchSet& touches, const Event* event) {
  // The first touch that reaches the screen hides the help text, and it stays hidden.
  if (guideTextView_ && !guideTextView_->isHidden()) guideTextView_->setHidden(true);
  ViewController::touchesBegan(touches, event);
}

// ---- Title bar.

bool StreetViewController::isTitleBarShown() const {
  // The state is read from the bar's position, not from a flag. The exact comparison holds because
  // the shown position is set from the same statusBarOffset(); a bar at any other height counts as
  // hidden.
  return navigationBar_ && navigationBar_->frame().origin.y == statusBarOffset();
}

void StreetViewController::handleSwitchNavigator(bool animated) {
  if (!navigationBar_) return;
  Rect frame = navigationBar_->frame();
  frame.size.width = view()->bounds().width();
  navigationBar_->setFrame(frame);
  // Read before the animation block, which moves the bar and so changes the answer.
  const bool shown = isTitleBarShown();
  if (!animated) {
    handleShowNavigator(!shown);
    return;
  }
  // Set only when the bar is going away: handleBackButton refuses presses until the slide has
  // ended.
  if (shown) isHidingNavigator_ = true;
  std::weak_ptr<StreetViewController> weakSelf = self();
  View::animateWithDuration(
      0.4, [this, shown] { handleShowNavigator(!shown); },
      [weakSelf](bool) {
        if (auto screen = weakSelf.lock()) {
          screen->isHidingNavigator_ = false;
          screen->updateQuitButtonFrame();
        }
      });
}

void StreetViewController::handleShowNavigator(bool show) {
  if (!navigationBar_) return;
  Rect frame = navigationBar_->frame();
  // Each branch acts only on a real change, so asking for the state the bar is already in moves
  // nothing and counts nothing.
  if (show && !isTitleBarShown()) {
    navigationBar_->setFrame(Rect(frame.origin.x, statusBarOffset(), view()->bounds().width(), frame.size.height));
    GVUserActionStatistics::accumulate("I_SVG_SW_TI_ON");
  } else if (!show && isTitleBarShown()) {
    // Moves the bar fully above the view: with an offset of 20 and a height of 44, y becomes -64
    // and the bar's lower edge is at -20.
    frame.origin.y = -(statusBarOffset() + frame.size.height);
    navigationBar_->setFrame(frame);
    GVUserActionStatistics::accumulate("I_SVG_SW_TI_OFF");
  }
  updateQuitButtonFrame();
}

void StreetViewController::updateQuitButtonFrame() {
  if (!streetView_) return;
  // The button's top is at 4, or 48 under a shown bar, when isIOS7() holds; otherwise it is at 24,
  // or 68. It has to be set again after each move of the bar.
  double y = GVDevice::currentDevice()->isIOS7() ? 4 : 24;
  if (isTitleBarShown()) y += kTitleBarHeight;
  streetView_->setQuitButtonFrame(Rect(4, y, 0, 0));
}

void StreetViewController::handleShowWaitingView(bool show) {
  isShowWaitingView_ = show;
  if (!waitingView_) return;
  waitingView_->setHidden(!show);
  if (show) {
    waitingView_->startAnimating();
  } else {
    waitingView_->stopAnimating();
  }
}

void StreetViewController::handleTitle(const std::string& title) {
  if (navigationBar_) navigationBar_->setTitle(title.empty() ? std::string(kProductTitle) : title);
}

// ---- Network.

void StreetViewController::handleNetworkChange(int status) {
  if (!streetView_) return;
  // On Wi-Fi the cellular notice is withdrawn before the engine hears that the network is there. A
  // lost connection is passed over; that error comes through the show state.
  if (status == ReachableViaWiFi) {
    streetView_->cancelWifiInfo();
    streetView_->onNetAvailible();
  } else if (status == ReachableViaWWAN) {
    streetView_->onNetAvailible();
  }
}

void StreetViewController::handleNoWifiAlert() {
  // A non-null alertView_ means the question is still open, so repeated notifications do not stack
  // alerts. The answer clears it, and the question can then be asked again.
  if (alertView_) return;
  alertView_ = std::make_shared<AlertView>(std::string(kProductTitle), "当前网络无Wi-Fi，是否继续浏览街景？",
                                           std::weak_ptr<AlertViewDelegate>(self()), std::string("取消"),
                                           std::vector<std::string>{"确定"});
  alertView_->show();
}

void StreetViewController::alertViewClickedButtonAtIndex(AlertView& alert, int buttonIndex) {
  // Only the cellular question counts here; error alerts are created without a delegate.
  if (&alert != alertView_.get()) return;
  // Read before the reset below, which may destroy the very alert that the parameter refers to.
  const bool cancelled = buttonIndex == alert.cancelButtonIndex();
  alertView_->setDelegate({});
  alertView_.reset();
  if (cancelled) {
    handleShowNavigator(true);
    handleBackButton();
  } else {
    NetStateSetStreetViewCellularPermitted(true);
  }
}

void StreetViewController::showErrorAlert(const char* message) {
  // Kept apart from alertView_, so an error neither blocks the cellular question nor replaces it.
  // A newer error takes the place of the older one in this field.
  errorAlert_ = std::make_shared<AlertView>(std::string(kProductTitle), message, std::weak_ptr<AlertViewDelegate>(),
                                            std::string("我知道了"));
  errorAlert_->show();
}

// ---- Panorama view callbacks.

void StreetViewController::streetViewStreetViewShowState(QStreetView&, int32_t state) {
  if (state == 5) {
    showErrorAlert(NetStateIsNotReachable() ? "网络不可用，请检查网络设置" : "网络信号较弱，请检查网络设置");
  } else if (state == 6) {
    showErrorAlert("数据错误，请稍后重试！");
  }
}

void StreetViewController::streetViewStreetViewInfo(QStreetView&, const QStreetViewInfo& info) {
  if (info.streetViewInfoType < 2) GVUserActionStatistics::accumulate("I_SVG_G");
}

void StreetViewController::streetViewDidSelectStreetViewRelationData(QStreetView&, const SVMarkerRecord& record) {
  if (record.kind == 0 || record.kind == 1) handlePOIClicked();
}

void StreetViewController::streetViewDidNofifyGestureEvent(QStreetView&, int32_t event) {
  switch (event) {
    case 1: GVUserActionStatistics::accumulate("I_SVG_MV"); break;
    case 2: GVUserActionStatistics::accumulate("I_SVG_ZIN"); break;
    case 3: GVUserActionStatistics::accumulate("I_SVG_PIN"); break;
    case 4: GVUserActionStatistics::accumulate("I_SVG_MV_PX"); break;
    default: break;
  }
}

void StreetViewController::streetViewShowQuitBtnOfParkview(QStreetView&, bool show) {
  // A repeated value is ignored, so the detail bar is not closed again for nothing. The flag must
  // change before showDetailView, which reads it to decide whether the bar's handle stays visible.
  if (show == isParkView_) return;
  if (show) updateQuitButtonFrame();
  isParkView_ = show;
  showDetailView(false, true);
}

void StreetViewController::streetViewDidNofifyActionEvent(QStreetView&, int32_t event) {
  static constexpr const char* kEvents[] = {"ENTRY", "EXIT", "SHOW", "SWITCH"};
  // The check guards the table index; event 2, for example, counts "I_SVG_PARK_SHOW".
  if (event < 0 || event > 3) return;
  GVUserActionStatistics::accumulate(std::string("I_SVG_PARK_") + kEvents[event]);
}

// ---- Leaving.

void StreetViewController::handleBackButton() {
  if (isHidingNavigator_) return;
  GVUserActionStatistics::accumulate("I_SVG_Q");
  if (isFromWAP_) GVUserActionStatistics::accumulate("I_SV_WAP_BCK");
  // Selects the animated exit in quitStreetView, the one that also dismisses the screen.
  isManualQuiting_ = true;
  quitStreetView();
}

void StreetViewController::quitStreetView() {
  // Raised first, so that the animation completions and the title-bar notification that may still
  // arrive do nothing during the exit.
  isClosing_ = true;
  RunLoop::main().cancelPerforms(this);
  if (streetView_) streetView_->cancelDelayedSelectors();
  if (view()) view()->layer().removeAllAnimations();
  // Without the back button there is no animation and no dismissal: the panorama and the drawing
  // are released at once, and removing the screen is left to the caller.
  if (!isManualQuiting_) {
    if (streetView_) streetView_->destroyStreetView();
    giveBackMapDrawing();
    isClosing_ = false;
    return;
  }
  // Touches on the presenting screen stay off through the shrinking and the zoom back, until
  // handleCloseStreetView's animation ends.
  if (auto presenting = presenting_.lock()) presenting->view()->setUserInteractionEnabled(false);
  std::shared_ptr<View> root = view();
  std::weak_ptr<StreetViewController> weakSelf = self();
  View::animateWithDuration(
      kGrowSeconds, 0, AnimationOptionCurveEaseInOut,
      [root] {
        root->setTransform(AffineTransform::scaling(0.01, 0.01));
        root->setAlpha(0.3);
      },
      [weakSelf](bool) {
        if (auto screen = weakSelf.lock()) screen->handleCloseStreetView();
      });
}

void StreetViewController::handleCloseStreetView() {
  // The panorama goes before the map's drawing comes back, so the two do not hold it together.
  // Teardown calls this again on the same view, so destroyStreetView has to bear being repeated.
  if (streetView_) streetView_->destroyStreetView();
  giveBackMapDrawing();
  auto presenting = presenting_.lock();
  // The presenting screen dismisses the navigation controller holding this screen; keep this
  // screen alive until the call returns.
  auto keep = self();
  if (presenting) {
    presenting->dismissViewControllerAnimated(false);
    std::shared_ptr<View> presentingView = presenting->view();
    // Mirrors the entry: the presenting view starts at twice its size and 30 % opacity and settles
    // back to normal.
    presentingView->setTransform(AffineTransform::scaling(2, 2));
    presentingView->setAlpha(0.3);
    std::weak_ptr<View> weakView = presentingView;
    View::animateWithDuration(
        kGrowSeconds, 0, AnimationOptionCurveEaseInOut,
        [presentingView] {
          presentingView->setTransform(AffineTransform::identity());
          presentingView->setAlpha(1);
        },
        [weakView](bool) {
          if (auto shown = weakView.lock()) shown->setUserInteractionEnabled(true);
        });
  }
  isClosing_ = false;
}

// Teardown: the time on screen is counted, and a screen dismissed from outside still destroys
// its panorama view and gives the map its drawing back.
void StreetViewController::teardown() {
  if (tornDown_) return;
  tornDown_ = true;
  if (timeOnViewDidLoad_ > 0) {
    // Whole seconds, with the fraction cut off: 12.9 seconds on screen count as 12.
    const auto seconds = static_cast<int64_t>(std::trunc(nowSeconds() - timeOnViewDidLoad_));
    if (const auto& count = StreetViewScreenHost::shared().accumulateCount) count("I_SVG_DU", seconds);
  }
  if (alertView_) alertView_->setDelegate({});
  alertView_.reset();
  RunLoop::main().cancelPerforms(this);
  if (streetView_) {
    // Delayed work is cancelled before the panorama is destroyed, so none of it can run on a
    // destroyed one.
    streetView_->cancelDelayedSelectors();
    streetView_->destroyStreetView();
    streetView_->stopDeviceMotion();
    streetView_->setDelegate({});
  }
  giveBackMapDrawing();
  // The detail bar was given a plain pointer to this screen as its delegate, so the screen lets go
  // of it here, before its own members are destroyed.
  detailViewController_.reset();
  streetView_.reset();
  observers_.clear();
  shareSession_.reset();
}
