// View animations on a hand-driven clock: blocks, begin/commit, layer animations, transitions.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "platform/ui/renderer.hpp"
#include "platform/ui/view.hpp"
#include "ui_test_support.hpp"

using namespace platform;

namespace {

// Checks how view and layer animations move what is on screen while the model already holds its
// final value. Each test starts an animation, advances the clock with wait() and compares the
// presentation with a value worked out by hand, mostly on linear curves. Completions are kept in
// optionals or vectors, which tells a callback that has not come from one that reported false. The
// last test needs neither clock nor window: it checks the transform interpolation directly.
class AnimationTest : public UiTest {
 protected:
  // Reads the presentation, the state with running animations applied. v.alpha() would give the
  // model value, which jumps to the end at once.
  double alphaOnScreen(const View& v) const { return v.layer().presentation().opacity; }
  Point centerOnScreen(const View& v) const { return v.layer().presentation().position; }
};

}  // namespace

TEST_F(AnimationTest, BlockSetsTheModelAtOnceAndCompletesAfterItsDuration) {
  auto v = std::make_shared<View>(Rect(0, 0, 100, 100));
  // Empty until the completion runs, so EXPECT_FALSE(finished) below means "not called yet" and
  // says nothing about the flag inside.
  std::optional<bool> finished;
  View::animateWithDuration(1.0, 0, AnimationOptionCurveLinear, [&] {
    v->setAlpha(0);
    v->setCenter({150, 50});
  }, [&](bool f) { finished = f; });
  EXPECT_EQ(v->alpha(), 0);  // the model is the end value from the start
  EXPECT_EQ(alphaOnScreen(*v), 1);
  wait(0.25);
  EXPECT_NEAR(alphaOnScreen(*v), 0.75, 1e-9);
  // The centre starts at 50, the middle of a 100 point wide view, and heads for 150: a quarter of
  // the way is 50 + 0.25 * 100 = 75.
  EXPECT_NEAR(centerOnScreen(*v).x, 75, 1e-9);
  EXPECT_FALSE(finished);
  // Brings the clock to 0.99 s, just short of the end; the next wait passes it at 1.01 s.
  wait(0.74);
  EXPECT_FALSE(finished);
  wait(0.02);
  ASSERT_TRUE(finished);
  EXPECT_TRUE(*finished);
  EXPECT_EQ(alphaOnScreen(*v), 0);
  // A finished animation is taken off its layer, not left there holding the end value.
  EXPECT_TRUE(v->layer().animationKeys().empty());
}

TEST_F(AnimationTest, CurvesShapeTheProgressAndDelaysHoldTheStartValue) {
  auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
  View::animateWithDuration(1.0, 0.5, AnimationOptionCurveEaseIn, [&] { v->setAlpha(0); });
  wait(0.4);
  EXPECT_EQ(alphaOnScreen(*v), 1);  // still waiting
  // The clock stands at 1.0 s. Less the delay of 0.5 s, the animation is at 0.5, where a linear
  // curve would show exactly 0.5; more than 0.6 proves the slow start.
  wait(0.6);                        // half way through an ease-in: less than half done
  EXPECT_GT(alphaOnScreen(*v), 0.6);
  wait(1);
  EXPECT_EQ(alphaOnScreen(*v), 0);
  // Ease-out is ease-in run backwards, out(t) = 1 - in(1 - t), and at 0.5 both sides use the same
  // point.
  EXPECT_NEAR(applyCurve(AnimationCurve::EaseOut, 0.5), 1 - applyCurve(AnimationCurve::EaseIn, 0.5), 1e-6);
  EXPECT_NEAR(applyCurve(AnimationCurve::EaseInOut, 0.5), 0.5, 1e-6);
}

