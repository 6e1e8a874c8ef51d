// Installing finished packages, deleting cities, the rescan of installed data files and the
// engine's cache clean-up, without the network: the partial file is put in place by hand.
#include <gtest/gtest.h>

#include "platform/foundation/notification_center.hpp"
#include "tests/offline/offline_test_support.hpp"

namespace {

using offline_test::OfflineFolders;
using offline_test::readBytes;
using offline_test::writeBytes;
namespace fs = std::filesystem;

// The map view's side, recording what the installer asked of it.
class RecordingEngine : public OfflineMapEngineAccess {
 public:
  // Each call is appended to one shared list, so a test can compare the order of locking,
  // unlocking and clearing, and not merely that they happened.
  void lockEngine() override { calls.push_back("lock"); }
  void unlockEngine() override { calls.push_back("unlock"); }
  void clearCache() override { calls.push_back("clear"); }
  std::optional<std::string> currentCity() override { return current; }
  std::vector<std::string> calls;
  // Stays empty, meaning no city on the map, until a test assigns a name.
  std::optional<std::string> current;
};

// Builds ten bytes: three fixed letters, the kind of file in byte 3, the version in byte 4, then
// filler. The tests expect a version to be taken from kind 'P' and not from 'N'.
std::vector<uint8_t> dataFileHeader(char fourth, uint8_t version) {
  return {'Z', 'G', 'V', static_cast<uint8_t>(fourth), version, 0, 0, 0, 1, 2};
}

// The folders are declared before the manager because it is constructed from their paths. Members
// are destroyed in reverse order, so the folders, engine and delegate also outlive it.
class OfflineInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager->setEngineAccess(engine);
    manager->setDelegate(delegate);
    // Keeps the key alone and drops the amount, which is enough to count how often an event was
    // reported.
    manager->setStatisticsCounter([this](std::string_view key, int64_t) { counted.emplace_back(key); });
  }
  // Runs whatever is still queued on the main loop while the manager and the folders exist, so
  // nothing spills into the next test.
  void TearDown() override { platform::RunLoop::main().runUntilIdle(); }
  // Asks the manager afresh on each call, so an expectation sees the record as the manager holds
  // it now.
  std::shared_ptr<CityData> city(const char* spelling) { return manager->searchCityWithName(spelling); }
  // A downloader whose partial file holds the package, as a finished download leaves it.
  std::shared_ptr<OfflineMapDataDownloader> finishedDownload(const char* spelling, const std::vector<uint8_t>& package,
                                                             int32_t totalSize = -1) {
    const auto record = city(spelling);
    // The record is paused while its task is restored, and only then marked as downloading. The
    // sizes are set before that too, so the task starts from a record that already claims all its
    // bytes.
    record->setCurState(OfflineCityStatePaused);
    // A negative total stands for the package's own size, making the download look complete. A
    // larger total makes the same bytes look like an unfinished download.
    record->setTotalSize(totalSize < 0 ? static_cast<int32_t>(package.size()) : totalSize);
    record->setDownloadedSize(static_cast<int32_t>(package.size()));
    manager->restoreTask(record);
    record->setCurState(OfflineCityStateDownloading);
    // Relies on the restored task being the last in the list. Its partial file is written
    // afterwards, since the path comes from the downloader.
    const auto downloader = manager->downloadTasks().back();
    writeBytes(downloader->tempLocalFile(), package);
    return downloader;
  }
  std::vector<uint8_t> package(const char* file) { return readBytes(offline_test::packagesRoot() / file); }

  OfflineFolders folders;
  std::shared_ptr<RecordingEngine> engine = std::make_shared<RecordingEngine>();
  std::shared_ptr<offline_test::RecordingDelegate> delegate = std::make_shared<offline_test::RecordingDelegate>();
  std::unique_ptr<OfflineMapDataManager> manager = std::make_unique<OfflineMapDataManager>(folders.paths());
  std::vector<std::string> counted;
};

