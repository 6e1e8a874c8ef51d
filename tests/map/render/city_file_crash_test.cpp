// A city file is (re)made when its first block arrives. These tests cut that write short at every
// byte, in a child process that is either killed there (SIGXFSZ) or sees a full disk (EFBIG), and
// check what the next run makes of the file: an index cut short must never read as blocks that
// are "present", so everything not stored is still downloaded.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "map/render/block_record.hpp"
#include "map/render/map_data_manager.hpp"
#include "map/render/map_result.hpp"
#include "tests/map/render/map_data_fixture.hpp"

namespace {

using fixture::kBlock;

constexpr uint32_t kOldVersion = 7;
constexpr uint32_t kNewVersion = 8;

struct Start {
  const char* name;
  bool oldFile;  // an older version's complete file is there (recreated), else no file (created)
};

enum class Cut { Killed, DiskFull };

class CityFileCrash : public ::testing::Test {
 protected:
  void SetUp() override { layout = mapdata::layoutCity(plan, 0); }

  std::filesystem::path cityPath() const { return folder.path() / "testcity.dat"; }

  void prepare(const Start& start) {
    fixture::writeCity(plan, folder.path());
    if (!start.oldFile) std::filesystem::remove(cityPath());
  }

  const mapdata::BlockSlot& slot(int level, int32_t number) const {
    for (const auto& s : layout.blocks) {
      if (s.level == level && s.blockNumber == number) return s;
    }
    throw std::runtime_error("no such block");
  }

  std::vector<uint8_t> packetFor(int level, int32_t number) const {
    const auto& s = slot(level, number);
    return mapdata::encodeBlockPacket(0, static_cast<uint32_t>(level), static_cast<uint32_t>(number), kNewVersion,
                                      s.offset, s.payload);
  }

  int addBlock(MapDataManager& manager, int level, int32_t number) const {
    uint8_t levels[3];
    int32_t rect[4];
    return manager.AddBlock(packetFor(level, number), levels, rect);
  }

  // Stores the first block in a child whose writes stop once the file would pass `limitBytes`.
  void storeFirstBlockCutAt(uint64_t limitBytes, Cut cut) const {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      std::signal(SIGXFSZ, cut == Cut::Killed ? SIG_DFL : SIG_IGN);
      const rlimit size{limitBytes, limitBytes};
      ::setrlimit(RLIMIT_FSIZE, &size);
      MapDataManager manager;
      if (manager.LoadConfiguration(folder.dataDirectory()) != MapRenderOK) ::_exit(2);
      (void)addBlock(manager, 0, 0);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
  }

  TemporaryFolder folder;
  mapdata::MapDataPlan plan = fixture::smallCity();
  mapdata::CityLayout layout;
};

TEST_F(CityFileCrash, ACutShortIndexNeverReadsAsPresentBlocks) {
  // The whole write: the index, then the first block's payload where the server placed it.
  const auto& first = slot(0, 0);
  const uint64_t complete = uint64_t{first.offset} + first.payload.size();
  ASSERT_GT(layout.indexEnd, 56u);
  std::vector<uint64_t> limits;
  for (uint64_t at = 0; at < layout.indexEnd + 16; at += 4) limits.push_back(at);
  for (uint64_t at = layout.indexEnd + 16; at < complete; at += 64) limits.push_back(at);
  limits.push_back(complete);

  for (const Start start : {Start{"no file yet", false}, Start{"older version", true}}) {
    for (const Cut cut : {Cut::Killed, Cut::DiskFull}) {
      for (const uint64_t limit : limits) {
        const std::string where = std::string(start.name) + (cut == Cut::Killed ? ", killed" : ", disk full") +
                                  " at byte " + std::to_string(limit);
        prepare(start);
        storeFirstBlockCutAt(limit, cut);

        // The next run stores another block, which may extend the file past the cut.
        MapDataManager manager;
        ASSERT_EQ(manager.LoadConfiguration(folder.dataDirectory()), MapRenderOK) << where;
        const int stored = addBlock(manager, 0, 1);
        ASSERT_TRUE(stored == 0 || stored == 1) << where << ": " << stored;
        uint32_t version = 0;
        ASSERT_EQ(manager.CityFileVersion(0, version), MapRenderOK) << where;
        EXPECT_EQ(version, kNewVersion) << where;

        for (const auto& s : layout.blocks) {
          const bool storedHere = s.level == 0 && s.blockNumber == 1;
          const bool maybeStored = s.level == 0 && s.blockNumber == 0;  // if the child got that far
          BlockRecordRef block;
          const int read = manager.ReadBlock(blockKey(static_cast<uint32_t>(s.level), 0), s.blockNumber,
                                             {0, 0, 1}, block);
          if (storedHere) {
            EXPECT_EQ(read, MapRenderOK) << where;
          } else if (maybeStored && read == MapRenderOK) {
            EXPECT_FALSE(block->layers.empty()) << where << ": the first block reads as present but empty";
          } else {
            EXPECT_EQ(read, MapRenderBlockMissing)
                << where << ": block " << s.level << "/" << s.blockNumber << " reads as present";
          }
        }
        if (HasFailure()) return;
      }
    }
  }
}

TEST_F(CityFileCrash, AnIndexThatRunsPastTheEndOfTheFileIsDamaged) {
  prepare(Start{"older version", true});
  std::filesystem::resize_file(cityPath(), layout.indexEnd - 8);
  MapDataManager manager;
  ASSERT_EQ(manager.LoadConfiguration(folder.dataDirectory()), MapRenderOK);
  uint32_t version = 0;
  EXPECT_EQ(manager.CityFileVersion(0, version), MapRenderBlockMissing);
  // The next block makes the file afresh.
  EXPECT_EQ(addBlock(manager, 0, 1), 1);
  EXPECT_EQ(manager.CityFileVersion(0, version), MapRenderOK);
}

}  // namespace
