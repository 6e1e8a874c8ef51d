/*
 * Runs the map data manager against real files written by the map data builder, from loading the
 * configuration to gathering, caching and storing blocks. Each test has its own folder, plan and
 * manager; load() writes the plan out and then opens it, so changes to the plan have to come
 * before that call. Downloaded blocks are imitated by packets encoded from the same plan, which
 * lets a stored block be compared with one read from a complete file. The later tests feed damaged
 * packets, configurations and city files and check both the result code and that nothing was
 * changed or cached.
 */
#include "map/render/map_data_manager.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "map/render/area_layers.hpp"
#include "map/render/label_layers.hpp"
#include "map/render/map_result.hpp"
#include "map/render/utf16_text.hpp"
#include "tests/map/render/block_summary.hpp"
#include "tests/map/render/map_data_fixture.hpp"
#include "tools/map_data_builder/block_encoder.hpp"

namespace {

using fixture::kBlock;

constexpr int32_t kFirstColumn = fixture::kCityMinX / kBlock;
constexpr int32_t kFirstRow = fixture::kCityMinY / kBlock;

// Map rectangle of a level-0 block, counted from the city's first one. Its maximum edges equal the
// minimum edges of the next blocks; gathering blockRect(0, 0) is expected to give one block, so
// the maximum edge does not pull in a neighbour.
MapRect blockRect(int column, int row) {
  return {(kFirstColumn + column) * kBlock, (kFirstRow + row) * kBlock, (kFirstColumn + column + 1) * kBlock,
          (kFirstRow + row + 1) * kBlock};
}

class MapDataManagerTest : public ::testing::Test {
 protected:
  // A failed ASSERT here leaves only this function, and the calling test runs on. Blocks listed in
  // absent get no content in the city file, as if not yet downloaded.
  void load(const std::set<mapdata::BlockId>& absent = {}) {
    fixture::writeCity(plan, folder.path(), absent);
    ASSERT_EQ(manager.LoadConfiguration(folder.dataDirectory()), MapRenderOK);
  }
  std::filesystem::path cityPath() const { return folder.path() / "testcity.dat"; }
  // Takes the offset and payload from the layout of the current plan, so the packet puts the block
  // where a complete file would have it. The version is the caller's choice and need not match the
  // plan's 7, which is how a newer server is imitated. A block that is not in the layout gives an
  // empty packet.
  std::vector<uint8_t> packetFor(int level, int32_t number, uint32_t version) const {
    const auto layout = mapdata::layoutCity(plan, 0);
    for (const auto& slot : layout.blocks) {
      if (slot.level == level && slot.blockNumber == number) {
        return mapdata::encodeBlockPacket(0, static_cast<uint32_t>(level), static_cast<uint32_t>(number), version,
                                          slot.offset, slot.payload);
      }
    }
    return {};
  }

