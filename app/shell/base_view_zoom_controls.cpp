// The main screen's zoom controls: the two zoom buttons in their panel, the zoom slider (a drag
// button over a track that opens while it is held), the slider's one-time guide, the left-hand
// layout switch, and whether taps may reach the map.
#include <algorithm>
#include <any>
#include <cmath>
#include <optional>
#include <string>

#include "app/shell/base_view_controller.hpp"
#include "app/shell/base_view_parts.hpp"
#include "app/shell/base_view_ui_mode.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/animation_curve.hpp"
#include "platform/ui/image_view.hpp"
#include "settings/setting_keys.hpp"
#include "stats/user_op_data_manager.hpp"

using namespace platform;
using namespace base_view_parts;

namespace {

constexpr double kZoomSlideWidth = 40;
constexpr double kZoomButtonSize = 40;
// Closed, the track just holds the thumb; the thumb's centre keeps this far from the ends.
constexpr double kClosedTrackHeight = 56;
constexpr double kThumbEndInset = 28;
constexpr double kTrackAnimationSeconds = 0.2;
constexpr double kThumbReturnSeconds = 0.3;
constexpr double kTrackCloseDelaySeconds = 3.0;
constexpr double kThumbHideDelaySeconds = 5.0;
constexpr unsigned kTrackAnimationOptions = AnimationOptionBeginFromCurrentState | AnimationOptionCurveEaseOut;

// The map's levels at which one zoom button has nothing left to do.
constexpr int kHighestLevel = 19;
constexpr int kLowestLevel = 3;

Rect closedTrackFrame(const Rect& frame) {
  return Rect(frame.x(), frame.midY() - kClosedTrackHeight / 2, frame.width(), kClosedTrackHeight);
}

// A number carried by a notification as a real (a float in an NSNumber), an int or a Value.
std::optional<double> realIn(const std::any& object) {
  if (const double* real = std::any_cast<double>(&object)) return *real;
  if (const float* real = std::any_cast<float>(&object)) return *real;
  if (const Value* value = std::any_cast<Value>(&object); value && value->isNumber()) return value->asDouble();
  if (auto number = numberIn(object)) return static_cast<double>(*number);
  return std::nullopt;
}

}  // namespace

void BaseViewController::buildZoomControls(View& view) {
  const Rect bounds = view.bounds();
  zoomView_ = std::make_shared<View>(Rect(bounds.width() - 48, 0, 40, 80));
  zoomInButton_ = makeButton(Rect(0, 0, 40, 40), "+", 1);
  zoomOutButton_ = makeButton(Rect(0, 40, 40, 40), "−", 0);
  for (const auto& button : {zoomInButton_, zoomOutButton_}) {
    button->addTarget(this, ControlEventTouchUpInside,
                      [this](Control& sender, const Event*) { handleZoomButton(static_cast<Button&>(sender)); });
    zoomView_->addSubview(button);
  }
  view.addSubview(zoomView_);

  // The track, closed; the layout gives it its open frame.
  zoomSlideView_ = std::make_shared<View>(Rect(0, 0, kZoomSlideWidth, kClosedTrackHeight));
  zoomSlideImageView_ = std::make_shared<ImageView>(zoomSlideView_->bounds());
  zoomSlideImageView_->setImage(imageNamed("bg_article_active")->stretchableImage(0, 8));
  zoomSlideImageView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  zoomSlideView_->addSubview(zoomSlideImageView_);
  view.addSubview(zoomSlideView_);

  zoomButton_ = std::make_shared<Button>(Rect(0, 0, kZoomButtonSize, kZoomButtonSize));
  zoomButton_->setAdjustsImageWhenHighlighted(false);
  setZoomButtonImagesActive(false);
  zoomButton_->addTarget(this, ControlEventTouchDown, [this](Control&, const Event*) { zoomTouchDown(); });
  zoomButton_->addTarget(this, ControlEventTouchDragInside | ControlEventTouchDragOutside,
                         [this](Control&, const Event* event) { handleZoomButtonMove(event); });
  zoomButton_->addTarget(this, ControlEventTouchUpInside | ControlEventTouchUpOutside,
                         [this](Control&, const Event*) { resetZoomButtonPosition(); });
  zoomButton_->addTarget(this, ControlEventTouchCancel, [this](Control&, const Event*) { zoomTouchCancel(); });
  view.addSubview(zoomButton_);
}

