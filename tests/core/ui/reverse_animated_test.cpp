/*
 * Tests the slide that brings the map in front of a navigation stack and the one that brings the
 * hidden screens back. Pushing the map strips the stack down to the map controller and hands the
 * removed screens to the map screen; popping puts them back in the same order. Both slides use a
 * picture of the outgoing screen, placed behind the views or on top of them. The tests read the
 * picture's colour to learn what it shows, and its position before, during and after the slide.
 */
#include "core/ui/reverse_animated.hpp"

#include <gtest/gtest.h>

#include "core/gv_device.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/color.hpp"
#include "tests/platform/ui/ui_test_support.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

using Controllers = std::vector<std::shared_ptr<platform::ViewController>>;

// The main map screen: a controller and the screens it keeps while it is in front.
class MapScreen : public ReverseAnimatedMapScreen {
 public:
  std::shared_ptr<platform::ViewController> mapViewController() override { return map; }
  Controllers stackedViewControllers() override { return stacked; }
  void setStackedViewControllers(Controllers controllers) override { stacked = std::move(controllers); }

  std::shared_ptr<platform::ViewController> map = std::make_shared<platform::ViewController>();
  Controllers stacked;
};

// Touching view() here also loads the view, so the colour is in place before the screen is shown.
std::shared_ptr<platform::ViewController> screenOfColour(platform::Color colour) {
  auto screen = std::make_shared<platform::ViewController>();
  screen->view()->setBackgroundColor(colour);
  return screen;
}

class ReverseAnimatedTransitions : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    platform::UserDefaults::resetStandardForTesting();
    // Map and list colours differ, so one pixel from a picture tells which screen it was taken of.
    mapScreen->map->view()->setBackgroundColor(kMapColour);
    navigation->setNavigationBarHidden(true, false);
    window->setRootViewController(navigation);
    // The map screen is held in static state, and both transitions depend on it; TearDown clears
    // it for the next test.
    ReverseAnimated::setMapScreen(mapScreen);
    settle();
  }
  void TearDown() override {
    ReverseAnimated::setMapScreen({});
    UiTest::TearDown();
    platform::UserDefaults::resetStandardForTesting();
  }
  // The colour in the middle of a picture.
  static platform::Rgba8 middleOf(const platform::ImageView& view) {
    // The middle pixel is well away from the edges, where a neighbouring view might show.
    const auto& image = view.image();
    return image->pixelAt(image->pixelWidth() / 2, image->pixelHeight() / 2);
  }
  // Kept by the test, so that it can be asked after the slide removed it.
  std::shared_ptr<platform::ImageView> topmostPicture() {
    // The last subview is the topmost one and the first lies at the bottom. The cast gives null
    // when that view is not a picture, which is what the tests' null checks catch.
    return std::dynamic_pointer_cast<platform::ImageView>(navigation->view()->subviews().back());
  }
  std::shared_ptr<platform::ImageView> bottommostPicture() {
    return std::dynamic_pointer_cast<platform::ImageView>(navigation->view()->subviews().front());
  }

  static constexpr platform::Color kMapColour = platform::Color::rgb255(0, 128, 0);
  static constexpr platform::Color kListColour = platform::Color::rgb255(200, 0, 0);
  testsupport::TemporarySandbox sandbox;
  std::shared_ptr<MapScreen> mapScreen = std::make_shared<MapScreen>();
  // Built from mapScreen->map, so it must stay declared after mapScreen: members are initialised
  // in the order they are declared.
  std::shared_ptr<platform::NavigationController> navigation =
      std::make_shared<platform::NavigationController>(mapScreen->map);
  std::shared_ptr<platform::Window> window = makeWindow();
  std::shared_ptr<platform::ViewController> list = screenOfColour(kListColour);
  std::shared_ptr<platform::ViewController> detail = screenOfColour(kListColour);
};

TEST_F(ReverseAnimatedTransitions, TheMapComesForwardSlidingInFromTheRightOverAPictureOfTheScreens) {
  navigation->pushViewController(list, false);
  navigation->pushViewController(detail, false);
  ReverseAnimated::pushMapViewControllerAnimated(*navigation, true);

  EXPECT_EQ(navigation->viewControllers(), Controllers{mapScreen->map});
  // The removed screens are kept from bottom to top, so they can be put back as they were.
  EXPECT_EQ(mapScreen->stacked, (Controllers{list, detail}));
  auto snapshot = bottommostPicture();
  ASSERT_NE(snapshot, nullptr) << "the picture lies behind everything";
  EXPECT_EQ(middleOf(*snapshot), (platform::Rgba8{200, 0, 0, 255})) << "a picture of the screen the user saw";
  // The presentation layer gives the place on screen at this moment, while frame() already gives
  // the end of the slide. A view 320 wide rests with its centre at 160, so one width to the right
  // is 480.
  EXPECT_DOUBLE_EQ(mapScreen->map->view()->layer().presentation().position.x, 320 + 160) << "starts off screen";
  EXPECT_DOUBLE_EQ(snapshot->layer().presentation().position.x, 160);
  // The picture moves at a third of the map's distance: 320 / 3 is about 106.7 points to the left.
  EXPECT_EQ(snapshot->frame(), platform::Rect(-320.0 / 3, 0, 320, 480)) << "slides a third of the way out";
  // Partway through, the centre must lie strictly between its start at 480 and its end at 160.
  // After another 0.2 the slide must be over.
  wait(0.15);
  const double midway = mapScreen->map->view()->layer().presentation().position.x;
  EXPECT_GT(midway, 160);
  EXPECT_LT(midway, 480);
  wait(0.2);
  EXPECT_EQ(snapshot->superview(), nullptr) << "the picture goes when the slide ends";
  EXPECT_EQ(mapScreen->map->view()->frame(), platform::Rect(0, 0, 320, 480));
}

