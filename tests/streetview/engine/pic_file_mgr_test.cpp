#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <algorithm>
#include <string>
#include <vector>

#include "streetview/engine/pic_file_mgr.hpp"
#include "streetview/engine/sv_file.hpp"
#include "tests/support/temporary_folder.hpp"

namespace fs = std::filesystem;

namespace {

struct IndexEntry {
  std::string name;
  int32_t time;
};

void putInt32(std::string& out, int32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xff);
}

// The index file as the engine writes it: magic, count, 68-byte entries.
std::string indexBytes(const std::vector<IndexEntry>& entries, int32_t magic = 101,
                       std::optional<int32_t> count = std::nullopt) {
  std::string out;
  putInt32(out, magic);
  putInt32(out, count.value_or(static_cast<int32_t>(entries.size())));
  for (const IndexEntry& e : entries) {
    std::string name = e.name.substr(0, 64);
    name.resize(64, '\0');
    out += name;
    putInt32(out, e.time);
  }
  return out;
}

std::vector<IndexEntry> readIndex(const fs::path& path, int32_t* magic = nullptr) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto int32At = [&](size_t offset) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[offset + i])) << (8 * i);
    return static_cast<int32_t>(v);
  };
  std::vector<IndexEntry> entries;
  if (bytes.size() < 8) return entries;
  if (magic) *magic = int32At(0);
  const int32_t count = int32At(4);
  EXPECT_EQ(bytes.size(), 8 + 68 * static_cast<size_t>(count)) << "the index holds exactly its entries";
  for (int32_t i = 0; i < count && 8 + 68 * static_cast<size_t>(i + 1) <= bytes.size(); ++i) {
    const size_t at = 8 + 68 * static_cast<size_t>(i);
    entries.push_back({std::string(bytes.c_str() + at, strnlen(bytes.c_str() + at, 64)), int32At(at + 64)});
  }
  return entries;
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string asText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class PicFileMgrTest : public ::testing::Test {
 protected:
  std::string root() const { return (folder_.path() / "streetview_cache").string() + "/"; }
  fs::path rootPath() const { return folder_.path() / "streetview_cache"; }
  fs::path indexPath() const { return rootPath() / "dir_datetime.dat"; }

  testsupport::TemporaryFolder folder_;
};

TEST_F(PicFileMgrTest, SavedPanoramasAreReadBackAndIndexed) {
  const auto before = static_cast<int32_t>(std::time(nullptr));
  {
    PicFileMgr cache;
    cache.setCacheFilePath(root().c_str());
    EXPECT_TRUE(fs::is_directory(rootPath()));
    const std::string xml = "<kxsv/>";
    cache.SaveStreetInfo("P1", reinterpret_cast<const uint8_t*>(xml.data()), static_cast<int32_t>(xml.size()));
    cache.SavePhotosInfo("P1", reinterpret_cast<const uint8_t*>("<photos/>"), 9);
    const uint8_t jpeg[] = {0xff, 0xd8, 0xff, 0xd9};
    cache.SaveThumb("P1", 1, jpeg, sizeof(jpeg));
    cache.SaveTile("P1", 1, 0, 3, 1, jpeg, sizeof(jpeg));

    EXPECT_EQ(asText(cache.ReadStreetInfo("P1")), xml);
    EXPECT_EQ(cache.StreetInfoSize("P1"), 7);
    EXPECT_EQ(cache.PhotosInfoSize("P1"), 9);
    EXPECT_EQ(cache.ReadThumb("P1", 1).size(), sizeof(jpeg));
    EXPECT_TRUE(fs::exists(rootPath() / "P1" / "1_thumb.jpg"));
    EXPECT_TRUE(fs::exists(rootPath() / "P1" / "1_0_3_1.jpg"));
    EXPECT_EQ(cache.ReadTile("P1", 1, 0, 3, 1).size(), sizeof(jpeg));
    EXPECT_TRUE(cache.ReadTile("P1", 0, 0, 3, 1).empty());
    EXPECT_EQ(cache.StreetInfoSize("P2"), 0);
    ASSERT_EQ(cache.Entries().size(), 2u);  // street information and photo list each add one
  }
  int32_t magic = 0;
  const auto entries = readIndex(indexPath(), &magic);
  EXPECT_EQ(magic, 101);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "P1");
  EXPECT_GE(entries[0].time, before);
  // Nothing but the index and the panorama directory: no temporaries left behind.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(rootPath())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"P1", "dir_datetime.dat"}));

  PicFileMgr reopened;
  reopened.setCacheFilePath(root().c_str());
  EXPECT_EQ(reopened.Entries().size(), 2u);
}