void BaseViewController::observeZoomNotifications() {
  auto& center = NotificationCenter::defaultCenter();
  // The hand is laid out by the next frame, with whatever else changed in this one.
  observers_.push_back(center.addObserver(GVMapUseLeftHandChangeNotification, [this](const Notification&) {
    useLeftHand_ = UserDefaults::standard().boolForKey(kSettingUseLeftHand);
    NotificationCenter::defaultCenter().post(GVHandleBaseViewUIUpdateNotification);
  }));
  observers_.push_back(center.addObserver(GVHandleSetZoomViewAlphaNotification, [this](const Notification& n) {
    if (auto alpha = realIn(n.object)) handleSetZoomViewAlpha(*alpha);
  }));
  observers_.push_back(center.addObserver(GVMapZoomToolDidChangeNotification,
                                          [this](const Notification&) { mapZoomToolHiddenDidChange(); }));
}

void BaseViewController::zoomPerformLater(PerformHandle& handle, double delaySeconds, std::function<void()> fn) {
  handle.cancel();
  std::weak_ptr<ViewController> weak = weak_from_this();
  handle = RunLoop::main().performAfterDelay(this, delaySeconds, [weak, fn = std::move(fn)] {
    if (weak.lock()) fn();
  });
}

bool BaseViewController::zoomDuringNavigation() const {
  return uiMode() == BaseViewUIModeNavigation || facts().isNavigating;
}

// ---- The slider.

void BaseViewController::setZoomButtonImagesActive(bool active) {
  zoomButton_->setImage(imageNamed(active ? "button_zoom_active" : "ic_drag_normal"), ControlStateNormal);
  zoomButton_->setBackgroundImage(imageNamed(active ? "clearColor" : "button_menu_map_normal"), ControlStateNormal);
}

void BaseViewController::zoomTouchDown() {
  zoomButtonPreviousY_ = -1;
  showZoomButton();
  showSlideView();
  setZoomButtonImagesActive(true);
}

void BaseViewController::showSlideView() {
  hideSlideViewPerform_.cancel();
  zoomSlideView_->setHidden(false);
  View::animateWithDuration(kTrackAnimationSeconds, 0, kTrackAnimationOptions,
                            [this] { zoomSlideView_->setFrame(zoomSlideViewFrame_); });
}

void BaseViewController::hideSlideView() {
  std::weak_ptr<ViewController> weak = weak_from_this();
  View::animateWithDuration(
      kTrackAnimationSeconds, 0, kTrackAnimationOptions, [this] { closeSlideViewFrame(); },
      [this, weak](bool finished) {
        // Cut short, the track was opened again by a new touch: it stays.
        if (!finished || !weak.lock()) return;
        zoomSlideView_->setHidden(true);
        setZoomButtonImagesActive(false);
      });
}

void BaseViewController::closeSlideViewFrame() { zoomSlideView_->setFrame(closedTrackFrame(zoomSlideView_->frame())); }

void BaseViewController::handleZoomButtonMove(const Event* event) {
  if (!event || event->allTouches().empty()) return;
  if (startZommScale_ == 0 && baseView_) startZommScale_ = static_cast<float>(baseView_->scale());
  const double y = event->allTouches().front()->locationInView(view().get()).y;
  if (zoomButtonPreviousY_ == -1) {
    zoomPreviousScale_ = baseView_ ? baseView_->getScale() : 0;
    zoomButtonPreviousY_ = static_cast<int>(y);
  } else if (baseView_) {
    // Measured from the drag's start, so the scale depends only on where the finger is now.
    baseView_->zoomByDistance(static_cast<float>(y - zoomButtonPreviousY_), zoomPreviousScale_);
  }
  const Rect track = zoomSlideView_->frame();
  const double top = track.minY() + kThumbEndInset;
  const double bottom = std::max(top, track.maxY() - kThumbEndInset);
  zoomButton_->layer().removeAllAnimations();  // a spring back still under way gives way to the finger
  zoomButton_->setCenter({zoomButton_->center().x, std::clamp(y, top, bottom)});
}

void BaseViewController::recordZoomDrag(bool countRouteClick) {
  if (startZommScale_ == 0) return;
  if (countRouteClick && zoomDuringNavigation()) UserOpDataManager::accumulate("I_R_ZOOM_CLK");
  UserOpDataManager::accumulate("I_M_ZOOM_CLK");
  if (baseView_) {
    const int level = baseView_->scale();
    auto statistics = UserOpDataManager::sharedInstance();
    statistics->accumulateValue("I_M_ZOOM_SCALE", std::to_string(level), true);
    statistics->accumulateValue("I_M_ZOOM_CHANGE", std::to_string(static_cast<int>(level - startZommScale_)), true);
  }
  startZommScale_ = 0;
}

void BaseViewController::resetZoomButtonPosition() {
  recordZoomDrag(true);
  std::weak_ptr<ViewController> weak = weak_from_this();
  View::animateWithDuration(
      kThumbReturnSeconds, 0,
      AnimationOptionAllowUserInteraction | AnimationOptionBeginFromCurrentState | AnimationOptionCurveEaseOut,
      [this] { zoomButton_->setCenter(zoomSlideViewFrame_.center()); },
      [this, weak](bool finished) {
        // A new drag took the thumb before it was back (or still holds it): the track stays open.
        if (!finished || !weak.lock() || zoomButton_->isTracking()) return;
        zoomButtonPreviousY_ = -1;
        zoomPerformLater(hideSlideViewPerform_, kTrackCloseDelaySeconds, [this] { hideSlideView(); });
      });
  hideZoomButtonAfterDelay();
}