TEST_F(ReverseAnimatedTransitions, TheScreensReturnSlidingInFromTheLeftUnderAPictureOfTheMap) {
  navigation->pushViewController(list, false);
  navigation->pushViewController(detail, false);
  // Pushed without animation, so the screens are hidden at once and no picture is left over to be
  // mistaken for the one from the pop.
  ReverseAnimated::pushMapViewControllerAnimated(*navigation, false);
  ASSERT_EQ(navigation->viewControllers(), Controllers{mapScreen->map});

  ReverseAnimated::popMapViewControllerAnimated(*navigation, true);
  EXPECT_EQ(navigation->viewControllers(), (Controllers{mapScreen->map, list, detail}));
  EXPECT_TRUE(mapScreen->stacked.empty());
  auto snapshot = topmostPicture();
  ASSERT_NE(snapshot, nullptr) << "the picture lies on top";
  EXPECT_EQ(middleOf(*snapshot), (platform::Rgba8{0, 128, 0, 255})) << "a picture of the map";
  // The returning screen starts a third of the width to the left: 160 - 106.7 is about 53.3. The
  // sum is not exact in floating point, hence the tolerance.
  EXPECT_NEAR(detail->view()->layer().presentation().position.x, 160 - 320.0 / 3, 1e-9);
  EXPECT_EQ(snapshot->frame(), platform::Rect(320, 0, 320, 480)) << "slides out to the right";
  wait(0.35);
  EXPECT_EQ(snapshot->superview(), nullptr);
  EXPECT_EQ(detail->view()->frame(), platform::Rect(0, 0, 320, 480));
}

TEST_F(ReverseAnimatedTransitions, WithoutHiddenScreensThePopStillSlidesThePictureAway) {
  // No screen was ever hidden, so the stack stays as it is, but the picture must still be made,
  // slide out and be removed.
  ReverseAnimated::popMapViewControllerAnimated(*navigation, true);
  EXPECT_EQ(navigation->viewControllers(), Controllers{mapScreen->map});
  auto snapshot = topmostPicture();
  ASSERT_NE(snapshot, nullptr);
  EXPECT_EQ(snapshot->frame(), platform::Rect(320, 0, 320, 480));
  wait(0.35);
  EXPECT_EQ(snapshot->superview(), nullptr);
}

TEST_F(ReverseAnimatedTransitions, BeforeIOS7TheCoveredPictureMovesTheWholeWidth) {
  // Passing a device in lets the test choose the system version without touching the shared one.
  const GVDevice iOS6("iPhone", "6.1", platform::UserDefaults::standard());
  navigation->pushViewController(list, false);
  ReverseAnimated::pushMapViewControllerAnimated(*navigation, true, &iOS6);
  auto pushed = bottommostPicture();
  ASSERT_NE(pushed, nullptr);
  // Under 6.1 the picture moves the full 320, where the default device above moves it about 106.7.
  EXPECT_EQ(pushed->frame(), platform::Rect(-320, 0, 320, 480));
  wait(0.35);
  ReverseAnimated::popMapViewControllerAnimated(*navigation, true, &iOS6);
  // The returning screen also starts a whole width to the left, at 160 - 320 = -160.
  EXPECT_DOUBLE_EQ(list->view()->layer().presentation().position.x, 160 - 320);
}

TEST_F(ReverseAnimatedTransitions, NothingHappensWithoutAMapScreen) {
  navigation->pushViewController(list, false);
  // Clears the map screen after the push, so the stack holds two controllers that a wrong
  // transition could disturb.
  ReverseAnimated::setMapScreen({});
  ReverseAnimated::pushMapViewControllerAnimated(*navigation, true);
  EXPECT_EQ(navigation->viewControllers(), (Controllers{mapScreen->map, list}));
  EXPECT_TRUE(mapScreen->stacked.empty());
}

}  // namespace
