#pragma once
// The panorama view in a window on a hand-driven clock, against the real vurnmap-service on
// 127.0.0.1 (directly, or through a loopback proxy that can spoil chosen answers): frames are
// stepped by the clock, and the request thread and the HTTP loads run for real in between.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/server_addresses.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/motion/motion_manager.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/window.hpp"
#include "streetview/engine/animation.hpp"
#include "streetview/engine/foothold.hpp"
#include "streetview/engine/foothold_mgr.hpp"
#include "streetview/engine/street_info.hpp"
#include "streetview/view/q_street_view.hpp"
#include "tests/support/service_process.hpp"
#include "tests/support/temporary_folder.hpp"

namespace svviewtest {

// What the view told its delegate, in order.
class RecordingViewDelegate : public QStreetViewDelegate {
 public:
  void streetViewStreetViewShowState(QStreetView&, int32_t state) override { states.push_back(state); }
  void streetViewStreetViewInfo(QStreetView&, const QStreetViewInfo& info) override { infos.push_back(info); }
  void streetViewDidNofifyGestureEvent(QStreetView&, int32_t event) override { gestures.push_back(event); }
  void streetViewDidSelectStreetViewOverlay(QStreetView&, const std::shared_ptr<QStreetViewOverlay>& overlay) override {
    selected.push_back(overlay);
  }
  bool sawState(int32_t state) const { return std::find(states.begin(), states.end(), state) != states.end(); }
  bool sawGesture(int32_t event) const { return std::find(gestures.begin(), gestures.end(), event) != gestures.end(); }
  std::vector<int32_t> states;
  std::vector<QStreetViewInfo> infos;
  std::vector<int32_t> gestures;
  std::vector<std::shared_ptr<QStreetViewOverlay>> selected;
};

class StreetViewFixture : public ::testing::Test {
 protected:
  static constexpr double kFrame = 1.0 / 60;

  void SetUp() override {
    std::string reason;
    if (!platform::GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
    clock_ = std::make_shared<platform::ManualClock>();
    platform::Clock::setCurrent(clock_);
    platform::Application::sharedApplication().resetForTesting();
    platform::Screen::mainScreen().setBounds({0, 0, 320, 480});
    platform::Screen::mainScreen().setScale(1);
    // A sandbox of this test's own: test cases of this suite run side by side.
    sandbox_ = std::make_unique<testsupport::TemporarySandbox>();
    service_ = std::make_unique<testsupport::ServiceProcess>();
    pointServersAt(service_->address());
  }

  void TearDown() override {
    closeView();
    platform::MotionManager::setSharedSource(nullptr);
    platform::Settings::shared().clearOverridesForTesting();
    platform::RunLoop::main().runUntilIdle();
    platform::Clock::setCurrent(nullptr);
    platform::GLContext::clearCurrent();
    sandbox_.reset();
  }

  static void pointServersAt(const std::string& address) {
    for (auto key : {kStreetViewTileServerSetting, kStreetViewInfoServerSetting, kStreetViewImageServerSetting}) {
      platform::Settings::shared().setOverrideForTesting(key, platform::Value(address));
    }
  }

  void openView() {
    window_ = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 480));
    window_->makeKeyAndVisible();
    view_ = QStreetView::create({0, 0, 320, 480});
    ASSERT_TRUE(view_);
    delegate_ = std::make_shared<RecordingViewDelegate>();
    view_->setDelegate(delegate_);
    window_->addSubview(view_);
    window_->layoutIfNeeded();
  }

  void closeView() {
    if (view_) view_->removeFromSuperview();
    view_.reset();
    window_.reset();
  }

  // One display frame of clock time, then a moment of real time for the loads and the worker.
  void frame() {
    platform::RunLoop::main().runFor(kFrame);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  void frames(int count) {
    for (int i = 0; i < count; ++i) frame();
  }

  bool busy(bool loadingScreenRests = false) const { return !busyReasons(loadingScreenRests).empty(); }

  // What keeps the view busy, by name (empty when nothing does). With no panorama asked for, the
  // view ends on its loading screen (world state 3) and stays there: `loadingScreenRests` counts
  // that screen as rest rather than as work under way.
  std::string busyReasons(bool loadingScreenRests = false) const {
    World* world = view_->world();
    if (!world) return {};
    const BackgroundThread* requests = view_->backgroundThread();
    std::string reasons;
    const auto add = [&](bool on, const std::string& what) {
      if (on) reasons += (reasons.empty() ? "" : ", ") + what;
    };
    add(world->TaskCount() > 0, "world tasks " + std::to_string(world->TaskCount()));
    add(SVWorldNeedsRedraw(world), "redraw");
    const int32_t state = world->State();
    add(state != 0 && !(loadingScreenRests && state == 3), "world state " + std::to_string(state));
    add(world->HasFling(), "fling");
    add(world->HasZoomTween(), "zoom tween");
    add(world->GetAnimationManager().Count() > 0, "animations");
    add(view_->isDirty(), "dirty view");
    add(requests && requests->taskCount() > 0, "requests " + std::to_string(requests ? requests->taskCount() : 0));
    return reasons;
  }

  // Frames until nothing is pending: no task, request, animation or redraw for a few frames.
  // Loads and decoding take real time, which a loaded machine stretches: waiting gives up only
  // once both the frame budget and a minute of real time have gone by.
  static constexpr auto kRealTimeBudget = std::chrono::seconds(60);
  static bool outOfBudget(int frame, int maxFrames, std::chrono::steady_clock::time_point start) {
    return frame >= maxFrames && std::chrono::steady_clock::now() - start >= kRealTimeBudget;
  }

  bool settle(int maxFrames = 3000, bool loadingScreenRests = false) {
    const auto start = std::chrono::steady_clock::now();
    int quiet = 0;
    for (int i = 0; !outOfBudget(i, maxFrames, start); ++i) {
      const bool wasBusy = busy(loadingScreenRests);
      frame();
      quiet = wasBusy ? 0 : quiet + 1;
      if (quiet >= 10) return true;
    }
    // Said, not failed: a caller that only lets the view run its course goes on.
    std::fprintf(stderr, "settle: still busy after %d frames and a minute: %s\n", maxFrames,
                 busyReasons(loadingScreenRests).c_str());
    return false;
  }

  // A view opened without a panorama: frames until its wait has run out, its loading screen is up
  // and nothing else is pending (settle() would wait a minute for a panorama nobody asked for).
  bool settleWithoutPanorama() {
    return framesUntil([&] { return view_->world() && view_->world()->State() == 3; }) &&
           settle(3000, /*loadingScreenRests=*/true);
  }

  // Frames until the predicate holds; false when the budget passes first.
  template <typename Predicate>
  bool framesUntil(Predicate predicate, int maxFrames = 3000) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; !outOfBudget(i, maxFrames, start); ++i) {
      if (predicate()) return true;
      frame();
    }
    return predicate();
  }

  std::string currentSvid() const {
    const _StreetViewInfo info = view_->streetviewInfo();
    return info.svid ? info.svid : "";
  }

  platform::ImageRef picture() const { return view_->layer().contents(); }

  std::shared_ptr<platform::ManualClock> clock_;
  std::unique_ptr<testsupport::TemporarySandbox> sandbox_;
  std::unique_ptr<testsupport::ServiceProcess> service_;
  std::shared_ptr<platform::Window> window_;
  std::shared_ptr<QStreetView> view_;
  std::shared_ptr<RecordingViewDelegate> delegate_;
};

}  // namespace svviewtest
