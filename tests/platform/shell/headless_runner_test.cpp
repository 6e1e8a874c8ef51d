// The headless runner replaying scripted sessions against a small application: taps reach a
// button, two-finger gestures reach a pinch recogniser, typed text reaches the first responder,
// life-cycle actions reach the delegate, and snapshots show the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/log.hpp"
#include "platform/graphics/image.hpp"
#include "platform/shell/headless_runner.hpp"
#include "platform/ui/application.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/shell/screen_text.hpp"
#include "platform/shell/script_player.hpp"
#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/key_input.hpp"
#include "platform/ui/pinch_gesture_recognizer.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/view_controller.hpp"
#include "platform/ui/window.hpp"
#include "tests/platform/shell/typing_view.hpp"

namespace platform {
namespace {

using TextSink = shelltest::TypingView<KeyInput>;

// The application under test, which records what reaches it so that a test can compare after the
// run: taps with their times, pinch states, life-cycle events in order, and typed text in the
// sink. A test sets noticeDelay or stallSeconds before the run; at 0 each is switched off, and
// both act on the first tap only.
class SmallApp : public ApplicationDelegate {
 public:
  bool applicationDidFinishLaunchingWithOptions(Application&, const Value&) override {
    window = std::make_shared<Window>();
    auto controller = std::make_shared<ViewController>();
    controller->setView(std::make_shared<View>(Rect(0, 0, 320, 568)));
    auto root = controller->view();
    root->setBackgroundColor(Color::whiteColor());
    button = std::make_shared<Button>(Rect(20, 40, 200, 44));
    button->setBackgroundColor(Color::rgba(1, 0, 0));
    button->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) {
      ++taps;
      log(LogLevel::Info, "small", "tapped " + std::to_string(taps));
      // Taken before the stall below, so the gap between the first two tap times includes the
      // whole stall.
      tapTimes.push_back(Clock::current()->monotonicTime());
      // Blocks the thread the main loop runs on, so nothing else on the loop is served meanwhile.
      if (taps == 1 && stallSeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(stallSeconds));
      button->setBackgroundColor(Color::rgba(0, 0, 1));  // the snapshot shows the tap
      // The first tap shows a notice some seconds later, as an answer from afar would.
      if (taps == 1 && noticeDelay > 0) {
        // Scheduled on the main loop rather than slept through, so the script goes on playing
        // until the notice appears.
        RunLoop::main().performAfterDelay(this, noticeDelay, [this] {
          auto notice = std::make_shared<Label>(Rect(20, 100, 200, 30));
          notice->setText("下载完成 100%");
          window->rootViewController()->view()->addSubview(notice);
          noticeTime = Clock::current()->monotonicTime();
        });
      }
    });
    root->addSubview(button);
    pinchArea = std::make_shared<View>(Rect(0, 200, 320, 300));
    auto pinch = std::make_shared<PinchGestureRecognizer>();
    pinch->addTarget(this, [this](GestureRecognizer& r) {
      states.push_back(r.state());
      lastScale = static_cast<PinchGestureRecognizer&>(r).scale();
    });
    pinchArea->addGestureRecognizer(pinch);
    root->addSubview(pinchArea);
    sink = std::make_shared<TextSink>(Rect(0, 520, 320, 40));
    root->addSubview(sink);
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    // Typed text goes to the first responder, so the sink takes that place before any scripted
    // typing starts.
    sink->becomeFirstResponder();
    events.push_back("launch");
    return true;
  }
  void applicationDidEnterBackground(Application&) override { events.push_back("background"); }
  void applicationWillEnterForeground(Application&) override { events.push_back("foreground"); }
  void applicationDidReceiveMemoryWarning(Application&) override { events.push_back("memory"); }
  void applicationWillTerminate(Application&) override { events.push_back("terminate"); }

  std::shared_ptr<Window> window;
  std::shared_ptr<Button> button;
  std::shared_ptr<View> pinchArea;
  std::shared_ptr<TextSink> sink;
  int taps = 0;
  std::vector<double> tapTimes;
  double noticeDelay = 0;
  double stallSeconds = 0;  // the first tap holds the main loop this long
  double noticeTime = 0;
  std::vector<int> states;
  double lastScale = 1;
  std::vector<std::string> events;
};

