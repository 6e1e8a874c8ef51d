/*
 * Runs the gesture state machine and settles which of several recognisers on the same touches
 * wins. Touches enter through the deliver methods; deliverBegan also puts the recogniser on an
 * engaged list shared by all instances. Subclass hooks answer through setState, which checks
 * permission, active rivals and failure requirements before changeState runs the actions and tells
 * the window. resolveWaiting then moves on recognisers that were parked in Possible. Finished ones
 * keep their terminal state until resetFinishedRecognizers sweeps them, after the outermost event
 * dispatch or from the run loop.
 */
#include "platform/ui/gesture_recognizer.hpp"

#include <algorithm>

#include "platform/foundation/run_loop.hpp"
#include "platform/ui/control.hpp"
#include "platform/ui/view.hpp"
#include "platform/ui/window.hpp"

namespace platform {
namespace {

// Recognisers that saw touches since their last reset: the ones that take part in arbitration.
std::vector<std::weak_ptr<GestureRecognizer>>& engagedRecognizers() {
  static std::vector<std::weak_ptr<GestureRecognizer>> list;
  return list;
}

// Counts nested event dispatches, so that only the outermost endEventDispatch triggers the sweep.
int& dispatchDepth() {
  static int depth = 0;
  return depth;
}

bool& resetScheduled() {
  static bool scheduled = false;
  return scheduled;
}

void scheduleReset() {
  // Inside a dispatch nothing needs scheduling, because endEventDispatch sweeps anyway. Outside
  // one, the flag folds several finishes into a single run-loop callback.
  if (dispatchDepth() > 0 || resetScheduled()) return;
  resetScheduled() = true;
  RunLoop::main().perform([] {
    // Cleared before the sweep, so a recogniser that finishes during it can schedule another pass.
    resetScheduled() = false;
    GestureRecognizer::resetFinishedRecognizers();
  });
}

// Returns strong references in a separate vector, so callers can run actions that release
// recognisers or engage new ones without upsetting their loop. Expired entries are pruned on the
// way.
std::vector<std::shared_ptr<GestureRecognizer>> liveEngaged() {
  std::vector<std::shared_ptr<GestureRecognizer>> live;
  auto& list = engagedRecognizers();
  list.erase(std::remove_if(list.begin(), list.end(), [](const auto& w) { return w.expired(); }), list.end());
  for (auto& w : list) {
    if (auto r = w.lock()) live.push_back(r);
  }
  return live;
}

}  // namespace

// The action is stored under a null target, so removeTarget(nullptr) removes it.
GestureRecognizer::GestureRecognizer(Action action) { addTarget(nullptr, std::move(action)); }

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::addTarget(const void* target, Action action) {
  if (action) targets_.push_back({target, std::move(action)});
}

void GestureRecognizer::removeTarget(const void* target) {
  targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [target](const Target& t) { return t.target == target; }),
                 targets_.end());
}

void GestureRecognizer::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (!enabled) {
    // An active gesture ends as Cancelled, which its actions hear about. One that is engaged but
    // has not begun goes to Failed, which runs no actions.
    if (isActive()) {
      setState(GestureRecognizerStateCancelled);
    } else if (engaged_) {
      setState(GestureRecognizerStateFailed);
    }
  }
}

void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) {
  // A recogniser requiring itself would find itself engaged and Possible, and so wait without end.
  // The references are weak, so a requirement does not keep the other recogniser alive.
  if (other && other.get() != this) requiredToFail_.push_back(other);
}

bool GestureRecognizer::isTerminal() const {
  return state_ == GestureRecognizerStateEnded || state_ == GestureRecognizerStateCancelled ||
         state_ == GestureRecognizerStateFailed;
}

Point GestureRecognizer::locationInView(const View* view) const {
  Point p = lastWindowLocation_;
  // Averages the window positions: touches at (10, 20) and (30, 40) give (20, 30). With no tracked
  // touches the stored location is used instead.
  if (!touches_.empty()) {
    p = {0, 0};
    for (auto& t : touches_) {
      p.x += t->windowLocation().x;
      p.y += t->windowLocation().y;
    }
    p.x /= static_cast<double>(touches_.size());
    p.y /= static_cast<double>(touches_.size());
  }
  if (!view) return p;
  return view->convertPointFromView(p, nullptr);
}

Point GestureRecognizer::locationOfTouch(size_t index, const View* view) const {
  if (index >= touches_.size()) return locationInView(view);
  return touches_[index]->locationInView(view);
}

