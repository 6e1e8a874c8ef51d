/*
 * Checks the tile manager from request to finished texture, using temporary copies of the sample
 * data. Vector tiles built from downloaded blocks must equal those built from the local city file,
 * and satellite tiles must reach the disk cache and the screen. A golden image fixes the look of
 * the city, and hibernation must shrink the texture cache without stopping later work. In each
 * test a GL context comes first, because producing tiles and reading them back both need one.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/graphics/image.hpp"
#include "tests/map/render/render_test_support.hpp"
#include "tests/map/view/tile_test_support.hpp"
#include "tests/platform/gl/gl_test_support.hpp"

namespace {

using namespace tiletest;
namespace fs = std::filesystem;

class TileManagerServiceTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::GLContext::clearCurrent(); }
};

// Compares byte for byte without tolerance, which suits two pictures drawn by the same driver in
// one run.
bool sameImage(const RgbaImage& a, const RgbaImage& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

TEST_F(TileManagerServiceTest, MissingBlocksAreDownloadedAndDrawTheSameAsTheFullCity) {
  VURN_REQUIRE_GL_CONTEXT(context);
  // Declared before the tile manager, so the server addresses are set before any download starts
  // and the service outlives the downloader.
  RunningService service;
  testsupport::TemporaryFolder partial, full;
  copySampleData(partial.path(), false);
  copySampleData(full.path(), true);
  const GLMapTileRequest request = viewRequest(GLMapTileManager::TileModeStandard, 15, sampleCentre(), 640, 1136);

  WiredTileManager downloading(partial.path().string() + "/", false);
  ASSERT_TRUE(downloading.produce(request));
  EXPECT_GT(downloading.startedURLs().size(), 0u);
  for (const std::string& url : downloading.startedURLs()) EXPECT_NE(url.find("/mobile_map?df=1&idx="), std::string::npos);
  EXPECT_EQ(downloading.duplicateStarts, 0);
  EXPECT_LE(downloading.mostRunning, 3);
  // The copy began without this file, so its presence shows that downloaded blocks were written to
  // disk.
  EXPECT_TRUE(fs::exists(partial.path() / "data/v2/hefei.dat"));

  WiredTileManager local(full.path().string() + "/", false);
  ASSERT_TRUE(local.produce(request));
  // With the city file in place nothing may be fetched, so this picture is an independent
  // reference for the downloaded one.
  EXPECT_TRUE(local.startedURLs().empty());
  EXPECT_TRUE(sameImage(mosaic(downloading.manager, request, 256), mosaic(local.manager, request, 256)));
  EXPECT_GT(downloading.world.redraws.load(), 0);
}

struct SatelliteCase {
  bool retina;
  int level;
  // The level in the cache file's name, which is lower than the requested one when the view is
  // zoomed in past it: 17 for a request at 19.
  int cachedLevel;
  int pixels;
  const char* urlPart;
};

class SatelliteTest : public TileManagerServiceTest, public ::testing::WithParamInterface<SatelliteCase> {};

TEST_P(SatelliteTest, FetchesWritesAndDrawsSatelliteTiles) {
  VURN_REQUIRE_GL_CONTEXT(context);
  const SatelliteCase c = GetParam();
  RunningService service;
  testsupport::TemporaryFolder root;
  copySampleData(root.path(), true);
  WiredTileManager wired(root.path().string() + "/", c.retina);
  // The mode is switched before the request, so that the first tiles asked for are already
  // satellite ones.
  wired.manager.setMapMode(GLMapTileManager::RendererSatellite);
  const GLMapTileRequest request = viewRequest(GLMapTileManager::TileModeSatellite, c.level, sampleCentre(), 300, 300);
  ASSERT_TRUE(wired.produce(request));

  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(root.path() / "data/sat")) files.insert(entry.path().filename().string());
  ASSERT_FALSE(files.empty());
  for (const std::string& url : wired.startedURLs()) EXPECT_NE(url.find(c.urlPart), std::string::npos) << url;
  for (const std::string& name : files) {
    // Only finished tiles: no temporary file is left beside them.
    EXPECT_TRUE(name.ends_with(c.pixels == 512 ? "@2x.jpg" : ".jpg")) << name;
    EXPECT_TRUE(name.starts_with(std::to_string(c.cachedLevel) + "-")) << name;
    auto image = platform::Image::fromFile(root.path() / "data/sat" / name);
    ASSERT_TRUE(image) << name;
    EXPECT_EQ(image->pixelWidth(), c.pixels);
  }
  // Each file is named after its tile: level, folders of 16, column, row counted from the south.
  const auto& tile = request.tiles[0];
  // The key can name a coarser tile than the one asked for, so the lines below use its level,
  // column and row instead of the request's.
  const GLMapTileKey key = GLMapTileManager::tileKey(2, c.level, tile.x, tile.y);
  // Rows in the key count from the north, those in the file name from the south. At level 14 there
  // are 16384 rows, so row 0 becomes 16383.
  EXPECT_TRUE(fs::exists(wired.manager.satelliteFileName(key.level, key.x, (1 << key.level) - key.y - 1, c.pixels)));
  // Drawn from the cache file: a textured tile that is not the plain background.
  const RgbaImage drawn = readTexture(wired.manager.textureForTile(key), c.pixels, c.pixels);
  ASSERT_FALSE(drawn.pixels.empty());
  std::set<uint32_t> colours;
  // Samples every 97th pixel, stepping by whole pixels of four bytes. As 97 shares no factor with
  // a width of 256 or 512, the samples wander across the columns instead of staying in a few. A
  // tile of 256 × 256 gives 676 samples.
  for (size_t i = 0; i < drawn.pixels.size(); i += 4 * 97) colours.insert(drawn.pixels[i] << 16 | drawn.pixels[i + 1] << 8 | drawn.pixels[i + 2]);
  EXPECT_GT(colours.size(), 8u);
}

// Covers the plain size, the double size and a level past the cached one. From 19 to 17 is two
// halvings, so one cached tile spans 4 × 4 tiles of the requested level.
INSTANTIATE_TEST_SUITE_P(Sizes, SatelliteTest,
                         ::testing::Values(SatelliteCase{false, 14, 14, 256, "/sateTiles/14/"},
                                           SatelliteCase{true, 14, 14, 512, "/sate?dt=tile&rt=m256&c=15/"},
                                           SatelliteCase{false, 19, 17, 256, "/sateTiles/17/"}));

TEST_F(TileManagerServiceTest, ViewOfTheSampleCityMatchesItsGolden) {
  VURN_REQUIRE_GL_CONTEXT(context);
  testsupport::TemporaryFolder root;
  copySampleData(root.path(), true);
  WiredTileManager wired(root.path().string() + "/", false);
  // The centre need not lie on a tile edge, so 512 points can touch three tiles instead of two
  // along an axis; the mosaic shows whole tiles, not a cropped view.
  const GLMapTileRequest request = viewRequest(GLMapTileManager::TileModeStandard, 14, sampleCentre(), 512, 512);
  ASSERT_TRUE(wired.produce(request));
  // Tolerance: one RGB565 step in a channel, on at most 0.5 % of the pixels.
  expectMatchesGolden(mosaic(wired.manager, request, 256), "tile_manager_view_14", 8, 0.005);
}

}  // namespace

namespace {

using namespace tiletest;

TEST_F(TileManagerServiceTest, HibernationTrimsThenDropsTheTileTextures) {
  VURN_REQUIRE_GL_CONTEXT(context);
  testsupport::TemporaryFolder root;
  copySampleData(root.path(), true);
  WiredTileManager wired(root.path().string() + "/", true);
  // The view spans at least 6 columns and 5 rows of 256-point tiles, enough to push the cache over
  // the 9 MiB checked below.
  const GLMapTileRequest request = viewRequest(GLMapTileManager::TileModeStandard, 16, sampleCentre(), 1400, 1200);
  ASSERT_GE(request.count, 24);
  ASSERT_TRUE(wired.produce(request));
  auto cachedBytes = [&] {
    int64_t bytes = 0;
    wired.manager.forEachTileTexture([&](const GLMapTextureEntry& entry) { bytes += entry.bytes; });
    return bytes;
  };
  // The cache must start above the limit, or the trim that follows would prove nothing.
  EXPECT_GT(cachedBytes(), 9 * GLMapTileManager::kMiB);
  wired.manager.hibernate(1);
  EXPECT_LE(cachedBytes(), 9 * GLMapTileManager::kMiB);
  EXPECT_GT(cachedBytes(), 0);
  // Level 1 had to keep some textures within the limit; level 0 must leave none.
  wired.manager.hibernate(0);
  EXPECT_EQ(cachedBytes(), 0);
  // Work goes on after a hibernation: the tiles are made again.
  EXPECT_TRUE(wired.produce(request));
}

}  // namespace