// Application, Screen and Clock are shared by the whole process, so each test starts from a reset
// application with a fresh delegate and leaves none of its own behind.
class HeadlessRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application::sharedApplication().resetForTesting();
    Screen::mainScreen().setBounds(Rect(0, 0, 320, 568));
    Screen::mainScreen().setScale(2);
    app_ = std::make_shared<SmallApp>();
    Application::sharedApplication().setDelegate(app_);
    // The process number and the test's name keep runs side by side from writing into each other's
    // folder.
    folder_ = std::filesystem::temp_directory_path() /
              ("vurn-headless-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    // The delegate is detached before the test lets go of it, and the clock is cleared last so
    // that one set during the run does not carry over into the next test.
    Application::sharedApplication().setDelegate(nullptr);
    app_.reset();
    Application::sharedApplication().resetForTesting();
    Clock::setCurrent(nullptr);
    std::filesystem::remove_all(folder_);
  }

  // Plays the script to its end and returns the runner's status, 0 when nothing failed. The script
  // and snapshot folder given in settings are overwritten, the rest is kept. Elapsed time and
  // failures are copied out because the runner is gone when this returns.
  int run(const std::string& script, HeadlessRunner::Settings settings = {}) {
    auto actions = parseSessionScript(script);
    EXPECT_TRUE(actions.ok()) << actions.error().description;
    settings.script = *actions;
    settings.snapshotFolder = folder_;
    HeadlessRunner runner(settings);
    const int status = runner.run();
    elapsed_ = runner.elapsedSeconds();
    failures_ = runner.failures();
    return status;
  }

  std::shared_ptr<SmallApp> app_;
  std::filesystem::path folder_;
  double elapsed_ = 0;
  std::vector<std::string> failures_;
};

// The button covers x 20 to 220 and y 40 to 84, so 100,60 hits it, while 100,300 lands in the
// pinch area and must not count as a tap.
TEST_F(HeadlessRunnerTest, ScriptedTapReachesTheButtonAndTheSnapshotShowsIt) {
  ASSERT_EQ(run("0.2 snapshot before.png\n"
                "0.5 tap 100 60\n"
                "1.0 tap 100 300\n"  // outside the button
                "1.2 snapshot after.png\n"),
            0);
  EXPECT_EQ(app_->taps, 1);
  auto before = Image::fromFile(folder_ / "before.png");
  auto after = Image::fromFile(folder_ / "after.png");
  ASSERT_TRUE(before && after);
  // The screen is 320 by 568 points at scale 2, hence 640 by 1136 pixels.
  EXPECT_EQ(after->pixelWidth(), 640);
  EXPECT_EQ(after->pixelHeight(), 1136);
  EXPECT_EQ(before->pixelAt(200, 120).r, 255);  // red before the tap (pixels at scale 2)
  EXPECT_EQ(after->pixelAt(200, 120).b, 255);   // blue after it
  EXPECT_EQ(after->pixelAt(200, 120).r, 0);
}

TEST_F(HeadlessRunnerTest, ScriptedTwoFingerGestureReachesThePinchRecognizer) {
  // The gesture is centred in the pinch area and spreads from 50 to 150, a scale of 3; the bounds
  // below leave room for a recogniser that reports somewhat less.
  ASSERT_EQ(run("0.5 pinch 160 350 50 150 0.5\n"), 0);
  ASSERT_FALSE(app_->states.empty());
  EXPECT_EQ(app_->states.front(), GestureRecognizerStateBegan);
  EXPECT_EQ(app_->states.back(), GestureRecognizerStateEnded);
  EXPECT_GT(app_->lastScale, 2.5);
  EXPECT_LT(app_->lastScale, 3.1);
  EXPECT_EQ(app_->taps, 0);
}

TEST_F(HeadlessRunnerTest, TypedTextAndLifeCycleActionsArrive) {
  ASSERT_EQ(run("0.1 type 你好 map\n0.2 backspace\n0.3 return\n"
                "0.4 background\n0.5 foreground\n0.6 memory-warning\n"),
            0);
  // Backspace takes the p of "map" and return adds the line break; the space inside the typed text
  // is kept.
  EXPECT_EQ(app_->sink->text, "你好 ma\n");
  // The script has no terminate action: the runner itself ends the application once the script is
  // done.
  EXPECT_EQ(app_->events,
            (std::vector<std::string>{"launch", "background", "foreground", "memory", "terminate"}));
}

TEST_F(HeadlessRunnerTest, QuitEndsTheRunEarlyAndTheDefaultSnapshotComesAtTheEnd) {
  HeadlessRunner::Settings settings;
  // The folder "nested" does not exist, so the runner has to create it, and quitting early must
  // not skip this last picture.
  settings.snapshotFile = folder_ / "nested" / "end.png";
  settings.durationSeconds = 30;
  ASSERT_EQ(run("0.5 tap 100 60\n1.0 quit\n", settings), 0);
  EXPECT_LT(elapsed_, 1.1);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "nested" / "end.png"));
}