TEST_F(AnimationTest, BeginFromCurrentStateTakesOverARunningAnimation) {
  auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
  std::vector<std::string> completions;
  View::animateWithDuration(1.0, 0, AnimationOptionCurveLinear, [&] { v->setAlpha(0); },
                            [&](bool f) { completions.push_back(f ? "first finished" : "first interrupted"); });
  wait(0.5);
  ASSERT_NEAR(alphaOnScreen(*v), 0.5, 1e-9);
  // Starts from the 0.5 now on screen rather than from the model's 0.
  View::animateWithDuration(1.0, 0, AnimationOptionCurveLinear | AnimationOptionBeginFromCurrentState,
                            [&] { v->setAlpha(1); },
                            [&](bool f) { completions.push_back(f ? "second finished" : "second interrupted"); });
  EXPECT_NEAR(alphaOnScreen(*v), 0.5, 1e-9);  // no jump
  settle();
  // Taking over the property ends the first animation early, so its completion gets false. It
  // comes once, and well before the second one finishes.
  EXPECT_EQ(completions, std::vector<std::string>{"first interrupted"});
  wait(0.5);
  // Half way from 0.5 to 1 is 0.75. Starting from the model's 0 would give 0.5 here.
  EXPECT_NEAR(alphaOnScreen(*v), 0.75, 1e-9);
  wait(0.6);
  EXPECT_EQ(completions, (std::vector<std::string>{"first interrupted", "second finished"}));

  // Without the option the new animation starts from the value the old one was heading to.
  View::animateWithDuration(1.0, 0, AnimationOptionCurveLinear, [&] { v->setAlpha(0); });
  wait(0.5);
  View::animateWithDuration(1.0, 0, AnimationOptionCurveLinear, [&] { v->setAlpha(1); });
  // The model was already 0 when the second block ran, so the picture jumps from 0.5 to 0 before
  // fading in again.
  EXPECT_NEAR(alphaOnScreen(*v), 0, 1e-9);
}

TEST_F(AnimationTest, BeginCommitAppliesSettingsGivenAfterTheChangesAndTellsTheDelegate) {
  auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
  // The type of the delegate doesn't matter here; a plain int is enough to count its owners.
  auto delegate = std::make_shared<int>(0);
  std::string stoppedName;
  std::optional<bool> stoppedFinished;
  void* stoppedContext = nullptr;
  int context = 42;
  View::beginAnimations("fade", &context);
  // Changed before duration, curve and delegate are given. The settings therefore have to be
  // applied to the whole block at the commit, not picked up as each property changes.
  v->setAlpha(0.2);
  View::setAnimationDuration(2.0);
  View::setAnimationCurve(AnimationCurve::Linear);
  View::setAnimationDelegate(delegate);
  View::setAnimationDidStopSelector([&](const std::string& name, bool finished, void* ctx) {
    stoppedName = name;
    stoppedFinished = finished;
    stoppedContext = ctx;
  });
  View::commitAnimations();
  wait(1.0);
  // Half of the 2 s have passed on the way from 1 to 0.2: 1 - 0.5 * 0.8 = 0.6.
  EXPECT_NEAR(alphaOnScreen(*v), 0.6, 1e-9);
  EXPECT_FALSE(stoppedFinished);
  wait(1.1);
  EXPECT_EQ(stoppedName, "fade");
  EXPECT_EQ(stoppedFinished, true);
  // The context pointer is handed back as it was given; the test compares the address, not the 42
  // behind it.
  EXPECT_EQ(stoppedContext, &context);
  EXPECT_EQ(delegate.use_count(), 1);  // the animation let its delegate go

  // Without a delegate the did-stop callback is not called.
  bool called = false;
  // The delegate of the block before must not carry over to this one, or the callback would run.
  View::beginAnimations("quiet");
  View::setAnimationDidStopSelector([&](const std::string&, bool, void*) { called = true; });
  v->setAlpha(1);
  View::commitAnimations();
  wait(1);
  EXPECT_FALSE(called);
}

