#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/graphics/bitmap_context.hpp"
#include "platform/graphics/image.hpp"
#include "temp_dir.hpp"

namespace platform {
namespace {

// A 4 × 3 image whose every pixel differs, with full, partial and no alpha.
std::shared_ptr<const Image> sampleImage() {
  Data rgba;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      rgba.push_back(static_cast<uint8_t>(x * 60));
      rgba.push_back(static_cast<uint8_t>(y * 100));
      rgba.push_back(200);
      rgba.push_back(x == 3 ? 0 : (y == 1 ? 128 : 255));
    }
  }
  return Image::fromRgba(4, 3, rgba, false);
}

TEST(ImageCodec, PngRoundTripKeepsPixelsAndAlpha) {
  auto image = sampleImage();
  auto png = image->pngData();
  ASSERT_TRUE(png);
  auto decoded = Image::fromData(*png);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->pixelWidth(), 4);
  ASSERT_EQ(decoded->pixelHeight(), 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      Rgba8 a = image->pixelAt(x, y), b = decoded->pixelAt(x, y);
      EXPECT_EQ(a, b) << x << "," << y;
    }
  }
  EXPECT_EQ(decoded->pixelAt(0, 0), (Rgba8{0, 0, 200, 255}));
  EXPECT_EQ(decoded->pixelAt(3, 0).a, 0);
}

TEST(ImageCodec, JpegRoundTripIsCloseAndQualityMatters) {
  auto context = BitmapContext::create({64, 64}, 1, BitmapFormat::RGB);
  context->setFillColor(Color::rgb255(200, 30, 40));
  context->fillRect({0, 0, 32, 64});
  context->setFillColor(Color::rgb255(20, 160, 220));
  context->fillRect({32, 0, 32, 64});
  auto image = context->makeImage();
  auto best = image->jpegData(1.0);
  auto worst = image->jpegData(0.05);
  ASSERT_TRUE(best && worst);
  EXPECT_LT(worst->size(), best->size());
  auto decoded = Image::fromData(*best);
  ASSERT_TRUE(decoded);
  Rgba8 left = decoded->pixelAt(10, 30), right = decoded->pixelAt(50, 30);
  EXPECT_NEAR(left.r, 200, 6);
  EXPECT_NEAR(left.g, 30, 6);
  EXPECT_NEAR(right.b, 220, 6);
  EXPECT_EQ(left.a, 255);
}

TEST(ImageCodec, FilesAreReadableByTheStandardTools) {
  TempDir dir;
  auto image = sampleImage();
  auto png = dir.write("sample.png", *image->pngData());
  auto jpeg = dir.write("sample.jpg", *image->jpegData(0.8));
  EXPECT_EQ(std::system(("pngcheck -q " + png.string() + " >/dev/null").c_str()), 0);
  EXPECT_EQ(std::system(("djpeg " + jpeg.string() + " >/dev/null").c_str()), 0);
}

TEST(ImageCodec, FileNamedAt2xHasScaleTwo) {
  TempDir dir;
  auto image = sampleImage();
  auto file = dir.write("icon@2x.png", *image->pngData());
  auto loaded = Image::fromFile(file);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->scale(), 2);
  EXPECT_EQ(loaded->size(), (Size{2, 1.5}));
  EXPECT_FALSE(Image::fromFile(dir.path() / "missing.png"));
}

TEST(ImageCodec, BadDataIsRefusedWithAReason) {
  auto png = *sampleImage()->pngData();
  auto jpeg = *sampleImage()->jpegData(0.9);
  Data hugePng = png;
  // Width field of the header chunk: 0x7fffffff pixels (the CRC no longer matches either).
  hugePng[16] = 0x7f, hugePng[17] = 0xff, hugePng[18] = 0xff, hugePng[19] = 0xff;
  struct Case {
    const char* what;
    Data bytes;
  } cases[] = {
      {"empty", {}},
      {"text", dataFromString("hello, not an image")},
      {"truncated PNG", Data(png.begin(), png.begin() + png.size() / 2)},
      {"PNG signature only", Data(png.begin(), png.begin() + 8)},
      {"PNG with absurd width", hugePng},
      {"JPEG cut in its header", Data(jpeg.begin(), jpeg.begin() + 20)},
      {"JPEG cut in its data", Data(jpeg.begin(), jpeg.begin() + jpeg.size() * 3 / 4)},
      {"JPEG marker only", Data{0xff, 0xd8, 0xff}},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Image::fromData(c.bytes, 1, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

}  // namespace
}  // namespace platform
