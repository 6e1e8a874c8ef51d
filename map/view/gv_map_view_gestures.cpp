// The map view's gestures: the recognisers and their handlers, which move the camera, stop
// following the user, report taps on map content and count each gesture.
#include <cmath>

#include "map/view/gv_map_view.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/text.hpp"
#include "platform/ui/long_press_gesture_recognizer.hpp"
#include "platform/ui/pan_gesture_recognizer.hpp"
#include "platform/ui/pinch_gesture_recognizer.hpp"
#include "platform/ui/rotation_gesture_recognizer.hpp"
#include "platform/ui/swipe_gesture_recognizer.hpp"
#include "platform/ui/tap_gesture_recognizer.hpp"

using platform::GestureRecognizer;

namespace {

// Covers only the running phases of a gesture. Ended, cancelled and failed all answer false, which
// handleLongPress relies on to treat any of them as the finger having gone.
bool active(const GestureRecognizer& r) {
  return r.state() == platform::GestureRecognizerStateBegan || r.state() == platform::GestureRecognizerStateChanged;
}
bool ended(const GestureRecognizer& r) { return r.state() == platform::GestureRecognizerStateEnded; }

// Pinching and rotating go together; nothing else does.
class PinchWithRotation : public platform::GestureRecognizerDelegate {
 public:
  // The pair can arrive in either order, so both are tested. Only the pinch and rotation
  // recognisers get this delegate.
  bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer& a,
                                                                          GestureRecognizer& b) override {
    auto pinch = [](GestureRecognizer& r) { return dynamic_cast<platform::PinchGestureRecognizer*>(&r) != nullptr; };
    auto rotation = [](GestureRecognizer& r) {
      return dynamic_cast<platform::RotationGestureRecognizer*>(&r) != nullptr;
    };
    return (pinch(a) && rotation(b)) || (rotation(a) && pinch(b));
  }
};

// The std::any holds exactly the type passed in, so call sites must pass the type documented
// beside each notification name: a bool for the single tap, an int for the route switch. Without
// an argument the object is empty.
void post(const char* name, std::any object = {}) {
  platform::NotificationCenter::defaultCenter().post(name, std::move(object));
}

}  // namespace

void GVMapView::count(std::string_view key) {
  if (statisticsCounter_) statisticsCounter_(key);
}

// Builds the recognisers in dependency order: a recogniser must exist before another can be told
// to wait for it to fail, so the double taps come before the single tap and the swipes before the
// pinch. The callbacks capture a bare this and so must not outlive the view.
void GVMapView::initGestureRecognizer() {
  // Stateless, so one instance serves every view, and being static it outlives the recognisers
  // however they hold it.
  static const auto together = std::make_shared<PinchWithRotation>();
  auto pan = std::make_shared<platform::PanGestureRecognizer>();
  // One finger only, which leaves two-finger movement to the pinch, rotation and swipes.
  pan->setMaximumNumberOfTouches(1);
  pan->addTarget(this, [this](GestureRecognizer& r) { handlePan(static_cast<platform::PanGestureRecognizer&>(r)); });

  auto doubleTap = std::make_shared<platform::TapGestureRecognizer>();
  doubleTap->setNumberOfTapsRequired(2);
  doubleTap->addTarget(this, [this](GestureRecognizer& r) { handleDoubleTap(r); });

  auto doubleTapPan = std::make_shared<GVDoubleTapPanGestureRecognizer>(
      this, [this](GVDoubleTapPanGestureRecognizer* r) { handleDoubleTapPan(r); });

  auto singleTap = std::make_shared<platform::TapGestureRecognizer>();
  // Without these two waits the first tap of a double tap would already be handled as a single
  // tap. The price is that a single tap is reported only once both have given up.
  singleTap->requireGestureRecognizerToFail(doubleTap);
  singleTap->requireGestureRecognizerToFail(doubleTapPan);
  singleTap->addTarget(this, [this](GestureRecognizer& r) { handleSingleTap(r); });

  auto twoFingerTap = std::make_shared<platform::TapGestureRecognizer>();
  twoFingerTap->setNumberOfTouchesRequired(2);
  twoFingerTap->addTarget(this, [this](GestureRecognizer& r) { handleTwoFingersSingleTap(r); });

  auto swipeUp = std::make_shared<platform::SwipeGestureRecognizer>();
  swipeUp->setNumberOfTouchesRequired(2);
  swipeUp->setDirection(platform::SwipeGestureRecognizerDirectionUp);
  swipeUp->addTarget(this, [this](GestureRecognizer& r) {
    if (ended(r)) handleSwipe(true);
  });
  auto swipeDown = std::make_shared<platform::SwipeGestureRecognizer>();
  swipeDown->setNumberOfTouchesRequired(2);
  swipeDown->setDirection(platform::SwipeGestureRecognizerDirectionDown);
  swipeDown->addTarget(this, [this](GestureRecognizer& r) {
    if (ended(r)) handleSwipe(false);
  });

  auto pinch = std::make_shared<platform::PinchGestureRecognizer>();
  pinch->setDelegate(together);
  // A two-finger vertical swipe tilts the map, so the pinch holds back until both swipes have
  // failed; otherwise the same movement could zoom as well.
  pinch->requireGestureRecognizerToFail(swipeUp);
  pinch->requireGestureRecognizerToFail(swipeDown);
  pinch->addTarget(this,
                   [this](GestureRecognizer& r) { handlePinch(static_cast<platform::PinchGestureRecognizer&>(r)); });
  auto rotation = std::make_shared<platform::RotationGestureRecognizer>();
  rotation->setDelegate(together);
  rotation->addTarget(
      this, [this](GestureRecognizer& r) { handleRotation(static_cast<platform::RotationGestureRecognizer&>(r)); });

  auto longPress = std::make_shared<platform::LongPressGestureRecognizer>();
  longPress->addTarget(this, [this](GestureRecognizer& r) { handleLongPress(r); });

  for (const auto& r : std::initializer_list<std::shared_ptr<GestureRecognizer>>{
           pan, singleTap, doubleTap, doubleTapPan, twoFingerTap, pinch, rotation, swipeUp, swipeDown, longPress}) {
    addGestureRecognizer(r);
  }
}