void GestureRecognizer::deliverBegan(const TouchSet& touches, const Event* event) {
  // The flag keeps a second finger from adding another list entry. It is cleared by resetNow.
  if (!engaged_) {
    engaged_ = true;
    engagedRecognizers().push_back(weak_from_this());
  }
  for (auto& t : touches) {
    if (std::find(touches_.begin(), touches_.end(), t) == touches_.end()) touches_.push_back(t);
    // Remembers where each touch landed, so that shouldBeginNow can look for controls later.
    if (View* hit = t->view()) hitViews_.push_back(hit->weak_from_this());
  }
  if (!touches_.empty()) lastWindowLocation_ = locationInView(nullptr);
  touchesBegan(touches, event);
}

void GestureRecognizer::deliverMoved(const TouchSet& touches, const Event* event) {
  lastWindowLocation_ = locationInView(nullptr);
  touchesMoved(touches, event);
}

void GestureRecognizer::deliverEnded(const TouchSet& touches, const Event* event) {
  // Must run before the touches are dropped below, so the final centroid includes the lifting
  // fingers and stays readable afterwards.
  lastWindowLocation_ = locationInView(nullptr);
  touchesEnded(touches, event);
  for (auto& t : touches) ignoreTouch(t);
}

void GestureRecognizer::deliverCancelled(const TouchSet& touches, const Event* event) {
  touchesCancelled(touches, event);
  for (auto& t : touches) ignoreTouch(t);
}

void GestureRecognizer::ignoreTouch(const std::shared_ptr<Touch>& touch) {
  touches_.erase(std::remove(touches_.begin(), touches_.end(), touch), touches_.end());
}

// One consenting delegate is enough; the other recogniser's delegate is asked only if this one's
// did not agree.
bool GestureRecognizer::canRecognizeSimultaneouslyWith(GestureRecognizer& other) {
  if (auto d = delegate(); d && d->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(*this, other)) {
    return true;
  }
  if (auto d = other.delegate(); d && d->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(other, *this)) {
    return true;
  }
  return false;
}

bool GestureRecognizer::shouldBeginNow() {
  if (!enabled_ || !view_) return false;
  if (defersToControls()) {
    for (auto& weak : hitViews_) {
      auto hit = weak.lock();
      auto* control = dynamic_cast<Control*>(hit.get());
      // Only an enabled control strictly inside the view blocks the gesture; a recogniser attached
      // to the control itself may still begin.
      if (control && control != view_ && control->isEnabled() && control->isDescendantOfView(view_)) return false;
    }
  }
  if (auto d = delegate(); d && !d->gestureRecognizerShouldBegin(*this)) return false;
  return view_->gestureRecognizerShouldBegin(*this);
}

int GestureRecognizer::requirementsOutcome() const {
  int outcome = 0;
  for (auto& weak : requiredToFail_) {
    auto other = weak.lock();
    // An expired or idle requirement cannot hold this one back.
    if (!other || !other->engaged_) continue;  // not watching these touches
    // A recognised requirement decides at once, whatever the others say. With one Possible and one
    // Ended the result is 1 in either order.
    if (other->isActive() || other->state_ == GestureRecognizerStateEnded) return 1;
    if (other->state_ == GestureRecognizerStatePossible) outcome = -1;
  }
  return outcome;
}

void GestureRecognizer::setState(GestureRecognizerState state) {
  if (resetting_) return;
  // Actions may drop the last outside reference, so this one keeps the object alive until the
  // method returns. It requires that the recogniser is owned by a shared_ptr.
  auto keepAlive = shared_from_this();
  bool recognizing = state == GestureRecognizerStateBegan || state == GestureRecognizerStateEnded;
  if (state_ == GestureRecognizerStatePossible && recognizing) {
    if (!shouldBeginNow()) {
      pending_.reset();
      changeState(GestureRecognizerStateFailed);
    } else {
      // An active recogniser that cannot share the touches keeps them.
      for (auto& other : liveEngaged()) {
        if (other.get() != this && other->isActive() && !canRecognizeSimultaneouslyWith(*other)) {
          pending_.reset();
          changeState(GestureRecognizerStateFailed);
          resolveWaiting();
          return;
        }
      }
      int outcome = requirementsOutcome();
      if (outcome < 0) {
        // The wanted state is parked while state_ stays Possible, and no action runs yet.
        // resolveWaiting applies it or fails the recogniser once the requirements settle.
        pending_ = state;
        return;
      }
      pending_.reset();
      if (outcome > 0) {
        changeState(GestureRecognizerStateFailed);
      } else {
        changeState(state);
        failOthersOnRecognition();
      }
    }
  } else if (state_ == GestureRecognizerStatePossible && state == GestureRecognizerStateFailed) {
    pending_.reset();
    changeState(state);
  } else if (state_ == GestureRecognizerStatePossible) {
    return;  // Changed or Cancelled before beginning mean nothing
  } else if (isTerminal()) {
    return;
  } else {
    changeState(state);
  }
  // This change may be what another recogniser was waiting for, so the parked ones are looked at
  // again.
  resolveWaiting();
}

