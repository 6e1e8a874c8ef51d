/*
 * Checks text measurement against the font's own line height and checks the cap insets and colours
 * of images made by ImageResize. Expected sizes come from the font and from the unstretched
 * picture, not from fixed numbers, so they hold for whatever font and artwork are in use. One case
 * swaps the process-wide image locator for its own and puts it back before checking the result.
 */
#include <gtest/gtest.h>

#include "core/gv_nsstring.hpp"
#include "core/image_resize.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/graphics/bitmap_context.hpp"
#include "platform/graphics/image_library.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

TEST(GVNSString, MeasuresUnwrappedWithinABoxAndOnOneLine) {
  const auto font = platform::Font::systemFont(15);
  const double line = font->lineHeight();
  EXPECT_EQ(GVNSString::sizeWithFont(*font, ""), (platform::Size{0, 0}));
  // The text mixes Chinese and Latin letters, yet its height must be exactly one line.
  const auto oneLine = GVNSString::sizeWithFont(*font, "北京 Beijing");
  EXPECT_GT(oneLine.width, 0);
  EXPECT_DOUBLE_EQ(oneLine.height, line);

  // The box holds three and a half lines and the text has two, so the height must be two lines,
  // not the box's.
  const auto twoLines = GVNSString::sizeWithFont(*font, platform::Size{400, line * 3.5}, "第一行\n第二行");
  EXPECT_DOUBLE_EQ(twoLines.height, line * 2) << "a box taller than the text gives the text's height";
  // A truncating mode must still wrap while the box has height left; here 1000 points are
  // available.
  const auto wrapped = GVNSString::sizeWithFont(*font, platform::Size{60, 1000}, platform::LineBreakMode::TruncatingTail,
                                                "one two three four five six seven");
  EXPECT_LE(wrapped.width, 60);
  EXPECT_GT(wrapped.height, line);
  const auto cut = GVNSString::sizeWithFont(*font, platform::Size{60, line * 2}, "one two three four five six seven");
  EXPECT_DOUBLE_EQ(cut.height, line * 2) << "only the lines that fit count";

  // This overload takes a width alone. The same words wrapped in a box of this width above, but
  // here they must stay on one line.
  const auto single = GVNSString::sizeWithFont(*font, 60.0, platform::LineBreakMode::WordWrapping,
                                               "one two three four five six seven");
  EXPECT_DOUBLE_EQ(single.height, line) << "never more than one line";
  EXPECT_LE(single.width, 60);
}

TEST(ImageResize, StretchCapsLeaveTheMiddleTwoPoints) {
  auto plain = platform::imageNamedIfPresent("action_bg.png");
  ASSERT_TRUE(plain);
  const double w = plain->size().width;
  const double h = plain->size().height;
  struct Case {
    const char* name;
    std::shared_ptr<const platform::Image> image;
    platform::EdgeInsets insets;
  };
  // Insets run top, left, bottom, right, and the caps split all but two points evenly. A width of
  // 40 gives (40 - 2) / 2 = 19 on the left and right; the axis that is not stretched keeps 0.
  const std::vector<Case> cases = {
      {"x", ImageResize::xStretchImageWithName("action_bg.png"), {0, (w - 2) / 2, 0, (w - 2) / 2}},
      {"y", ImageResize::yStretchImageWithName("action_bg.png"), {(h - 2) / 2, 0, (h - 2) / 2, 0}},
      {"xy", ImageResize::xyStretchImageWithName("action_bg.png"), {(h - 2) / 2, (w - 2) / 2, (h - 2) / 2, (w - 2) / 2}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.image) << c.name;
    EXPECT_EQ(c.image->capInsets(), c.insets) << c.name;
    // The caps only mark what may stretch; the image's own size must not change.
    EXPECT_EQ(c.image->size(), plain->size()) << c.name;
  }
  EXPECT_EQ(ImageResize::xStretchImageWithName("no_such_image.png"), nullptr);
}

TEST(ImageResize, A21PointImageGetsCapsOfNineAndAHalf) {
  testsupport::TemporaryFolder folder;
  const auto file = folder.path() / "w21.png";
  ASSERT_TRUE(platform::writeFileAtomically(file, *platform::Image::withColor(platform::Color::black(), {21, 5})->pngData()).ok());
  // The locator is asked with the name already split at the dot: "w21.png" arrives as "w21" and
  // "png". The lambda holds a reference to file, so it must not stay installed after this test.
  platform::setImageResourceLocator([&](std::string_view name, std::string_view type) -> std::optional<std::filesystem::path> {
    if (name == "w21" && type == "png") return file;
    return std::nullopt;
  });
  auto image = ImageResize::xStretchImageWithName("w21.png");
  // Reset before the assertion, because a failing ASSERT returns at once and would leave the
  // locator in place.
  platform::resetImageResourceLocator();
  ASSERT_TRUE(image);
  // An odd width gives half points: (21 - 2) / 2 = 9.5 on both sides, which again leaves two.
  EXPECT_EQ(image->capInsets(), (platform::EdgeInsets{0, 9.5, 0, 9.5}));
}

TEST(ImageResize, ColourImagesAreOnePointOfTheColour) {
  auto image = ImageResize::createImageWithColor(platform::Color::rgba(1, 0, 0));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), (platform::Size{1, 1}));
  // Drawing into a context of one pixel is how the image's colour is read back.
  auto context = platform::BitmapContext::create({1, 1}, 1);
  context->drawImage(*image, platform::Rect(0, 0, 1, 1));
  const auto pixel = context->pixelAt(0, 0);
  EXPECT_EQ(pixel.r, 255);
  EXPECT_EQ(pixel.g, 0);
}

}  // namespace