void GVMapView::handlePan(platform::PanGestureRecognizer& pan) {
  if (active(pan)) {
    count("I_G_P_M");
    if (navigating_) count("I_N_G_PAN");
    const platform::Point t = pan.translationInView(superview());
    GLMapMoveBy(world_, static_cast<float>(t.x), static_cast<float>(t.y), 0);
    setNeedsDisplayGL();
    stopTrackingLocation();
    // Zeroing the translation makes each update a step since the last one. A finger that moves 10
    // points and then 15 more sends 10 and 15; without the reset it would send 10 and 25, and the
    // map would run ahead of the finger.
    pan.setTranslation({0, 0}, superview());
  } else if (ended(pan)) {
    const platform::Point v = pan.velocityInView(this);
    // Turns points per second into points per sixtieth of a second, with the sign opposite to the
    // finger's, unlike the move above. A release at 600 to the right gives vx = -10 and glides.
    // Each axis is tested alone, so 240 on both gives 4 and 4 and does not glide, although the
    // diagonal speed is above 300.
    const float vx = static_cast<float>(-v.x / 60), vy = static_cast<float>(-v.y / 60);
    // A release at 300 points a second or faster glides on.
    if (std::fabs(vx) >= kFlingMinimum || std::fabs(vy) >= kFlingMinimum) {
      stopTrackingLocation();
      GLMapFling(world_, vx, vy);
      setNeedsDisplayGL();
    }
    handleTouchesEndedEvent();
  }
}

void GVMapView::handleDoubleTap(GestureRecognizer& tap) {
  if (!ended(tap)) return;
  count(navigating_ ? "I_N_G_D_TAP" : "I_G_DTAP");
  const platform::Point p = tap.locationInView(superview());
  // Following ends only when the engine answers zero; any other answer leaves the tracking mode as
  // it is. The pinch and the rotation read their engine calls the same way.
  if (GLMapZoomInAt(world_, static_cast<float>(p.x), static_cast<float>(p.y)) == 0) stopTrackingLocation();
  setNeedsDisplayGL();
  handleTouchesEndedEvent();
}

void GVMapView::handleTwoFingersSingleTap(GestureRecognizer& tap) {
  if (!ended(tap)) return;
  count(navigating_ ? "I_N_G_T_S_TAP" : "I_G_2TAP");
  // Unlike the double tap, this passes no point to the engine and leaves the tracking mode alone.
  GLMapZoomOut(world_);
  setNeedsDisplayGL();
  handleTouchesEndedEvent();
}

