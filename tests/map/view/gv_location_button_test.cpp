// The locate button on the hand-driven clock: which image or spinner its foreground shows as
// fixes come and go and images are given, and the shrink-and-grow swap between them.
#include "map/view/gv_location_button.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "platform/graphics/color.hpp"
#include "tests/platform/ui/ui_test_support.hpp"

namespace {

using platform::ImageRef;

// The button sits in a window and time moves only through wait(), so a swap can be stopped and
// looked at part of the way through.
class GVLocationButtonTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    window_ = makeWindow();
    button_ = std::make_shared<GVLocationButton>(platform::Rect(10, 400, 40, 40));
    window_->addSubview(button_);
  }
  void TearDown() override {
    // Both references are dropped before UiTest::TearDown, while the base fixture is still in
    // place.
    window_.reset();
    button_.reset();
    UiTest::TearDown();
  }

  // Reads the presentation layer, which holds the scale as animated at this moment; the view's own
  // transform already holds the target value while an animation runs.
  double shownScale() const { return button_->foregroundImageView().layer().presentation().transform.a; }
  // Both conditions are needed: an indicator that animates while hidden is not a spinner the user
  // sees.
  bool spinning() const { return button_->indicatorView().isAnimating() && !button_->indicatorView().isHidden(); }

  // Two separate images, so that a check can tell which of them is shown or stored.
  const ImageRef located = platform::Image::withColor(platform::Color::rgb255(40, 120, 240), {30, 30});
  const ImageRef following = platform::Image::withColor(platform::Color::rgb255(240, 120, 40), {30, 30});
  std::shared_ptr<platform::Window> window_;
  std::shared_ptr<GVLocationButton> button_;
};

TEST_F(GVLocationButtonTest, ForegroundAndSpinnerLayout) {
  EXPECT_EQ(button_->foregroundImageView().frame(), platform::Rect(2, 1, 36, 36));
  // The foreground is 36 points square, so its own centre is (18, 18) and the spinner belongs at
  // (18, 19).
  EXPECT_EQ(button_->indicatorView().center(), (platform::Point{18, 19})) << "one point below the centre";
  EXPECT_EQ(button_->indicatorView().activityIndicatorViewStyle(), platform::ActivityIndicatorViewStyle::Gray);
  EXPECT_TRUE(button_->indicatorView().isHidden()) << "hidden while stopped";
  EXPECT_FALSE(button_->locationValid());
}