TEST_F(OfflineInstallTest, AWholePackageIsUnpackedUnderTheEngineLock) {
  const auto downloader = finishedDownload("hefeishi", package("hefeishi3.zip"));
  // The path is copied before the install, so that the file's removal can be checked after the
  // task has left the manager's list.
  const std::string partial = downloader->tempLocalFile();
  EXPECT_TRUE(manager->unzipDownloadFile(downloader));
  // The map's cache shares the engine's lock: it is cleared once the lock is let go.
  EXPECT_EQ(engine->calls, (std::vector<std::string>{"lock", "unlock", "clear"}));
  // Compares with the entry read straight from the zip, so an unpacking that cuts or alters the
  // data fails even if the file exists.
  EXPECT_EQ(readBytes(folders.mapData() / "hefeishi.dat"),
            offline_test::unzippedEntry(offline_test::packagesRoot() / "hefeishi3.zip", "hefeishi.dat"));
  const auto hefei = city("hefeishi");
  EXPECT_EQ(hefei->curState(), OfflineCityStateInstalled);
  EXPECT_TRUE(hefei->isDataReadyForUse());
  EXPECT_EQ(hefei->version(), 3);  // found by the rescan in the file's header
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_TRUE(manager->downloadTasks().empty());
  EXPECT_EQ(delegate->events, std::vector<std::string>{"finished"});
  // Nothing of the unpacking is left beside the data.
  EXPECT_EQ(std::distance(fs::directory_iterator(folders.download()), fs::directory_iterator()), 2);
}

TEST_F(OfflineInstallTest, ABadPackageLeavesThePreviousCityFileAndNoPartialFile) {
  const std::vector<uint8_t> previous = dataFileHeader('P', 2);
  writeBytes(folders.mapData() / "hefeishi.dat", previous);
  std::vector<uint8_t> corrupted = package("hefeishi3.zip");
  // XOR with a nonzero value is certain to change the byte, while the length stays right. The size
  // checks therefore cannot be what rejects this package.
  corrupted[corrupted.size() / 2] ^= 0x5A;
  std::vector<uint8_t> truncated = package("hefeishi3.zip");
  truncated.resize(truncated.size() - 100);
  std::vector<uint8_t> announcedOtherSize = package("hefeishi3.zip");
  std::vector<uint8_t> emptyZip = {'P', 'K', 5, 6};
  // A zip's end record without a comment is 22 bytes long: the four signature bytes and 18 zeros,
  // which give zero entries.
  emptyZip.resize(22, 0);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t totalSize;
    // Nonzero in one row only. There the package is intact and its total matches, so this figure
    // alone has to cause the refusal.
    int32_t displaySize;
    int32_t stateAfter;
    // True only for the download that is short of its total: the city goes back to paused and
    // keeps the bytes it has. In the other rows the partial file is dropped.
    bool partialStays;
  };
  // The truncated bytes appear twice. With their own length as total they pass for a finished
  // download and the city ends as not downloaded; with 100 more, the real package size, the city
  // ends as paused.
  const Case cases[] = {
      {"corrupted", corrupted, -1, 0, OfflineCityStateNotDownloaded, false},
      {"truncated, reported whole", truncated, -1, 0, OfflineCityStateNotDownloaded, false},
      {"not the size announced", announcedOtherSize, -1, 10, OfflineCityStateNotDownloaded, false},
      {"short of its size", truncated, static_cast<int32_t>(truncated.size() + 100), 0, OfflineCityStatePaused, true},
      {"no zip at all", std::vector<uint8_t>(5000, 'x'), -1, 0, OfflineCityStateNotDownloaded, false},
      // A well-formed zip of no entries: its end record alone.
      {"a valid zip of no entries", emptyZip, -1, 0, OfflineCityStateNotDownloaded, false},
  };
  for (const Case& c : cases) {
    // All rows share one manager, so the records of the previous row are cleared first; otherwise
    // the count of exactly one error below would fail from the second row on.
    counted.clear();
    delegate->events.clear();
    city("hefeishi")->setDisplaySize(c.displaySize);
    const auto downloader = finishedDownload("hefeishi", c.bytes, c.totalSize);
    EXPECT_FALSE(manager->unzipDownloadFile(downloader)) << c.name;
    // The old file must survive byte for byte in every row, so a package has to prove itself
    // before it replaces anything.
    EXPECT_EQ(readBytes(folders.mapData() / "hefeishi.dat"), previous) << c.name;
    EXPECT_EQ(city("hefeishi")->curState(), c.stateAfter) << c.name;
    EXPECT_EQ(fs::exists(downloader->tempLocalFile()), c.partialStays) << c.name;
    EXPECT_EQ(std::count(counted.begin(), counted.end(), "I_OL_UZ_ER"), 1) << c.name;
    EXPECT_EQ(delegate->events, std::vector<std::string>{"error"}) << c.name;
    EXPECT_TRUE(manager->downloadTasks().empty()) << c.name;
    EXPECT_FALSE(fs::exists(folders.download() / ".installing")) << c.name;
    // The paused row leaves its partial file behind, and this keeps it from the next row. Where
    // the file is already gone, the call does nothing.
    fs::remove(downloader->tempLocalFile());
  }
}

