// The bitmaps the view makes for the engine: bubble and road-name sizes by the metrics, the
// kinds' bubbles, a missing pin, the arrows' compass texts and the image decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/graphics/attributed_string.hpp"
#include "platform/graphics/bitmap_context.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "streetview/view/sv_label_bitmaps.hpp"

namespace {

using namespace svbitmaps;

// The label's measured width, as the bubble rounds it.
int labelWidth(const char* text, double fontSize) {
  const platform::AttributedString s(text, platform::TextAttributes{platform::Font::boldSystemFont(fontSize), platform::Color::whiteColor(), std::nullopt});
  // Adding 0.5 before rounding sends a whole width up as well: 64.0 becomes 64.5 and rounds to 65,
  // as does 64.2. The 1e6 bounds leave the text room to stay on one line.
  return static_cast<int>(std::round(platform::sizeOfAttributedString(s, {1e6, 1e6}).width + 0.5));
}

// The length is in bytes, not characters: the four characters of "长江中路" count as 12 in UTF-8.
SVLabelTextureRecord label(const char* text, int32_t kind) {
  SVLabelTextureRecord record;
  record.text = text;
  record.textLength = static_cast<int32_t>(std::strlen(text));
  record.kind = kind;
  return record;
}

class LabelBitmapsTest : public ::testing::Test {
 protected:
  // The locator and the image cache outlive a test, so both are put back here; otherwise images
  // missing in one test could stay missing in the next.
  void TearDown() override {
    platform::resetImageResourceLocator();
    platform::purgeNamedImageCache();
  }
};

TEST_F(LabelBitmapsTest, BubblesTakeTheirKindsMetrics) {
  const auto pin = platform::imageNamedIfPresent(kMarkerPin);
  const auto linkPin = resourceImage(kLinkMarkerPin);
  // Both pins must exist before the table is built, because its heights read them.
  ASSERT_TRUE(pin);
  ASSERT_TRUE(linkPin);
  const char* text = "长江中路";
  const struct {
    int32_t kind;
    bool retina;
    int width, height;
  } cases[] = {
      // Marker names (any kind but 2 and 3): W + 3m + enter icon; bubble + pin + m.
      {0, false, labelWidth(text, 16) + 9 + 12, 26 + pin->pixelHeight() + 3},
      {1, false, labelWidth(text, 16) + 9 + 12, 26 + pin->pixelHeight() + 3},
      {0, true, labelWidth(text, 32) + 18 + 24, 52 + pin->pixelHeight() + 6},
      // Entrances: W + 4m + both icons − 2; bubble + m, no pin.
      {2, false, labelWidth(text, 16) + 16 + 10 + 20 - 2, 30 + 4},
      {2, true, labelWidth(text, 32) + 32 + 20 + 40 - 2, 60 + 8},
      // Link markers: W + 4m + both icons; room for the whole pin.
      {3, false, labelWidth(text, 16) + 16 + 10 + 20, 26 + linkPin->pixelHeight() + 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << (c.retina ? " 2x" : " 1x"));
    SVLabelTextureRecord record = label(text, c.kind);
    createLabelTexture(record, c.retina);
    // Stops here on null, since the scan below reads the pixels.
    ASSERT_TRUE(record.pixels);
    EXPECT_EQ(record.width, c.width);
    EXPECT_EQ(record.height, c.height);
    // Something is drawn: the bubble's background under the text.
    bool opaque = false;
    // Scans the row a quarter of the way down for one pixel with alpha above zero. For kind 2 at
    // 1x the height is 34, so row 8 is read, well inside the 30-high bubble. The index takes rows
    // as packed, four bytes a pixel with alpha last.
    for (int x = 0; x < record.width && !opaque; ++x) opaque = record.pixels[(size_t(record.height / 4) * size_t(record.width) + size_t(x)) * 4 + 3] > 0;
    EXPECT_TRUE(opaque);
    std::free(record.pixels);
  }
}

TEST_F(LabelBitmapsTest, AMissingPinGivesAnEmptyRecord) {
  platform::setImageResourceLocator([](std::string_view name, std::string_view type) -> std::optional<std::filesystem::path> {
    if (name.starts_with("marker_selected")) return std::nullopt;
    return std::nullopt;
  });
  // Without the purge, a pin cached by an earlier test could be served without asking the new
  // locator.
  platform::purgeNamedImageCache();
  SVLabelTextureRecord record = label("路口", 0);
  // A width other than zero shows that the call itself clears it.
  record.width = 7;
  createLabelTexture(record, false);
  EXPECT_EQ(record.pixels, nullptr);
  EXPECT_EQ(record.width, 0);
  EXPECT_EQ(record.height, 0);
}

// Cells are counted by character, not byte: "长江路" is nine bytes but three cells. Each cell takes
// 110 at 2x, and the last one drops its gap of 10, giving 320; "A1" at 1x gives 2 * 55 - 5 = 105.
TEST_F(LabelBitmapsTest, RoadNamesStandOneCharacterALine) {
  const struct {
    const char* name;
    bool retina;
    int width, height;
  } cases[] = {
      {"长江路", true, 100, 3 * 110 - 10},
      {"长江路", false, 50, 3 * 55 - 5},
      {"A1", false, 50, 2 * 55 - 5},
      {"", true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SVRoadNameRecord record;
    std::strncpy(record.name, c.name, sizeof(record.name) - 1);
    createRoadNameTexture(record, c.retina);
    EXPECT_EQ(record.bitmapWidth, c.width);
    EXPECT_EQ(record.bitmapHeight, c.height);
    EXPECT_EQ(record.pixels == nullptr, c.width == 0);
    if (record.pixels) {
      // White letters: some pixel of the first band is white and opaque.
      bool white = false;
      // The first width * width pixels are a square band at the top, 50 rows at 1x, which holds
      // the first character. Every non-empty case is taller than it is wide, so the scan stays
      // inside the buffer.
      for (int i = 0; i < c.width * c.width && !white; ++i) white = record.pixels[size_t(i) * 4] > 240 && record.pixels[size_t(i) * 4 + 3] > 240;
      EXPECT_TRUE(white);
    }
    // For the empty name this frees null, which does nothing.
    std::free(record.pixels);
  }
}

// The same arrow is made with and without text and the two are compared pixel by pixel, so blue
// that belongs to the arrow itself is not counted as text.
TEST_F(LabelBitmapsTest, ArrowsCarryTheirCompassTextInBlue) {
  auto plain = createIconWithText(12, kArrowImage, "");
  auto north = createIconWithText(4, kArrowImage, "北");
  ASSERT_TRUE(plain && north);
  EXPECT_EQ(north->iconId, 4);
  EXPECT_EQ(north->flag, 1);
  const auto image = resourceImage(kArrowImage);
  // The icon keeps the image's own pixel size; the text does not enlarge it.
  EXPECT_EQ(north->width, image->pixelWidth());
  EXPECT_EQ(north->height, image->pixelHeight());
  // The text's pixels: strongly blue where the plain arrow is not.
  int blueOnlyWithText = 0;
  for (int i = 0; i < north->width * north->height; ++i) {
    const uint8_t* t = north->pixels + size_t(i) * 4;
    const uint8_t* p = plain->pixels + size_t(i) * 4;
    const bool blue = t[2] > 150 && t[0] < 80 && t[3] > 200;
    const bool wasBlue = p[2] > 150 && p[0] < 80 && p[3] > 200;
    blueOnlyWithText += blue && !wasBlue;
  }
  // More than 50 pixels are asked for, so a few stray edge pixels cannot pass for a letter.
  EXPECT_GT(blueOnlyWithText, 50);
  std::free(plain->pixels);
  std::free(north->pixels);
  // With no arrow image there is no icon at all, even though a text was given.
  EXPECT_FALSE(createIconWithText(4, "VURNStreetView.bundle/no_such_arrow.png", "北"));
}

TEST(SVPlatformDecodeImage, DecodesPicturesAndLeavesTheOutputsAloneOtherwise) {
  auto context = platform::BitmapContext::createWithPixels(3, 2, platform::BitmapFormat::PremultipliedRGBA);
  // Half-transparent red tells premultiplied output from straight: 1 * 0.5 * 255 is about 128 in
  // both red and alpha, where straight red would stay 255.
  context->setFillColor(platform::Color::rgba(1, 0, 0, 0.5));
  context->fillRect({0, 0, 3, 2});
  const auto png = context->makeImage()->pngData();
  ASSERT_TRUE(png);
  int width = -1, height = -1;
  uint8_t* pixels = SVPlatformDecodeImage(png->data(), png->size(), &width, &height);
  ASSERT_TRUE(pixels);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);
  EXPECT_NEAR(pixels[0], 128, 2);  // premultiplied red
  EXPECT_NEAR(pixels[3], 128, 2);
  std::free(pixels);
  // Half of a real PNG still starts with a valid signature, so the decoder has to notice the
  // missing data later on.
  const std::string cut(reinterpret_cast<const char*>(png->data()), png->size() / 2);
  for (const std::string& bad : {std::string("not a picture"), cut, std::string()}) {
    // Set again each round, so a size written for one bad input cannot hide behind the next.
    width = height = -1;
    EXPECT_EQ(SVPlatformDecodeImage(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), &width, &height), nullptr);
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, -1);
  }
}

}  // namespace