void GVMapView::handleLongPress(GestureRecognizer& press) {
  if (press.state() == platform::GestureRecognizerStateBegan) {
    // Fires while the finger is still down. The flag silences only this notification; the end of
    // the press is handled either way.
    if (clickAnnotationEnabled_) post(kGVMapViewGestureDidBeginWithLongPressNotification, press.locationInView(superview()));
  } else if (!active(press)) {
    handleTouchesEndedEvent();
  }
}

void GVMapView::handlePinch(platform::PinchGestureRecognizer& pinch) {
  if (active(pinch)) {
    // Remembers the level before the first step is applied, so that the end of the pinch can tell
    // its direction.
    if (pinch.state() == platform::GestureRecognizerStateBegan) scaleOnPinchGestureBegan_ = scale();
    const platform::Point p = pinch.locationInView(this);
    if (!GLMapPinch(world_, static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(pinch.scale()))) {
      stopTrackingLocation();
    }
    setNeedsDisplayGL();
    // Makes the next factor relative to this one. Fingers spread to 1.2 and then to 1.5 times
    // their first distance send 1.2 and 1.25, which multiply to 1.5; without the reset the engine
    // would get 1.2 and 1.5, or 1.8 in all.
    pinch.setScale(1.0);
  } else if (ended(pinch)) {
    // Compares whole levels, so a pinch that starts and ends at level 12 is counted as zooming
    // out.
    const bool zoomedIn = scale() > scaleOnPinchGestureBegan_;
    if (navigating_) {
      count(zoomedIn ? "I_N_G_P_I" : "I_N_G_P_O");
    } else {
      count(zoomedIn ? "I_G_P_I" : "I_G_P_O");
    }
    scaleOnPinchGestureBegan_ = 0;
    handleTouchesEndedEvent();
    if (navigating_) count("I_N_G_PINCH");
  }
}

void GVMapView::handleRotation(platform::RotationGestureRecognizer& rotation) {
  if (!active(rotation)) return;
  if (rotation.state() == platform::GestureRecognizerStateBegan) {
    count("I_G_R");
    if (navigating_) count("I_N_G_ROTATE");
  }
  // An untilted map does not turn.
  if (GLMapGetSkew(world_) != 0) {
    const platform::Point p = rotation.locationInView(this);
    if (!GLMapRotateAt(world_, static_cast<float>(p.x), static_cast<float>(p.y),
                       static_cast<float>(rotation.rotation()))) {
      stopTrackingLocation();
    }
    // Mode 2 turns the map by the heading, which conflicts with turning it by hand, so following
    // ends here even when the engine's answer would have kept it.
    if (userTrackingMode_ == 2) stopTrackingLocation();
    setNeedsDisplayGL();
  }
  // Reset on a flat map too; otherwise a turn made while flat would pile up and be applied in one
  // jump if the map became tilted during the same gesture.
  rotation.setRotation(0);
  handleTouchesEndedEvent();
}

void GVMapView::handleSwipe(bool up) {
  count(up ? "I_G_2SWP_U" : "I_G_2SWP_D");
  if (navigating_) count(up ? "I_N_G_S_UP" : "I_N_G_S_DOWN");
  // Up lays the map flat, down tilts it.
  setSkew(!up, true);
  // A flat map does not go with following by heading, so mode 2 falls back to plain following.
  // Modes 0 and 1 stay as they are.
  if (up && userTrackingMode_ == 2) setUserTrackingMode(1);
  post(kGVHidePopSettingViewNotification);
  handleTouchesEndedEvent();
}

void GVMapView::handleDoubleTapPan(GVDoubleTapPanGestureRecognizer* recognizer) {
  count("I_G_DOU_TAP_PAN");
  if (recognizer) {
    zoomByDistance(recognizer->getMoveDistance(), recognizer->getPreScale());
  } else {
    handleTouchesEndedEvent();
  }
}