TEST_F(OfflineInstallTest, PackagesAboveFourMebibytesWaitForTheIndicator) {
  int posted = 0;
  auto observer = platform::NotificationCenter::defaultCenter().addObserver(
      GVShowOfflineDataInstallNotification, [&](const platform::Notification&) { ++posted; });
  const auto small = finishedDownload("hefeishi", package("hefeishi3.zip"));
  // The limit itself still counts as small: the city is installed when the call returns, and no
  // notification is posted.
  manager->onFinishedReceive(small, OfflineMapDataManager::kInstallAtOnceBytes);
  EXPECT_EQ(posted, 0);
  EXPECT_EQ(city("hefeishi")->curState(), OfflineCityStateInstalled);

  const auto large = finishedDownload("wuhushi", package("wuhushi2.zip"));
  // One byte over the limit takes the other path: the notification goes out at once, while the
  // city is still downloading when the call returns. The install then needs the main loop to run.
  manager->onFinishedReceive(large, OfflineMapDataManager::kInstallAtOnceBytes + 1);
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(city("wuhushi")->curState(), OfflineCityStateDownloading);
  // The wait also ends when its time limit passes, so the state is checked once more below.
  platform::RunLoop::main().runUntil([&] { return city("wuhushi")->curState() == OfflineCityStateInstalled; }, 5);
  EXPECT_EQ(city("wuhushi")->curState(), OfflineCityStateInstalled);
}

// Every row is written and every record set before a single rescan, so the rows also show that one
// file does not disturb another's city. States are plain numbers here; 4 is what a city gets when
// a newer package is found.
TEST_F(OfflineInstallTest, TheRescanReadsVersionsFromPackageFilesOnly) {
  struct Case {
    const char* file;
    std::vector<uint8_t> bytes;
    // A row without a city still puts its file in the folder, so the rescan has to pass over a
    // name it cannot match.
    const char* spelling;  // nullptr: no city
    int32_t versionBefore;
    int32_t stateBefore;
    int32_t versionAfter;
    int32_t stateAfter;
  };
  const Case cases[] = {
      {"hefeishi.dat", dataFileHeader('N', 2), "hefeishi", 0, 1, 0, 1},           // the engine's own file
      {"wuhushi.dat", dataFileHeader('P', 2), "wuhushi", 1, 1, 2, 4},            // a newer package
      {"huainanshi.dat", dataFileHeader('P', 2), "huainanshi", 2, 3, 2, 4},      // the same, not installed
      {"bangbushi.dat", dataFileHeader('P', 0), "bangbushi", 0, 1, 0, 1},        // version 0 says nothing
      {"anqingshi.dat", dataFileHeader('P', 1), "anqingshi", 3, 4, 3, 4},        // older never lowers
      {"maanshanshi.dat", {'Z', 'G', 'V', 'P', 9}, "maanshanshi", 0, 1, 0, 1},   // too short
      {"nowhere.dat", dataFileHeader('P', 5), nullptr, 0, 0, 0, 0},
      {"mapconfig.dat", dataFileHeader('P', 5), nullptr, 0, 0, 0, 0},
      {"tonglingshi.idx", dataFileHeader('P', 5), "tonglingshi", 0, 1, 0, 1},    // not a data file
  };
  for (const Case& c : cases) {
    writeBytes(folders.mapData() / c.file, c.bytes);
    if (!c.spelling) continue;
    city(c.spelling)->setVersion(c.versionBefore);
    city(c.spelling)->setCurState(c.stateBefore);
  }
  // For wuhushi the header's 2 beats the recorded 1, giving version 2 and state 4. For anqingshi
  // the header's 1 is below the recorded 3, so both version and state stay. The five-byte file has
  // a 9 in the version place but is still ignored.
  manager->synchronizeCitysStateFromIdxFiles();
  for (const Case& c : cases) {
    if (!c.spelling) continue;
    EXPECT_EQ(city(c.spelling)->version(), c.versionAfter) << c.file;
    EXPECT_EQ(city(c.spelling)->curState(), c.stateAfter) << c.file;
  }
  // A missing file reads as 0, the same value as a header that says nothing, so callers cannot
  // tell the two apart.
  EXPECT_EQ(OfflineMapDataManager::readVersionFromIndexFile((folders.mapData() / "missing.dat").string()), 0);
}

