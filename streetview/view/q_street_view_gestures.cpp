// The street-view view's gestures (drag, fling, taps, press, pinch) into the engine's gesture
// entries, and its icon, label and road-name bitmaps.
#include <cmath>
#include <cstdlib>
#include <cstdio>

#include "platform/ui/button.hpp"
#include "platform/ui/long_press_gesture_recognizer.hpp"
#include "platform/ui/pan_gesture_recognizer.hpp"
#include "platform/ui/pinch_gesture_recognizer.hpp"
#include "platform/ui/rotation_gesture_recognizer.hpp"
#include "platform/ui/tap_gesture_recognizer.hpp"
#include "streetview/view/q_street_view.hpp"
#include "streetview/view/sv_label_bitmaps.hpp"

using namespace platform;

namespace {

// Began and Changed are the states in which a gesture is still running. Ended, Cancelled and
// Failed give false, so handlePan leaves its drag branch and handlePinch stops feeding the engine.
bool isActive(GestureRecognizerState state) {
  return state == GestureRecognizerStateBegan || state == GestureRecognizerStateChanged;
}

// A fling starts from this many points a frame (300 points a second).
constexpr double kFlingThreshold = 5;

}  // namespace

void QStreetView::initStreetViewAPIGesture() {
  auto pan = std::make_shared<PanGestureRecognizer>([this](GestureRecognizer& r) { handlePan(r); });
  pan->setMaximumNumberOfTouches(2);
  addGestureRecognizer(pan);

  auto doubleTap = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer& r) { handleDoubleTap(r); });
  doubleTap->setNumberOfTapsRequired(2);
  doubleTap->setNumberOfTouchesRequired(1);

  auto singleTap = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer& r) { handleSingleTap(r); });
  singleTap->setNumberOfTapsRequired(1);
  singleTap->setNumberOfTouchesRequired(1);
  // The single tap waits until the double tap has failed. Without this, the first tap of a double
  // tap would already reach handleSingleTap and could switch the bars.
  singleTap->requireGestureRecognizerToFail(doubleTap);
  addGestureRecognizer(singleTap);
  addGestureRecognizer(doubleTap);

  // The view is not yet owned by a shared_ptr while it is constructed; create() installs the
  // recognisers' delegate once it is (see initialize).
  auto pinch = std::make_shared<PinchGestureRecognizer>([this](GestureRecognizer& r) { handlePinch(r); });
  auto press = std::make_shared<LongPressGestureRecognizer>([this](GestureRecognizer& r) { handleLongPress(r); });
  press->setMinimumPressDuration(0.2);
  if (auto self = std::dynamic_pointer_cast<QStreetView>(shared_from_this())) {
    // The delegate is held weakly, so recognisers owned by the view do not keep it alive in turn.
    // Only the pinch and the press get it here; the pan and both taps do not consult this view
    // through it.
    std::weak_ptr<GestureRecognizerDelegate> delegate = std::static_pointer_cast<GestureRecognizerDelegate>(self);
    pinch->setDelegate(delegate);
    press->setDelegate(delegate);
  }
  addGestureRecognizer(pinch);
  addGestureRecognizer(press);
}

// The test looks at the touched view itself, not at its ancestors. A touch without a view is
// accepted, because a dynamic_cast of null gives null.
bool QStreetView::gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch& touch) {
  // Buttons over the panorama (the scene bar's) keep their touches.
  return dynamic_cast<const Button*>(touch.view()) == nullptr;
}

// Either recogniser of a pair may be the one that asks, so both orders are tested. Every other
// pair gets false, including the pinch together with the long press.
bool QStreetView::gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer& recognizer,
                                                                                      GestureRecognizer& other) {
  const bool pinchAndRotation = (dynamic_cast<PinchGestureRecognizer*>(&recognizer) && dynamic_cast<RotationGestureRecognizer*>(&other)) ||
                                (dynamic_cast<RotationGestureRecognizer*>(&recognizer) && dynamic_cast<PinchGestureRecognizer*>(&other));
  return pinchAndRotation;
}

void QStreetView::touchesBegan(const TouchSet& touches, const Event* event) {
  // Stopping the fling on contact halts a moving panorama as soon as a finger lands, before a
  // recogniser has decided which gesture it is.
  SVWorldStopFling(pWorld);
  OpenGLView::touchesBegan(touches, event);
}

