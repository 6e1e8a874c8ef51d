// The pressed and disabled looks of an image, as buttons show them for images without their own.
#include <gtest/gtest.h>

#include "platform/graphics/image.hpp"
#include "platform/graphics/image_library.hpp"

using namespace platform;

TEST(ImageLookTest, PressedDarkensAndDisabledFadesKeepingTransparencyAndCaps) {
  auto base = Image::withColor(Color::rgb255(200, 100, 50), {4, 4}, 2)->resizableImage({1, 1, 1, 1});
  auto pressed = pressedLookOfImage(*base);
  auto disabled = disabledLookOfImage(*base);
  ASSERT_TRUE(pressed && disabled);
  Rgba8 p = pressed->pixelAt(3, 3), d = disabled->pixelAt(3, 3);
  EXPECT_LT(p.r, 200);
  EXPECT_EQ(p.a, 255);
  EXPECT_LT(d.a, 255);
  EXPECT_GT(d.a, 0);
  EXPECT_EQ(pressed->scale(), 2);
  EXPECT_EQ(pressed->capInsets(), base->capInsets());

  auto clear = Image::withColor(Color::clear(), {2, 2});
  EXPECT_EQ(pressedLookOfImage(*clear)->pixelAt(0, 0).a, 0);  // the dark veil stays on the image
}
