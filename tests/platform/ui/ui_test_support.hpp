#pragma once
// Test helpers for the view layer: a hand-driven clock that every animation, timer and touch
// reads, the main run loop to step, and a fresh application state per test.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/gesture_recognizer.hpp"
#include "platform/ui/view.hpp"
#include "platform/ui/window.hpp"

namespace platform {
inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}
inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const Size& s, std::ostream* os) { *os << s.width << " x " << s.height; }
}  // namespace platform

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<platform::ManualClock>();
    platform::Clock::setCurrent(clock_);
    platform::Application::sharedApplication().resetForTesting();
    platform::View::setAnimationsEnabled(true);
    settle();
  }
  void TearDown() override {
    settle();
    platform::Clock::setCurrent(nullptr);
  }

  // Lets `seconds` of clock time pass, running every timer, frame and completion on the way.
  void wait(double seconds) { platform::RunLoop::main().runFor(seconds); settle(); }
  // Runs what is due now.
  void settle() { platform::RunLoop::main().runUntilIdle(); }
  double now() const { return clock_->monotonicTime(); }

  // A visible window the size of the screen.
  std::shared_ptr<platform::Window> makeWindow() {
    auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    return window;
  }

  std::shared_ptr<platform::ManualClock> clock_;
};

// A finger on a window: down, moves in steps of clock time, up.
class Finger {
 public:
  explicit Finger(platform::Window& window, uint64_t id = 1) : window_(window), id_(id) {}
  void down(platform::Point p) { window_.touchDown(id_, p); last_ = p; }
  void move(platform::Point p) { window_.touchMove(id_, p); last_ = p; }
  void up() { window_.touchUp(id_, last_); }
  void up(platform::Point p) { window_.touchUp(id_, p); last_ = p; }
  void cancel() { window_.touchCancel(id_, last_); }

 private:
  platform::Window& window_;
  uint64_t id_;
  platform::Point last_;
};