// Index files as found on disk: what is kept, and when the cache is wiped.
TEST_F(PicFileMgrTest, IndexFilesTable) {
  struct Case {
    const char* name;
    std::string bytes;
    bool wiped;
    std::vector<std::string> kept;
  };
  const std::vector<IndexEntry> three = {{"A", 30}, {"B", 20}, {"C", 10}};
  const std::string full = indexBytes(three);
  const Case cases[] = {
      {"valid", full, false, {"A", "B", "C"}},
      {"magic 100 wipes", indexBytes(three, 100), true, {}},
      {"empty file wipes", "", true, {}},
      {"shorter than the magic wipes", std::string("\x65\x00", 2), true, {}},
      {"magic without a count", full.substr(0, 4), false, {}},
      {"count larger than the entries stops at the end", indexBytes(three, 101, 1000000), false, {"A", "B", "C"}},
      {"truncated inside the last entry", full.substr(0, full.size() - 10), false, {"A", "B"}},
      {"negative count reads nothing", indexBytes(three, 101, -5), false, {}},
      {"count below the entries", indexBytes(three, 101, 2), false, {"A", "B"}},
      {"names reaching outside the cache are dropped",
       indexBytes({{"..", 5}, {"../outside", 5}, {"a/b", 5}, {"", 5}, {".", 5}, {"ok", 5}}), false, {"ok"}},
      {"a name without its terminator is cut at 63", indexBytes({{std::string(64, 'x'), 1}}), false,
       {std::string(63, 'x')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(rootPath());
    fs::create_directories(rootPath());
    writeFile(rootPath() / "keepme", "a file the wipe takes and nothing else does");
    writeFile(indexPath(), c.bytes);
    PicFileMgr cache;
    cache.setCacheFilePath(root().c_str());
    EXPECT_EQ(fs::exists(rootPath() / "keepme"), !c.wiped);
    EXPECT_TRUE(fs::is_directory(rootPath()));
    std::vector<std::string> names;
    for (const auto& e : cache.Entries()) names.push_back(e.name);
    EXPECT_EQ(names, c.kept);
  }
}

TEST_F(PicFileMgrTest, EvictionFrom801KeepsThe200NewestAndTheirDirectories) {
  for (const int count : {800, 801}) {
    SCOPED_TRACE(count);
    fs::remove_all(rootPath());
    fs::create_directories(rootPath());
    std::vector<IndexEntry> entries;
    // Shuffled times, an hour apart, so the sort has work to do.
    for (int i = 0; i < count; ++i) {
      const int32_t time = 1600000000 + ((i * 7919) % count) * 3600;
      const std::string name = "sv" + std::to_string(time);
      entries.push_back({name, time});
      fs::create_directories(rootPath() / name);
      writeFile(rootPath() / name / "street_info.dat", "<kxsv/>");
    }
    writeFile(indexPath(), indexBytes(entries));
    {
      PicFileMgr cache;
      cache.setCacheFilePath(root().c_str());
      ASSERT_EQ(cache.Entries().size(), static_cast<size_t>(count));
    }
    const auto written = readIndex(indexPath());
    const size_t expected = count >= 801 ? 200 : static_cast<size_t>(count);
    ASSERT_EQ(written.size(), expected);
    for (size_t i = 0; i < written.size(); ++i) {
      // Newest first: the times count down an hour at a time from the newest.
      EXPECT_EQ(written[i].time, 1600000000 + (count - 1 - static_cast<int32_t>(i)) * 3600) << i;
    }
    size_t directories = 0;
    for (const auto& entry : fs::directory_iterator(rootPath())) directories += entry.is_directory() ? 1 : 0;
    EXPECT_EQ(directories, expected);
    for (const IndexEntry& e : written) EXPECT_TRUE(fs::exists(rootPath() / e.name / "street_info.dat")) << e.name;
  }
}

// A panorama saved twice has an old and a new entry; evicting the old one keeps its directory.
TEST_F(PicFileMgrTest, EvictionKeepsADirectoryThatAKeptEntryNames) {
  fs::create_directories(rootPath());
  std::vector<IndexEntry> entries;
  for (int i = 0; i < 800; ++i) {
    entries.push_back({"sv" + std::to_string(i), 1600000000 + i});
    fs::create_directories(rootPath() / ("sv" + std::to_string(i)));
  }
  entries.push_back({"sv0", 1700000000});  // sv0 again, newest of all
  writeFile(indexPath(), indexBytes(entries));
  { PicFileMgr cache; cache.setCacheFilePath(root().c_str()); }
  const auto written = readIndex(indexPath());
  ASSERT_EQ(written.size(), 200u);
  EXPECT_EQ(written[0].name, "sv0");
  EXPECT_TRUE(fs::exists(rootPath() / "sv0"));
  EXPECT_FALSE(fs::exists(rootPath() / "sv1"));
}

TEST_F(PicFileMgrTest, IndexBookkeepingEdges) {
  PicFileMgr cache;
  cache.setCacheFilePath(root().c_str());
  const uint8_t xml[] = "<kxsv/>";
  // The same svid saved twice (after its file was deleted) gives two entries.
  cache.SaveStreetInfo("twice", xml, 7);
  fs::remove(rootPath() / "twice" / "street_info.dat");
  cache.SaveStreetInfo("twice", xml, 7);
  // A zero-length file reads as nothing and does not touch the entry.
  cache.SaveStreetInfo("empty", xml, 0);
  // A null payload writes an empty file and adds no entry.
  cache.SaveStreetInfo("null", nullptr, 0);
  // A svid of 70 characters is indexed as its first 63.
  const std::string longSvid(70, 'L');
  cache.SaveStreetInfo(longSvid.c_str(), xml, 7);
  const auto entries = cache.Entries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_STREQ(entries[0].name, "twice");
  EXPECT_STREQ(entries[1].name, "twice");
  EXPECT_STREQ(entries[2].name, "empty");
  EXPECT_EQ(std::string(entries[3].name), longSvid.substr(0, 63));
  EXPECT_TRUE(fs::exists(rootPath() / "null" / "street_info.dat"));
  EXPECT_TRUE(cache.ReadStreetInfo("empty").empty());
  EXPECT_TRUE(fs::exists(rootPath() / longSvid / "street_info.dat"));

  // Thumbnails and tiles of a panorama without a directory are not written.
  const uint8_t jpeg[] = {1, 2, 3};
  cache.SaveTile("nodir", 0, 1, 2, 3, jpeg, 3);
  cache.SaveThumb("nodir", 0, jpeg, 3);
  EXPECT_FALSE(fs::exists(rootPath() / "nodir"));

  // UpdateStreetInfo replaces the file and touches the existing entry only.
  const uint8_t updated[] = "<kxsv><basic/></kxsv>";
  cache.UpdateStreetInfo("twice", updated, 21);
  EXPECT_EQ(cache.StreetInfoSize("twice"), 21);
  EXPECT_EQ(cache.Entries().size(), 4u);
}

// Names from the server never leave the cache folder.
TEST_F(PicFileMgrTest, UnsafeSvidsTouchNothingOutsideTheCache) {
  PicFileMgr cache;
  cache.setCacheFilePath(root().c_str());
  fs::create_directories(folder_.path() / "victim");
  writeFile(folder_.path() / "victim" / "street_info.dat", "precious");
  const uint8_t xml[] = "<kxsv/>";
  for (const char* svid : {"../victim", "..", ".", "", "a/../../victim", "/tmp"}) {
    SCOPED_TRACE(svid);
    cache.SaveStreetInfo(svid, xml, 7);
    cache.UpdateStreetInfo(svid, xml, 7);
    cache.SavePhotosInfo(svid, xml, 7);
    cache.SaveTile(svid, 0, 0, 0, 0, xml, 7);
    EXPECT_TRUE(cache.ReadStreetInfo(svid).empty());
    EXPECT_EQ(cache.StreetInfoSize(svid), 0);
  }
  std::ifstream in(folder_.path() / "victim" / "street_info.dat");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "precious");
  EXPECT_TRUE(cache.Entries().empty());
  // A path too long for the engine's buffers is refused rather than cut.
  const std::string longSvid(600, 's');
  cache.SaveStreetInfo(longSvid.c_str(), xml, 7);
  EXPECT_TRUE(cache.ReadStreetInfo(longSvid.c_str()).empty());
}

TEST_F(PicFileMgrTest, WithoutARootEverythingIsANoOp) {
  PicFileMgr cache;
  const uint8_t xml[] = "<kxsv/>";
  cache.SaveStreetInfo("P", xml, 7);
  EXPECT_TRUE(cache.ReadStreetInfo("P").empty());
  EXPECT_EQ(cache.StreetInfoSize("P"), 0);
  EXPECT_TRUE(cache.Entries().empty());
  cache.setCacheFilePath(std::string(600, 'r').c_str());  // too long for the buffers: no cache
  EXPECT_TRUE(cache.Dir().empty());
}

// The wipe removes links without following them.
TEST_F(PicFileMgrTest, WipeDoesNotFollowLinks) {
  fs::create_directories(folder_.path() / "elsewhere");
  writeFile(folder_.path() / "elsewhere" / "keep.txt", "keep");
  fs::create_directories(rootPath() / "P1");
  fs::create_directory_symlink(folder_.path() / "elsewhere", rootPath() / "P1" / "link");
  writeFile(indexPath(), indexBytes({}, 7));
  PicFileMgr cache;
  cache.setCacheFilePath(root().c_str());
  EXPECT_FALSE(fs::exists(rootPath() / "P1"));
  EXPECT_TRUE(fs::exists(folder_.path() / "elsewhere" / "keep.txt"));
}

}  // namespace

