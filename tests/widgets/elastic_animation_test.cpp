// The elastic pop-in on the hand-driven clock: its three stages in order, the view at full size
// at the end, the end action, and the object alive until then without an owner.
#include <gtest/gtest.h>

#include "tests/platform/ui/ui_test_support.hpp"
#include "widgets/gv_elastic_animation.hpp"

using namespace platform;

namespace {

class ElasticAnimationTest : public UiTest {};

double modelScale(const View& view) { return view.transform().a; }
double shownScale(View& view) { return view.layer().presentation().transform.a; }

TEST_F(ElasticAnimationTest, StagesRunInOrderAndTheObjectLivesUntilTheEnd) {
  auto window = makeWindow();
  auto bubble = std::make_shared<View>(Rect(100, 100, 80, 40));
  window->addSubview(bubble);
  int ended = 0;
  std::weak_ptr<GVElasticAnimation> watch;
  {
    auto animation = std::make_shared<GVElasticAnimation>();
    watch = animation;
    animation->startAnimation(bubble, Point{40, 40}, [&] { ++ended; });
  }  // the caller lets go at once
  EXPECT_FALSE(watch.expired());
  EXPECT_DOUBLE_EQ(modelScale(*bubble), 1.11);  // stage 1 heads for 111 %

  // Stage 1 (0.133 s): from 12 % up towards 111 %.
  wait(0.01);
  EXPECT_LT(shownScale(*bubble), 0.3);
  wait(0.06);
  const double rising = shownScale(*bubble);
  EXPECT_GT(rising, 0.3);
  EXPECT_LT(rising, 1.11);
  // Stage 2 (0.083 s) heads for 95 %.
  wait(0.07);
  EXPECT_DOUBLE_EQ(modelScale(*bubble), 0.95);
  EXPECT_EQ(ended, 0);
  // Stage 3 (0.083 s) back to full size.
  wait(0.09);
  EXPECT_TRUE(bubble->transform().isIdentity());
  EXPECT_EQ(ended, 0);
  EXPECT_FALSE(watch.expired());
  wait(0.1);
  EXPECT_EQ(ended, 1);
  EXPECT_TRUE(bubble->transform().isIdentity());
  EXPECT_DOUBLE_EQ(shownScale(*bubble), 1.0);
  EXPECT_TRUE(watch.expired()) << "the animation lets itself go at the end";
}

TEST_F(ElasticAnimationTest, InterruptedStagesStillEndAtFullSizeWithoutAnAction) {
  auto window = makeWindow();
  auto bubble = std::make_shared<View>(Rect(0, 0, 50, 50));
  window->addSubview(bubble);
  std::weak_ptr<GVElasticAnimation> watch;
  {
    auto animation = std::make_shared<GVElasticAnimation>();
    watch = animation;
    animation->startAnimation(bubble, Point{25, 50});  // no action
  }
  wait(0.02);
  // Something else cuts every running animation short: each stop starts the next stage anyway.
  bubble->layer().removeAllAnimations();
  wait(0.02);
  bubble->layer().removeAllAnimations();
  wait(0.5);
  EXPECT_TRUE(bubble->transform().isIdentity());
  EXPECT_TRUE(watch.expired());
}

TEST_F(ElasticAnimationTest, UpdateFrameScalesAboutTheAnchor) {
  auto view = std::make_shared<View>(Rect(100, 200, 80, 40));
  auto animation = std::make_shared<GVElasticAnimation>();
  animation->startAnimation(view, Point{40, 40});
  view->setTransform(AffineTransform::identity());
  animation->updateFrame(0.5);
  EXPECT_EQ(view->frame(), Rect(120, 220, 40, 20));
  animation->updateFrame(1);
  EXPECT_EQ(view->frame(), Rect(100, 200, 80, 40));
  wait(0.5);
}

}  // namespace
