/*
 * Looks images up by name in a folder of generated files and checks which file is taken, what
 * scale and size it reports, and what comes back when there is no file. The fixture points the
 * resource locator at its folder and afterwards resets the locator and the screen scale, because
 * both outlive a single test. The two arrow files differ in colour, so a pixel tells which one was
 * loaded. Two tests stand outside the fixture: one covers colour images and caps, the other loads
 * resources through the main bundle.
 */
#include "platform/graphics/image_library.hpp"

#include <gtest/gtest.h>

#include "platform/graphics/bitmap_context.hpp"
#include "temp_dir.hpp"

namespace platform {
namespace {

// Resources in a temporary folder: "arrow" exists at 1× (red) and 2× (blue), "only2x" at 2×,
// "only1x" at 1×, "button" with no pressed or disabled variant.
class ImageLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    put("arrow.png", {10, 6}, 1, Color::rgb255(255, 0, 0));
    put("arrow@2x.png", {10, 6}, 2, Color::rgb255(0, 0, 255));
    put("only2x@2x.png", {8, 8}, 2, Color::rgb255(0, 255, 0));
    put("only1x.png", {8, 8}, 1, Color::rgb255(0, 255, 0));
    put("button.png", {20, 10}, 2, Color::rgb255(200, 200, 200));
    auto root = dir_.path();
    // The folder path is captured by value, so the locator does not refer to the fixture. An empty
    // result says that this spelling does not exist, and the library can then try the one with or
    // without @2x.
    setImageResourceLocator([root](std::string_view name, std::string_view type)
                                -> std::optional<std::filesystem::path> {
      auto path = root / (std::string(name) + "." + std::string(type));
      if (std::filesystem::exists(path)) return path;
      return std::nullopt;
    });
  }
  void TearDown() override {
    resetImageResourceLocator();
    setMainScreenScale(2);
  }
  void put(const std::string& file, Size size, double scale, Color color) {
    auto context = BitmapContext::create(size, scale);
    context->setFillColor(color);
    context->fillRect({0, 0, size.width, size.height});
    dir_.write(file, *context->makeImage()->pngData());
  }
  TempDir dir_;
};

TEST_F(ImageLibraryTest, ScreenScaleChoosesTheResource) {
  struct Case {
    double screenScale;
    const char* name;
    double imageScale;
    Size size;
  } cases[] = {
      {2, "arrow.png", 2, {10, 6}},   {1, "arrow.png", 1, {10, 6}},   {2, "arrow", 2, {10, 6}},
      {1, "only2x.png", 2, {8, 8}},   {2, "only1x.png", 1, {8, 8}},   {1, "arrow@2x.png", 1, {10, 6}},
  };
  for (const auto& c : cases) {
    setMainScreenScale(c.screenScale);
    auto image = imageNamed(c.name);
    ASSERT_TRUE(image) << c.name;
    EXPECT_FALSE(image->isPlaceholder()) << c.name;
    EXPECT_EQ(image->scale(), c.imageScale) << c.name << " on a " << c.screenScale << "x screen";
    EXPECT_EQ(image->size(), c.size) << c.name;
  }
  setMainScreenScale(2);
  EXPECT_EQ(imageNamed("arrow.png")->pixelAt(0, 0), (Rgba8{0, 0, 255, 255})) << "the @2x file on a 2x screen";
  setMainScreenScale(1);
  EXPECT_EQ(imageNamed("arrow.png")->pixelAt(0, 0), (Rgba8{255, 0, 0, 255})) << "the 1x file on a 1x screen";
}