TEST_F(OfflineInstallTest, DeletingAProvinceDeletesItsCitiesAndResetsTheEntry) {
  for (const char* spelling : {"hefeishi", "wuhushi"}) {
    writeBytes(folders.mapData() / (std::string(spelling) + ".dat"), dataFileHeader('P', 2));
    writeBytes(folders.mapData() / (std::string(spelling) + ".idx"), {1});
    city(spelling)->setCurState(OfflineCityStateInstalled);
    city(spelling)->setIsDataReadyForUse(true);
  }
  const auto anhui = city("anhuisheng");
  // Without this flag the call would stop early and report success, as it does for the city that
  // is not ready further down.
  anhui->setIsDataReadyForUse(true);
  // The entry has no data file of its own: its cities go, the answer is NO.
  EXPECT_FALSE(manager->deleteCityData(anhui));
  for (const char* spelling : {"hefeishi", "wuhushi"}) {
    EXPECT_FALSE(fs::exists(folders.mapData() / (std::string(spelling) + ".dat"))) << spelling;
    EXPECT_FALSE(fs::exists(folders.mapData() / (std::string(spelling) + ".idx"))) << spelling;
    EXPECT_EQ(city(spelling)->curState(), OfflineCityStateNotDownloaded);
    EXPECT_FALSE(city(spelling)->isDataReadyForUse());
    EXPECT_EQ(city(spelling)->version(), 0);
  }
  EXPECT_FALSE(anhui->isDataReadyForUse());
  // A city that is not ready: success, nothing touched.
  writeBytes(folders.mapData() / "huainanshi.dat", dataFileHeader('N', 0));
  // The file on disk is not consulted: the flag decides, so a true answer does not mean the data
  // file is gone.
  EXPECT_TRUE(manager->deleteCityData(city("huainanshi")));
  EXPECT_TRUE(fs::exists(folders.mapData() / "huainanshi.dat"));
  // Without its index file the data file still goes, and the answer is NO.
  city("huainanshi")->setIsDataReadyForUse(true);
  // The reverse case: the answer is false because the index file is missing, yet the data file has
  // been removed. Callers should not read false as "nothing was deleted".
  EXPECT_FALSE(manager->deleteCityData(city("huainanshi")));
  EXPECT_FALSE(fs::exists(folders.mapData() / "huainanshi.dat"));
}

// Eight files of 100 bytes each, and two may go. The data files of the ready city, the paused city
// and the city on the map stay, as do china.dat, mapconfig.dat and rttcfg.dat.
TEST_F(OfflineInstallTest, TheCacheCleanUpKeepsInstalledAndCurrentCities) {
  for (const char* name : {"hefeishi.dat", "hefeishi.idx", "wuhushi.dat", "huainanshi.dat", "china.dat",
                           "mapconfig.dat", "rttcfg.dat", "bangbushi.dat"}) {
    writeBytes(folders.mapData() / name, std::vector<uint8_t>(100, 1));
  }
  city("hefeishi")->setIsDataReadyForUse(true);
  city("bangbushi")->setCurState(OfflineCityStatePaused);
  // The engine answers with the Chinese name while the file carries the spelling, so the manager
  // has to find the city's record to protect wuhushi.dat.
  engine->current = "芜湖市";
  std::vector<std::string> names = manager->filesToDelete();
  // Sorted because the order in which a folder lists its files is not fixed.
  std::sort(names.begin(), names.end());
  // An index file goes even when its city is ready for use; only hefeishi.dat is kept.
  EXPECT_EQ(names, (std::vector<std::string>{"hefeishi.idx", "huainanshi.dat"}));
  // Two files of 100 bytes: the size covers what would be deleted, not the whole folder.
  EXPECT_EQ(manager->calcCacheDataSize(), 200u);
  manager->deleteCacheData();
  EXPECT_TRUE(manager->filesToDelete().empty());
  EXPECT_EQ(manager->calcCacheDataSize(), 0u);
  EXPECT_TRUE(fs::exists(folders.mapData() / "wuhushi.dat"));
}

}  // namespace
