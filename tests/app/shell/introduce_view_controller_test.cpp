// The introduction pages over a stand-in map, on a hand-stepped clock: the pictures chosen for the
// screen height, the black gaps, taps and swipes that turn pages and never rest in a gap, the
// close once the empty page shows (with the first-use notice only at the first launch of a
// version), showing again from the first page, and a picture of the first page.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/shell/introduce_view_controller.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/renderer.hpp"
#include "platform/ui/screen.hpp"
#include "tests/platform/ui/golden_image.hpp"
#include "tests/platform/ui/ui_test_support.hpp"

using namespace platform;

namespace {

constexpr double kIntroWidth = 320;
constexpr double kPageStep = kIntroWidth + IntroduceViewController::kPageGap;

class IntroducePages : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    setScreenHeight(568);
    firstUseAlerts_ = 0;
    observer_ = NotificationCenter::defaultCenter().addObserver(GVShowFirstUseAlert,
                                                                [this](const Notification&) { ++firstUseAlerts_; });
  }
  void TearDown() override {
    observer_ = {};
    Screen::mainScreen().setBounds({0, 0, 320, 568});
    UiTest::TearDown();
  }

  void setScreenHeight(double height) {
    Screen::mainScreen().setBounds({0, 0, kIntroWidth, height});
    Screen::mainScreen().setScale(2);
    // A window with a red stand-in for the map, which the empty last page lets through.
    window_ = std::make_shared<Window>(Rect(0, 0, kIntroWidth, height));
    auto map = std::make_shared<View>(window_->bounds());
    map->setBackgroundColor(Color::rgb255(200, 40, 40));
    window_->addSubview(map);
    window_->makeKeyAndVisible();
    pages_ = std::make_shared<IntroduceViewController>();
    pages_->setFirstLaunchOfVersion([this] { return firstLaunch_; });
  }

  void show() {
    pages_->presentOn(*window_);
    settle();
  }
  void tap() {
    Finger finger(*window_);
    finger.down({160, 300});
    wait(0.05);
    finger.up();
    wait(0.5);
  }
  // A quick swipe from right to left.
  void swipeLeft() {
    Finger finger(*window_);
    finger.down({300, 300});
    for (int i = 1; i <= 5; ++i) {
      wait(0.01);
      finger.move({300 - 56.0 * i, 300});
    }
    finger.up();
    wait(1.0);
  }
  double offset() const { return pages_->scrollView()->contentOffset().x; }

  std::shared_ptr<Window> window_;
  std::shared_ptr<IntroduceViewController> pages_;
  bool firstLaunch_ = true;
  int firstUseAlerts_ = 0;
  ObserverToken observer_;
};

}  // namespace

TEST_F(IntroducePages, PicturesFitTheScreenHeightWithBlackGapsAndAnEmptyLastPage) {
  struct Case {
    double height;
    const char* ending;
  };
  for (const Case& c : {Case{480, "@2x.png"}, Case{568, "-568h@2x.png"}}) {
    SCOPED_TRACE(c.height);
    setScreenHeight(c.height);
    EXPECT_EQ(IntroduceViewController::imageFileName("introduce_3", c.height), std::string("introduce_3") + c.ending);
    pages_->view();
    ASSERT_EQ(pages_->imageNames(), (std::vector<std::string>{"introduce_3", "introduce_1", "introduce_2"}));
    EXPECT_EQ(pages_->view()->frame(), Rect(0, 0, kIntroWidth, c.height));
    EXPECT_EQ(pages_->pageControl()->numberOfPages(), 3);
    EXPECT_EQ(pages_->scrollView()->contentSize(), (Size{4 * kIntroWidth + 2 * 2, c.height}));

    std::vector<Rect> pictures, gaps;
    for (const auto& sub : pages_->scrollView()->subviews()) {
      if (auto picture = std::dynamic_pointer_cast<ImageView>(sub)) {
        pictures.push_back(picture->frame());
        // The file made for this screen: as many pixels as the screen has.
        ASSERT_TRUE(picture->image());
        EXPECT_EQ(picture->image()->pixelHeight(), static_cast<int>(c.height * 2));
        EXPECT_EQ(picture->image()->pixelWidth(), static_cast<int>(kIntroWidth * 2));
      } else if (sub->backgroundColor() == Color::black()) {
        gaps.push_back(sub->frame());
      }
    }
    EXPECT_EQ(pictures, (std::vector<Rect>{{0, 0, kIntroWidth, c.height},
                                           {kPageStep, 0, kIntroWidth, c.height},
                                           {2 * kPageStep, 0, kIntroWidth, c.height}}));
    EXPECT_EQ(gaps, (std::vector<Rect>{{kIntroWidth, 0, 2, c.height}, {kPageStep + kIntroWidth, 0, 2, c.height}}));
  }
}