TEST_F(AnimationTest, LayerAnimationsLeaveTheModelAndCanAllBeRemoved) {
  auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
  std::optional<bool> stopped;
  BasicAnimation spin;
  spin.property = LayerProperty::Transform;
  // Both ends are given explicitly, so the animation doesn't depend on the model's transform,
  // which stays the identity throughout.
  spin.fromValue = AffineTransform();
  spin.toValue = AffineTransform::scaling(2, 2);
  spin.duration = 1;
  spin.didStop = [&](bool f) { stopped = f; };
  v->layer().addAnimation(spin, "grow");
  BasicAnimation blink;
  blink.property = LayerProperty::Opacity;
  blink.fromValue = 0.0;
  blink.toValue = 1.0;
  blink.duration = 0.5;
  // Repeats without end, so this animation goes away only when it is removed.
  blink.repeatCount = std::numeric_limits<double>::infinity();
  v->layer().addAnimation(blink, "blink");
  wait(0.5);
  // Half way between a scale of 1 and of 2.
  EXPECT_NEAR(v->layer().presentation().transform.a, 1.5, 1e-9);
  EXPECT_TRUE(v->transform().isIdentity());
  wait(0.6);
  EXPECT_EQ(stopped, true);
  EXPECT_TRUE(v->layer().presentation().transform.isIdentity());  // back to the model
  // The animation under "grow" has run its 1 s and is gone, while the repeating one is left.
  EXPECT_EQ(v->layer().animationKeys(), std::vector<std::string>{"blink"});  // still repeating

  stopped.reset();
  v->layer().addAnimation(spin, "grow");
  v->layer().removeAllAnimations();
  settle();
  // Removal before the end reports false, where running to the end reported true above.
  EXPECT_EQ(stopped, false);
  EXPECT_TRUE(v->layer().animationKeys().empty());
  // The blink changed the presentation alone, so without it the view shows its model value, 1.
  EXPECT_EQ(alphaOnScreen(*v), 1);
}

TEST_F(AnimationTest, WithAnimationsOffChangesAreImmediateAndCompletionsStillRun) {
  auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
  // This switch is static and holds for views in general, so it has to be turned on again below or
  // later tests would run without animations.
  View::setAnimationsEnabled(false);
  std::optional<bool> finished;
  View::animateWithDuration(5.0, [&] { v->setAlpha(0.3); }, [&](bool f) { finished = f; });
  EXPECT_EQ(alphaOnScreen(*v), 0.3);
  EXPECT_FALSE(finished);  // not from inside the call
  // The completion is delivered here and not after the 5 s asked for, since nothing was animated.
  settle();
  EXPECT_EQ(finished, true);
  View::setAnimationsEnabled(true);

  finished.reset();
  // The inner block suppresses the animation of the outer one. With nothing left to animate, the
  // outer completion doesn't wait for its 1 s.
  View::animateWithDuration(1.0, [&] { View::performWithoutAnimation([&] { v->setAlpha(1); }); },
                            [&](bool f) { finished = f; });
  EXPECT_EQ(alphaOnScreen(*v), 1);
  settle();
  EXPECT_EQ(finished, true);
}

TEST_F(AnimationTest, LayoutOptionAnimatesTheLayoutAndAnimatedViewsIgnoreTouchesUnlessAllowed) {
  struct Sized : View {
    using View::View;
    std::shared_ptr<View> child = std::make_shared<View>();
    // The child's width follows the parent only through layout, so it can animate only if the
    // layout runs within the animation.
    void layoutSubviews() override { child->setFrame(Rect(0, 0, bounds().width(), 10)); }
  };
  auto window = makeWindow();
  auto v = std::make_shared<Sized>(Rect(0, 0, 100, 100));
  v->addSubview(v->child);
  window->addSubview(v);
  // Gives the child its starting width of 100; without this there would be no old width to animate
  // from.
  v->layoutIfNeeded();
  View::animateWithDuration(1.0, 0, AnimationOptionCurveLinear | AnimationOptionLayoutSubviews,
                            [&] { v->setBounds(Rect(0, 0, 200, 100)); });
  // The option made the layout run inside the call, so the model already has the new width.
  EXPECT_EQ(v->child->frame().width(), 200);
  wait(0.5);
  // Half way from 100 to 200.
  EXPECT_NEAR(v->child->layer().presentation().bounds.width(), 150, 1e-9);
  // The touch falls through the animating view to the window behind it, rather than reaching the
  // child.
  EXPECT_EQ(window->hitTest({10, 5}, nullptr), window.get());  // animating: no touches
  wait(1);
  EXPECT_EQ(window->hitTest({10, 5}, nullptr), v->child.get());
  View::animateWithDuration(1.0, 0, AnimationOptionAllowUserInteraction, [&] { v->child->setAlpha(0.5); });
  EXPECT_EQ(window->hitTest({10, 5}, nullptr), v->child.get());
}