void GestureRecognizer::changeState(GestureRecognizerState state) {
  state_ = state;
  if (state == GestureRecognizerStateFailed) {
    // Failing is silent.
  } else {
    sendActions();
  }
  // Runs after the actions and reads view_ afresh, since an action may have changed it.
  if ((state == GestureRecognizerStateBegan || state == GestureRecognizerStateEnded) && cancelsTouchesInView_ && view_) {
    if (Window* window = view_->window()) window->cancelTouchesInViewFor(*this);
  }
  if (isTerminal()) scheduleReset();
  if (view_) {
    if (Window* window = view_->window()) window->recognizerStateChanged();
  }
}

void GestureRecognizer::failOthersOnRecognition() {
  for (auto& other : liveEngaged()) {
    if (other.get() == this || other->isTerminal() || other->isActive()) continue;
    bool waitsForThis = std::any_of(other->requiredToFail_.begin(), other->requiredToFail_.end(),
                                    [this](const auto& w) { return w.lock().get() == this; });
    // A recogniser that waits for this one fails even if a delegate would allow both. If a single
    // tap requires a double tap to fail, recognising the double tap fails the single tap.
    if (waitsForThis || !canRecognizeSimultaneouslyWith(*other)) {
      other->pending_.reset();
      other->changeState(GestureRecognizerStateFailed);
    }
  }
}

void GestureRecognizer::sendActions() {
  auto targets = targets_;  // an action may remove targets
  for (auto& t : targets) t.action(*this);
}

void GestureRecognizer::resolveWaiting() {
  // Repeats until a pass changes nothing, because one result can release the next. If A waits for
  // B and B for C, the failure of C lets B take its parked Ended, which in turn fails A.
  bool changed = true;
  while (changed) {
    changed = false;
    for (auto& r : liveEngaged()) {
      // Checked for each entry in turn, as an earlier one in this pass may have failed it and
      // cleared its parked state.
      if (!r->pending_ || r->state_ != GestureRecognizerStatePossible) continue;
      int outcome = r->requirementsOutcome();
      if (outcome < 0) continue;
      GestureRecognizerState wanted = *r->pending_;
      r->pending_.reset();
      if (outcome > 0) {
        r->changeState(GestureRecognizerStateFailed);
      } else {
        r->changeState(wanted);
        r->failOthersOnRecognition();
      }
      changed = true;
    }
  }
}

void GestureRecognizer::resetNow() {
  state_ = GestureRecognizerStatePossible;
  pending_.reset();
  engaged_ = false;
  touches_.clear();
  hitViews_.clear();
  // While this is set setState returns at once, so a subclass cannot start a new gesture from
  // inside reset().
  resetting_ = true;
  reset();
  resetting_ = false;
  state_ = GestureRecognizerStatePossible;
}

void GestureRecognizer::detachedFromView() {
  if (engaged_) {
    if (isActive()) {
      // Sets the state directly instead of using changeState, so the actions hear of the
      // cancellation but no window call or deferred reset follows; the reset happens right below.
      state_ = GestureRecognizerStateCancelled;
      sendActions();
    }
    resetNow();
  }
}

void GestureRecognizer::resetFinishedRecognizers() {
  auto& list = engagedRecognizers();
  for (auto& r : liveEngaged()) {
    if (!r->isTerminal()) continue;
    r->resetNow();
  }
  // resetNow cleared engaged_ on the finished ones, so this drops them and keeps those still
  // following touches.
  list.erase(std::remove_if(list.begin(), list.end(), [](const auto& w) {
               auto r = w.lock();
               return !r || !r->engaged_;
             }),
             list.end());
}

void GestureRecognizer::beginEventDispatch() { ++dispatchDepth(); }

void GestureRecognizer::endEventDispatch() {
  if (--dispatchDepth() == 0) resetFinishedRecognizers();
}

}  // namespace platform
