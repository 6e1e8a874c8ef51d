/*
 * Encodes small images to PNG and JPEG, decodes them again and compares pixels, then gives the
 * decoder other PNG layouts and damaged data. PNG has to come back exactly, so it is compared
 * pixel by pixel, while JPEG gets a tolerance. One helper builds a small image with varied alpha,
 * and another has libpng write the layouts directly. A refused input must give both no image and a
 * reason.
 */
#include <gtest/gtest.h>

#include <png.h>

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
      // Column 3 is tested first, so it is fully transparent in all three rows; the rest of row 1
      // gets alpha 128 and the other rows 255.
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
  // Both sample points lie well away from the colour boundary at x = 32, where JPEG loss tends to
  // be greatest.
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
  // The shell returns a non-zero status when a tool is not installed, so this test needs pngcheck
  // and djpeg on the path.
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
  // The 4 × 3 pixels count as 2 × 1.5 points at scale 2; the half point is kept.
  EXPECT_EQ(loaded->size(), (Size{2, 1.5}));
  EXPECT_FALSE(Image::fromFile(dir.path() / "missing.png"));
}

// PNG files in the colour types and depths other tools write: grey, grey with alpha, 16-bit
// RGBA, and a palette with transparency.
Data pngOfFormat(png_uint_32 format, int width, int height, const std::vector<uint8_t>& pixels,
                 const std::vector<uint8_t>& palette = {}) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = format;
  image.colormap_entries = static_cast<png_uint_32>(palette.size() / 4);
  png_alloc_size_t size = 0;
  const void* colormap = palette.empty() ? nullptr : palette.data();
  // With no buffer the first call just reports the size needed, and the second call writes into a
  // buffer of that size. The zero after the size keeps 16-bit samples from being reduced to 8
  // bits, and the zero stride means tightly packed rows.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, colormap);
  Data out(size);
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, colormap);
  return out;
}

TEST(ImageCodec, PngColourTypesDecodeToTheSameColours) {
  // Samples of 0 or full scale mean the same in linear and sRGB values, which lets the 16-bit
  // linear case expect an exact colour. In the palette case the pixels are the indexes 1 and 0, so
  // the first pixel takes the second entry, opaque red.
  struct Case {
    const char* what;
    Data png;
    Rgba8 first;
  } cases[] = {
      {"grey", pngOfFormat(PNG_FORMAT_GRAY, 2, 1, {200, 10}), {200, 200, 200, 255}},
      {"grey with alpha", pngOfFormat(PNG_FORMAT_GA, 2, 1, {200, 255, 10, 0}), {200, 200, 200, 255}},
      {"16-bit", pngOfFormat(PNG_FORMAT_RGBA | PNG_FORMAT_FLAG_LINEAR, 1, 1, {0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}),
       {0, 0, 255, 255}},
      {"palette", pngOfFormat(PNG_FORMAT_RGBA_COLORMAP, 2, 1, {1, 0}, {0, 0, 0, 0, 255, 0, 0, 255}),
       {255, 0, 0, 255}},
  };
  for (const auto& c : cases) {
    std::string error;
    auto image = Image::fromData(c.png, 1, &error);
    ASSERT_TRUE(image) << c.what << ": " << error;
    EXPECT_EQ(image->pixelAt(0, 0), c.first) << c.what;
  }
}

TEST(ImageCodec, BadDataIsRefusedWithAReason) {
  auto png = *sampleImage()->pngData();
  auto jpeg = *sampleImage()->jpegData(0.9);
  // The width starts at byte 16, after 8 bytes of signature, 4 of chunk length and 4 of chunk
  // type.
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
    // A fresh string for each case, so that a reason left by the case before cannot satisfy the
    // check.
    std::string error;
    EXPECT_FALSE(Image::fromData(c.bytes, 1, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

}  // namespace
}  // namespace platform
