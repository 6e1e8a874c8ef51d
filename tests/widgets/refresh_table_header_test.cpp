// The pull-to-refresh header on a real scroll view pulled by a finger on the hand-driven clock:
// the state while dragging and after release around the 86-point threshold, a loading delegate,
// the insets while loading and after it, and the optional scroll-to-top.
#include <gtest/gtest.h>

#include "tests/platform/ui/ui_test_support.hpp"
#include "widgets/gv_refresh_table_header_view.hpp"

using namespace platform;

namespace {

// Plays the table's owner, standing between the scroll view and the header. A finger moves the
// scroll view, which reports scrolling and the end of a drag here; both are passed on to the
// header, which changes its state and the table's inset. The header in turn asks here whether data
// are loading and reports here when a refresh is triggered. A refresh ends only when the test
// tells the header so. The header pointer must be set before this object becomes the scroll view's
// delegate, because it is used unchecked on the first scroll.
struct Owner : RefreshTableHeaderDelegate, ScrollViewDelegate {
  GVRefreshTableHeaderView* header = nullptr;
  bool loading = false;
  bool answersScrollToTop = false;
  int triggers = 0;
  int scrollsToTop = 0;

  void refreshTableHeaderDidTriggerRefresh(GVRefreshTableHeaderView&) override { ++triggers; }
  bool refreshTableHeaderDataSourceIsLoading(GVRefreshTableHeaderView&) override { return loading; }
  bool respondsToRefreshAutoSrollToTop() const override { return answersScrollToTop; }
  void refreshAutoSrollToTop() override { ++scrollsToTop; }

  void scrollViewDidScroll(ScrollView& scrollView) override { header->refreshScrollViewDidScroll(scrollView); }
  void scrollViewDidEndDraggingWillDecelerate(ScrollView& scrollView, bool) override {
    header->refreshScrollViewDidEndDragging(scrollView);
  }
};

class RefreshHeaderTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    window_ = makeWindow();
    table_ = std::make_shared<ScrollView>(Rect(0, 0, 320, 480));
    table_->setContentSize(Size{320, 2000});
    table_->setAlwaysBounceVertical(true);
    window_->addSubview(table_);
    // Its 90 points end at y 0, right above the content, so the header comes into sight only when
    // the content is pulled down.
    header_ = GVRefreshTableHeaderView::initWithExFrame(Rect(0, -90, 320, 90));
    table_->addSubview(header_);
    owner_->header = header_.get();
    header_->setDelegate(owner_);
    table_->setDelegate(owner_);
    finger_.emplace(*window_);
    // Lets the layout come to rest before a test touches the table.
    settle();
  }

  // Puts a finger down and pulls until the content is at `offset` (negative: pulled down).
  void pullTo(double offset) {
    finger_->down(Point{160, 100});
    fingerY_ = 100;
    moveTo(offset);
  }
  // Moves the finger in half-point steps until the content reaches `offset`.
  void moveTo(double offset) {
    // Steers by the content's real offset, not by the finger's distance, since content pulled past
    // its edge can lag behind the finger. The limit of 2000 steps makes an offset that is never
    // reached fail below instead of looping for ever.
    for (int guard = 0; guard < 2000 && std::abs(table_->contentOffset().y - offset) > 1e-9; ++guard) {
      // Moving the finger down raises its y and lowers the offset.
      fingerY_ += table_->contentOffset().y > offset ? 0.5 : -0.5;
      finger_->move(Point{160, fingerY_});
      wait(0.005);
    }
    ASSERT_DOUBLE_EQ(table_->contentOffset().y, offset);
  }
  void release() {
    wait(0.3);  // held still: no fling
    finger_->up();
    settle();
  }

  std::shared_ptr<Window> window_;
  std::shared_ptr<ScrollView> table_;
  std::shared_ptr<GVRefreshTableHeaderView> header_;
  std::shared_ptr<Owner> owner_ = std::make_shared<Owner>();
  // Optional because a finger needs the window, which exists only once SetUp has made it.
  std::optional<Finger> finger_;
  double fingerY_ = 0;
};

TEST_F(RefreshHeaderTest, CreatedInTheNormalStateWithItsLayout) {
  EXPECT_EQ(header_->state(), GVRefreshTableHeaderView::StateNormal);
  EXPECT_EQ(header_->statusLabel()->text(), "下拉刷新");
  EXPECT_EQ(header_->arrowImage()->frame(), Rect(80, 20, 22, 22));
  // The spinner shares the arrow's vertical centre: 20 + 11 and 21 + 10 are both 31.
  EXPECT_EQ(header_->activityView()->frame(), Rect(90, 21, 20, 20));
  EXPECT_FALSE(header_->activityView()->isAnimating());
  EXPECT_EQ(header_->curLocationLabel()->center().x, 160);
}

