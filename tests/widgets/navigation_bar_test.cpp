// The navigation bar: button widths by title and image prefix in both styles, the ends and the
// title, resizing with the screen, and the status bar offset by system.
#include <gtest/gtest.h>

#include "core/gv_device.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/image_library.hpp"
#include "tests/platform/ui/ui_test_support.hpp"
#include "tests/support/temporary_folder.hpp"
#include "widgets/gv_navigation_bar.hpp"

using namespace platform;

namespace {

// Each test starts from a 320-point-wide window and a bar that the factory has already placed on
// it, so no test adds the bar itself. The tests drive the bar through its setters, then read back
// the frames, colours and titles of the views it made or was given. Views come back as plain
// pointers to the base type, so a test casts before asking for label or button properties, and
// keeps its own reference when a view must outlive its place in the bar. The status bar offset is
// checked apart, without the fixture, from devices built out of a system version string.
class NavigationBarTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    window_ = makeWindow();
    bar_ = GVNavigationBar::navigationBarWithView(*window_);
  }
  std::shared_ptr<Window> window_;
  std::shared_ptr<GVNavigationBar> bar_;
};

TEST_F(NavigationBarTest, MadeOnItsParentWithBackgroundAndShadow) {
  EXPECT_EQ(bar_->frame(), Rect(0, 0, 320, 48));
  EXPECT_EQ(bar_->superview(), window_.get());
  EXPECT_FALSE(bar_->useOldStyle());
  EXPECT_TRUE(bar_->useBackgroundShadow());
  EXPECT_EQ(bar_->backgroundView().frame(), Rect(0, 0, 320, 48));
  EXPECT_FALSE(bar_->backgroundView().image()->isPlaceholder());
  // The shadow begins at y 48, exactly where the background ends.
  EXPECT_EQ(bar_->backgroundShadowView().frame().y(), 48);
  // Switching the shadow off hides its view but keeps it, so the reference stays usable and the
  // same view can be shown again.
  bar_->setUseBackgroundShadow(false);
  EXPECT_TRUE(bar_->backgroundShadowView().isHidden());
  bar_->setUseBackgroundShadow(true);
  EXPECT_FALSE(bar_->backgroundShadowView().isHidden());
}

TEST_F(NavigationBarTest, ButtonWidthsByTitleAndImagePrefix) {
  // Sizes are read from the images themselves, so the table holds only the points added for the
  // title.
  const double back = imageNamed("title_button_back.png")->size().width;
  const double plain = imageNamed("title_button.png")->size().width;
  // In the new style, one or two characters add 14 and every further one in these rows adds 14
  // more: three give 28, four give 42. In the old style two characters add nothing, and three or
  // four add a flat 20. An empty title adds nothing in either.
  const struct { const char* prefix; const char* title; bool oldStyle; double extra; } cases[] = {
      {"title_button", "", false, 0},        {"title_button", "返", false, 14},
      {"title_button", "返回", false, 14},   {"title_button", "完成了", false, 28},
      {"title_button", "Done", false, 42},   {"title_button_back", "地图", false, 14},
      {"title_button", "", true, 0},         {"title_button", "返回", true, 0},
      {"title_button", "完成了", true, 20},  {"title_button_back", "Back", true, 20},
      {"title_button", "🚕", false, 14},  // one character, two UTF-16 units
  };
  for (const auto& c : cases) {
    bar_->setUseOldStyle(c.oldStyle);
    auto button = bar_->buttonWithImagePrefix(c.prefix, c.title);
    const double image = std::string(c.prefix) == "title_button" ? plain : back;
    // The image width loses its fraction before the title's share is added.
    EXPECT_EQ(button->frame().width(), std::trunc(image) + c.extra) << c.title << (c.oldStyle ? " old" : " new");
    EXPECT_EQ(button->frame().height(), imageNamed(std::string(c.prefix) + ".png")->size().height);
    EXPECT_EQ(button->titleLabel().font()->pointSize(), c.oldStyle ? 12 : 14);
    EXPECT_EQ(button->currentTitle(), "");  // the callers set the title
    EXPECT_EQ(button->backgroundImageForState(ControlStateNormal)->leftCapWidth(), 25);
  }
}

// The new style writes in a dark grey of 0.4 (half as strong when disabled); the old one in white.
TEST_F(NavigationBarTest, TitleColoursByStyle) {
  for (const bool oldStyle : {false, true}) {
    SCOPED_TRACE(oldStyle ? "old style" : "new style");
    // The style is set before the title and the button are made, so the colours read below belong
    // to views made under it.
    bar_->setUseOldStyle(oldStyle);
    bar_->setTitle("路线");
    auto* label = dynamic_cast<Label*>(bar_->titleView());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->textColor(), oldStyle ? Color::white(1) : Color::white(0.4));
    auto button = bar_->buttonWithImagePrefix("title_button", "完成");
    if (!oldStyle) {
      EXPECT_EQ(button->titleColorForState(ControlStateNormal), Color::white(0.4));
      EXPECT_EQ(button->titleColorForState(ControlStateDisabled), Color::white(0.4, 0.5));
    } else {
      EXPECT_EQ(button->titleColorForState(ControlStateDisabled), Color::white(1, 0.5));
    }
  }
}