void QStreetView::handlePan(GestureRecognizer& recognizer) {
  // The cast is unchecked: it relies on initStreetViewAPIGesture binding this handler to the pan
  // recogniser and to nothing else. handlePinch depends on the same pairing.
  auto& pan = static_cast<PanGestureRecognizer&>(recognizer);
  const GestureRecognizerState state = pan.state();
  // Every step of a drag asks for the drag pause again; the closing event, whether ended or
  // cancelled, asks for the short one instead.
  pauseDeviceMotion(isActive(state) ? QStreetViewDeviceMotion::kDragPauseFrames : QStreetViewDeviceMotion::kShortPauseFrames);
  // Reading the translation and resetting it must use the same reference view, or the next step
  // would not start from zero.
  const View* reference = superview() ? superview() : this;
  if (isActive(state)) {
    const Point t = pan.translationInView(reference);
    // The signs are turned: a finger that moved 12 points right and 5 down since the last call is
    // sent as -12, -5.
    SVWorldDrag(pWorld, static_cast<float>(-t.x), static_cast<float>(-t.y));
    withDelegate([&](QStreetViewDelegate& d) { d.streetViewDidNofifyGestureEvent(*this, 4); });
    dirty_ = true;
    // Each call passes the movement since the last one.
    pan.setTranslation({0, 0}, reference);
  } else if (state == GestureRecognizerStateEnded) {
    const Point v = pan.velocityInView(this);
    // Velocity comes in points a second; dividing by 60 gives points a frame, with the sign turned
    // as for the drag. At 420 points a second the result is -7 and the panorama is flung; at 240
    // it is -4 and it is not. One axis over the threshold is enough, and both components are then
    // passed.
    const double fx = -v.x / 60, fy = -v.y / 60;
    if (std::fabs(fx) >= kFlingThreshold || std::fabs(fy) >= kFlingThreshold) {
      SVWorldFling(pWorld, static_cast<float>(fx), static_cast<float>(fy));
      withDelegate([&](QStreetViewDelegate& d) { d.streetViewDidNofifyGestureEvent(*this, 0); });
    }
    // Event 1 closes each pan that ends normally, after event 0 if there was a fling. A cancelled
    // pan reports neither.
    withDelegate([&](QStreetViewDelegate& d) { d.streetViewDidNofifyGestureEvent(*this, 1); });
  }
}

void QStreetView::handleSingleTap(GestureRecognizer& recognizer) {
  pauseDeviceMotion(QStreetViewDeviceMotion::kShortPauseFrames);
  if (recognizer.state() != GestureRecognizerStateEnded) return;
  const Point p = recognizer.locationInView(this);
  // Nothing of the panorama took the tap: the screen shows or hides its bars.
  if (SVWorldTap(pWorld, static_cast<float>(p.x), static_cast<float>(p.y)) == 0) post(GVSwitchStreetViewNavigatorNotification);
  // The release follows the tap whether or not something in the panorama took it, just as at the
  // end of a long press.
  SVWorldRelease(pWorld);
  dirty_ = true;
}

// The press is sent again with the current position as the finger moves. Lifting it counts as a
// tap at the place where it was lifted, followed by the release. A cancelled or failed press is
// released without a tap, so it cannot switch the bars.
void QStreetView::handleLongPress(GestureRecognizer& recognizer) {
  pauseDeviceMotion(QStreetViewDeviceMotion::kShortPauseFrames);
  const Point p = recognizer.locationInView(this);
  switch (recognizer.state()) {
    case GestureRecognizerStateBegan:
    case GestureRecognizerStateChanged: SVWorldPress(pWorld, static_cast<float>(p.x), static_cast<float>(p.y)); break;
    case GestureRecognizerStateEnded:
      if (SVWorldTap(pWorld, static_cast<float>(p.x), static_cast<float>(p.y)) == 0) post(GVSwitchStreetViewNavigatorNotification);
      SVWorldRelease(pWorld);
      break;
    case GestureRecognizerStateCancelled:
    case GestureRecognizerStateFailed: SVWorldRelease(pWorld); break;
    default: break;
  }
  dirty_ = true;
}

void QStreetView::handleDoubleTap(GestureRecognizer& recognizer) {
  pauseDeviceMotion(QStreetViewDeviceMotion::kShortPauseFrames);
  if (recognizer.state() != GestureRecognizerStateEnded) return;
  const Point p = recognizer.locationInView(superview() ? superview() : this);
  SVWorldDoubleTap(pWorld, static_cast<float>(p.x), static_cast<float>(p.y));
  withDelegate([&](QStreetViewDelegate& d) { d.streetViewDidNofifyGestureEvent(*this, 2); });
  dirty_ = true;
}

