#include <gtest/gtest.h>

#include <cmath>

#include "platform/graphics/bitmap_context.hpp"
#include "platform/graphics/image.hpp"
#include "service/satellite_tile_handler.hpp"
#include "tests/service/service_test_support.hpp"

namespace {

uint32_t u32At(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

std::string tileName(int level, int64_t x, int64_t ySouth) {
  return std::to_string(level) + "/" + std::to_string(x / 16) + "/" + std::to_string(ySouth / 16) + "/" +
         std::to_string(x) + "_" + std::to_string(ySouth);
}

// The sample city's centre tile at a level, with its row counted from the south.
SatelliteTile centreTile(int level) {
  const MapRect city = sampleService().data().config().cities.at(0).rect;
  const int64_t x = ((city.minX + city.maxX) / 2) >> (28 - level);
  const int64_t row = ((city.minY + city.maxY) / 2) >> (28 - level);
  return {level, x, (int64_t{1} << level) - row - 1};
}

// What the app's tile download does with a "dt=tile" reply: check the framing, then draw the four
// images into one 512 × 512 picture (3 and 4 on top, 1 and 2 below) and encode it as JPEG at 0.5.
std::shared_ptr<const platform::Image> composeAsTheAppDoes(const std::vector<uint8_t>& reply) {
  if (reply.size() < 20 || u32At(reply, 0) != 4) return nullptr;
  uint64_t total = 20;
  for (size_t i = 0; i < 4; ++i) total += u32At(reply, 4 + 4 * i);
  if (total != reply.size()) return nullptr;
  std::shared_ptr<const platform::Image> images[4];
  size_t at = 20;
  for (size_t i = 0; i < 4; ++i) {
    const uint32_t length = u32At(reply, 4 + 4 * i);
    images[i] = platform::Image::fromData(platform::ByteView(reply).subspan(at, length));
    if (!images[i]) return nullptr;
    at += length;
  }
  auto context = platform::BitmapContext::create({512, 512});
  context->drawImage(*images[2], platform::Rect{{0, 0}, {256, 256}});
  context->drawImage(*images[3], platform::Rect{{256, 0}, {256, 256}});
  context->drawImage(*images[0], platform::Rect{{0, 256}, {256, 256}});
  context->drawImage(*images[1], platform::Rect{{256, 256}, {256, 256}});
  const auto jpeg = context->makeImage()->jpegData(0.5);
  return jpeg ? platform::Image::fromData(*jpeg) : nullptr;
}

// Mean absolute difference between a 256-pixel tile and a quarter of a composed picture, both
// averaged over 8 × 8 pixel cells (the picture went through JPEG twice, which blurs fine texture
// but keeps roads, water and parks where they are).
double differenceFromQuarter(const std::vector<uint8_t>& tileRgba, const platform::Image& composed, int left, int top) {
  auto context = platform::BitmapContext::create({256, 256});
  context->drawImage(composed, platform::Point{-double(left), -double(top)});
  const auto pixels = context->makeImage()->rgbaPixels(false);
  const auto cellMean = [](const auto& rgba, int cx, int cy, int c) {
    int sum = 0;
    for (int y = cy * 8; y < cy * 8 + 8; ++y) {
      for (int x = cx * 8; x < cx * 8 + 8; ++x) sum += rgba[(static_cast<size_t>(y) * 256 + x) * 4 + c];
    }
    return sum / 64.0;
  };
  double sum = 0;
  for (int cy = 0; cy < 32; ++cy) {
    for (int cx = 0; cx < 32; ++cx) {
      for (int c = 0; c < 3; ++c) sum += std::abs(cellMean(tileRgba, cx, cy, c) - cellMean(pixels, cx, cy, c));
    }
  }
  return sum / (32 * 32 * 3);
}

}  // namespace

TEST(SatelliteTileHandler, ReadsTileNamesStrictly) {
  const auto tile = parseSatelliteTile("13/422/303/6764_4861");
  ASSERT_TRUE(tile);
  EXPECT_EQ(tile->level, 13);
  EXPECT_EQ(tile->x, 6764);
  EXPECT_EQ(tile->ySouth, 4861);
  EXPECT_EQ(tile->row(), 8192 - 4861 - 1);
  for (const char* bad : {"13/421/303/6764_4861",  // folder does not match x
                          "13/422/304/6764_4861", "0/0/0/0_0", "19/0/0/0_0", "13/422/303/6764", "13/422/303/6764_4861_1",
                          "13/422/303/8192_4861", "13/422/303/6764_-1", "13/422/303", "13/422/303/6764_4861/x",
                          "13/+422/303/6764_4861", "../13/422/303/6764_4861", ""}) {
    EXPECT_FALSE(parseSatelliteTile(bad)) << bad;
  }
}

TEST(SatelliteTileHandler, SingleTileIsA256PixelJpegOfTheCity) {
  const SatelliteTile tile = centreTile(14);
  const ServiceAnswer answer = sampleService().answer("/sateTiles/" + tileName(14, tile.x, tile.ySouth) + ".jpg", 0);
  ASSERT_EQ(answer.status, 200) << answer.error;
  EXPECT_EQ(answer.contentType, "image/jpeg");
  const auto image = platform::Image::fromData(answer.body);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 256);
  EXPECT_EQ(image->pixelHeight(), 256);
  // Drawn from the data: a tile of the city centre is not the same as one of the empty country.
  const ServiceAnswer country = sampleService().answer("/sateTiles/" + tileName(14, tile.x + 40, tile.ySouth) + ".jpg", 0);
  ASSERT_EQ(country.status, 200);
  EXPECT_NE(answer.body, country.body);
}

