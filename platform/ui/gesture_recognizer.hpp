#pragma once
// Gesture recognisers: objects attached to a view that watch the touches of that view and its
// subviews and turn them into taps, pans, pinches and the like, calling their actions as their
// state moves. Subclasses (the built-in ones and custom ones) implement the touch methods and
// call setState.
//
// States: Possible (0) → Began (1) → Changed (2) → Ended (3) or Cancelled (4) for continuous
// gestures; Possible → Ended (Recognized) or Failed (5) for discrete ones. Actions run on every
// change into Began, Changed, Ended and Cancelled. A recogniser that ends, fails or is cancelled
// is reset to Possible at the end of the event (or on the next run-loop pass when the change
// came from a timer).
//
// Arbitration between recognisers watching the same touches:
// - requireGestureRecognizerToFail(other): this one waits, in Possible, until `other` fails
//   (then it takes the state it asked for) or recognises (then this one fails);
// - when one recognises, the others fail unless a delegate lets them recognise simultaneously;
// - a recogniser that recognises with cancelsTouchesInView cancels its touches in the view.
//
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/geometry.hpp"
#include "platform/ui/touch.hpp"

namespace platform {

class View;
class GestureRecognizer;

enum GestureRecognizerState : int {
  GestureRecognizerStatePossible = 0,
  GestureRecognizerStateBegan = 1,
  GestureRecognizerStateChanged = 2,
  GestureRecognizerStateEnded = 3,
  GestureRecognizerStateCancelled = 4,
  GestureRecognizerStateFailed = 5,
  GestureRecognizerStateRecognized = GestureRecognizerStateEnded,
};

class GestureRecognizerDelegate {
 public:
  virtual ~GestureRecognizerDelegate() = default;
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) { return true; }
  virtual bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer& recognizer,
                                                                                   GestureRecognizer& other) {
    return false;
  }
  virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer& recognizer, const Touch& touch) { return true; }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
 public:
  using Action = std::function<void(GestureRecognizer&)>;

  GestureRecognizer() = default;
  // One action, as a recogniser made with a target and an action.
  explicit GestureRecognizer(Action action);
  virtual ~GestureRecognizer();
  GestureRecognizer(const GestureRecognizer&) = delete;
  GestureRecognizer& operator=(const GestureRecognizer&) = delete;

  // Target–action pairs; `target` identifies the pair for removal.
  void addTarget(const void* target, Action action);
  void removeTarget(const void* target);

  GestureRecognizerState state() const { return state_; }
  // Subclasses move the state; setting Began or Ended from Possible is subject to arbitration.
  void setState(GestureRecognizerState state);

  View* view() const { return view_; }
  bool isEnabled() const { return enabled_; }
  // Disabling a recogniser in the middle of a gesture cancels it.
  void setEnabled(bool enabled);
  bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
  void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }
  // The view hears of a touch's end only once this recogniser failed (or after a short while).
  bool delaysTouchesEnded() const { return delaysTouchesEnded_; }
  void setDelaysTouchesEnded(bool delays) { delaysTouchesEnded_ = delays; }

  void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);

  std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<GestureRecognizerDelegate> delegate) { delegate_ = std::move(delegate); }

  // The centroid of the tracked touches (the last one once they lifted) in `view`'s coordinates.
  Point locationInView(const View* view) const;
  size_t numberOfTouches() const { return touches_.size(); }
  Point locationOfTouch(size_t index, const View* view) const;

  // Touch handling of subclasses; the base keeps the tracked touches.
  virtual void touchesBegan(const TouchSet& touches, const Event* event) {}
  virtual void touchesMoved(const TouchSet& touches, const Event* event) {}
  virtual void touchesEnded(const TouchSet& touches, const Event* event) {}
  virtual void touchesCancelled(const TouchSet& touches, const Event* event) {}
  // Back to the start; subclasses clear their own gesture state here. The state is Possible
  // again once it returns; setState calls made inside it change nothing.
  virtual void reset() {}
  // Whether this recogniser wants a new touch at all (a two-finger tap already holding two).
  virtual bool shouldReceiveNewTouch(const Touch& touch) const { return true; }
  // A recogniser for the gesture a control answers itself (a single tap) lets a control inside
  // its view have that gesture: it does not begin when the touch landed on such a control.
  virtual bool defersToControls() const { return false; }

  // Used by the window's touch dispatch.
  void deliverBegan(const TouchSet& touches, const Event* event);
  void deliverMoved(const TouchSet& touches, const Event* event);
  void deliverEnded(const TouchSet& touches, const Event* event);
  void deliverCancelled(const TouchSet& touches, const Event* event);
  const TouchSet& trackedTouches() const { return touches_; }
  bool isEngaged() const { return engaged_; }
  bool isWaitingForFailure() const { return pending_.has_value(); }
  bool isTerminal() const;
  bool isActive() const {
    return state_ == GestureRecognizerStateBegan || state_ == GestureRecognizerStateChanged;
  }
  // Resets every recogniser that ended, failed or was cancelled.
  static void resetFinishedRecognizers();
  // Marks the dispatch of one event, during which resets wait for its end.
  static void beginEventDispatch();
  static void endEventDispatch();

 protected:
  // Removes a touch from tracking without ending the gesture.
  void ignoreTouch(const std::shared_ptr<Touch>& touch);

 private:
  friend class View;
  void changeState(GestureRecognizerState state);
  bool canRecognizeSimultaneouslyWith(GestureRecognizer& other);
  bool shouldBeginNow();
  // 1: a requirement recognised, 0: all requirements failed or are idle, -1: still waiting.
  int requirementsOutcome() const;
  void failOthersOnRecognition();
  void sendActions();
  void resetNow();
  void detachedFromView();
  static void resolveWaiting();

  struct Target {
    const void* target;
    Action action;
  };
  std::vector<Target> targets_;
  GestureRecognizerState state_ = GestureRecognizerStatePossible;
  std::optional<GestureRecognizerState> pending_;
  View* view_ = nullptr;
  bool enabled_ = true;
  bool cancelsTouchesInView_ = true;
  bool delaysTouchesEnded_ = true;
  bool engaged_ = false;
  bool resetting_ = false;
  std::vector<std::weak_ptr<GestureRecognizer>> requiredToFail_;
  std::weak_ptr<GestureRecognizerDelegate> delegate_;
  TouchSet touches_;
  std::vector<std::weak_ptr<View>> hitViews_;  // the views the watched touches landed on
  Point lastWindowLocation_;
};

}  // namespace platform