TEST_F(IntroducePages, TapsTurnThePagesAndTheLastOneRevealsTheMap) {
  show();
  EXPECT_TRUE(pages_->isShowing());
  tap();
  EXPECT_EQ(offset(), kPageStep);
  EXPECT_EQ(pages_->pageControl()->currentPage(), 1);
  tap();
  EXPECT_EQ(offset(), 2 * kPageStep);
  EXPECT_EQ(pages_->pageControl()->currentPage(), 2);
  EXPECT_EQ(firstUseAlerts_, 0) << "not closed yet";
  tap();
  EXPECT_FALSE(pages_->isShowing()) << "the empty page closed the pages";
  EXPECT_EQ(window_->subviews().size(), 1u) << "only the map is left";
  EXPECT_EQ(firstUseAlerts_, 1) << "one notice, however often the offset moved past the end";
}

// A tap while a turn still runs turns on from the page the offset rounds to: early in the turn
// that is the page it started from, so both taps land on the next page.
TEST_F(IntroducePages, ATapWhileAPageStillTurnsTurnsFromThePageInView) {
  show();
  for (int i = 0; i < 2; ++i) {
    Finger finger(*window_);
    finger.down({160, 300});
    wait(0.02);
    finger.up();
    wait(0.02);
  }
  wait(1.0);
  EXPECT_EQ(offset(), kPageStep);
  EXPECT_EQ(pages_->pageControl()->currentPage(), 1);
  tap();
  tap();
  EXPECT_FALSE(pages_->isShowing());
}

TEST_F(IntroducePages, SwipesComeToRestAtAPageNeverInTheGap) {
  firstLaunch_ = false;
  show();
  swipeLeft();
  EXPECT_EQ(offset(), kPageStep);
  EXPECT_EQ(pages_->pageControl()->currentPage(), 1);
  swipeLeft();
  EXPECT_EQ(offset(), 2 * kPageStep);
  swipeLeft();
  EXPECT_FALSE(pages_->isShowing());
  EXPECT_EQ(firstUseAlerts_, 0) << "a later launch of the same version shows no notice";
}

TEST_F(IntroducePages, ShowingAgainStartsAtTheFirstPage) {
  show();
  tap();
  ASSERT_EQ(offset(), kPageStep);
  pages_->dismiss();
  EXPECT_FALSE(pages_->isShowing());
  pages_->dismiss();  // already gone: nothing to do
  show();
  EXPECT_TRUE(pages_->isShowing());
  EXPECT_EQ(offset(), 0);
  EXPECT_EQ(pages_->pageControl()->currentPage(), 0);
  EXPECT_EQ(window_->subviews().back(), pages_->view()) << "on top of everything";
}

TEST_F(IntroducePages, FirstPageMatchesItsPicture) {
  show();
  auto image = Renderer::renderWindow(*window_, 2);
  ASSERT_TRUE(image);
  // Flat shapes and no text: only edge pixels may differ a little between machines.
  EXPECT_TRUE(ui_golden::matches(*image, "introduce_first_page", {8, 0.002}, "app"));
}
