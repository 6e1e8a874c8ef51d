/*
 * Tracks whether the on-screen keyboard is up, announces its changes and passes typed input to the
 * first responder. Showing or hiding flips the visible flag and posts the "will" notification at
 * once, then posts the "did" one after the animation time. A generation counter shared by both
 * directions silences a delayed post that a later change has overtaken. Text, delete and return
 * look up the active input on each call and report false when there is none.
 */
#include "platform/ui/keyboard.hpp"

#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/animation_curve.hpp"
#include "platform/ui/responder.hpp"
#include "platform/ui/screen.hpp"

namespace platform {

Value rectToUserInfo(const Rect& rect) {
  return Value::dictionary({{"x", rect.x()}, {"y", rect.y()}, {"width", rect.width()}, {"height", rect.height()}});
}

Rect rectFromUserInfo(const Value& value) {
  return Rect(value["x"].asDouble(0), value["y"].asDouble(0), value["width"].asDouble(0), value["height"].asDouble(0));
}

Keyboard& Keyboard::shared() {
  static NeverDestroyed<Keyboard> instance;
  return *instance;
}

Rect Keyboard::frame() const {
  Rect screen = Screen::mainScreen().bounds();
  // A 320 by 480 screen gives a keyboard at y 264, 216 high; 480 by 320 gives y 158, 162 high. A
  // square screen counts as portrait.
  double height = screen.width() > screen.height() ? kLandscapeHeight : kPortraitHeight;
  return Rect(0, screen.height() - height, screen.width(), height);
}

Rect Keyboard::hiddenFrame() const {
  Rect shown = frame();
  return shown.offsetBy(0, shown.height());
}

// Yields null when there is no first responder or it is not a TextInput.
TextInput* Keyboard::activeInput() { return dynamic_cast<TextInput*>(Responder::currentFirstResponder()); }

void Keyboard::post(std::string_view name, const Rect& begin, const Rect& end) {
  Value info = Value::dictionary({{std::string(KeyboardFrameBeginUserInfoKey), rectToUserInfo(begin)},
                                  {std::string(KeyboardFrameEndUserInfoKey), rectToUserInfo(end)},
                                  {std::string(KeyboardAnimationDurationUserInfoKey), kAnimationDuration},
                                  {std::string(KeyboardAnimationCurveUserInfoKey),
                                   static_cast<int64_t>(AnimationCurve::EaseInOut)}});
  NotificationCenter::defaultCenter().post(name, {}, std::move(info));
}

void Keyboard::show() {
  if (visible_) return;
  visible_ = true;
  unsigned generation = ++generation_;
  post(KeyboardWillShowNotification, hiddenFrame(), frame());
  RunLoop::main().performAfterDelay(this, kAnimationDuration, [this, generation] {
    // If hide and show both run within the delay, visible_ is true again but the generation has
    // moved on, so only the latest show posts its "did" notification.
    if (generation == generation_ && visible_) post(KeyboardDidShowNotification, hiddenFrame(), frame());
  });
}

void Keyboard::hide() {
  if (!visible_) return;
  visible_ = false;
  unsigned generation = ++generation_;
  post(KeyboardWillHideNotification, frame(), hiddenFrame());
  RunLoop::main().performAfterDelay(this, kAnimationDuration, [this, generation] {
    if (generation == generation_ && !visible_) post(KeyboardDidHideNotification, frame(), hiddenFrame());
  });
}

void Keyboard::inputBecameActive() { show(); }

void Keyboard::inputResigned() {
  // Deferred so that a field taking over in the same pass is already first responder when the
  // check runs.
  RunLoop::main().perform([this] {
    if (!activeInput()) hide();
  });
}

bool Keyboard::typeText(std::string_view text) {
  TextInput* input = activeInput();
  if (!input) return false;
  input->insertText(text);
  return true;
}

bool Keyboard::deleteBackward() {
  TextInput* input = activeInput();
  if (!input) return false;
  input->deleteBackward();
  return true;
}

bool Keyboard::pressReturn() {
  TextInput* input = activeInput();
  if (!input) return false;
  input->returnKeyPressed();
  return true;
}

void Keyboard::resetForTesting() {
  RunLoop::main().cancelPerforms(this);
  visible_ = false;
  // Makes any callback holding an older generation fail its check.
  ++generation_;
}

}  // namespace platform
