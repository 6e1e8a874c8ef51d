/*
 * Checks that map blocks answered by the service can stand in for the offline city file. Two tests
 * start from a data root without that file, request blocks and feed the packets back, once through
 * MapDataManager and once through the renderer functions, then compare the result with the full
 * sample as file bytes or as pixels. The other tests give the service bad targets, an absent
 * block, a deleted city file or an empty folder, and expect a refusal instead of data.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "map/render/map_data_manager.hpp"
#include "map/render/map_render.hpp"
#include "service/map_block_handler.hpp"
#include "tests/map/render/map_data_fixture.hpp"
#include "tests/service/service_test_support.hpp"

namespace {

namespace fs = std::filesystem;

// A data root holding the sample city's configuration and resources but no city file: every
// block has to be downloaded, as on a phone without an offline map.
fs::path emptyCopyOfTheSample(const TemporaryFolder& folder) {
  const fs::path sample = sampleDataRoot();
  // The folders must exist first, because copy_file does not create the parents of its
  // destination.
  fs::create_directories(folder.path() / "data/v2");
  fs::copy_file(sample / "data/v2/mapconfig.dat", folder.path() / "data/v2/mapconfig.dat");
  fs::copy(sample / "resource", folder.path() / "resource", fs::copy_options::recursive);
  return folder.path();
}

// Draws one 256 by 256 tile and returns its colours row by row, so two results can be compared
// with ==. Drawing also makes the renderer note the blocks it lacked, which
// MapRenderTakeMissingBlocks hands out afterwards; the download loop calls this for that effect
// and drops the pixels.
std::vector<uint32_t> tilePixels(MapRenderer* renderer, int level, int column, int row) {
  auto canvas = RasterCanvas::create(nullptr, ZGPixelType565, 256, 256);
  MapRenderSetTile(renderer, column, row, level);
  bool centreEmpty = false;
  MapRenderDrawTile(renderer, canvas.get(), &centreEmpty);
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) pixels.push_back(canvas->colorAt(x, y));
  }
  return pixels;
}

// The data root goes in with a closing slash. The caller owns the renderer and ends it with
// MapRenderDestroy.
MapRenderer* createRenderer(const fs::path& root) {
  MapRenderer* renderer = nullptr;
  EXPECT_EQ(MapRenderCreate((root.string() + "/").c_str(), 256, 256, &renderer, 1, 1.0f, 1, nullptr, nullptr), 0);
  return renderer;
}

}  // namespace

TEST(MapBlockHandler, ServedPacketsRebuildTheCityFileByteForByte) {
  TemporaryFolder folder;
  const fs::path root = emptyCopyOfTheSample(folder);
  MapDataManager manager;
  ASSERT_EQ(manager.LoadConfiguration((root / "data/v2/").string()), 0);
  const CityEntry& city = manager.config().cities.at(0);
  int stored = 0;
  for (size_t level = 0; level < manager.config().levels.size(); ++level) {
    // A city need not have every configured level; a level it lacks has no grid of blocks to ask
    // for.
    if (!cityHasLevel(city, manager.config().levels[level])) continue;
    const int64_t count = cityGrid(city, manager.config().levels[level]).blockCount();
    for (int64_t block = 0; block < count; ++block) {
      // The leading 0 is the city's index in the configuration, the same entry as cities.at(0)
      // above.
      const ServiceAnswer answer = sampleService().answer(blockTarget(0, static_cast<int64_t>(level), block), 0);
      ASSERT_EQ(answer.status, 200) << answer.error;
      uint8_t displayLevels[3];
      int32_t rect[4];
      // The first packet creates the file for its version; every other one is stored in it.
      EXPECT_EQ(manager.AddBlock(answer.body, displayLevels, rect), stored == 0 ? 1 : 0) << level << "/" << block;
      ++stored;
    }
  }
  manager.ClearCache();  // closes the file
  EXPECT_EQ(readBytes(root / "data/v2/hefei.dat"), readBytes(fs::path(sampleDataRoot()) / "data/v2/hefei.dat"));
}

TEST(MapBlockHandler, TilesDrawnFromDownloadedBlocksMatchTheFullCityFile) {
  TemporaryFolder folder;
  const fs::path root = emptyCopyOfTheSample(folder);
  MapRenderer* full = createRenderer(sampleDataRoot());
  MapRenderer* downloading = createRenderer(root);
  const MapRect city = MapRenderMapConfig(full)->cities.at(0).rect;
  for (const int level : {10, 13, 16}) {
    // Takes the tile over the middle of the city. A tile spans 2^(28 - level) map units, so level
    // 10 shifts by 18 (262144 units a tile) and level 16 by 12 (4096 units).
    const int column = ((city.minX + city.maxX) / 2) >> (28 - level);
    const int row = ((city.minY + city.maxY) / 2) >> (28 - level);
    // As the tile manager does: draw, fetch what the draw found missing (six at a time), again.
    int downloads = 0;
    // The limit keeps a block that is reported missing again and again from looping forever; 50
    // passes of six leave room for 300 downloads.
    for (int pass = 0; pass < 50; ++pass) {
      tilePixels(downloading, level, column, row);
      uint16_t cities[6], levels[6];
      int32_t blocks[6];
      // The 6 must not exceed the length of the three arrays, which are filled side by side: entry
      // i of each describes the same block.
      const int missing = MapRenderTakeMissingBlocks(downloading, 6, cities, levels, blocks);
      if (missing == 0) break;
      for (int i = 0; i < missing; ++i) {
        const ServiceAnswer answer = sampleService().answer(blockTarget(cities[i], levels[i], blocks[i]), 0);
        ASSERT_EQ(answer.status, 200) << answer.error;
        uint8_t displayLevels[3];
        int32_t rect[4];
        EXPECT_GE(MapRenderAddBlockData(downloading, answer.body.data(), answer.body.size(), displayLevels, rect), 0);
        ++downloads;
      }
    }
    EXPECT_GT(downloads, 0) << level;
    // Both renderers draw afresh here, so the comparison sees the state after the last download.
    EXPECT_EQ(tilePixels(downloading, level, column, row), tilePixels(full, level, column, row)) << "level " << level;
  }
  MapRenderDestroy(full);
  MapRenderDestroy(downloading);
}

TEST(MapBlockHandler, RefusesMalformedRequests) {
  struct Case {
    const char* target;
    int status;
  };
  // The number 4294967299 is 2^32 + 3: cut to 32 bits it would pass as block 3, so it has to be
  // checked at full width. In the last 400 case %33 decodes to "3", which makes bn appear twice
  // with different values.
  const Case cases[] = {
      {"/mobile_map?idx=0&lv=2&bn=3", 400},            // no df
      {"/mobile_map?df=2&idx=0&lv=2&bn=3", 400},       // another format
      {"/mobile_map?df=1&lv=2&bn=3", 400},             // no city
      {"/mobile_map?df=1&idx=0&bn=3", 400},            // no level
      {"/mobile_map?df=1&idx=0&lv=2", 400},            // no block
      {"/mobile_map?df=1&idx=-1&lv=2&bn=3", 400},
      {"/mobile_map?df=1&idx=1&lv=2&bn=3", 400},       // one city only
      {"/mobile_map?df=1&idx=0&lv=6&bn=3", 400},       // six data levels
      {"/mobile_map?df=1&idx=0&lv=2&bn=-1", 400},
      {"/mobile_map?df=1&idx=0&lv=2&bn=100000", 400},  // beyond the grid
      {"/mobile_map?df=1&idx=0&lv=2&bn=4294967299", 400},
      {"/mobile_map?df=1&idx=0&lv=2&bn=3x", 400},
      {"/mobile_map?df=1&idx=0&lv=2&bn=", 400},
      {"/mobile_map?df=1&idx=0&lv=2&bn=%33&bn=4", 400},
      {"/mobile_map/../mapconfig.dat", 404},
      {"/../data/v2/hefei.dat", 404},
      {"/data/v2/hefei.dat", 404},
  };
  for (const Case& c : cases) {
    const ServiceAnswer answer = sampleService().answer(c.target, 0);
    EXPECT_EQ(answer.status, c.status) << c.target;
    EXPECT_TRUE(answer.body.empty()) << c.target;
    EXPECT_FALSE(answer.error.empty()) << c.target;
  }
}

TEST(MapBlockHandler, AbsentBlocksAndMissingFilesAreNotFound) {
  TemporaryFolder folder;
  fs::create_directories(folder.path() / "data/v2");
  const auto plan = fixture::smallCity();
  // The pair {0, 1} leaves block 1 of level 0 out of the written file, so the block lies in the
  // grid but has no data.
  fixture::writeCity(plan, folder.path() / "data/v2", {{0, 1}});
  std::string error;
  const auto data = ServiceMapData::load(folder.path().string(), error);
  ASSERT_TRUE(data) << error;
  const auto request = [](int64_t block) { return *ServiceRequest::parse(blockTarget(0, 0, block)); };
  EXPECT_EQ(answerMapBlock(*data, request(0)).status, 200);
  EXPECT_EQ(answerMapBlock(*data, request(1)).status, 404);

  // The configuration still names the city, so loading succeeds without its file and only the
  // block request fails.
  fs::remove(folder.path() / "data/v2" / mapdata::cityFileName(plan.cities[0]));
  const auto withoutFile = ServiceMapData::load(folder.path().string(), error);
  ASSERT_TRUE(withoutFile);
  EXPECT_EQ(answerMapBlock(*withoutFile, request(0)).status, 404);
}

TEST(MapBlockHandler, NoConfigurationNoService) {
  TemporaryFolder folder;
  std::string error;
  EXPECT_FALSE(MapService::load(folder.path().string(), error));
  // The message has to name the file that could not be had, so whoever starts the service knows
  // what to supply.
  EXPECT_NE(error.find("mapconfig.dat"), std::string::npos);
}