// A wait-for holds the rest of the script until its text shows, however long that takes within its
// limit; a wait that runs out fails the run, and the rest still plays.
TEST_F(HeadlessRunnerTest, AWaitHoldsTheRestOfTheScriptUntilItsTextShows) {
  // The tap at 0.5 brings the notice at about 4.5, well within the wait's 10 seconds. The last tap
  // is written 0.2 after the wait, so it falls at about 4.7 and the run ends near 5.7.
  app_->noticeDelay = 4;
  ASSERT_EQ(run("0.5 tap 100 60\n"
                "0.6 wait-for 10 下载完成\n"
                "0.8 tap 100 60\n"),
            0);
  ASSERT_EQ(app_->taps, 2);
  ASSERT_GT(app_->noticeTime, 0);
  EXPECT_GE(app_->tapTimes[1], app_->noticeTime + 0.2 - 1e-6) << "0.2 s after the wait, counted from its end";
  EXPECT_LT(app_->tapTimes[1], app_->noticeTime + 0.3);
  EXPECT_LT(elapsed_, 7) << "the run ends a second after the script, not after the longest wait";
}

TEST_F(HeadlessRunnerTest, AWaitThatRunsOutFailsTheRunAndTheRestPlays) {
  // noticeDelay is still 0, so the tap shows no notice and the wait cannot be met.
  EXPECT_EQ(run("0.1 wait-for 0.5 下载完成\n0.2 tap 100 60\n"), 1);
  EXPECT_EQ(app_->taps, 1);
  // The wait's limit, stretched in the slower checked builds, then the tap and the second the run
  // lingers after the script.
  const double waited = 0.5 * ScriptPlayer::waitStretch();
  // In order: the time before the wait, the wait, the step from 0.1 to 0.2, the second of
  // lingering, and 0.7 of slack. Unstretched that makes 2.4 seconds.
  EXPECT_LT(elapsed_, 0.1 + waited + 0.1 + 1.0 + 0.7);
}

// Each expectation checks the screen at its moment; those that do not hold fail the run, each
// naming its line, its words and what was there, and the rest plays on.
TEST_F(HeadlessRunnerTest, ExpectationsThatDoNotHoldFailTheRunNamingTheLineAndWhatWasThere) {
  app_->noticeDelay = 1;
  EXPECT_EQ(run("0.2 expect-screen ViewController\n"
                "0.3 expect-colour 100 60 ff0000\n"
                "0.4 expect-no-text 下载完成\n"
                "0.5 tap 100 60\n"
                "0.8 expect-colour 100 60 00ff00 0000ff\n"
                "0.9 expect-log small: tapped 1\n"
                "2.0 expect-text 下载完成\n"
                "2.1 expect-text 上传完成\n"
                "2.2 expect-no-text 下载完成\n"
                "2.3 expect-colour 100 60 ff0000\n"
                "2.4 expect-screen MapController\n"
                "2.5 expect-drawn tiles 1\n"
                "2.6 expect-log tapped 2\n"
                "2.7 tap 100 60\n"),
            1);
  EXPECT_EQ(app_->taps, 2) << "the rest played on";
  // Compared as beginnings only, since the last message goes on with a count of logged lines.
  const char* expected[] = {
      "line 8: expect-text 上传完成: not in sight:\n  no label, field or text view holds it",
      "line 9: expect-no-text 下载完成: in sight:\n  \"下载完成 100%\": shows",
      "line 10: expect-colour 100 60 ff0000: there: 0000ff",
      "line 11: expect-screen MapController: on top: ViewController (ViewController)",
      "line 12: expect-drawn tiles 1: no GL view in sight",
      "line 13: expect-log tapped 2: none of the ",  // … lines logged (info or above) holds it
  };
  // Must stop the test on a mismatch, because the loop below indexes expected by the number of
  // failures.
  ASSERT_EQ(failures_.size(), std::size(expected)) << ::testing::PrintToString(failures_);
  for (size_t i = 0; i < failures_.size(); ++i) EXPECT_TRUE(failures_[i].starts_with(expected[i])) << failures_[i];
}

// On the real clock a stall of the main loop moves the rest of the script later, and the run lasts
// until its end: the steps after the stall still play and their pictures are written.
TEST_F(HeadlessRunnerTest, AStallOnTheRealClockMovesTheRestOfTheScriptAndTheRunWaitsForIt) {
  app_->stallSeconds = 2.5;
  HeadlessRunner::Settings settings;
  // The stall is a real sleep of the thread, so it takes the real clock to see the time it costs.
  settings.manualClock = false;
  ASSERT_EQ(run("0.2 tap 100 60\n"
                "0.4 tap 100 60\n"
                "0.6 snapshot after-stall.png\n",
                settings),
            0);
  ASSERT_EQ(app_->taps, 2);
  EXPECT_GE(app_->tapTimes[1] - app_->tapTimes[0], 2.5) << "the second tap came after the stall";
  EXPECT_TRUE(std::filesystem::exists(folder_ / "after-stall.png"));
}