TEST_F(AnimationTest, TransitionsShowTheOldPictureGivingWayAndThenComplete) {
  auto container = std::make_shared<View>(Rect(0, 0, 20, 20));
  container->setBackgroundColor(Color::rgba(1, 0, 0));
  std::optional<bool> finished;
  View::transitionWithView(*container, 1.0, AnimationOptionTransitionCrossDissolve | AnimationOptionCurveLinear,
                           [&] { container->setBackgroundColor(Color::rgba(0, 0, 1)); },
                           [&](bool f) { finished = f; });
  // At half of a linear cross-dissolve red has faded to 0.5 and blue has risen to 0.5, about 128
  // of 255 each.
  wait(0.5);
  auto mid = Renderer::snapshot(*container, 1);
  Rgba8 p = mid->pixelAt(10, 10);
  EXPECT_NEAR(p.r, 128, 10);
  EXPECT_NEAR(p.b, 128, 10);
  wait(0.6);
  EXPECT_EQ(finished, true);
  EXPECT_EQ(Renderer::snapshot(*container, 1)->pixelAt(10, 10), (Rgba8{0, 0, 255, 255}));

  // Replacing one view by another with a flip.
  auto front = std::make_shared<View>(Rect(0, 0, 20, 20));
  auto back = std::make_shared<View>(Rect(0, 0, 20, 20));
  container->addSubview(front);
  // Cleared because the first transition left it true, which would let the last check pass by
  // itself.
  finished.reset();
  View::transitionFromView(*front, back, 0.5, AnimationOptionTransitionFlipFromLeft, [&](bool f) { finished = f; });
  // The views are exchanged during the call itself; the flip that follows concerns the picture.
  EXPECT_EQ(front->superview(), nullptr);
  EXPECT_EQ(back->superview(), container.get());
  wait(0.6);
  EXPECT_EQ(finished, true);
}

TEST(TransformInterpolationTest, TurnsScalesAndMovesPartWayWithoutCollapsing) {
  // interpolate() returns a variant, and std::get throws if it holds anything but a transform.
  auto at = [](const AffineTransform& from, const AffineTransform& to, double t) {
    return std::get<AffineTransform>(interpolate(from, to, t));
  };
  auto near = [](const AffineTransform& x, const AffineTransform& y) {
    return std::abs(x.a - y.a) < 1e-9 && std::abs(x.b - y.b) < 1e-9 && std::abs(x.c - y.c) < 1e-9 &&
           std::abs(x.d - y.d) < 1e-9 && std::abs(x.tx - y.tx) < 1e-9 && std::abs(x.ty - y.ty) < 1e-9;
  };
  const double quarter = std::numbers::pi / 2;
  // Half of 90 degrees must be a true 45 degree turn, with a = 0.707. Blending the matrix entries
  // one by one would give a = 0.5 and shrink the view.
  EXPECT_TRUE(near(at(AffineTransform(), AffineTransform::rotation(quarter), 0.5), AffineTransform::rotation(quarter / 2)));
  // Half a turn keeps its size all the way.
  AffineTransform half = at(AffineTransform(), AffineTransform::rotation(std::numbers::pi * 0.9), 0.5);
  // The determinant is the factor by which the area changes. The turn is 162 degrees, and blending
  // its entries half way would leave about 0.024 instead of 1, a view collapsed almost to nothing.
  EXPECT_NEAR(half.a * half.d - half.b * half.c, 1, 1e-9);
  // Each axis goes its own way: 1 to 2 gives 1.5, and 1 to 3 gives 2.
  EXPECT_TRUE(near(at(AffineTransform::scaling(1, 1), AffineTransform::scaling(2, 3), 0.5), AffineTransform::scaling(1.5, 2)));
  EXPECT_TRUE(near(at(AffineTransform(), AffineTransform::translation(10, -4), 0.25), AffineTransform::translation(2.5, -1)));
  // A scaled and turned transform comes back whole at the ends.
  AffineTransform combined = AffineTransform::scaling(2, 0.5).rotated(0.3).translated(5, 6);
  EXPECT_TRUE(near(at(AffineTransform(), combined, 1), combined));
  EXPECT_TRUE(near(at(combined, combined, 0.5), combined));
  // A mirrored transform has a determinant of -1, which no turn with positive scales can produce,
  // so the interpolation has to keep the sign.
  AffineTransform flipped = AffineTransform::scaling(-1, 1);
  EXPECT_TRUE(near(at(flipped, flipped, 0.3), flipped));
}