TEST(SatelliteTileHandler, FourTileReplyComposesIntoOne512PixelTile) {
  // The app's 512-pixel tile (x, y') at level 14 asks for the four level-15 tiles below it.
  const SatelliteTile parent = centreTile(14);
  const int64_t x = 2 * parent.x, y = 2 * parent.ySouth;
  const std::string target = "/sate?dt=tile&rt=m256&c=" + tileName(15, x, y) + "," + tileName(15, x + 1, y) + "," +
                             tileName(15, x, y + 1) + "," + tileName(15, x + 1, y + 1);
  const ServiceAnswer answer = sampleService().answer(target, 0);
  ASSERT_EQ(answer.status, 200) << answer.error;
  const auto composed = composeAsTheAppDoes(answer.body);
  ASSERT_TRUE(composed);
  EXPECT_EQ(composed->pixelWidth(), 512);
  EXPECT_EQ(composed->pixelHeight(), 512);
  // Each quarter shows its own tile: the north-west one is image 3, (x, y' + 1).
  const struct {
    int64_t x, ySouth;
    int left, top;
  } quarters[] = {{x, y + 1, 0, 0}, {x + 1, y + 1, 256, 0}, {x, y, 0, 256}, {x + 1, y, 256, 256}};
  for (const auto& q : quarters) {
    const SatelliteTile tile{15, q.x, q.ySouth};
    const auto own = sampleService().tiles().tileRgba(15, tile.x, tile.row());
    EXPECT_LT(differenceFromQuarter(own, *composed, q.left, q.top), 3.0) << q.left << "," << q.top;
    // and not the tile beside it
    const auto other = sampleService().tiles().tileRgba(15, tile.x ^ 1, tile.row());
    EXPECT_GT(differenceFromQuarter(other, *composed, q.left, q.top), 6.0) << q.left << "," << q.top;
  }
}

TEST(SatelliteTileHandler, RefusesMalformedRequests) {
  const std::string one = tileName(15, 100, 100);
  const std::string four = one + "," + one + "," + one + "," + one;
  for (const std::string& target : std::vector<std::string>{"/sate?rt=m256&c=" + four, "/sate?dt=img&rt=m256&c=" + four,
                                   "/sate?dt=tile&rt=m512&c=" + four, "/sate?dt=tile&rt=m256",
                                   "/sate?dt=tile&rt=m256&c=" + one + "," + one + "," + one,
                                   "/sate?dt=tile&rt=m256&c=" + four + "," + one,
                                   "/sate?dt=tile&rt=m256&c=" + one + ",,," + one,
                                   "/sate?dt=tile&rt=m256&c=15/7/6/100_100," + one + "," + one + "," + one,
                                   "/sateTiles/" + one + ".png", "/sateTiles/" + one,
                                   "/sateTiles/../" + one + ".jpg", "/sateTiles/20/0/0/0_0.jpg",
                                   "/sateTiles/15/7/6/100_100.jpg"}) {
    const ServiceAnswer answer = sampleService().answer(target, 0);
    EXPECT_EQ(answer.status, 400) << target;
    EXPECT_TRUE(answer.body.empty()) << target;
  }
}
