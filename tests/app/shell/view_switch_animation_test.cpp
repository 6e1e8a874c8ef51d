// The main screen's sliding transition: the picture of the old screen beside the view, the
// requester's change run on the next turn of the loop, the view sliding back in 0.3 s.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/notification_center.hpp"
#include "platform/ui/image_view.hpp"
#include "tests/app/shell/main_screen_without_map.hpp"

using namespace platform;

namespace {

class MainScreenViewSwitch : public shelltest::MainScreenWithoutMap {
 protected:
  // The pictures lying on the main view.
  std::vector<const ImageView*> captures() const {
    std::vector<const ImageView*> found;
    for (const auto& subview : screen->view()->subviews()) {
      if (const auto* image = dynamic_cast<const ImageView*>(subview.get()); image && image->frame().width() == 320) {
        found.push_back(image);
      }
    }
    return found;
  }
};

TEST_F(MainScreenViewSwitch, SlidesInFromTheSideTheRequestNamesAndRunsTheChangeBehindThePicture) {
  struct Case {
    bool enter;
    double pictureX;  // in the main view
    double viewStartX;
  };
  for (const Case c : {Case{true, -320, 320}, Case{false, 320, -320}}) {
    SCOPED_TRACE(c.enter ? "entering" : "leaving");
    const Rect frame = screen->view()->frame();
    bool changed = false;
    NotificationCenter::defaultCenter().post(GVHandleViewSwitchAnimationNotification,
                                             GVViewSwitchAnimation{c.enter, [&] { changed = true; }});
    ASSERT_EQ(captures().size(), 1u);
    EXPECT_EQ(captures().front()->frame(), Rect(c.pictureX, frame.y(), 320, frame.height()));
    EXPECT_TRUE(captures().front()->image()) << "the picture of the screen as it was";
    // The view's left edge on screen (its layer's position is its centre).
    const auto shownX = [&] { return screen->view()->layer().presentation().position.x - 160; };
    EXPECT_EQ(shownX(), c.viewStartX);
    EXPECT_FALSE(changed) << "the change runs on the loop, not within the post";
    settle();
    EXPECT_TRUE(changed);
    wait(0.15);
    EXPECT_GT(std::abs(shownX()), 1) << "still sliding";
    EXPECT_LT(std::abs(shownX()), 319);
    wait(0.2);
    EXPECT_EQ(screen->view()->frame(), frame);
    EXPECT_EQ(shownX(), 0);
    EXPECT_TRUE(captures().empty()) << "the picture goes once the view is back";
  }
}

TEST_F(MainScreenViewSwitch, WithoutARequestNothingMoves) {
  const Rect frame = screen->view()->frame();
  NotificationCenter::defaultCenter().post(GVHandleViewSwitchAnimationNotification);
  wait(0.5);
  EXPECT_EQ(screen->view()->frame(), frame);
  EXPECT_TRUE(captures().empty());
}

}  // namespace