namespace {

// A kill at each step of a write: the child process ends itself there; the file left is the old
// one or the new one, and at most the one temporary, which the next write replaces.
int killAtStep = -1;
void endProcessAt(int step) {
  if (step == killAtStep) _exit(0);
}

TEST_F(PicFileMgrTest, AKillAtAnyStepLeavesTheOldOrTheNewFile) {
  const std::string oldText = "<kxsv><basic svid=\"old\"/></kxsv>";
  const std::string newText = "<kxsv><basic svid=\"new\" mode=\"longer than the old one\"/></kxsv>";
  const fs::path file = rootPath() / "P" / "street_info.dat";
  for (int step = SVWriteOpened; step <= SVWriteRenamed; ++step) {
    SCOPED_TRACE(step);
    fs::remove_all(rootPath());
    {
      PicFileMgr cache;
      cache.setCacheFilePath(root().c_str());
      cache.SaveStreetInfo("P", reinterpret_cast<const uint8_t*>(oldText.data()), static_cast<int32_t>(oldText.size()));
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      killAtStep = step;
      SVSetWriteHookForTesting(endProcessAt);
      PicFileMgr cache;
      cache.setCacheFilePath(root().c_str());
      cache.UpdateStreetInfo("P", reinterpret_cast<const uint8_t*>(newText.data()), static_cast<int32_t>(newText.size()));
      _exit(1);  // not reached
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(file, std::ios::binary);
    const std::string left((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(left, step == SVWriteRenamed ? newText : oldText);
    // The next write goes through and leaves no temporary.
    PicFileMgr cache;
    cache.setCacheFilePath(root().c_str());
    cache.UpdateStreetInfo("P", reinterpret_cast<const uint8_t*>(newText.data()), static_cast<int32_t>(newText.size()));
    EXPECT_EQ(asText(cache.ReadStreetInfo("P")), newText);
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(rootPath() / "P")) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
  }
}

}  // namespace

// Reading a panorama's information marks its entry as used now, so eviction keeps it; an empty
// file is no information and leaves the entry's time alone. The entries start long in the past,
// so a touch shows even on a whole-second clock.
TEST(PicFileMgrTouchTest, OnlyAReadThatGivesBytesTouchesTheEntry) {
  testsupport::TemporaryFolder folder;
  const fs::path rootPath = folder.path() / "streetview_cache";
  constexpr int32_t kLongAgo = 1600000000;
  const std::vector<std::string> names = {"empty_info", "full_info", "empty_photos", "full_photos"};
  fs::create_directories(rootPath);
  std::vector<IndexEntry> seeded;
  for (const std::string& name : names) {
    fs::create_directories(rootPath / name);
    seeded.push_back({name, kLongAgo});
  }
  writeFile(rootPath / "dir_datetime.dat", indexBytes(seeded));
  writeFile(rootPath / "empty_info" / "street_info.dat", "");
  writeFile(rootPath / "full_info" / "street_info.dat", "<kxsv/>");
  writeFile(rootPath / "empty_photos" / "photos_info.dat", "");
  writeFile(rootPath / "full_photos" / "photos_info.dat", "<kxsv/>");

  PicFileMgr cache;
  cache.setCacheFilePath((rootPath.string() + "/").c_str());
  const auto before = static_cast<int32_t>(std::time(nullptr));
  EXPECT_TRUE(cache.ReadStreetInfo("empty_info").empty());
  EXPECT_FALSE(cache.ReadStreetInfo("full_info").empty());
  EXPECT_TRUE(cache.ReadPhotosInfo("empty_photos").empty());
  EXPECT_FALSE(cache.ReadPhotosInfo("full_photos").empty());

  const auto entries = cache.Entries();
  ASSERT_EQ(entries.size(), names.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    if (std::string(entries[i].name).starts_with("empty")) {
      EXPECT_EQ(entries[i].time, kLongAgo);
    } else {
      EXPECT_GE(entries[i].time, before);
    }
  }
}

namespace {

// A session killed part-way never writes its index: the next start must index the directories
// it left, delete its temporaries, and keep the cache to its bound from then on.
int savesBeforeKill = 0;
void endProcessAfterSaves(int step) {
  if (step == SVWriteWritten && --savesBeforeKill < 0) _exit(0);
}

TEST_F(PicFileMgrTest, AKilledSessionIsIndexedAndEvictedAtTheNextStart) {
  const std::string xml = "<kxsv/>";
  const auto* bytes = reinterpret_cast<const uint8_t*>(xml.data());
  const auto length = static_cast<int32_t>(xml.size());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 600 panoramas saved, then a kill with the 601st street information half written.
    savesBeforeKill = 600;
    SVSetWriteHookForTesting(endProcessAfterSaves);
    PicFileMgr cache;
    cache.setCacheFilePath(root().c_str());
    for (int i = 0;; ++i) cache.SaveStreetInfo(("killed" + std::to_string(i)).c_str(), bytes, length);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(fs::exists(rootPath() / "killed600" / "street_info.dat.part"));
  ASSERT_FALSE(fs::exists(indexPath()));
  {
    PicFileMgr cache;
    cache.setCacheFilePath(root().c_str());
    EXPECT_EQ(cache.Entries().size(), 601u) << "every directory the killed session left is indexed";
    EXPECT_FALSE(fs::exists(rootPath() / "killed600" / "street_info.dat.part"));
    for (int i = 0; i < 201; ++i) cache.SaveStreetInfo(("clean" + std::to_string(i)).c_str(), bytes, length);
  }
  // 802 entries at the clean end: trimmed to the 200 newest, and the disk holds just those.
  const auto written = readIndex(indexPath());
  ASSERT_EQ(written.size(), 200u);
  size_t directories = 0;
  for (const auto& entry : fs::recursive_directory_iterator(rootPath())) {
    directories += entry.is_directory() ? 1 : 0;
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();
  }
  EXPECT_EQ(directories, 200u);
  for (const IndexEntry& e : written) EXPECT_TRUE(fs::exists(rootPath() / e.name)) << e.name;
}

// A cache that is never closed cleanly still keeps to its bound: a start that finds 801 or more
// panoramas trims them there. Directories no index entry can name are removed, as nothing else
// could ever evict them.
TEST_F(PicFileMgrTest, AStartThatFindsTooManyDirectoriesTrimsThem) {
  fs::create_directories(rootPath());
  for (int i = 0; i < 801; ++i) {
    fs::create_directories(rootPath() / ("sv" + std::to_string(i)));
    writeFile(rootPath() / ("sv" + std::to_string(i)) / "street_info.dat", "<kxsv/>");
  }
  fs::create_directories(rootPath() / std::string(64, 'L'));
  writeFile(rootPath() / "dir_datetime.dat.part", "torn");
  PicFileMgr cache;
  cache.setCacheFilePath(root().c_str());
  EXPECT_EQ(cache.Entries().size(), 200u);
  EXPECT_EQ(readIndex(indexPath()).size(), 200u);
  size_t directories = 0;
  for (const auto& entry : fs::directory_iterator(rootPath())) directories += entry.is_directory() ? 1 : 0;
  EXPECT_EQ(directories, 200u);
  EXPECT_FALSE(fs::exists(rootPath() / "dir_datetime.dat.part"));
}

}  // namespace
