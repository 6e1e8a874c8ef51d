#pragma once
// Delivery of a window's touches: each new touch goes to the view under it (hit testing) and to
// the gesture recognisers of that view and its ancestors; recognisers see every phase first,
// then the view does, unless a recogniser took the touch from it (cancelsTouchesInView) or holds
// its end back (delaysTouchesEnded) until it has decided. Exclusive-touch views and views without
// multiple touch are respected. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/foundation/run_loop.hpp"
#include "platform/ui/touch.hpp"

namespace platform {

class Window;
class View;
class GestureRecognizer;

// One finger's change, in window coordinates, as a front end or a test reports it.
struct TouchInput {
  uint64_t identifier = 0;
  TouchPhase phase = TouchPhase::Began;
  Point location;
};

class TouchDispatcher {
 public:
  // Taps closer together than this (seconds, points) count up the tap count.
  static constexpr double kMultipleTapInterval = 0.35;
  static constexpr double kMultipleTapDistance = 30;
  // A view's delayed touch end is delivered after this long even when a recogniser is undecided.
  static constexpr double kDelayedEndLimit = 0.15;

  explicit TouchDispatcher(Window& window) : window_(window) {}
  ~TouchDispatcher();

  void dispatch(const std::vector<TouchInput>& inputs);
  void cancelTouchesInViewFor(GestureRecognizer& recognizer);
  void recognizerStateChanged();
  // Cancels every touch (the window goes away, the app is interrupted).
  void cancelAll();
  size_t activeTouchCount() const { return active_.size(); }

 private:
  struct Record {
    std::shared_ptr<Touch> touch;
    std::weak_ptr<View> viewRef;
    bool viewIsShared = false;
    bool ignored = false;
    bool deliverToView = true;
    bool beganDelivered = false;
    bool viewCancelled = false;
  };
  View* liveView(const Record& record) const;
  void beginTouch(Record& record, Point location, double now);
  void deliverToRecognizers(const std::vector<Record*>& records);
  void deliverToViews(const std::vector<Record*>& records, const Event& event);
  bool endIsHeld(const Record& record) const;
  void flushHeld(bool force);

  Window& window_;
  std::map<uint64_t, Record> active_;
  std::vector<Record> held_;
  PerformHandle heldTimer_;
  double lastTapTime_ = -1e9;
  Point lastTapLocation_;
  int lastTapCount_ = 0;
  bool dispatching_ = false;
};

}  // namespace platform
