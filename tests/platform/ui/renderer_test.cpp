// Rendering view trees: a golden picture of a small screen, and the effects one by one.
#include <gtest/gtest.h>

#include "platform/graphics/bitmap_context.hpp"
#include "platform/graphics/font.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/renderer.hpp"
#include "golden_image.hpp"
#include "ui_test_support.hpp"

using namespace platform;

namespace {

// A rounded blue button background with a darker rim, 20 × 30 points at 2×, stretchable in the middle.
ImageRef buttonBackground() {
  // 20 × 30 points at scale 2 make a bitmap of 40 × 60 pixels; the drawing below stays in points.
  auto context = BitmapContext::create({20, 30}, 2);
  context->setFillColor(Color::rgb255(20, 90, 200));
  // The dark shape goes first and fills the whole area. The lighter one on top is one point
  // smaller at the left, right and top, and what it leaves uncovered is the rim.
  context->fillRoundedRect(Rect(0, 0, 20, 30), 6);
  context->setFillColor(Color::rgb255(60, 140, 240));
  // The light part spans 1 to 15 from the top, so the lower half stays dark. Radius 5 is the outer
  // 6 less the one point of rim, which keeps the curves parallel.
  context->fillRoundedRect(Rect(1, 1, 18, 14), 5);
  // The caps are half the width and half the height, so the stretching happens in the middle and
  // the corners of radius 6 keep their shape on a 120 × 36 button.
  return context->makeImage()->stretchableImage(10, 15);
}

// A small pin icon: a red disc with a white dot.
ImageRef pinIcon() {
  auto context = BitmapContext::create({24, 24}, 2);
  context->setFillColor(Color::rgb255(220, 40, 40));
  // The disc keeps two points of transparent margin on each side. The dot is centred: 9 + 6 + 9 =
  // 24.
  context->fillEllipse(Rect(2, 2, 20, 20));
  context->setFillColor(Color::whiteColor());
  context->fillEllipse(Rect(9, 9, 6, 6));
  return context->makeImage();
}

// The content of the golden picture. A change to a frame, colour, text or font here alters the
// rendering, and the stored picture then has to be renewed with it.
class Screen : public ViewController {
 public:
  void viewDidLoad() override {
    auto root = view();
    root->setBackgroundColor(Color::rgb255(240, 240, 240));

    auto label = std::make_shared<Label>(Rect(12, 10, 296, 24));
    label->setText("北京市海淀区中关村大街27号");
    label->setFont(Font::systemFont(16));
    label->setTextColor(Color::rgb255(40, 40, 40));
    label->setShadowColor(Color::whiteColor());
    label->setShadowOffset({0, 1});
    root->addSubview(label);

    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setFrame(Rect(12, 50, 120, 36));
    button->setBackgroundImage(buttonBackground(), ControlStateNormal);
    button->setTitle("搜索周边", ControlStateNormal);
    button->setTitleColor(Color::whiteColor(), ControlStateNormal);
    button->titleLabel().setFont(Font::boldSystemFont(15));
    root->addSubview(button);

    auto icon = std::make_shared<ImageView>(pinIcon());
    // The button runs from 50 to 86, so a centre at 68 puts the icon on its midline.
    icon->setCenter({160, 68});
    root->addSubview(icon);

    auto panel = std::make_shared<View>(Rect(190, 44, 116, 90));
    panel->setBackgroundColor(Color::whiteColor());
    panel->layer().setCornerRadius(10);
    panel->layer().setBorderWidth(1);
    panel->layer().setBorderColor(Color::rgb255(200, 200, 200));
    panel->layer().setShadowColor(Color::black());
    panel->layer().setShadowOpacity(0.5);
    panel->layer().setShadowOffset({0, 3});
    panel->layer().setShadowRadius(4);
    // The path repeats the panel's bounds and its corner radius of 10. If one of them changes the
    // other must follow, or the shadow no longer fits the outline.
    panel->layer().setShadowPath(Path::roundedRect(panel->bounds(), 10));
    // In the panel's own coordinates: 100 wide with 8 on either side fills its 116 points.
    auto caption = std::make_shared<Label>(Rect(8, 8, 100, 40));
    caption->setText("收藏夹");
    caption->setTextAlignment(TextAlignment::Center);
    caption->setFont(Font::systemFont(14));
    panel->addSubview(caption);
    root->addSubview(panel);
  }
};

class RendererTest : public UiTest {};

}  // namespace