void QStreetView::handlePinch(GestureRecognizer& recognizer) {
  pauseDeviceMotion(QStreetViewDeviceMotion::kShortPauseFrames);
  auto& pinch = static_cast<PinchGestureRecognizer&>(recognizer);
  // Nothing is lost by ignoring the end of a pinch, since its last change has already been passed
  // on.
  if (!isActive(pinch.state())) return;
  const Point p = pinch.locationInView(this);
  const double s = pinch.scale();
  // The first step of a pinch (ours begins past a few points of spread, so its scale is rarely
  // exactly 1 then).
  if (s == 1.0 || pinch.state() == GestureRecognizerStateBegan) {
    withDelegate([&](QStreetViewDelegate& d) { d.streetViewDidNofifyGestureEvent(*this, 3); });
  }
  // The scale is relative to the previous call because it is set back to 1 below. Fingers
  // spreading to 1.2 and then to 1.5 times their first distance send 1.2 and then 1.25, whose
  // product is 1.5.
  SVWorldPinch(pWorld, static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(s));
  dirty_ = true;
  // Each call passes the factor since the last one.
  pinch.setScale(1);
}

void QStreetView::loadStreetViewIcons() {
  static constexpr struct {
    int32_t id;
    const char* text;
  } kArrows[] = {{6, "东"}, {10, "西"}, {8, "南"}, {4, "北"}, {5, "东北"}, {9, "西南"}, {7, "东南"}, {11, "西北"}, {12, ""}};
  // The id, not the row order, ties a text to its slot. Slots 4 to 11 run clockwise from north in
  // eighths of a turn: 4 is north, 6 east, 8 south and 10 west.
  for (const auto& arrow : kArrows) createIconWithText(arrow.id, svbitmaps::kArrowImage, arrow.text);
  createIcon(svbitmaps::kRoadSlot, svbitmaps::kRoadImage);
}

void QStreetView::initLoading() {
  createIcon(svbitmaps::kLoadingGroundSlot, svbitmaps::kLoadingGroundImage);
  for (int32_t i = 0; i < svbitmaps::kLoadingFrameCount; ++i) {
    // The fixed part of the name is 41 characters and an int32_t prints as at most 11, so 96 bytes
    // hold it with its terminator.
    char name[96];
    std::snprintf(name, sizeof(name), "VURNStreetView.bundle/loading/loading%d.png", static_cast<int>(i));
    createIcon(svbitmaps::kLoadingFirstSlot + i, name);
  }
}

// A picture that is not found sends nothing, so its slot is left as it was.
void QStreetView::createIcon(int32_t iconId, std::string_view imageName) {
  const auto path = svbitmaps::resourcePath(imageName);
  if (!path) return;
  const std::string file = path->string();
  // The length argument carries the slot.
  send(11, file.c_str(), iconId);
}

void QStreetView::createIconWithText(int32_t iconId, std::string_view imageName, std::string_view text) {
  auto icon = svbitmaps::createIconWithText(iconId, imageName, text);
  if (!icon) return;
  // With an engine, the pixels change hands in message 2 and must not be freed here. This differs
  // from messages 14 and 15, whose senders free the pixels themselves.
  send(2, &*icon, sizeof(*icon));
  // Without an engine nobody takes the pixels.
  if (!pWorld) std::free(icon->pixels);
}

// The task is const, so the pixels are attached to a copy of the record. They are freed as soon as
// send returns, so the receiver has to be done with them by then.
void QStreetView::handlePoiTextureOverlay(const SVLabelTextureRecord& task) {
  SVLabelTextureRecord record = task;
  svbitmaps::createLabelTexture(record, isRetina());
  send(14, &record, sizeof(record));
  std::free(record.pixels);
}

// Same ownership as in handlePoiTextureOverlay: the pixels live only for the duration of send.
// Here the view is also marked dirty.
void QStreetView::handleRoadNameTexture(const SVRoadNameRecord& task) {
  SVRoadNameRecord record = task;
  svbitmaps::createRoadNameTexture(record, isRetina());
  send(15, &record, sizeof(record));
  dirty_ = true;
  std::free(record.pixels);
}
