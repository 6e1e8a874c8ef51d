/*
 * Builds the two 48-point-high bars at a width of 320, checks their layout and taps their buttons.
 * The actions given to each factory append a name to one shared list, so its contents show which
 * button fired and in what order. A bar goes into the window before any tap, because taps are
 * aimed in window coordinates.
 */
#include "app/shell/ui_mode_bars.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/label.hpp"
#include "tests/platform/ui/ui_test_support.hpp"

namespace {

class UIModeBars : public UiTest {
 protected:
  // Taps the middle of `view` with a finger on the window.
  void tap(platform::View& view) {
    const platform::Rect bounds = view.bounds();
    // The bounds' origin is added because it need not be zero.
    const platform::Point middle =
        view.convertPointToView({bounds.x() + bounds.width() / 2, bounds.y() + bounds.height() / 2}, nullptr);
    Finger finger(*window);
    finger.down(middle);
    wait(0.05);
    finger.up();
    wait(0.3);
  }
  // `what` is captured by copy, since the parameter is gone when the action runs.
  platform::Control::Action record(std::string what) {
    return [this, what](platform::Control&, const platform::Event*) { actions.push_back(what); };
  }

  std::shared_ptr<platform::Window> window = makeWindow();
  std::vector<std::string> actions;
};

TEST_F(UIModeBars, RouteTitleBarHoldsTheRouteEndsByTag) {
  auto bar = makeRouteDetailTitleBar(320, this, record("back"));
  window->addSubview(bar);
  EXPECT_EQ(bar->frame(), platform::Rect(0, 0, 320, 48));
  ASSERT_NE(bar->titleView(), nullptr);
  EXPECT_EQ(bar->titleView()->bounds().size, (platform::Size{170, 48}));
  struct Case {
    int tag;
    platform::Rect frame;
  };
  // The rows do not overlap: the first ends at 5 + 19 = 24, the second starts at 25.
  for (const Case& c : {Case{kRouteTitleStartLabelTag, platform::Rect(30, 5, 210, 19)},
                        Case{kRouteTitleEndLabelTag, platform::Rect(30, 25, 210, 19)}}) {
    // A missing view and one of another type both give null here.
    auto* label = dynamic_cast<platform::Label*>(bar->viewWithTag(c.tag));
    ASSERT_NE(label, nullptr) << c.tag;
    EXPECT_EQ(label->frame(), c.frame) << c.tag;
    EXPECT_EQ(label->superview(), bar->titleView());
  }
  std::vector<std::string> captions;
  for (const auto& view : bar->titleView()->subviews()) {
    auto* label = dynamic_cast<platform::Label*>(view.get());
    // Tag 0 marks the fixed captions; the tagged route ends are skipped.
    if (label && label->tag() == 0) captions.push_back(label->text());
  }
  EXPECT_EQ(captions, (std::vector<std::string>{"起点", "终点"}));
  ASSERT_NE(bar->leftBarView(), nullptr);
  tap(*bar->leftBarView());
  EXPECT_EQ(actions, std::vector<std::string>{"back"});
}

TEST_F(UIModeBars, SearchAroundBarGoesBackOrToTheList) {
  auto bar = makeMapSearchAroundNavigationBar(320, this, record("back"), record("list"));
  window->addSubview(bar);
  EXPECT_EQ(bar->frame(), platform::Rect(0, 0, 320, 48));
  EXPECT_EQ(bar->title(), "周边");
  ASSERT_NE(bar->leftBarView(), nullptr);
  ASSERT_NE(bar->rightBarView(), nullptr);
  // Right before left, so swapped actions would record "back" first and fail.
  tap(*bar->rightBarView());
  tap(*bar->leftBarView());
  EXPECT_EQ(actions, (std::vector<std::string>{"list", "back"}));
}

}  // namespace