  // Members are destroyed in reverse order, so the manager goes before the folder that holds its
  // files is removed.
  TemporaryFolder folder;
  mapdata::MapDataPlan plan = fixture::smallCity();
  MapDataManager manager;
};

TEST_F(MapDataManagerTest, MissingConfigurationLeavesNoDataLevels) {
  EXPECT_EQ(manager.LoadConfiguration(folder.dataDirectory()), MapRenderNoConfig);
  EXPECT_EQ(manager.FindDataLevel(18), -1);
  PtrList<BlockRecordRef> blocks;
  bool centreEmpty = false;
  // With no data level for display level 18 the call is refused as a bad argument, which is
  // distinct from finding no city.
  EXPECT_EQ(manager.GatherBlocks(blockRect(0, 0), 18, blocks, &centreEmpty), MapRenderBadArgument);
}

TEST_F(MapDataManagerTest, DisplayLevelsMapToDataLevels) {
  load();
  struct Case {
    int displayLevel, dataLevel, subLevel;
  };
  // Three display levels share a data level, and the sub-level is the position among the three:
  // 16, 17 and 18 give data level 0 with sub-levels 0, 1 and 2, while 15 is the last of data level
  // 1. Levels 19 and 20 stay on the values of 18, and 0 has no data at all.
  for (const Case c : {Case{20, 0, 2}, Case{19, 0, 2}, Case{18, 0, 2}, Case{16, 0, 0}, Case{15, 1, 2}, Case{10, 2, 0},
                       Case{1, 5, 0}, Case{0, -1, -1}}) {
    EXPECT_EQ(manager.FindDataLevel(c.displayLevel), c.dataLevel) << c.displayLevel;
    EXPECT_EQ(manager.SubLevel(c.displayLevel), c.subLevel) << c.displayLevel;
  }
}

TEST_F(MapDataManagerTest, LevelsAbove18ReadLevel18Blocks) {
  load();
  for (const int level : {18, 19, 20}) {
    PtrList<BlockRecordRef> blocks;
    // Starts as the opposite of the expected value, so the check fails if the call does not write
    // it.
    bool centreEmpty = true;
    EXPECT_EQ(manager.GatherBlocks(blockRect(0, 0), level, blocks, &centreEmpty), MapRenderOK) << level;
    ASSERT_EQ(blocks.count(), 1u) << level;
    EXPECT_EQ(blocks[0]->dataLevel(), 0);
    EXPECT_EQ(blocks[0]->blockNumber, 0);
    EXPECT_FALSE(centreEmpty);
    EXPECT_EQ(blocks[0]->placement.originX, blockRect(0, 0).minX);
  }
}

// Display levels 16 and 18 read the same data level and so the same cells; the cities of a cell
// are kept per display level, so a city drawn at 18 only is not taken from the cache at 16.
TEST_F(MapDataManagerTest, TheCellCacheKeepsTheDisplayLevelsOfADataLevelApart) {
  plan.cities[0].minLevel = 17;
  load();
  ASSERT_EQ(manager.FindDataLevel(16), manager.FindDataLevel(18));
  // Both orders are tried because either level may fill the cache first; the repeated level at the
  // end shows that its own answer survives a query at the other level.
  for (const auto& order : {std::vector<int>{18, 16, 18}, std::vector<int>{16, 18, 16}}) {
    ASSERT_EQ(manager.LoadConfiguration(folder.dataDirectory()), MapRenderOK);  // an empty cache
    for (const int level : order) {
      PtrList<BlockRecordRef> blocks;
      bool centreEmpty = false;
      const int result = manager.GatherBlocks(blockRect(0, 0), level, blocks, &centreEmpty);
      EXPECT_EQ(result, level == 18 ? MapRenderOK : MapRenderNoCity) << level << " after " << order.front();
    }
  }
}

TEST_F(MapDataManagerTest, NoCityAtTheCentreIsReported) {
  load();
  PtrList<BlockRecordRef> blocks;
  bool centreEmpty = false;
  const MapRect sea{kBlock * 100, kBlock * 100, kBlock * 101, kBlock * 101};
  EXPECT_EQ(manager.GatherBlocks(sea, 18, blocks, &centreEmpty), MapRenderNoCity);
  EXPECT_TRUE(centreEmpty);
  EXPECT_EQ(blocks.count(), 0u);
  // Half on land: the centre lies at sea, the land cells are still gathered.
  const MapRect coast{blockRect(0, 0).minX - 3 * kBlock, blockRect(0, 0).minY, blockRect(0, 0).maxX, blockRect(0, 0).maxY};
  // The result code describes the centre, so it can report no city although a block was gathered.
  EXPECT_EQ(manager.GatherBlocks(coast, 18, blocks, &centreEmpty), MapRenderNoCity);
  EXPECT_EQ(blocks.count(), 1u);
}

TEST_F(MapDataManagerTest, AbsentEntryIsListedAsMissingAndEmptyEntryIsCached) {
  // Leaves out block 0 of data level 0, the only block under blockRect(0, 0).
  load({{0, 0}});
  PtrList<BlockRecordRef> blocks;
  bool centreEmpty = false;
  EXPECT_EQ(manager.GatherBlocks(blockRect(0, 0), 17, blocks, &centreEmpty), MapRenderOK);
  EXPECT_EQ(blocks.count(), 0u);
  EXPECT_TRUE(centreEmpty);
  ASSERT_EQ(manager.missingBlockCount(), 1u);

  // Row 1 holds no feature: present and empty.
  EXPECT_EQ(manager.GatherBlocks(blockRect(0, 1), 17, blocks, &centreEmpty), MapRenderOK);
  ASSERT_EQ(blocks.count(), 1u);
  EXPECT_TRUE(blocks[0]->layers.empty());
  EXPECT_TRUE(centreEmpty);
  // An empty block counts as present: it makes the centre empty but does not join the list of
  // blocks to download.
  EXPECT_EQ(manager.missingBlockCount(), 1u);
  PtrList<BlockRecordRef> again;
  manager.GatherBlocks(blockRect(0, 1), 17, again, &centreEmpty);
  ASSERT_EQ(again.count(), 1u);
  EXPECT_EQ(again[0].get(), blocks[0].get());  // served from the cache

  uint16_t cities[4], levels[4];
  int32_t numbers[4];
  ASSERT_EQ(manager.TakeMissingBlocks(4, cities, levels, numbers), 1);
  EXPECT_EQ(cities[0], 0);
  EXPECT_EQ(levels[0], 0);
  EXPECT_EQ(numbers[0], 0);
}

TEST_F(MapDataManagerTest, TakingMissingBlocksForgetsTheRest) {
  load();
  // Ten blocks are queued and six fit the arrays. They come out in the order they were added, 100
  // to 105, and the other four are dropped rather than kept for the next call.
  for (int i = 0; i < 10; ++i) manager.AddMissingBlock(blockKey(1, 0), 100 + i);
  uint16_t cities[6], levels[6];
  int32_t numbers[6];
  ASSERT_EQ(manager.TakeMissingBlocks(6, cities, levels, numbers), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(numbers[i], 100 + i);
    EXPECT_EQ(levels[i], 1);
  }
  EXPECT_EQ(manager.missingBlockCount(), 0u);
  EXPECT_EQ(manager.TakeMissingBlocks(6, cities, levels, numbers), 0);
}

TEST_F(MapDataManagerTest, BuiltPacketIsStoredAndReadsBackAsTheSameBlock) {
  // The reference: the same block from a complete file.
  TemporaryFolder completeFolder;
  fixture::writeCity(plan, completeFolder.path());
  MapDataManager complete;
  ASSERT_EQ(complete.LoadConfiguration(completeFolder.dataDirectory()), MapRenderOK);
  // The same placement is used for both reads, so that a difference in the summaries can only come
  // from the stored data.
  const BlockPlacement placement{blockRect(0, 0).minX, blockRect(0, 0).minY, 1};
  BlockRecordRef expected;
  ASSERT_EQ(complete.ReadBlock(blockKey(0, 0), 0, placement, expected), MapRenderOK);
  ASSERT_FALSE(expected->layers.empty());

  load({{0, 0}});
  BlockRecordRef block;
  EXPECT_EQ(manager.ReadBlock(blockKey(0, 0), 0, placement, block), MapRenderBlockMissing);
  uint8_t levels[3] = {0, 0, 0};
  int32_t rect[4] = {0, 0, 0, 0};
  // Version 7 is the version of the file on disk, so the block is added to the existing file and
  // the result is 0.
  EXPECT_EQ(manager.AddBlock(packetFor(0, 0, 7), levels, rect), 0);
  // The outputs tell the caller what to redraw: the three display levels that read data level 0,
  // and the map rectangle of the block.
  EXPECT_EQ(levels[0], 16);
  EXPECT_EQ(levels[1], 17);
  EXPECT_EQ(levels[2], 18);
  const MapRect expectedRect = blockRect(0, 0);
  EXPECT_EQ(rect[0], expectedRect.minX);
  EXPECT_EQ(rect[1], expectedRect.minY);
  EXPECT_EQ(rect[2], expectedRect.maxX);
  EXPECT_EQ(rect[3], expectedRect.maxY);
  ASSERT_EQ(manager.ReadBlock(blockKey(0, 0), 0, placement, block), MapRenderOK);
  EXPECT_EQ(summarize(*block), summarize(*expected));
}

TEST_F(MapDataManagerTest, NewVersionRecreatesTheFile) {
  load();
  const BlockPlacement placement{blockRect(1, 0).minX, blockRect(1, 0).minY, 1};
  BlockRecordRef block;
  ASSERT_EQ(manager.ReadBlock(blockKey(0, 0), 1, placement, block), MapRenderOK);
  EXPECT_EQ(manager.cachedBlockCount(), 1u);

  uint8_t levels[3];
  int32_t rect[4];
  // A packet of version 8 meets a file of version 7. The result 1 reports that the file was
  // started again, and the cache has to be emptied with it, or block 1 would still be served from
  // the old version.
  EXPECT_EQ(manager.AddBlock(packetFor(0, 0, 8), levels, rect), 1);
  EXPECT_EQ(manager.cachedBlockCount(), 0u);
  uint32_t version = 0;
  ASSERT_EQ(manager.CityFileVersion(0, version), MapRenderOK);
  EXPECT_EQ(version, 8u);
  // The old blocks went with the old version; the new one is there.
  EXPECT_EQ(manager.ReadBlock(blockKey(0, 0), 1, placement, block), MapRenderBlockMissing);
  EXPECT_EQ(manager.ReadBlock(blockKey(0, 0), 0, {blockRect(0, 0).minX, blockRect(0, 0).minY, 1}, block), MapRenderOK);
  // The file now has version 8 itself, so a second packet of that version is simply added and the
  // result is 0 again.
  EXPECT_EQ(manager.AddBlock(packetFor(0, 1, 8), levels, rect), 0);
  EXPECT_EQ(manager.ReadBlock(blockKey(0, 0), 1, placement, block), MapRenderOK);
  EXPECT_FALSE(block->layers.empty());
}

TEST_F(MapDataManagerTest, UpdatedBlockOfTheSameVersionIsReadAfresh) {
  load();
  const BlockPlacement placement{blockRect(0, 0).minX, blockRect(0, 0).minY, 1};
  BlockRecordRef before;
  // This read puts the old content into the cache, which AddBlock must then discard for the later
  // read to see the new one.
  ASSERT_EQ(manager.ReadBlock(blockKey(0, 0), 0, placement, before), MapRenderOK);

  // The server's newer content of the same block, without the cafe, stored past the file's end.
  mapdata::MapDataPlan updated = plan;
  std::erase_if(updated.cities[0].features, [](const mapdata::Feature& f) { return f.name == "老乡鸡"; });
  std::vector<uint8_t> payload;
  for (const auto& slot : mapdata::layoutCity(updated, 0).blocks) {
    if (slot.level == 0 && slot.blockNumber == 0) payload = slot.payload;
  }
  ASSERT_FALSE(payload.empty());
  // The file's current length as offset appends the payload, so the older payloads in front of it
  // are not overwritten.
  const auto offset = static_cast<uint32_t>(std::filesystem::file_size(cityPath()));
  uint8_t levels[3];
  int32_t rect[4];
  ASSERT_EQ(manager.AddBlock(mapdata::encodeBlockPacket(0, 0, 0, 7, offset, payload), levels, rect), 0);

  BlockRecordRef after;
  ASSERT_EQ(manager.ReadBlock(blockKey(0, 0), 0, placement, after), MapRenderOK);
  // A second manager starts with an empty cache and so shows what is really on disk.
  MapDataManager reopened;
  ASSERT_EQ(reopened.LoadConfiguration(folder.dataDirectory()), MapRenderOK);
  BlockRecordRef stored;
  ASSERT_EQ(reopened.ReadBlock(blockKey(0, 0), 0, placement, stored), MapRenderOK);
  // Both comparisons are needed: this one proves that the file changed, and the next that the
  // first manager no longer serves its cached copy.
  EXPECT_NE(summarize(*stored), summarize(*before));
  EXPECT_EQ(summarize(*after), summarize(*stored));
}

TEST_F(MapDataManagerTest, BlockCacheEvictsBeyondItsSize) {
  // 17 x 17 blocks at the closest data level: more than the cache holds.
  plan.cities[0].rect.maxX = fixture::kCityMinX + 16 * kBlock;
  plan.cities[0].rect.maxY = fixture::kCityMinY + 16 * kBlock;
  load();
  const int32_t blocks = 17 * 17;
  static_assert(17 * 17 > MapDataManager::kBlockCacheSize);
  BlockRecordRef first;
  for (int32_t number = 0; number < blocks; ++number) {
    // Blocks are numbered row by row, so the divisor has to be the 17 columns of the enlarged
    // city: number 18 is column 1 of row 1.
    const MapRect rect = blockRect(number % 17, number / 17);
    BlockRecordRef block;
    ASSERT_EQ(manager.ReadBlock(blockKey(0, 0), number, {rect.minX, rect.minY, 1}, block), MapRenderOK) << number;
    // Keeping this reference stops the evicted record's address from being reused, so the pointer
    // comparison at the end is meaningful.
    if (number == 0) first = block;
    ASSERT_LE(manager.cachedBlockCount(), MapDataManager::kBlockCacheSize) << number;
  }
  EXPECT_EQ(manager.cachedBlockCount(), MapDataManager::kBlockCacheSize);
  // The least recently used block went first: it is read from the file again.
  BlockRecordRef again;
  ASSERT_EQ(manager.ReadBlock(blockKey(0, 0), 0, {blockRect(0, 0).minX, blockRect(0, 0).minY, 1}, again), MapRenderOK);
  EXPECT_NE(again.get(), first.get());
}

TEST_F(MapDataManagerTest, RefusedPacketsChangeNothing) {
  load({{0, 0}});
  const auto valid = packetFor(0, 0, 7);
  const auto layout = mapdata::layoutCity(plan, 0);
  const auto& payload = layout.blocks[0].payload;
  // Encodes a complete packet around the given fields, so its check values are right and only the
  // field itself can be the reason for the refusal.
  auto withField = [&](uint32_t city, uint32_t level, uint32_t number, uint32_t version, uint32_t offset) {
    return mapdata::encodeBlockPacket(city, level, number, version, offset, payload);
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> packet;
  };
  std::vector<Case> cases;
  cases.push_back({"shorter than a header", std::vector<uint8_t>(valid.begin(), valid.begin() + 31)});
  auto badHeader = valid;
  badHeader[8] ^= 1;
  cases.push_back({"header check value", badHeader});
  auto badPayload = valid;
  // Byte 40 lies behind the header, so the header check still passes and the payload check has to
  // catch the change.
  badPayload[40] ^= 0x10;
  cases.push_back({"payload check value", badPayload});
  auto longer = valid;
  longer.push_back(0);
  cases.push_back({"length differs", longer});
  cases.push_back({"city index", withField(1, 0, 0, 7, layout.blocks[0].offset)});
  cases.push_back({"data level", withField(0, 6, 0, 7, layout.blocks[0].offset)});
  // The city has 12 blocks at this level, so 12 is the first number past the end; the data levels
  // likewise end at 5.
  cases.push_back({"block number", withField(0, 0, 12, 7, layout.blocks[0].offset)});
  cases.push_back({"offset over the header", withField(0, 0, 0, 7, 8)});
  cases.push_back({"offset over the index", withField(0, 0, 0, 7, static_cast<uint32_t>(layout.indexEnd - 8))});
  cases.push_back({"offset past the size cap", withField(0, 0, 0, 7, 0xFFFFFF00u)});
  // A newer version would normally start the file again. These two cases require the packet to be
  // checked in full before that, because the old file must survive a refused packet.
  cases.push_back({"new version over the index", withField(0, 0, 0, 9, 16)});
  cases.push_back({"new version, block number", withField(0, 0, 12, 9, layout.blocks[0].offset)});
  const auto before = readBytes(cityPath());
  for (const Case& c : cases) {
    // Marker values that no valid block would give; finding them afterwards shows that a refused
    // packet leaves the caller's outputs alone.
    uint8_t levels[3] = {99, 99, 99};
    int32_t rect[4] = {-5, -5, -5, -5};
    EXPECT_EQ(manager.AddBlock(c.packet, levels, rect), MapRenderBadArgument) << c.name;
    EXPECT_EQ(levels[0], 99) << c.name;
    EXPECT_EQ(rect[0], -5) << c.name;
    EXPECT_EQ(readBytes(cityPath()), before) << c.name;
  }
}

TEST_F(MapDataManagerTest, FileIndexLargerThanTheCityGridIsNoLicenceToWrite) {
  load();
  // The file claims more level-0 blocks than the city's grid holds.
  auto bytes = readBytes(cityPath());
  // The value at byte 12 is the block count of level 0. The grid has 12 blocks, so number 500 fits
  // the claim of 1000 but not the city, and the grid has to decide.
  storeU32(&bytes[12], 1000);
  writeBytes(cityPath(), bytes);
  const auto layout = mapdata::layoutCity(plan, 0);
  uint8_t levels[3];
  int32_t rect[4];
  // One MiB is well past the index even with 1000 entries of 8 bytes, so the offset gives no
  // reason to refuse the packet.
  const auto beyondGrid = mapdata::encodeBlockPacket(0, 0, 500, 7, 1u << 20, layout.blocks[0].payload);
  EXPECT_EQ(manager.AddBlock(beyondGrid, levels, rect), MapRenderBadArgument);
  EXPECT_EQ(readBytes(cityPath()), bytes);
}

TEST_F(MapDataManagerTest, CityNamesThatLeaveTheDataFolderAreRefused) {
  plan.cities[0].name = "../escaped";
  // Only the configuration is written. It loads without error despite the name; the refusal comes
  // when a block of that city is stored or read.
  mapdata::writeFileAtomically(folder.path() / "mapconfig.dat", mapdata::encodeMapConfig(plan));
  ASSERT_EQ(manager.LoadConfiguration(folder.dataDirectory()), MapRenderOK);
  // Restores the plan in memory for building the packet, while the manager keeps the name it
  // loaded.
  plan.cities[0].name = "testcity";
  uint8_t levels[3];
  int32_t rect[4];
  EXPECT_EQ(manager.AddBlock(packetFor(0, 0, 7), levels, rect), MapRenderBadArgument);
  EXPECT_FALSE(std::filesystem::exists(folder.path().parent_path() / "escaped.dat"));
  BlockRecordRef block;
  EXPECT_EQ(manager.ReadBlock(blockKey(0, 0), 0, {}, block), MapRenderBlockMissing);
}

TEST_F(MapDataManagerTest, RegionNameAtPoint) {
  load();
  struct Case {
    int32_t x, y;
    size_t length;
    const char* expected;
  };
  const int32_t x0 = fixture::kCityMinX, y0 = fixture::kCityMinY;
  // The point at x0 + kBlock lies exactly on the right edge of the west region and still belongs
  // to it. The last case has room for 3 bytes: one two-byte GBK character and the terminator, so
  // the name is cut after a whole character.
  for (const Case c : {Case{x0 + 200, y0 + 200, 64, "蜀山区"}, Case{x0 + 2 * kBlock, y0 + 100, 64, "合肥市"},
                       Case{x0 - 10, y0, 64, ""}, Case{x0 + kBlock, y0 + 100, 64, "蜀山区"},
                       Case{x0 + 200, y0 + 200, 3, "蜀"}}) {
    char buffer[64];
    // Filled with non-zero bytes so that the terminator has to come from the call, also when the
    // name is empty.
    std::memset(buffer, 'x', sizeof(buffer));
    manager.RegionNameAtPoint(c.x, c.y, buffer, c.length);
    EXPECT_EQ(gbk_to_utf8(buffer), c.expected) << c.x - x0 << "," << c.y - y0;
  }
}

TEST_F(MapDataManagerTest, AtMostSixteenCityFilesStayOpen) {
  plan.cities.clear();
  for (int i = 0; i < 17; ++i) {
    mapdata::CityPlan city;
    city.name = "city" + std::to_string(i);
    // Each city is one block wide with a gap of one block to the next, so the 17 rectangles do not
    // touch.
    city.rect = {kBlock * (1000 + 2 * i), kBlock * 1000, kBlock * (1001 + 2 * i), kBlock * 1001};
    plan.cities.push_back(city);
  }
  load();
  for (uint16_t i = 0; i < 17; ++i) {
    uint32_t version = 0;
    // The seventeenth city must still open, so reaching the limit closes another file instead of
    // failing.
    EXPECT_EQ(manager.CityFileVersion(i, version), MapRenderOK);
    EXPECT_LE(manager.openFileCount(), 16u);
  }
  manager.ClearCache();
  EXPECT_EQ(manager.openFileCount(), 0u);
}

TEST_F(MapDataManagerTest, HostileConfigurationIsRefused) {
  const auto valid = mapdata::encodeMapConfig(plan);
  auto patched = [&](size_t at, uint32_t value) {
    auto bytes = valid;
    storeU32(&bytes[at], value);
    return bytes;
  };
  // Reads only the low two bytes of the little-endian offset, which is enough while the tables of
  // this small configuration start below 64 KiB.
  const uint32_t cityTable = valid[8] | valid[9] << 8;
  const uint32_t regionTable = valid[16] | valid[17] << 8;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"empty", {}},
      {"short header", std::vector<uint8_t>(valid.begin(), valid.begin() + 63)},
      {"level table past the end", patched(0, static_cast<uint32_t>(valid.size()))},
      {"city count", patched(cityTable, 0xFFFFFFFFu)},
      {"region count", patched(regionTable, 0x10000000u)},
      {"cut inside the region table", std::vector<uint8_t>(valid.begin(), valid.begin() + regionTable + 6)},
  };
  for (const Case& c : cases) {
    writeBytes(folder.path() / "mapconfig.dat", c.bytes);
    // A new manager for each case, so nothing loaded earlier can hide a failure.
    MapDataManager hostile;
    EXPECT_EQ(hostile.LoadConfiguration(folder.dataDirectory()), MapRenderNoConfig) << c.name;
    EXPECT_EQ(hostile.FindDataLevel(18), -1) << c.name;
  }
}