TEST_F(RefreshHeaderTest, PullsAroundTheThreshold) {
  struct Case {
    const char* name;
    double pull;
    std::optional<double> backTo;  // moved back before releasing
    bool loading;
    int whileDragging;
    int afterRelease;
    int triggers;
  };
  // State 0 goes with the text asking to let go, 1 with the one asking to pull; 2 appears only
  // after a release that triggers. At exactly -86 the drag still shows 1, since dragging needs
  // more than 86 points, while the release accepts 86 itself.
  const std::vector<Case> cases = {
      {"a short pull", -50, std::nullopt, false, 1, 1, 0},
      {"exactly at the threshold: not yet pulling, but releasing triggers", -86, std::nullopt, false, 1, 2, 1},
      {"past the threshold", -100, std::nullopt, false, 0, 2, 1},
      {"past it and back", -100, -50, false, 1, 1, 0},
      {"while the data load", -100, std::nullopt, true, 1, 1, 0},
  };
  for (const auto& c : cases) {
    // Run by hand for each row, so every pull starts on a fresh table and header.
    SetUp();
    owner_->loading = c.loading;
    pullTo(c.pull);
    if (c.backTo) moveTo(*c.backTo);
    EXPECT_EQ(header_->state(), c.whileDragging) << c.name;
    EXPECT_EQ(header_->statusLabel()->text(), c.whileDragging == 0 ? "松开即可刷新数据" : "下拉刷新") << c.name;
    release();
    EXPECT_EQ(header_->state(), c.afterRelease) << c.name;
    EXPECT_EQ(owner_->triggers, c.triggers) << c.name;
    if (c.afterRelease == GVRefreshTableHeaderView::StateLoading) {
      EXPECT_EQ(header_->statusLabel()->text(), "加载中...") << c.name;
      EXPECT_TRUE(header_->activityView()->isAnimating()) << c.name;
      EXPECT_TRUE(header_->arrowImage()->isHidden()) << c.name;
    }
    TearDown();
    // The member's initialiser runs once per test, so the trigger count and the loading flag would
    // otherwise carry over to the next row.
    owner_ = std::make_shared<Owner>();
  }
}

TEST_F(RefreshHeaderTest, LoadingHoldsTheHeaderOpenUntilTheOwnerReportsTheEnd) {
  pullTo(-100);
  release();
  // The owner's loading flag is false throughout; the header stays in this state by itself until
  // it is told that loading has ended.
  ASSERT_EQ(header_->state(), GVRefreshTableHeaderView::StateLoading);
  // Opened to 80 on release; the content springing back then scrolls, which caps it at 60.
  wait(0.5);
  EXPECT_EQ(table_->contentInset().top, 60);
  EXPECT_NEAR(table_->contentOffset().y, -60, 1);

  // While loading, the inset follows the pull, up to 60.
  struct Case {
    double offset;
    double inset;
  };
  // The inset is the pull held between 0 and 60: 100 points give 60, 30 give 30, and content
  // scrolled up by 40 gives 0.
  for (const auto& c : std::vector<Case>{{-100, 60}, {-30, 30}, {40, 0}}) {
    // Setting the offset in code also reaches the header through the scroll delegate, without any
    // finger.
    table_->setContentOffset(Point{0, c.offset});
    EXPECT_EQ(table_->contentInset().top, c.inset) << c.offset;
  }

  header_->refreshScrollViewDataSourceDidFinishedLoading(*table_);
  EXPECT_EQ(header_->state(), GVRefreshTableHeaderView::StateNormal);
  // The state is normal at once, but the inset is given time to close before it is read.
  wait(1.5);
  EXPECT_EQ(table_->contentInset().top, 0);
  EXPECT_FALSE(header_->arrowImage()->isHidden());
  EXPECT_FALSE(header_->activityView()->isAnimating());
}

TEST_F(RefreshHeaderTest, DraggingClearsALeftoverInset) {
  // An inset with no loading behind it: the drag in the normal state must take it back to 0.
  table_->setContentInset(EdgeInsets{30, 0, 0, 0});
  pullTo(-20);
  EXPECT_EQ(table_->contentInset().top, 0);
  release();
}

TEST_F(RefreshHeaderTest, ReleaseAboveTheThresholdScrollsToTopOnlyWhenAsked) {
  struct Case {
    bool startHidde;
    bool answers;
    int scrolls;
  };
  // Both the header's flag and the owner's answer are needed; either alone scrolls nothing.
  for (const auto& c : std::vector<Case>{{true, true, 1}, {true, false, 0}, {false, true, 0}}) {
    SetUp();
    header_->setStartHidde(c.startHidde);
    owner_->answersScrollToTop = c.answers;
    // 40 points stay well short of 86, so the release must not trigger a refresh in any row.
    pullTo(-40);
    release();
    EXPECT_EQ(owner_->scrollsToTop, c.scrolls) << c.startHidde << c.answers;
    EXPECT_EQ(owner_->triggers, 0);
    TearDown();
    owner_ = std::make_shared<Owner>();
  }
}

}  // namespace