void BaseViewController::zoomTouchCancel() {
  if (!zoomButton_) return;  // before the view loads
  recordZoomDrag(false);
  zoomButton_->layer().removeAllAnimations();
  zoomButton_->setCenter(zoomSlideViewFrame_.center());
  zoomButtonPreviousY_ = -1;
  hideSlideViewPerform_.cancel();
  zoomSlideView_->layer().removeAllAnimations();
  zoomSlideView_->setFrame(closedTrackFrame(zoomSlideViewFrame_));
  zoomSlideView_->setHidden(true);
  setZoomButtonImagesActive(false);
  hideZoomButtonAfterDelay();
}

// ---- The thumb on touches of the map.

void BaseViewController::showZoomButton() {
  if (!zoomButton_) return;
  zoomButton_->setHidden(false);
  touchTimerPerform_.cancel();
}

void BaseViewController::hideZoomButtonAfterDelay() {
  if (!zoomButton_) return;
  zoomPerformLater(touchTimerPerform_, kThumbHideDelaySeconds, [this] { handleTouchTimer(); });
}

void BaseViewController::handleTouchTimer() { zoomButton_->setHidden(true); }

// ---- The guide.

void BaseViewController::showZoomSliderIntro() {
  auto& defaults = UserDefaults::standard();
  if (defaults.boolForKey(kKeyZoomSliderIntro)) return;
  changeUI();  // the slider's frame, which the picture points at, must be current
  defaults.setBool(kKeyZoomSliderIntro, true);

  auto guide = std::make_shared<Button>(view()->bounds());
  guide->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  guide->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { handleZoomSliderIntro(); });
  zoomSliderGuidePicture_ = std::make_shared<ImageView>(imageNamed("ic_guide"));
  guide->addSubview(zoomSliderGuidePicture_);
  view()->addSubview(guide);
  guideView_ = guide;
  layoutZoomSliderGuide();
  showZoomButton();
}

// The picture's middle stays level with the slider's, however the screen is laid out again.
void BaseViewController::layoutZoomSliderGuide() {
  if (!guideView_ || !zoomSliderGuidePicture_) return;
  const Size size = zoomSliderGuidePicture_->frame().size;
  zoomSliderGuidePicture_->setFrame(Rect(0, zoomSlideViewFrame_.midY() - size.height / 2, size.width, size.height));
}

void BaseViewController::handleZoomSliderIntro() {
  if (!guideView_) return;
  guideView_->removeFromSuperview();
  guideView_.reset();
  zoomSliderGuidePicture_.reset();
}

// ---- The zoom buttons.

void BaseViewController::handleZoomButton(Button& sender) {
  const bool zoomIn = sender.tag() == 1;
  if (uiMode() == BaseViewUIModeRouteResult) UserOpDataManager::accumulate("I_R_ZOOM_CLK");
  if (uiMode() == BaseViewUIModeSearchAround) UserOpDataManager::accumulate("I_P_ZOOM_CLK");
  const bool navigating = zoomDuringNavigation();
  if (navigating) UserOpDataManager::accumulate(zoomIn ? "I_N_M_Z_I" : "I_N_M_Z_O");
  if (!baseView_) return;
  baseView_->handleMapZoom(zoomIn);
  // During navigation the map finds the user again a while after the last touch.
  if (navigating && baseView_->userTrackingMode() == 0) startNaviTimer();
}

void BaseViewController::updateMapZoomTool() {
  if (!baseView_ || !zoomInButton_) return;
  const int level = baseView_->scale();
  zoomInButton_->setEnabled(level != kHighestLevel);
  zoomOutButton_->setEnabled(level != kLowestLevel);
}

// Whatever the switch says: the zoom buttons stay away, the slider does their work.
void BaseViewController::mapZoomToolHiddenDidChange() {
  if (zoomView_) zoomView_->setHidden(true);
}

void BaseViewController::handleSetZoomViewAlpha(double alpha) {
  if (zoomView_) zoomView_->setAlpha(alpha);
}

// ---- The screen.

bool BaseViewController::isAllowClickInMap() {
  if (!tableBarView_) return true;
  if (getTablebarId() != TablebarIdDiscover) return true;
  // The discover page takes taps while its tab bar rests at the bottom.
  return tableBarView_->frame().y() != view()->bounds().height() - tableBarView_->frame().height();
}

void BaseViewController::setBaseViewFrame(const Rect& frame) { view()->setFrame(frame); }
