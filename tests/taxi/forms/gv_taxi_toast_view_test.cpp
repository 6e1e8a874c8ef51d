// The input panel of the taxi screen on a hand-driven clock: what each way of lifting the finger
// tells the taxi screen, the recorder's start and stop, the cancel hint while the finger is off
// the bar, touches that pass through to the map, and the ring of the voice toast.
#include "taxi/forms/gv_taxi_toast_view.hpp"

#include <gtest/gtest.h>

#include "platform/foundation/application_notifications.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/ui/renderer.hpp"
#include "platform/ui/window.hpp"
#include "taxi/forms/gv_taxi_circle_view.hpp"
#include "taxi/forms/gv_taxi_voice_view_controller.hpp"
#include "taxi/forms/taxi_forms_order.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

// Keeps the operations in order, so comparing the whole vector also catches a report that is sent
// twice or one that should not be sent.
struct TaxiScreen : GVTaxiToastViewDelegate {
  void taxiToastViewOperationType(GVTaxiToastView&, int operation) override { operations.push_back(operation); }
  std::vector<int> operations;
};

// Takes the place of the shared order and only counts the calls, so no test here records sound.
struct RecordingOrder : TaxiFormsOrderRecord {
  void startRecordVoice() override { ++starts; }
  void stopRecordVoice() override { ++stops; }
  int starts = 0, stops = 0;
};

class InputPanelTest : public ::testing::Test {
 protected:
  // The panel is created with an empty rectangle, so its layout is run by hand here, before any
  // test asks for the position of a button.
  void SetUp() override {
    Clock::setCurrent(clock_);
    TaxiFormsOrder::setShared(order_);
    window_->makeKeyAndVisible();
    panel_->setDelegate(screen_);
    window_->addSubview(panel_);
    panel_->layoutSubviews();
  }
  // The clock and the order are shared by the whole process; left in place, they would carry this
  // test's objects into the next one.
  void TearDown() override {
    TaxiFormsOrder::setShared(nullptr);
    Clock::setCurrent(nullptr);
  }
  // The loop runs after every single step, so each tick falls due and fires on its own, as it does
  // while the main loop is free.
  void holdFor(int ticks) {
    for (int i = 0; i < ticks; ++i) {
      clock_->advance(GVTaxiToastView::kTickSeconds);
      RunLoop::main().runUntilIdle();
    }
  }
  // The main loop busy for the whole hold: the clock moves on while no tick fires until the end.
  void holdBusyFor(int ticks) {
    // One jump and one run of the loop: 50 ticks pass as 2.5 s at once. A panel that measured the
    // hold by counting fired ticks could take it for a short one.
    clock_->advance(ticks * GVTaxiToastView::kTickSeconds);
    RunLoop::main().runUntilIdle();
  }
  // Touches are given in window coordinates, so the centre of the view's own bounds has to be
  // converted first.
  Point inWindow(View& view) { return view.convertPointToView(Point(view.bounds().midX(), view.bounds().midY()), window_.get()); }
  Point voiceButton() { return inWindow(*panel_->voiceInputButton()); }

  // Declared first and so destroyed last: the window, the panel and the order are gone before the
  // sandbox root is reset and its folder removed.
  testsupport::TemporarySandbox sandbox_;
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  std::shared_ptr<RecordingOrder> order_ = std::make_shared<RecordingOrder>();
  std::shared_ptr<Window> window_ = std::make_shared<Window>(Rect(0, 0, 320, 568));
  std::shared_ptr<GVTaxiToastView> panel_ = std::make_shared<GVTaxiToastView>(Rect());
  std::shared_ptr<TaxiScreen> screen_ = std::make_shared<TaxiScreen>();
};