TEST_F(NavigationBarTest, EndsAndTitleArePlacedAndReplaced) {
  int backs = 0;
  bar_->setBackBarButtonItem("返回", nullptr, [&](Control&, const Event*) { ++backs; });
  auto* left = dynamic_cast<Button*>(bar_->leftBarView());
  ASSERT_TRUE(left);
  const std::shared_ptr<View> keepLeft = left->retainedSelf();  // still asked about once the bar drops it
  EXPECT_EQ(left->currentTitle(), "返回");
  EXPECT_EQ(left->titleEdgeInsets(), (EdgeInsets{0, 8, 0, 0}));
  // Half the width plus 3 puts the button's left edge at x 3; 24 is half the bar's height of 48.
  EXPECT_EQ(left->center(), (Point{left->bounds().width() * 0.5 + 3, 24}));
  left->sendActionsForControlEvents(ControlEventTouchUpInside);
  EXPECT_EQ(backs, 1);

  bar_->setRightBarButtonItem("完成", nullptr, {});
  View* right = bar_->rightBarView();
  ASSERT_TRUE(right);
  // Mirror of the left end: the right edge stops 3 points short of 320, at 317.
  EXPECT_EQ(right->center(), (Point{320 - 3 - right->bounds().width() * 0.5, 24}));

  bar_->setTitle("路线详情");
  ASSERT_TRUE(bar_->title());
  EXPECT_EQ(*bar_->title(), "路线详情");
  // A text title gets a fixed 160 points in the middle: (320 - 160) / 2 = 80.
  EXPECT_EQ(bar_->titleView()->frame(), Rect(80, 0, 160, 48));

  // The same view again changes nothing, not even a view moved by hand.
  std::shared_ptr<View> same = right->retainedSelf();
  // A position the bar's own layout would not choose, so any new placement by the setter below
  // would show.
  right->setCenter({10, 10});
  bar_->setRightBarView(same);
  EXPECT_EQ(right->center(), (Point{10, 10}));

  // A nil end removes the old view.
  bar_->setLeftBarView(nullptr);
  EXPECT_EQ(bar_->leftBarView(), nullptr);
  EXPECT_EQ(left->superview(), nullptr);

  // A title view that is not a label has no title.
  bar_->setTitleView(std::make_shared<View>(Rect(0, 0, 101, 31)));
  EXPECT_FALSE(bar_->title());
  EXPECT_EQ(bar_->titleView()->frame(), Rect(109, 8, 101, 31));
}

TEST_F(NavigationBarTest, WiderBarKeepsEndsAtTheirEdgesAndTheTitleCentred) {
  bar_->setLeftBarButtonItem("左", nullptr, {});
  bar_->setRightBarButtonItem("右", nullptr, {});
  bar_->setTitle("标题");
  // Both gaps are measured before the resize, so the test does not depend on the button widths.
  const double leftX = bar_->leftBarView()->frame().x();
  const double rightGap = 320 - bar_->rightBarView()->frame().maxX();
  // The checks follow with no wait and no layout call, so the new places must hold as soon as the
  // frame is set.
  bar_->setFrame(Rect(0, 0, 568, 48));
  EXPECT_EQ(bar_->backgroundView().frame().width(), 568);
  EXPECT_EQ(bar_->backgroundShadowView().frame().width(), 568);
  EXPECT_EQ(bar_->leftBarView()->frame().x(), leftX);
  EXPECT_EQ(568 - bar_->rightBarView()->frame().maxX(), rightGap);
  EXPECT_EQ(bar_->titleView()->center().x, 284);
}

TEST(StatusBarOffsetTest, TwentyBeforeIOS7) {
  // Declared before the defaults, so it is destroyed after them and the folder outlives the object
  // using its file.
  testsupport::TemporaryFolder folder;
  UserDefaults defaults(folder / "defaults.plist");
  EXPECT_EQ(statusBarOffset(GVDevice("iPhone", "6.1", defaults)), 20.0);
  EXPECT_EQ(statusBarOffset(GVDevice("iPhone", "5.0", defaults)), 20.0);
  // 7.0 itself already counts as the newer system, so the change lies between 6.1 and 7.0.
  EXPECT_EQ(statusBarOffset(GVDevice("iPhone", "7.0", defaults)), 0.0);
  EXPECT_EQ(statusBarOffset(GVDevice("iPhone", "8.0", defaults)), 0.0);
  EXPECT_EQ(statusBarOffset(), 0.0);  // the default system is 7.0
}

}  // namespace