void GVMapView::handleSingleTap(GestureRecognizer& tap) {
  if (!ended(tap)) return;
  if (delegate_ && !delegate_->isAllowClickInMap()) return;
  const platform::Point p = tap.locationInView(this);
  // Tested before the tap is dispatched, because the handlers below may change which callout is
  // shown. The result is used only when the engine reports no hit, so map content wins over the
  // callout.
  const bool onMiniCallout = GVMapCallouts::mini && GVMapCallouts::mini->pointInsideCallout(p, *this);
  // Zeroed so that the type reads 0, meaning no hit, unless the engine fills it in.
  _GLMapTappedElement element{};
  GLMapHitTest(world_, static_cast<float>(p.x * kTapScale), static_cast<float>(p.y * kTapScale), &element);
  switch (element.type) {
    case 1:
      if (clickAnnotationEnabled_) clickTextAnnotation(element);
      break;
    case 2:
      count("I_M_CPS");
      resetRotateAndSkew();
      break;
    case 3:
      handleAnnotationViewTouchEvent(element.item);
      break;
    case 4:
      // For this type the item pointer carries the route index itself, not an address, and must
      // not be dereferenced.
      post(kGVSwitchRouteNotification, static_cast<int>(reinterpret_cast<intptr_t>(element.item)));
      break;
    default:
      break;
  }
  // Any non-zero type counts as a hit, even if nothing acted on it: a label tapped while
  // annotation clicks are disabled still reports true.
  bool hit = element.type != 0;
  if (hit) {
    setNeedsDisplayGL();
  } else if (onMiniCallout) {
    // The callout's own answer decides whether the tap counts as a hit. The pointer was found
    // non-null when onMiniCallout was set.
    hit = GVMapCallouts::mini->click();
  }
  // Posted after the more specific notifications, and for misses as well, so that listeners can
  // react to a tap on empty map.
  post(kGVMapViewDidSingleTapNotification, hit);
  handleTouchesEndedEvent();
}

void GVMapView::clickTextAnnotation(const _GLMapTappedElement& element) {
  // The delegate can veto the click; with no delegate it goes through.
  if (delegate_ && !delegate_->mapViewShouldClickTextAnnotation(*this)) return;
  std::u16string name;
  // Stops at the first zero unit or at the end of the array, so a name that fills the array
  // without a terminator is still read within bounds.
  for (uint16_t unit : element.name) {
    if (unit == 0) break;
    name.push_back(static_cast<char16_t>(unit));
  }
  post(kGVMapViewTextAnnotationDidClickNotification,
       platform::Value::dictionary(
           {{"name", platform::Value(platform::fromUTF16(name))},
            {"coordinate", platform::Value::dictionary({{"x", platform::Value(static_cast<double>(element.x))},
                                                        {"y", platform::Value(static_cast<double>(element.y))}})}}));
}

void GVMapView::resetRotateAndSkew() {
  GLMapResetRotateAndSkew(world_);
  setNeedsDisplayGL();
  // Following by heading would turn the map again, so mode 2 drops to 1. The delegate then gets
  // the last known location once more, though no new fix came; before the first fix there is none
  // to send.
  if (userTrackingMode_ == 2) {
    setUserTrackingMode(1);
    if (delegate_ && userLocation_) delegate_->mapViewDidUpdateUserLocation(*this, *userLocation_);
  }
}

void GVMapView::touchesBegan(const platform::TouchSet& touches, const platform::Event* event) {
  platform::OpenGLView::touchesBegan(touches, event);
  GLMapStopMoving(world_);
  post(kGVHidePopSettingViewNotification);
  // Reads the mode as the finger lands, before any gesture has had a chance to end the following.
  if (delegate_ && navigating_ && userTrackingMode_ == 0) delegate_->touchesBeganEvent();
  if (delegate_) delegate_->showZoomButton();
}

void GVMapView::touchesMoved(const platform::TouchSet& touches, const platform::Event* event) {
  platform::OpenGLView::touchesMoved(touches, event);
  if (delegate_) delegate_->showZoomButton();
}

// Shared end of the gesture handlers. The mode is read now, not as it was at touch down: a drag
// that itself ended the following during navigation sends touchesEndedEvent although no
// touchesBeganEvent went before it. Handlers therefore change the tracking mode before calling
// this.
void GVMapView::handleTouchesEndedEvent() {
  if (delegate_ && navigating_ && userTrackingMode_ == 0) delegate_->touchesEndedEvent();
  if (delegate_) delegate_->hideZoomButtonAfterDelay();
}
