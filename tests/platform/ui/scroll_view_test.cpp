// Scroll views driven by a hand-stepped clock: dragging, paging, coasting, bouncing, animated
// offsets, zooming and the pan recogniser moved to another view.
#include <gtest/gtest.h>

#include "platform/ui/button.hpp"
#include "platform/ui/scroll_view.hpp"
#include "ui_test_support.hpp"

using namespace platform;

namespace {

// Counts the calls so that tests can check both that a callback came and that it came no more than
// once.
struct RecordingScrollDelegate : ScrollViewDelegate {
  int didScroll = 0, willBeginDragging = 0, willBeginDecelerating = 0, didEndDecelerating = 0, didEndAnimation = 0;
  int didZoom = 0;
  // One entry for each drag that ended, holding whether the content was going to move on by
  // itself.
  std::vector<bool> didEndDragging;
  // Not owned: the test keeps the view alive while the scroll view may ask for it. Null offers no
  // view to zoom.
  View* zoomed = nullptr;
  void scrollViewDidScroll(ScrollView&) override { ++didScroll; }
  void scrollViewWillBeginDragging(ScrollView&) override { ++willBeginDragging; }
  void scrollViewDidEndDraggingWillDecelerate(ScrollView&, bool decelerate) override { didEndDragging.push_back(decelerate); }
  void scrollViewWillBeginDecelerating(ScrollView&) override { ++willBeginDecelerating; }
  void scrollViewDidEndDecelerating(ScrollView&) override { ++didEndDecelerating; }
  void scrollViewDidEndScrollingAnimation(ScrollView&) override { ++didEndAnimation; }
  View* viewForZoomingInScrollView(ScrollView&) override { return zoomed; }
  void scrollViewDidZoom(ScrollView&) override { ++didZoom; }
};

class ScrollViewTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    window_ = makeWindow();
    // The size matters to most expected numbers: a page is 320 wide, and the greatest vertical
    // offset is the content height less 480.
    scroll_ = std::make_shared<ScrollView>(Rect(0, 0, 320, 480));
    delegate_ = std::make_shared<RecordingScrollDelegate>();
    scroll_->setDelegate(delegate_);
    window_->addSubview(scroll_);
  }

  // A finger moving from `from` to `to` in `steps` moves of `stepSeconds` each, then lifting.
  void drag(Point from, Point to, int steps, double stepSeconds, uint64_t id = 1) {
    Finger finger(*window_, id);
    finger.down(from);
    for (int i = 1; i <= steps; ++i) {
      wait(stepSeconds);
      // Each position is worked out from the start, so rounding does not add up and the last step
      // lands on `to`. From 400 to 300 in 5 steps gives 380, 360, 340, 320, 300.
      finger.move({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
    }
    // Lifts without a pause after the last move, so the finger's speed is kept and the content can
    // coast. Tests that need a release at rest drive a Finger themselves and wait first.
    finger.up();
    // Delivers what is pending but does not wait for coasting to end; tests still find the view
    // decelerating after this returns.
    settle();
  }

  std::shared_ptr<Window> window_;
  std::shared_ptr<ScrollView> scroll_;
  std::shared_ptr<RecordingScrollDelegate> delegate_;
};

// A delegate that snaps the content to a resting offset of its own when coasting would begin.
struct SnappingDelegate : RecordingScrollDelegate {
  Point snapTo{0, 100};
  bool animated = false;
  Point target;
  void scrollViewWillBeginDecelerating(ScrollView& s) override {
    RecordingScrollDelegate::scrollViewWillBeginDecelerating(s);
    // Read before the offset is set, because setting it ends the coasting this target belongs to.
    target = s.decelerationTarget();
    s.setContentOffset(snapTo, animated);
  }
};

TEST_F(ScrollViewTest, DelegateTakesOverCoastingBySettingTheOffset) {
  scroll_->setContentSize({320, 2000});
  for (bool animated : {false, true}) {
    auto snapping = std::make_shared<SnappingDelegate>();
    snapping->animated = animated;
    scroll_->setDelegate(snapping);
    // The second round starts from the top again, as the first one left the content at 100.
    scroll_->setContentOffset({0, 0});
    drag({160, 400}, {160, 200}, 4, 0.01);
    EXPECT_EQ(snapping->willBeginDecelerating, 1);
    EXPECT_GT(snapping->target.y, 200);  // where the fling would have come to rest
    // Long enough for the animated case to arrive; the other one is there at once.
    wait(1.0);
    EXPECT_EQ(scroll_->contentOffset(), (Point{0, 100})) << animated;
    EXPECT_FALSE(scroll_->isDecelerating());
    // Coasting that was taken over does not report an end. The animated case reports the end of
    // its animation instead, the plain one reports nothing.
    EXPECT_EQ(snapping->didEndDecelerating, 0) << animated;
    EXPECT_EQ(snapping->didEndAnimation, animated ? 1 : 0);
  }
}

TEST_F(ScrollViewTest, DragGoesOnFromAnOffsetSetDuringIt) {
  scroll_->setContentSize({320, 2000});
  Finger finger(*window_);
  finger.down({160, 400});
  wait(0.02);
  finger.move({160, 380});
  wait(0.02);
  finger.move({160, 360});
  const double before = scroll_->contentOffset().y;
  // Set in the middle of the drag, with the finger still down.
  scroll_->setContentOffset({0, 500});
  wait(0.02);
  finger.move({160, 340});
  // The next 20 points move on from 500, not from where the drag began.
  EXPECT_DOUBLE_EQ(scroll_->contentOffset().y, 520);
  // Shows that the drag was already moving the content when the offset was replaced; otherwise the
  // 520 would prove little.
  EXPECT_GT(before, 0);
  finger.up();
  settle();
}

TEST_F(ScrollViewTest, FlingWithPagingSettlesOnTheNextPageAndEndsDeceleratingOnce) {
  scroll_->setPagingEnabled(true);
  // Four pages, each as wide as the view.
  scroll_->setContentSize({320 * 4, 480});
  // 100 points to the left in 0.1 s: a flick, though less than half a page.
  drag({250, 200}, {150, 200}, 5, 0.02);
  EXPECT_EQ(delegate_->willBeginDragging, 1);
  ASSERT_EQ(delegate_->didEndDragging.size(), 1u);
  EXPECT_TRUE(delegate_->didEndDragging[0]);
  EXPECT_TRUE(scroll_->isDecelerating());
  wait(1.0);
  EXPECT_FALSE(scroll_->isDecelerating());
  EXPECT_EQ(scroll_->contentOffset(), (Point{320, 0}));
  EXPECT_EQ(delegate_->willBeginDecelerating, 1);
  EXPECT_EQ(delegate_->didEndDecelerating, 1);
  // More time passes at rest, to catch a second report that comes late.
  wait(1.0);
  EXPECT_EQ(delegate_->didEndDecelerating, 1);
}

TEST_F(ScrollViewTest, SlowPagingDragSettlesOnTheNearestPage) {
  scroll_->setPagingEnabled(true);
  scroll_->setContentSize({320 * 4, 480});
  // The first move starts the drag and does not scroll. Of 100 points the content follows 90, less
  // than half a page of 160, and returns to 0; of 200 it follows 180 and goes on to 320.
  struct Case {
    double distance;
    double expectedOffset;
  } cases[] = {{100, 0}, {200, 320}};
  for (const Case& c : cases) {
    scroll_->setContentOffset({0, 0});
    // Slowly, then a pause before lifting, so there is no speed left.
    Finger finger(*window_);
    finger.down({300, 200});
    for (int i = 1; i <= 10; ++i) {
      wait(0.1);
      finger.move({300 - c.distance * i / 10, 200});
    }
    // The pause uses up the speed, so the position alone picks the page.
    wait(0.3);
    finger.up();
    wait(1.0);
    EXPECT_EQ(scroll_->contentOffset().x, c.expectedOffset) << "after dragging " << c.distance;
  }
}

TEST_F(ScrollViewTest, PagingNeverSkipsMoreThanOnePageOnAFling) {
  scroll_->setPagingEnabled(true);
  scroll_->setContentSize({320 * 5, 480});
  // 280 points in 0.04 s is far faster than the flick above, yet the content must stop at the
  // first page and not at 640.
  drag({300, 200}, {20, 200}, 4, 0.01);
  wait(1.0);
  EXPECT_EQ(scroll_->contentOffset().x, 320);
}

TEST_F(ScrollViewTest, FlingCoastsAndComesToRestInsideTheContent) {
  // The view is 480 high, so the furthest resting offset is 4520, far beyond this fling.
  scroll_->setContentSize({320, 5000});
  drag({160, 400}, {160, 300}, 5, 0.02);
  // The first 20 points start the drag; the content follows the other 80.
  double released = scroll_->contentOffset().y;
  EXPECT_NEAR(released, 80, 1);
  EXPECT_TRUE(scroll_->isDecelerating());
  wait(0.2);
  double coasting = scroll_->contentOffset().y;
  EXPECT_GT(coasting, released);
  // Ample time to come to rest by slowing down.
  wait(5.0);
  EXPECT_FALSE(scroll_->isDecelerating());
  EXPECT_GT(scroll_->contentOffset().y, coasting);
  EXPECT_LE(scroll_->contentOffset().y, scroll_->maximumContentOffset().y);
  EXPECT_EQ(delegate_->didEndDecelerating, 1);
}

TEST_F(ScrollViewTest, FastDecelerationRateStopsSooner) {
  // The content is long enough that neither fling reaches its end; an edge could otherwise stop
  // both at the same place and hide the difference.
  scroll_->setContentSize({320, 50000});
  drag({160, 400}, {160, 300}, 5, 0.02);
  wait(5.0);
  double normal = scroll_->contentOffset().y;
  // The same drag is repeated from the same start, so only the rate differs.
  scroll_->setContentOffset({0, 0});
  scroll_->setDecelerationRate(ScrollViewDecelerationRateFast);
  drag({160, 400}, {160, 300}, 5, 0.02);
  wait(5.0);
  EXPECT_LT(scroll_->contentOffset().y, normal);
}

TEST_F(ScrollViewTest, PullingPastTheTopRubberBandsAndSpringsBack) {
  scroll_->setContentSize({320, 2000});
  Finger finger(*window_);
  finger.down({160, 100});
  for (int i = 1; i <= 10; ++i) {
    wait(0.05);
    finger.move({160, 100.0 + 10 * i});
  }
  // The content follows half of the pull past the edge.
  EXPECT_NEAR(scroll_->contentOffset().y, -45, 1);
  EXPECT_TRUE(scroll_->isDragging());
  // The finger rests before lifting, so what moves the content afterwards is the spring and not a
  // fling.
  wait(0.3);
  finger.up();
  settle();
  ASSERT_EQ(delegate_->didEndDragging.size(), 1u);
  // The release counts as decelerating even without speed, because the content still has to return
  // to the edge.
  EXPECT_TRUE(delegate_->didEndDragging[0]);
  wait(2.0);
  EXPECT_EQ(scroll_->contentOffset().y, 0);
  EXPECT_EQ(delegate_->didEndDecelerating, 1);
}

TEST_F(ScrollViewTest, WithoutBouncesTheContentStopsAtTheEdge) {
  scroll_->setContentSize({320, 2000});
  scroll_->setBounces(false);
  drag({160, 100}, {160, 300}, 10, 0.05);
  EXPECT_EQ(scroll_->contentOffset().y, 0);
}

TEST_F(ScrollViewTest, ContentInsetWidensTheRestingRange) {
  scroll_->setContentSize({320, 1000});
  // In the order top, left, bottom, right. The top 60 lets the content rest at -60, and the bottom
  // 40 moves the far limit from 520 to 560.
  scroll_->setContentInset({60, 0, 40, 0});
  EXPECT_EQ(scroll_->minimumContentOffset(), (Point{0, -60}));
  EXPECT_EQ(scroll_->maximumContentOffset(), (Point{0, 1000 + 40 - 480}));
}

TEST_F(ScrollViewTest, InsetSetWhenAPullEndsIsWhereTheContentSpringsBackTo) {
  // As a pull-to-refresh header does: a far enough pull opens a 60-point band at the top.
  struct Refresher : RecordingScrollDelegate {
    void scrollViewDidEndDraggingWillDecelerate(ScrollView& s, bool decelerate) override {
      RecordingScrollDelegate::scrollViewDidEndDraggingWillDecelerate(s, decelerate);
      // The inset is set inside the callback, while the content is still pulled out, so the spring
      // that follows has to aim at the new edge.
      if (s.contentOffset().y < -40) s.setContentInset({60, 0, 0, 0});
    }
  };
  auto refresher = std::make_shared<Refresher>();
  scroll_->setDelegate(refresher);
  scroll_->setContentSize({320, 2000});
  Finger finger(*window_);
  finger.down({160, 100});
  for (int i = 1; i <= 10; ++i) {
    wait(0.05);
    finger.move({160, 100.0 + 20 * i});
  }
  wait(0.3);
  double pulled = scroll_->contentOffset().y;
  // The pull must reach beyond the band of 60, or there would be no way back to it. The content
  // follows 180 points at half rate, which is about -90.
  ASSERT_LT(pulled, -60);
  finger.up();
  settle();
  // No jump at the release: the spring takes it to the new edge.
  EXPECT_EQ(scroll_->contentOffset().y, pulled);
  wait(2.0);
  EXPECT_EQ(scroll_->contentOffset().y, -60);
  // Once loaded the band goes; the resting content follows.
  scroll_->setContentInset({});
  EXPECT_EQ(scroll_->contentOffset().y, 0);
}

TEST_F(ScrollViewTest, AnimatedOffsetMovesOverTimeAndReportsItsEnd) {
  scroll_->setContentSize({320, 2000});
  scroll_->setContentOffset({0, 600}, true);
  // An animated change does not move the content at once; it advances with the clock.
  EXPECT_EQ(scroll_->contentOffset().y, 0);
  wait(0.15);
  double midway = scroll_->contentOffset().y;
  EXPECT_GT(midway, 0);
  EXPECT_LT(midway, 600);
  // 0.45 s in all, by which time the animation has ended.
  wait(0.3);
  EXPECT_EQ(scroll_->contentOffset().y, 600);
  EXPECT_EQ(delegate_->didEndAnimation, 1);
  // More than two reports show that the steps on the way are passed on too, not just the start and
  // the end.
  EXPECT_GT(delegate_->didScroll, 2);
  EXPECT_EQ(delegate_->didEndDecelerating, 0);
}

TEST_F(ScrollViewTest, TouchDuringCoastingStopsItAndEndsDeceleratingOnce) {
  scroll_->setContentSize({320, 5000});
  drag({160, 400}, {160, 300}, 5, 0.02);
  wait(0.1);
  ASSERT_TRUE(scroll_->isDecelerating());
  // A second finger with an id of its own, as the one in drag used id 1.
  Finger finger(*window_, 2);
  finger.down({160, 200});
  settle();
  EXPECT_FALSE(scroll_->isDecelerating());
  EXPECT_TRUE(scroll_->isTracking());
  EXPECT_EQ(delegate_->didEndDecelerating, 1);
  double stopped = scroll_->contentOffset().y;
  wait(0.5);
  // Lifted where it was put down, so no new drag or fling begins and the content stays where the
  // touch stopped it.
  finger.up();
  wait(2.0);
  EXPECT_FALSE(scroll_->isTracking());
  EXPECT_EQ(scroll_->contentOffset().y, stopped);
  EXPECT_EQ(delegate_->didEndDecelerating, 1);
}

TEST_F(ScrollViewTest, PanMovedToAContainerStillScrollsTheScrollView) {
  auto container = std::make_shared<View>(Rect(0, 0, 320, 480));
  scroll_->removeFromSuperview();
  container->addSubview(scroll_);
  window_->addSubview(container);
  scroll_->setPagingEnabled(true);
  scroll_->setContentSize({320 * 3, 480});
  // The shared pointer keeps the recogniser alive while it changes views.
  auto pan = scroll_->panGestureRecognizer();
  // Adding it here moves it: its view becomes the container, while the scroll view still returns
  // it as its own and follows it.
  container->addGestureRecognizer(pan);
  EXPECT_EQ(pan->view(), container.get());
  EXPECT_EQ(scroll_->panGestureRecognizer(), pan);
  drag({250, 200}, {100, 200}, 5, 0.02);
  wait(1.0);
  EXPECT_EQ(scroll_->contentOffset().x, 320);
}

TEST_F(ScrollViewTest, ScrollingDisabledIgnoresDrags) {
  scroll_->setContentSize({320, 2000});
  scroll_->setScrollEnabled(false);
  drag({160, 400}, {160, 200}, 5, 0.02);
  EXPECT_EQ(scroll_->contentOffset().y, 0);
  EXPECT_EQ(delegate_->willBeginDragging, 0);
}

TEST_F(ScrollViewTest, ZoomScaleIsKeptWithinItsLimitsAndScalesTheContent) {
  auto content = std::make_shared<View>(Rect(0, 0, 320, 480));
  scroll_->addSubview(content);
  // Zooming works on the view the delegate names, so this has to be set before the scale.
  delegate_->zoomed = content.get();
  scroll_->setMinimumZoomScale(0.5);
  scroll_->setMaximumZoomScale(3);
  // Asked and expected scale, with limits of 0.5 and 3: 2 is within them, 5 is held to 3 and 0.1
  // is raised to 0.5.
  struct Case {
    double asked, expected;
  } cases[] = {{2, 2}, {5, 3}, {0.1, 0.5}};
  for (const Case& c : cases) {
    scroll_->setZoomScale(c.asked);
    EXPECT_EQ(scroll_->zoomScale(), c.expected);
    // Reckoned from the unscaled 320 × 480 each time. After a scale of 2, a scale of 3 gives 960 ×
    // 1440 and not a multiple of the previous size.
    EXPECT_EQ(scroll_->contentSize(), (Size{320 * c.expected, 480 * c.expected}));
    EXPECT_EQ(content->frame().origin, (Point{0, 0}));
  }
  // One report for each change, including the two that were held to a limit.
  EXPECT_EQ(delegate_->didZoom, 3);
}

TEST_F(ScrollViewTest, ZoomToRectCentresTheRectangle) {
  auto content = std::make_shared<View>(Rect(0, 0, 320, 480));
  scroll_->addSubview(content);
  delegate_->zoomed = content.get();
  scroll_->setMaximumZoomScale(4);
  // The rectangle fits the view exactly at scale 4, as 320 / 80 and 480 / 120 are both 4, which is
  // also the greatest scale allowed.
  scroll_->zoomToRect(Rect(100, 100, 80, 120), false);
  EXPECT_EQ(scroll_->zoomScale(), 4);
  // The rectangle's centre (140, 160) lies at (560, 640) once scaled. Less half the view that
  // gives an offset of (400, 400).
  EXPECT_EQ(scroll_->contentOffset(), (Point{140 * 4 - 160, 160 * 4 - 240}));
}

TEST_F(ScrollViewTest, ADragThatStartsOnAControlLeavesTheControlItsTouch) {
  scroll_->setContentSize({320, 2000});
  // The button covers the top 300 points, so the drag starting at 250 begins on it.
  auto button = std::make_shared<Button>(Rect(0, 0, 320, 300));
  int cancelled = 0;
  button->addTarget(nullptr, ControlEventTouchCancel, [&](Control&, const Event*) { ++cancelled; });
  scroll_->addSubview(button);
  drag({160, 250}, {160, 150}, 5, 0.05);
  EXPECT_EQ(cancelled, 0);
  // The content scrolls although the button keeps its touch: 80 of the 100 points are followed.
  EXPECT_GT(scroll_->contentOffset().y, 50);

  // On plain content the drag takes the touch away.
  struct CancelAll : ScrollView {
    using ScrollView::ScrollView;
    // Lets the scroll view take the touch from any view, buttons included, so the cancel event can
    // be seen.
    bool touchesShouldCancelInContentView(View*) override { return true; }
  };
  auto other = std::make_shared<CancelAll>(Rect(0, 0, 320, 480));
  other->setContentSize({320, 2000});
  auto button2 = std::make_shared<Button>(Rect(0, 0, 320, 300));
  button2->addTarget(nullptr, ControlEventTouchCancel, [&](Control&, const Event*) { ++cancelled; });
  other->addSubview(button2);
  // Added last, it lies over the first scroll view with the same frame and so gets the next
  // touches.
  window_->addSubview(other);
  drag({160, 250}, {160, 150}, 5, 0.05, 2);
  // Both buttons add to the same counter; it was 0 after the first drag, so this one comes from
  // the second button.
  EXPECT_EQ(cancelled, 1);
}

}  // namespace