TEST_F(RendererTest, SmallScreenMatchesItsGoldenPicture) {
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 200));
  auto screen = std::make_shared<Screen>();
  screen->setTitle("地图");
  auto nav = std::make_shared<NavigationController>(screen);
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  // Lets pending work finish, so the picture shows the screen at rest.
  settle();
  auto image = Renderer::renderWindow(*window, 2);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 640);
  EXPECT_EQ(image->pixelHeight(), 400);
  // Text is drawn by the machine's fonts: small differences in anti-aliasing are allowed.
  EXPECT_TRUE(ui_golden::matches(*image, "small_screen", {24, 0.01}));
}

TEST_F(RendererTest, AlphaTransformsClippingAndCornersShowAsExpected) {
  // The tree is in no window; a snapshot needs only the root view.
  auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
  root->setBackgroundColor(Color::whiteColor());
  auto faded = std::make_shared<View>(Rect(0, 0, 50, 50));
  faded->setBackgroundColor(Color::black());
  // Black at half strength over white gives 127.5, hence 128 with a small tolerance below.
  faded->setAlpha(0.5);
  root->addSubview(faded);
  auto clipped = std::make_shared<View>(Rect(50, 50, 20, 20));
  clipped->setClipsToBounds(true);
  // Five times as wide and high as its parent, it would cover the root's lower right corner
  // without the clipping.
  auto overflow = std::make_shared<View>(Rect(0, 0, 100, 100));
  overflow->setBackgroundColor(Color::rgba(0, 0, 1));
  clipped->addSubview(overflow);
  root->addSubview(clipped);
  auto moved = std::make_shared<View>(Rect(0, 80, 10, 10));
  moved->setBackgroundColor(Color::rgba(1, 0, 0));
  // The frame stays at the left edge and the transform shifts the drawing to 80 to 90 across,
  // where pixel (85, 85) is tested.
  moved->setTransform(AffineTransform::translation(80, 0));
  root->addSubview(moved);
  auto round = std::make_shared<View>(Rect(0, 60, 30, 30));
  round->setBackgroundColor(Color::rgba(0, 1, 0));
  // Half the side of 30 makes a circle round (15, 75). The point (1, 61) is 14 away in both
  // directions, about 19.8 in all, and so outside the radius of 15.
  round->layer().setCornerRadius(15);
  root->addSubview(round);

  // At scale 1 one pixel is one point, so the positions below can be read off the frames.
  auto image = Renderer::snapshot(*root, 1);
  ASSERT_TRUE(image);
  EXPECT_NEAR(image->pixelAt(10, 10).r, 128, 2);               // half black over white
  EXPECT_EQ(image->pixelAt(60, 60), (Rgba8{0, 0, 255, 255}));  // inside the clip
  EXPECT_EQ(image->pixelAt(75, 75), (Rgba8{255, 255, 255, 255}));  // clipped away
  EXPECT_EQ(image->pixelAt(85, 85), (Rgba8{255, 0, 0, 255}));  // moved by its transform
  EXPECT_EQ(image->pixelAt(1, 61), (Rgba8{255, 255, 255, 255}));  // outside the round corner
  EXPECT_EQ(image->pixelAt(15, 75), (Rgba8{0, 255, 0, 255}));

  // Hidden views draw nothing; the snapshot shows the view's own bounds only.
  faded->setHidden(true);
  EXPECT_EQ(Renderer::snapshot(*root, 1)->pixelAt(10, 10), (Rgba8{255, 255, 255, 255}));
  // 20 points at scale 2 give 40 pixels: neither the root nor the oversized child widens the
  // picture.
  EXPECT_EQ(Renderer::snapshot(*clipped, 2)->pixelWidth(), 40);
}

TEST_F(RendererTest, DrawsAnimationsAsTheyAreAtTheClocksTime) {
  auto root = std::make_shared<View>(Rect(0, 0, 40, 10));
  root->setBackgroundColor(Color::whiteColor());
  auto block = std::make_shared<View>(Rect(0, 0, 10, 10));
  block->setBackgroundColor(Color::black());
  root->addSubview(block);
  // The linear curve makes the half-way position plain arithmetic: the centre goes from 5 to 35,
  // so it is at 20 after half the time and the block covers 15 to 25.
  View::animateWithDuration(1, 0, AnimationOptionCurveLinear, [&] { block->setCenter({35, 5}); });
  wait(0.5);
  // The centre property was already given its final value in the block above; the picture must
  // show where the animation has got to, not that end.
  auto image = Renderer::snapshot(*root, 1);
  EXPECT_EQ(image->pixelAt(2, 5).r, 255);   // left its start
  EXPECT_EQ(image->pixelAt(20, 5).r, 0);    // half way
  EXPECT_EQ(image->pixelAt(37, 5).r, 255);  // not there yet
}