// Each step acts, lets time pass for the whole swap, and checks what the foreground shows.
TEST_F(GVLocationButtonTest, StatesAndImages) {
  // The steps share one button and each starts from the state the step before left, so their order
  // matters.
  const struct Step {
    const char* name;
    std::function<void(GVLocationButton&)> act;
    ImageRef shown;
    bool spinner;
    // What the button remembers, which differs from what it shows while there is no fix: after the
    // first step nothing is shown, but the located image is stored for the next fix.
    ImageRef stored;
    bool swaps;  // a shrink starts at once
  } steps[] = {
      {"an image before any fix shrinks away to the spinner",
       [&](GVLocationButton& b) { b.setImage(located, platform::ControlStateNormal); }, nullptr, true, located, true},
      {"an image given while the spinner runs waits",
       [&](GVLocationButton& b) { b.setImage(following, platform::ControlStateHighlighted); }, nullptr, true,
       following, false},
      {"a valid fix brings the last image back and stops the spinner",
       [&](GVLocationButton& b) { b.setLocationValid(true); }, following, false, following, true},
      {"with a fix a new image replaces the old", [&](GVLocationButton& b) { b.setImage(located, 0); }, located,
       false, located, true},
      {"losing the fix shrinks the image away and spins", [&](GVLocationButton& b) { b.setLocationValid(false); },
       nullptr, true, located, true},
      {"the fix again", [&](GVLocationButton& b) { b.setLocationValid(true); }, located, false, located, true},
      {"not animated: shown at once", [&](GVLocationButton& b) { b.setImageAnimated(following, false); }, following,
       false, following, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act(*button_);
    // Checked before any time passes: a swap sets the shrunken transform at once, whereas a stored
    // or directly shown image leaves the identity.
    EXPECT_EQ(!button_->foregroundImageView().transform().isIdentity(), step.swaps);
    wait(GVLocationButton::kShrinkSeconds + GVLocationButton::kGrowSeconds + 0.05);
    EXPECT_EQ(button_->foregroundImageView().image(), step.shown);
    EXPECT_EQ(spinning(), step.spinner);
    EXPECT_EQ(button_->foregroundImage(), step.stored);
    EXPECT_TRUE(button_->foregroundImageView().transform().isIdentity());
    EXPECT_DOUBLE_EQ(shownScale(), 1);
    EXPECT_FALSE(button_->imageForState(platform::ControlStateNormal)) << "the button itself draws no image";
  }
}

TEST_F(GVLocationButtonTest, SwapShrinksThenGrows) {
  button_->setLocationValid(true);
  button_->setImageAnimated(located, false);
  // Lets the swap begun by the new fix run out, so that the times below count from setImage alone.
  wait(0.6);
  button_->setImage(following, platform::ControlStateNormal);
  wait(0.1);
  EXPECT_LT(shownScale(), 1);
  EXPECT_GT(shownScale(), GVLocationButton::kShrunkScale);
  EXPECT_EQ(button_->foregroundImageView().image(), located) << "the old image shrinks";
  // The checks fall at 0.1, 0.21, 0.36 and 0.56 seconds after setImage: shrinking, just past the
  // swap, growing, and at rest. Changing the shrink or grow duration means choosing these waits
  // again.
  wait(0.11);
  EXPECT_EQ(button_->foregroundImageView().image(), following) << "swapped at the smallest";
  EXPECT_LT(shownScale(), 0.2);
  wait(0.15);
  EXPECT_GT(shownScale(), 0.2);
  EXPECT_LT(shownScale(), 1);
  wait(0.2);
  EXPECT_DOUBLE_EQ(shownScale(), 1);

  // Unchanged validity starts nothing.
  button_->setLocationValid(true);
  EXPECT_TRUE(button_->foregroundImageView().transform().isIdentity());
}

TEST_F(GVLocationButtonTest, ACutShortShrinkGrowsBackAtOnce) {
  button_->setLocationValid(true);
  button_->setImage(located, platform::ControlStateNormal);
  wait(0.05);
  // Removing the animations ends the shrink early. The new image must still arrive and the scale
  // return to 1, or the button would stay small with the old image.
  button_->foregroundImageView().layer().removeAllAnimations();
  settle();
  EXPECT_EQ(button_->foregroundImageView().image(), located);
  EXPECT_TRUE(button_->foregroundImageView().transform().isIdentity());
  EXPECT_DOUBLE_EQ(shownScale(), 1);
}

TEST_F(GVLocationButtonTest, QuickSuccessionEndsOnTheLastImage) {
  button_->setLocationValid(true);
  wait(0.6);
  button_->setImage(located, platform::ControlStateNormal);
  // The second image comes while the first shrink is still running, so the swap must take the
  // latest image and not the one it started with.
  wait(0.05);
  button_->setImage(following, platform::ControlStateNormal);
  wait(0.6);
  EXPECT_EQ(button_->foregroundImageView().image(), following);
  EXPECT_TRUE(button_->foregroundImageView().transform().isIdentity());
  EXPECT_DOUBLE_EQ(shownScale(), 1);
}

TEST_F(GVLocationButtonTest, OnlyTheMainThreadMayChangeIt) {
  // The threadsafe style runs the death test in a freshly started process instead of a bare fork,
  // which matters because the statement starts a thread of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(std::thread([&] { button_->setLocationValid(true); }).join(),
               "GVLocationButton::setLocationValid must be called on the main thread");
}

}  // namespace
