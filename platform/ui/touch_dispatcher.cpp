/*
 * Routes batches of finger changes to gesture recognisers and views. dispatch updates one Record
 * per finger in active_, lets recognisers see the changes, then views, and finally drops fingers
 * that ended or were cancelled. A recogniser can take a touch from its view in between, which the
 * record's flags remember for the view pass. An end that an undecided recogniser delays moves to
 * held_, from where flushHeld delivers it once the recogniser decides or the timer runs out.
 */
#include "platform/ui/touch_dispatcher.hpp"

#include <algorithm>
#include <cmath>

#include "platform/foundation/clock.hpp"
#include "platform/ui/gesture_recognizer.hpp"
#include "platform/ui/view.hpp"
#include "platform/ui/window.hpp"

namespace platform {
namespace {

bool contains(const std::vector<std::weak_ptr<GestureRecognizer>>& list, const GestureRecognizer* r) {
  return std::any_of(list.begin(), list.end(), [r](const auto& w) { return w.lock().get() == r; });
}

}  // namespace

// The timer's callback captures this dispatcher, so it must not fire after destruction.
TouchDispatcher::~TouchDispatcher() { heldTimer_.cancel(); }

View* TouchDispatcher::liveView(const Record& record) const {
  // An empty viewRef alone is ambiguous: the view may have been destroyed or may never have been
  // owned by a shared_ptr. viewIsShared tells the two apart.
  if (record.viewIsShared && record.viewRef.expired()) return nullptr;
  return record.touch->view_;
}

void TouchDispatcher::beginTouch(Record& record, Point location, double now) {
  Touch& touch = *record.touch;
  View* hit = window_.hitTest(location, nullptr);
  // An exclusive-touch view tracks alone.
  for (auto& [id, other] : active_) {
    // The new record is already in active_ and must not be compared with itself.
    if (&other == &record) continue;
    View* otherView = liveView(other);
    if (other.ignored || !otherView || otherView == hit) continue;
    if (otherView->isExclusiveTouch() || (hit && hit->isExclusiveTouch())) {
      // An ignored record stays in active_ so that the finger's later changes are still matched
      // and swallowed until it lifts.
      record.ignored = true;
      return;
    }
  }
  // The time runs from the last lift to this touch going down. A lift at 10.0 and a touch at 10.2,
  // 20 points away, continues the count; at 10.4 it starts again at 1.
  bool nearLastTap = now - lastTapTime_ <= kMultipleTapInterval &&
                     std::hypot(location.x - lastTapLocation_.x, location.y - lastTapLocation_.y) <= kMultipleTapDistance;
  touch.tapCount_ = nearLastTap ? lastTapCount_ + 1 : 1;
  touch.view_ = hit;
  touch.window_ = &window_;
  if (hit) {
    record.viewRef = hit->weak_from_this();
    record.viewIsShared = !record.viewRef.expired();
    if (!hit->isMultipleTouchEnabled()) {
      for (auto& [id, other] : active_) {
        if (&other == &record) continue;
        // A second finger on a view without multiple touch is hidden from the view only;
        // recognisers still get it below.
        if (!other.ignored && other.deliverToView && liveView(other) == hit) record.deliverToView = false;
      }
    }
  }
  // Recognisers are collected from the hit view outwards, and only here, so one that declines the
  // touch now does not receive it later.
  for (View* v = hit; v; v = v->superview()) {
    for (auto& r : v->gestureRecognizers()) {
      if (!r->isEnabled() || r->isTerminal() || r->isWaitingForFailure() || !r->shouldReceiveNewTouch(touch)) continue;
      if (auto d = r->delegate(); d && !d->gestureRecognizerShouldReceiveTouch(*r, touch)) continue;
      touch.recognizers_.push_back(r);
    }
  }
}

void TouchDispatcher::dispatch(const std::vector<TouchInput>& inputs) {
  GestureRecognizer::beginEventDispatch();
  dispatching_ = true;
  double now = Clock::current()->monotonicTime();
  // Pointers into active_ stay valid while fingers are added, because a std::map does not move its
  // elements.
  std::vector<Record*> changed;
  for (const TouchInput& input : inputs) {
    if (input.phase == TouchPhase::Began) {
      if (active_.count(input.identifier)) continue;  // a finger cannot go down twice
      Record record;
      record.touch = std::make_shared<Touch>(input.identifier, input.location, now);
      auto [it, inserted] = active_.emplace(input.identifier, std::move(record));
      beginTouch(it->second, input.location, now);
      changed.push_back(&it->second);
      continue;
    }
    auto it = active_.find(input.identifier);
    if (it == active_.end()) continue;
    Touch& touch = *it->second.touch;
    touch.previous_ = touch.location_;
    touch.location_ = input.location;
    touch.timestamp_ = now;
    touch.phase_ = input.phase;
    if (input.phase == TouchPhase::Ended) {
      // Only a lift counts towards multiple taps; a cancelled touch leaves the last tap as it was.
      lastTapTime_ = now;
      lastTapLocation_ = input.location;
      lastTapCount_ = touch.tapCount_;
    }
    if (std::find(changed.begin(), changed.end(), &it->second) == changed.end()) changed.push_back(&it->second);
  }

  Event event;
  event.timestamp_ = now;
  for (auto& [id, record] : active_) {
    if (!record.ignored) event.all_.push_back(record.touch);
  }

  std::vector<Record*> live;
  for (Record* r : changed) {
    if (!r->ignored) live.push_back(r);
  }
  // Recognisers go first so that one which claims a touch can mark it viewCancelled before the
  // view would hear of this change.
  deliverToRecognizers(live);
  deliverToViews(live, event);

  for (Record* r : changed) {
    TouchPhase phase = r->touch->phase();
    if (phase != TouchPhase::Ended && phase != TouchPhase::Cancelled) continue;
    // The identifier is copied first because moving the record into held_ empties its touch
    // pointer.
    uint64_t id = r->touch->identifier();
    if (!r->ignored && phase == TouchPhase::Ended && endIsHeld(*r)) held_.push_back(std::move(*r));
    active_.erase(id);
  }
  // From here on a reported state change flushes held ends directly instead of waiting for the
  // dispatch to finish.
  dispatching_ = false;
  GestureRecognizer::endEventDispatch();
  flushHeld(false);
  // One timer serves all held ends, so an end that joins while it is running waits less than the
  // full 0.15 seconds.
  if (!held_.empty() && !heldTimer_.isPending()) {
    heldTimer_ = RunLoop::main().performAfterDelay(this, kDelayedEndLimit, [this] { flushHeld(true); });
  }
}

void TouchDispatcher::deliverToRecognizers(const std::vector<Record*>& records) {
  // Each recogniser hears once per phase, with its touches of that phase, in the order met.
  std::vector<std::shared_ptr<GestureRecognizer>> order;
  // The strong references in order keep each recogniser alive until its delivery is over, whatever
  // the callbacks release.
  for (Record* r : records) {
    for (auto& w : r->touch->recognizers_) {
      auto g = w.lock();
      if (g && std::find(order.begin(), order.end(), g) == order.end()) order.push_back(g);
    }
  }
  Event event;
  for (auto& g : order) {
    TouchSet began, moved, ended, cancelled;
    for (Record* r : records) {
      if (!contains(r->touch->recognizers_, g.get())) continue;
      // A touch that begins is offered untested; later phases count only if the recogniser took
      // the touch on.
      bool tracked = std::find(g->trackedTouches().begin(), g->trackedTouches().end(), r->touch) != g->trackedTouches().end();
      switch (r->touch->phase()) {
        case TouchPhase::Began: began.push_back(r->touch); break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary: if (tracked) moved.push_back(r->touch); break;
        case TouchPhase::Ended: if (tracked) ended.push_back(r->touch); break;
        case TouchPhase::Cancelled: if (tracked) cancelled.push_back(r->touch); break;
      }
    }
    if (!g->isEnabled()) continue;
    // The terminal state is checked again before each call, since the call before may have settled
    // the gesture. Ends and cancellations go through even then, so the recogniser can let go of
    // its touches.
    if (!began.empty() && !g->isTerminal()) g->deliverBegan(began, &event);
    if (!moved.empty() && !g->isTerminal()) g->deliverMoved(moved, &event);
    if (!ended.empty()) g->deliverEnded(ended, &event);
    if (!cancelled.empty()) {
      g->deliverCancelled(cancelled, &event);
      // A gesture under way becomes cancelled, while one still undecided fails once it has no
      // touches left.
      if (g->isActive()) g->setState(GestureRecognizerStateCancelled);
      else if (g->state() == GestureRecognizerStatePossible && g->numberOfTouches() == 0)
        g->setState(GestureRecognizerStateFailed);
    }
  }
}

void TouchDispatcher::deliverToViews(const std::vector<Record*>& records, const Event& event) {
  // Stationary is not in the list, so views are not called for fingers that did not move.
  for (TouchPhase phase : {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended, TouchPhase::Cancelled}) {
    // Grouped by view, in the order the views were met.
    std::vector<std::pair<View*, TouchSet>> groups;
    for (Record* r : records) {
      if (r->touch->phase() != phase || !r->deliverToView || r->viewCancelled) continue;
      // A view that never saw a touch begin does not hear of its moves or its end either.
      if (phase != TouchPhase::Began && !r->beganDelivered) continue;
      if (phase == TouchPhase::Ended && endIsHeld(*r)) continue;
      View* view = liveView(*r);
      if (!view) continue;
      if (phase == TouchPhase::Began) r->beganDelivered = true;
      auto g = std::find_if(groups.begin(), groups.end(), [view](const auto& p) { return p.first == view; });
      if (g == groups.end()) {
        groups.push_back({view, {r->touch}});
      } else {
        g->second.push_back(r->touch);
      }
    }
    for (auto& [view, touches] : groups) {
      // The handler may drop the last other reference to the view, so this one keeps it alive
      // during the call.
      std::shared_ptr<View> keep = view->weak_from_this().lock();
      switch (phase) {
        case TouchPhase::Began: view->touchesBegan(touches, &event); break;
        case TouchPhase::Moved: view->touchesMoved(touches, &event); break;
        case TouchPhase::Ended: view->touchesEnded(touches, &event); break;
        case TouchPhase::Cancelled: view->touchesCancelled(touches, &event); break;
        default: break;
      }
    }
  }
}

bool TouchDispatcher::endIsHeld(const Record& record) const {
  for (auto& w : record.touch->recognizers_) {
    auto g = w.lock();
    // The end is held only while an engaged recogniser that delays ends is still in the possible
    // state; recognition and failure both release it.
    if (g && g->delaysTouchesEnded() && g->isEngaged() && g->state() == GestureRecognizerStatePossible) return true;
  }
  return false;
}

void TouchDispatcher::flushHeld(bool force) {
  if (held_.empty()) return;
  std::vector<Record> ready;
  for (auto it = held_.begin(); it != held_.end();) {
    if (force || !endIsHeld(*it)) {
      // Records leave held_ before any view is called, because a touch handler can lead back here
      // and change held_.
      ready.push_back(std::move(*it));
      it = held_.erase(it);
    } else {
      ++it;
    }
  }
  if (held_.empty()) heldTimer_.cancel();
  Event event;
  for (Record& r : ready) {
    View* view = liveView(r);
    if (!view || r.viewCancelled || !r.beganDelivered) continue;
    std::shared_ptr<View> keep = view->weak_from_this().lock();
    view->touchesEnded({r.touch}, &event);
  }
}

void TouchDispatcher::cancelTouchesInViewFor(GestureRecognizer& recognizer) {
  Event event;
  auto cancel = [&](Record& r) {
    if (r.ignored || r.viewCancelled || !contains(r.touch->recognizers_, &recognizer)) return;
    // Marked before the view is called, so a nested call cannot cancel the same touch twice. It is
    // also set when the view has not yet seen the touch begin, which stops that delivery.
    r.viewCancelled = true;
    View* view = liveView(r);
    if (!view || !r.beganDelivered || !r.deliverToView) return;
    std::shared_ptr<View> keep = view->weak_from_this().lock();
    view->touchesCancelled({r.touch}, &event);
  };
  for (auto& [id, r] : active_) cancel(r);
  // A lifted finger with a held end is no longer in active_, so it needs its own pass; its view
  // gets a cancellation in place of the end.
  for (auto& r : held_) cancel(r);
  held_.erase(std::remove_if(held_.begin(), held_.end(), [](const Record& r) { return r.viewCancelled; }), held_.end());
}

void TouchDispatcher::recognizerStateChanged() {
  // During a dispatch the held ends are looked at once it is over.
  if (!dispatching_) flushHeld(false);
}

void TouchDispatcher::cancelAll() {
  std::vector<TouchInput> inputs;
  // The inputs are gathered first because dispatch erases from active_. Going through dispatch
  // lets recognisers and views both hear the cancellation.
  for (auto& [id, r] : active_) inputs.push_back({id, TouchPhase::Cancelled, r.touch->windowLocation()});
  if (!inputs.empty()) dispatch(inputs);
}

}  // namespace platform