TEST_F(ImageLibraryTest, MissingNameGivesAPlaceholderAndIsLoggedOnce) {
  ::testing::internal::CaptureStderr();
  auto first = imageNamed("no_such_picture.png");
  auto second = imageNamed("no_such_picture.png");
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isPlaceholder());
  EXPECT_EQ(first->size(), (Size{32, 32}));
  // At scale 2 the 32-point placeholder has 64 × 64 pixels, which makes (32, 32) its middle.
  EXPECT_GT(first->pixelAt(32, 32).a, 0) << "the placeholder is visible";
  EXPECT_EQ(first, second);
  size_t mentions = 0;
  for (size_t at = log.find("no_such_picture"); at != std::string::npos; at = log.find("no_such_picture", at + 1)) {
    ++mentions;
  }
  EXPECT_EQ(mentions, 1u) << log;
  // The placeholder handed out above must not make the name count as present.
  EXPECT_FALSE(imageNamedIfPresent("no_such_picture.png"));
}

TEST_F(ImageLibraryTest, VariantNamesAndDerivedVariants) {
  EXPECT_EQ(pressedImageName("tab_home.png"), "tab_home_press.png");
  EXPECT_EQ(disabledImageName("tab_home.png"), "tab_home_disable.png");
  EXPECT_EQ(pressedImageName("tab_home@2x.png"), "tab_home_press@2x.png");
  EXPECT_EQ(pressedImageName("tab_home"), "tab_home_press");

  auto base = imageNamed("button.png");
  // The folder has no button_press.png or button_disable.png, so both looks have to be derived
  // from button.png.
  auto pressed = imageNamed(pressedImageName("button.png"));
  auto disabled = imageNamed(disabledImageName("button.png"));
  ASSERT_TRUE(pressed && disabled);
  EXPECT_FALSE(pressed->isPlaceholder());
  EXPECT_EQ(pressed->size(), base->size());
  EXPECT_LT(pressed->pixelAt(5, 5).r, base->pixelAt(5, 5).r) << "pressed looks darker";
  EXPECT_LT(disabled->pixelAt(5, 5).a, 255) << "disabled looks faded";
}

TEST(Image, ColorImageAndCaps) {
  auto dot = Image::withColor(Color::rgb255(10, 20, 30, 0.5));
  EXPECT_EQ(dot->size(), (Size{1, 1}));
  Rgba8 p = dot->pixelAt(0, 0);
  // The colour comes back without alpha multiplied in: 10 and not 5. Alpha is 0.5 × 255 = 127.5,
  // within the margin of 128.
  EXPECT_NEAR(p.r, 10, 1);
  EXPECT_NEAR(p.a, 128, 1);

  auto wide = Image::withColor(Color::black(), {21, 10});
  auto x = wide->resizableImage({0, 9.5, 0, 9.5});
  EXPECT_EQ(x->capInsets(), (EdgeInsets{0, 9.5, 0, 9.5}));
  // 21 - 10 - 1 leaves 10 for the right cap. A top cap of 0 gives a bottom inset of 0 too, not the
  // 9 that the same sum would give.
  auto s = wide->stretchableImage(10, 0);
  EXPECT_EQ(s->capInsets(), (EdgeInsets{0, 10, 0, 10})) << "right cap is what remains after one point";
  EXPECT_EQ(s->leftCapWidth(), 10);
  EXPECT_EQ(s->resizingMode(), ImageResizingMode::Stretch);
  EXPECT_FALSE(wide->isResizable());
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(ImageLibraryBundle, ResourceImagesLoadThroughTheMainBundle) {
  // This test does not use the fixture, so it sets both shared settings itself.
  resetImageResourceLocator();
  setMainScreenScale(2);
  auto bubble = imageNamed("popup_2.png");
  ASSERT_TRUE(bubble);
  EXPECT_FALSE(bubble->isPlaceholder()) << "resources/images/popup_2@2x.png";
  EXPECT_EQ(bubble->scale(), 2);
  EXPECT_EQ(bubble->size(), (Size{46, 32}));
  auto pressed = imageNamed(pressedImageName("icon_stop_browser_normal.png"));
  EXPECT_FALSE(pressed->isPlaceholder());
}

}  // namespace
}  // namespace platform
