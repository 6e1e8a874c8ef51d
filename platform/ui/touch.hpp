#pragma once
// Touches and the events that carry them. A touch keeps its identity from the finger going down
// to it lifting; the window fills in the view it started on and the gesture recognisers that
// watch it. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/geometry.hpp"

namespace platform {

class View;
class Window;
class GestureRecognizer;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

class Touch {
 public:
  Touch(uint64_t identifier, Point windowLocation, double timestamp)
      : identifier_(identifier), location_(windowLocation), previous_(windowLocation), timestamp_(timestamp) {}

  uint64_t identifier() const { return identifier_; }
  TouchPhase phase() const { return phase_; }
  double timestamp() const { return timestamp_; }
  // Taps at nearly the same place in quick succession count up: 2 for the second of a double tap.
  int tapCount() const { return tapCount_; }
  View* view() const { return view_; }
  Window* window() const { return window_; }

  // The position in `view`'s coordinates; in the window's when view is null.
  Point locationInView(const View* view) const;
  Point previousLocationInView(const View* view) const;
  Point windowLocation() const { return location_; }

  const std::vector<std::weak_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

 private:
  friend class TouchDispatcher;
  uint64_t identifier_;
  Point location_;
  Point previous_;
  double timestamp_;
  TouchPhase phase_ = TouchPhase::Began;
  int tapCount_ = 1;
  View* view_ = nullptr;
  Window* window_ = nullptr;
  std::vector<std::weak_ptr<GestureRecognizer>> recognizers_;
};

using TouchSet = std::vector<std::shared_ptr<Touch>>;

// One delivery: every touch that is down, with the ones that changed in this event.
class Event {
 public:
  double timestamp() const { return timestamp_; }
  const TouchSet& allTouches() const { return all_; }
  // The touches that belong to `view` (started on it or inside it).
  TouchSet touchesForView(const View* view) const;

 private:
  friend class TouchDispatcher;
  double timestamp_ = 0;
  TouchSet all_;
};

}  // namespace platform