// Calls the screen-text functions directly, without a runner, so the window made here is the one
// they look at.
TEST_F(HeadlessRunnerTest, OnlyASettledVisibleLabelInsideTheWindowShowsItsText) {
  auto window = std::make_shared<Window>();
  auto root = std::make_shared<View>(Rect(0, 0, 320, 568));
  window->addSubview(root);
  window->makeKeyAndVisible();
  struct Case {
    const char* name;
    Rect frame;
    bool hidden;
    double parentAlpha;
    bool shows;
    const char* why;  // what a wait that ran out says of the label
  };
  // The parent is 320 by 284. A label at x 280, 100 wide, would end at 380, past the window's
  // edge. One at y 300 is inside the window's 568 but below the parent's 284, so only the clipping
  // hides it.
  const Case cases[] = {
      {"inside, plain", Rect(10, 10, 100, 20), false, 1, true, "shows"},
      {"hidden", Rect(10, 10, 100, 20), true, 1, false, "itself: hidden"},
      {"under a transparent parent", Rect(10, 10, 100, 20), false, 0, false, "1 up at (0,0 320x284): transparent"},
      {"partly off the window (mid-slide)", Rect(280, 10, 100, 20), false, 1, false,
       "outside the window (or a clipping view above it) at (280,10 100x20)"},
      {"wholly off the window", Rect(400, 10, 100, 20), false, 1, false, "outside the window"},
      {"scrolled out of a clipping parent", Rect(10, 300, 100, 20), false, 1, false, "outside the window"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last case's parent clips to its upper half, as a scroll view does its content.
    auto parent = std::make_shared<View>(Rect(0, 0, 320, 284));
    parent->setClipsToBounds(true);
    parent->setAlpha(c.parentAlpha);
    auto label = std::make_shared<Label>(c.frame);
    label->setText("离线地图 合肥");
    label->setHidden(c.hidden);
    parent->addSubview(label);
    root->addSubview(parent);
    EXPECT_EQ(screenShowsText("离线地图"), c.shows);
    EXPECT_NE(whyTextDoesNotShow("离线地图").find(c.why), std::string::npos) << whyTextDoesNotShow("离线地图");
    EXPECT_FALSE(screenShowsText("北京"));
    EXPECT_EQ(whyTextDoesNotShow("北京"), "\n  no label, field or text view holds it");
    // Each case uses the same words, so a label left behind from one case could answer for the
    // next.
    parent->removeFromSuperview();
  }
  auto label = std::make_shared<Label>(Rect(10, 10, 100, 20));
  label->setText("离线地图");
  root->addSubview(label);
  // No loop runs between this and the checks, so the animation cannot finish by itself and the
  // label still counts as moving.
  View::animateWithDuration(0.3, [&] { label->setFrame(Rect(10, 60, 100, 20)); });
  EXPECT_FALSE(screenShowsText("离线地图")) << "still moving";
  EXPECT_NE(whyTextDoesNotShow("离线地图").find("itself: animating"), std::string::npos) << whyTextDoesNotShow("离线地图");
  EXPECT_FALSE(screenIsSettled());
  // Ends the movement without waiting out its 0.3 seconds; the label is then at rest and its text
  // counts again.
  label->layer().removeAllAnimations();
  EXPECT_TRUE(screenShowsText("离线地图"));
  EXPECT_TRUE(screenIsSettled());

  auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
  spinner->setHidesWhenStopped(true);
  root->addSubview(spinner);
  spinner->startAnimating();
  // The label is at rest by now, so the spinner alone keeps the screen from being settled.
  EXPECT_FALSE(screenIsSettled()) << "a page still measuring";
  spinner->stopAnimating();
  EXPECT_TRUE(screenIsSettled());
}

TEST_F(HeadlessRunnerTest, AnUnwritableSnapshotFailsTheRun) {
  // The folder also holds another one, so it cannot simply be replaced by a file of that name, and
  // the write has to fail.
  std::filesystem::create_directories(folder_ / "taken.png" / "x");  // a folder where the file would go
  EXPECT_EQ(run("0.1 snapshot taken.png\n"), 1);
}

}  // namespace
}  // namespace platform