TEST_F(InputPanelTest, WhatLiftingTheFingerTellsTheTaxiScreen) {
  struct Case {
    const char* what;
    int ticks;
    bool liftOutside;
    int operation;
    bool busy = false;
  };
  // A tick is 0.05 s, so 40 ticks are exactly 2.0 s and still too short, and 41 are the first that
  // count. The case lifted off the bar lasts 3.0 s, long enough to be sent, which shows that
  // leaving the bar outranks the length.
  const Case cases[] = {
      {"2.0 s is too short", 40, false, GVTaxiToastView::kOperationVoiceTooShort},
      {"2.05 s is long enough", 41, false, GVTaxiToastView::kOperationVoiceReady},
      {"held past 10 s", 230, false, GVTaxiToastView::kOperationVoiceReady},
      {"lifted off the bar", 60, true, GVTaxiToastView::kOperationCancelled},
      {"2.5 s while the loop was busy", 50, false, GVTaxiToastView::kOperationVoiceReady, true},
      {"1.5 s while the loop was busy", 30, false, GVTaxiToastView::kOperationVoiceTooShort, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One panel serves all the cases, so the reports are cleared for each. The order's counts are
    // left to add up for the totals after the loop.
    screen_->operations.clear();
    const Point down = voiceButton();
    window_->touchDown(1, down);
    EXPECT_TRUE(panel_->isShowToast());
    EXPECT_FALSE(panel_->dimmView()->isHidden());
    EXPECT_EQ(panel_->voiceInputButton()->titleForState(ControlStateNormal), GVTaxiToastView::kReleaseTitle);
    c.busy ? holdBusyFor(c.ticks) : holdFor(c.ticks);
    const Point up = c.liftOutside ? Point(160, 200) : down;
    // The finger moves off the bar before it lifts, as a real one does, so the panel sees the move
    // as well as the release.
    if (c.liftOutside) window_->touchMove(1, up);
    window_->touchUp(1, up);
    EXPECT_EQ(screen_->operations, std::vector<int>{c.operation});
    // The panel must be back in its idle state here, both for this case and because the next one
    // starts from it.
    EXPECT_FALSE(panel_->isShowToast());
    EXPECT_TRUE(panel_->dimmView()->isHidden());
    EXPECT_EQ(panel_->voiceInputButton()->titleForState(ControlStateNormal), GVTaxiToastView::kHoldTitle);
  }
  EXPECT_EQ(order_->starts, 6);
  // Each release stops the recorder; past 10 s every tick stopped it while the finger stayed down.
  EXPECT_EQ(order_->stops, 6 + (230 - GVTaxiToastView::kLongestTicks + 1));
}

TEST_F(InputPanelTest, SlidingOffTheBarArmsCancellingAndBackDisarms) {
  GVTaxiVoiceViewController& toast = *panel_->taxiVoiceViewController();
  window_->touchDown(1, voiceButton());
  EXPECT_FALSE(toast.isShowVoiceCancelUI());
  EXPECT_EQ(toast.bottomButton()->titleForState(ControlStateNormal), GVTaxiVoiceViewController::kRecordingHint);
  // No tick runs between the move and the checks, so the hint has to change with the touch itself
  // and not at the next tick.
  window_->touchMove(1, Point(160, 200));
  EXPECT_TRUE(toast.isShowVoiceCancelUI());
  EXPECT_EQ(toast.bottomButton()->titleForState(ControlStateNormal), GVTaxiVoiceViewController::kCancelHint);
  EXPECT_TRUE(toast.voiceView()->isHidden());
  EXPECT_FALSE(toast.voiceCancelButton()->isHidden());
  window_->touchMove(1, voiceButton());
  EXPECT_FALSE(toast.isShowVoiceCancelUI());
  EXPECT_EQ(toast.bottomButton()->titleForState(ControlStateNormal), GVTaxiVoiceViewController::kRecordingHint);
  // The finger is back on the bar, where a release would send a report; a cancelled touch closes
  // the toast without one.
  window_->touchCancel(1, voiceButton());
  EXPECT_FALSE(panel_->isShowToast());
  EXPECT_TRUE(screen_->operations.empty()) << "a cancelled touch tells nobody";
}

TEST_F(InputPanelTest, TheKeyboardAnswersOnTouchDownAndTheMapGetsTheRest) {
  window_->touchDown(1, inWindow(*panel_->textInputButton()));
  EXPECT_EQ(screen_->operations, std::vector<int>{GVTaxiToastView::kOperationKeyboard});
  EXPECT_FALSE(panel_->isShowToast());
  // The lift must add nothing: the one report was made on touch down, unlike the voice button,
  // which reports on release.
  window_->touchUp(1, inWindow(*panel_->textInputButton()));
  EXPECT_EQ(screen_->operations.size(), 1u);
  // The transparent part of the panel is not the panel's: a touch there reaches the map.
  EXPECT_FALSE(panel_->pointInside(Point(160, 200), nullptr));
  EXPECT_TRUE(panel_->pointInside(panel_->bottomView()->center(), nullptr));
}

TEST_F(InputPanelTest, GoingToTheBackgroundStopsARecordingSilently) {
  // Each notification is tried alone, because an application can lose the active state without
  // going to the background.
  for (std::string_view name : {ApplicationDidEnterBackgroundNotification, ApplicationWillResignActiveNotification}) {
    window_->touchDown(1, voiceButton());
    ASSERT_TRUE(panel_->isShowToast());
    NotificationCenter::defaultCenter().post(name);
    EXPECT_FALSE(panel_->isShowToast()) << name;
    // Comes after the toast has been checked, so the closing is the notification's work. It also
    // ends touch 1, which the next round puts down again.
    window_->touchCancel(1, voiceButton());
  }
  EXPECT_TRUE(screen_->operations.empty());
}

// The look of a recording over a white map: the picture is written for the eye (the test's
// sandbox, "input-panel-recording.png"); the table checks what must show at some points.
TEST_F(InputPanelTest, WhileRecordingTheMapDimsAndTheToastShowsInTheMiddle) {
  // White makes the dimming easy to work out: half black over 255 gives about 128.
  window_->setBackgroundColor(Color::whiteColor());
  const auto idle = Renderer::renderWindow(*window_, 1);
  ASSERT_TRUE(idle);
  EXPECT_EQ(idle->pixelAt(160, 100), (Rgba8{255, 255, 255, 255})) << "the idle panel covers nothing of the map";
  window_->touchDown(1, voiceButton());
  // 50 ticks are 2.5 s, half of the ring's five-second round.
  holdFor(50);
  const auto recording = Renderer::renderWindow(*window_, 1);
  ASSERT_TRUE(recording);
  ASSERT_TRUE(writeFileAtomically(sandbox_.root() / "input-panel-recording.png", ByteView(*recording->pngData())).ok());
  EXPECT_NEAR(recording->pixelAt(160, 100).r, 128, 2) << "the map above the bar: half black over white";
  View& toast = *panel_->taxiVoiceViewController()->view();
  EXPECT_NEAR(toast.center().x, 160, 1) << "centred";
  const Point top = toast.convertPointToView(Point(toast.bounds().midX(), 8), window_.get());
  EXPECT_LT(recording->pixelAt(static_cast<int>(top.x), static_cast<int>(top.y)).r, 60) << "the toast's dark panel";
  // Half the ring: blue on the right of the circle (clockwise from 12 o'clock), not on the left.
  GVTaxiCircleView& ring = *panel_->taxiVoiceViewController()->circleView();
  // Two points in from the edge, so that the samples fall on the ring's line and not on its
  // border.
  const double radius = ring.bounds().width() / 2 - 2;
  // This is 3 o'clock, a quarter of the way round, which a half-filled ring has passed; the point
  // on the left is 9 o'clock, three quarters round, which it has not reached.
  const Point right = ring.convertPointToView(Point(ring.bounds().midX() + radius, ring.bounds().midY()), window_.get());
  const Point left = ring.convertPointToView(Point(ring.bounds().midX() - radius, ring.bounds().midY()), window_.get());
  EXPECT_GT(recording->pixelAt(static_cast<int>(right.x), static_cast<int>(right.y)).b, 150);
  EXPECT_LT(recording->pixelAt(static_cast<int>(left.x), static_cast<int>(left.y)).b, 100);
  const Point bar = panel_->bottomView()->convertPointToView(Point(4, 4), window_.get());
  EXPECT_GT(recording->pixelAt(static_cast<int>(bar.x), static_cast<int>(bar.y)).r, 200) << "the bar is not dimmed";
  window_->touchUp(1, voiceButton());
}

TEST_F(InputPanelTest, TheRingFillsInFiveSecondsAndStartsAgain) {
  GVTaxiCircleView& ring = *panel_->taxiVoiceViewController()->circleView();
  window_->touchDown(1, voiceButton());
  // Exactly 0 before the first tick; once ticks run, the ring shows at least 0.01.
  EXPECT_EQ(ring.percent(), 0.0f);
  holdFor(1);
  EXPECT_FLOAT_EQ(ring.percent(), 0.01f);
  holdFor(49);
  EXPECT_FLOAT_EQ(ring.percent(), 0.5f);
  // 1 + 49 + 50 = 100 ticks complete the round. The next tick is 1 of the new round and gives 0.01
  // as well, so the value is the same at 100 and at 101.
  holdFor(50);
  EXPECT_FLOAT_EQ(ring.percent(), 0.01f) << "100 ticks: 0 of the next round, shown as the least";
  holdFor(1);
  EXPECT_FLOAT_EQ(ring.percent(), 0.01f);
  window_->touchUp(1, voiceButton());
  // Releasing empties the ring to a true 0, not to the least value shown while recording.
  EXPECT_EQ(ring.percent(), 0.0f);
}

}  // namespace