TEST_F(MapDataManagerTest, HostileCityFilesGiveMissingBlocks) {
  load();
  const auto valid = readBytes(cityPath());
  // The top byte is widened to unsigned before the shift, because shifting it as an int could
  // reach the sign bit.
  const uint32_t indexOffset = valid[8] | valid[9] << 8 | valid[10] << 16 | uint32_t{valid[11]} << 24;
  auto patched = [&](size_t at, uint32_t value) {
    auto bytes = valid;
    storeU32(&bytes[at], value);
    return bytes;
  };
  // Appends the payload to a valid file and points the first index entry at it: the offset comes
  // first and the length four bytes later. The rest of the file stays intact, so only the content
  // of the payload can make the read fail.
  auto withPayload = [&](const std::vector<uint8_t>& payload) {
    auto bytes = valid;
    storeU32(&bytes[indexOffset], static_cast<uint32_t>(bytes.size()));
    storeU32(&bytes[indexOffset + 4], static_cast<uint32_t>(payload.size()));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
  };
  // Compressed properly in the case that uses it, so it unpacks and the failure comes from reading
  // the layers.
  const std::vector<uint8_t> truncatedBlock = {2, 0, 0, 0, 12, 0, 0, 0, 40, 0, 0, 0, 2, 7, 0};
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int expected;
  };
  // Damaged content is reported as a missing block, so it can be downloaded again. The last case
  // differs: with a count of 0 even block number 0 is out of range, which makes the request itself
  // a bad argument.
  const std::vector<Case> cases = {
      {"bad magic", patched(0, 0x4E564752), MapRenderBlockMissing},
      {"short header", std::vector<uint8_t>(valid.begin(), valid.begin() + 20), MapRenderBlockMissing},
      {"index beyond the file", patched(8, 0xFFFFFF00u), MapRenderBlockMissing},
      {"payload beyond the file", patched(indexOffset, 0x7FFFFFF0u), MapRenderBlockMissing},
      {"huge payload length", patched(indexOffset + 4, 0x7FFFFFF0u), MapRenderBlockMissing},
      {"not deflate", withPayload({1, 2, 3, 4, 5, 6, 7, 8}), MapRenderBlockMissing},
      {"layers past the end", withPayload(mapdata::compressBlock(truncatedBlock)), MapRenderBlockMissing},
      {"count beyond the index", patched(12, 0), MapRenderBadArgument},
  };
  for (const Case& c : cases) {
    writeBytes(cityPath(), c.bytes);
    // Closes the open city file as well as dropping cached blocks, so the next read sees the bytes
    // just written.
    manager.ClearCache();
    BlockRecordRef block;
    EXPECT_EQ(manager.ReadBlock(blockKey(0, 0), 0, {blockRect(0, 0).minX, blockRect(0, 0).minY, 1}, block), c.expected)
        << c.name;
    // Unlike a valid empty block, a failed read must leave nothing in the cache, or a later
    // download would be hidden by it.
    EXPECT_EQ(manager.cachedBlockCount(), 0u) << c.name;
  }
}

}  // namespace
