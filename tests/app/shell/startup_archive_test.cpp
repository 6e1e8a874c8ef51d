/*
 * Checks how the startup archive is saved and read back, on real files in a temporary folder. A
 * good archive must return as an equal object, and unreadable text must be moved aside under a
 * second name so that the next save can start afresh. Values that are not dictionaries must be
 * refused without touching the file. The last test ends a child process at successive steps of the
 * save and looks at what the parent finds on disk. Listing the folder after a save also shows
 * stray files.
 */
#include "app/shell/startup_archive.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell/badge_chain_manager.hpp"
#include "platform/foundation/file_io.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

namespace fs = std::filesystem;

// Binary, so the bytes are compared unchanged; a file that cannot be opened reads as an empty
// string.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sorted because directory iteration has no fixed order, which lets the tests compare whole lists.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class StartupArchive : public ::testing::Test {
 protected:
  // An archive as the main screen writes it: the map entry and the badge chains.
  platform::Value archiveWithChains() {
    BadgeChainManager badges;
    badges.awakeFromApplicationLaunching();
    platform::Value archive(platform::Value::Dictionary{});
    platform::Value map(platform::Value::Dictionary{});
    map.set("pointX", 224433000);
    map.set("pointY", 103338000);
    map.set("scale", 14);
    archive.set("MAP1", map);
    badges.saveToDictionary(archive);
    return archive;
  }

  testsupport::TemporaryFolder folder;
  // Initialised from `folder`, so it must stay declared after it.
  fs::path path = folder / "startup2.dat";
};

TEST_F(StartupArchive, WrittenArchiveReadsBackAsTheSameObject) {
  EXPECT_FALSE(readStartupArchive(path)) << "no file: the defaults";
  const platform::Value archive = archiveWithChains();
  ASSERT_TRUE(writeStartupArchive(path, archive).ok());
  EXPECT_EQ(contents(path).rfind(R"({"MAP1":{"pointX":224433000,"pointY":103338000,"scale":14},)", 0), 0u);
  std::optional<platform::Value> read = readStartupArchive(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, archive);

  // This manager has not been through `awakeFromApplicationLaunching`, so the chain it reports has
  // to come from the archive.
  BadgeChainManager badges;
  badges.loadFromDictionary(*read);
  EXPECT_TRUE(badges.hasChain(GVBadgeChainAccountNew));
  EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"startup2.dat"});
}

TEST_F(StartupArchive, ADamagedArchiveIsSetAsideAndTheDefaultsHold) {
  struct Case {
    const char* name;
    std::string text;
  };
  // The array and the number are valid JSON but not objects; the bytes ff and fe cannot occur in
  // UTF-8.
  const Case cases[] = {
      {"cut short", R"({"MAP1":{"pointX":22443)"},
      {"an array", R"([{"MAP1":{}}])"},
      {"a bare number", "14"},
      {"not UTF-8", std::string("{\"MAP1\":\"\xff\xfe\"}")},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    // Written directly, since `writeStartupArchive` takes dictionaries only. From the second case
    // on, the previous case's damaged file is still there, so the checks below also show that it
    // is replaced.
    ASSERT_TRUE(platform::writeFileAtomically(path, std::string_view(c.text)).ok());
    EXPECT_FALSE(readStartupArchive(path)) << c.name;
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"startup2.dat.damaged"}) << c.name;
    EXPECT_EQ(contents(folder / "startup2.dat.damaged"), c.text) << c.name;
    EXPECT_FALSE(readStartupArchive(path)) << c.name << ": nothing left to read";
  }
  ASSERT_TRUE(writeStartupArchive(path, archiveWithChains()).ok());
  EXPECT_TRUE(readStartupArchive(path)) << "the next save starts a good archive";
}

TEST_F(StartupArchive, OnlyADictionaryIsWritten) {
  ASSERT_TRUE(writeStartupArchive(path, archiveWithChains()).ok());
  const std::string before = contents(path);
  EXPECT_FALSE(writeStartupArchive(path, platform::Value(platform::Value::Array{})).ok());
  EXPECT_FALSE(writeStartupArchive(path, platform::Value("text")).ok());
  EXPECT_EQ(contents(path), before);
}

// A kill at any step of the save leaves the previous archive or the new one, which both read as
// objects, and no temporary once the next save has run.
TEST_F(StartupArchive, AKillAtAnyStepOfTheSaveLeavesAWholeArchive) {
  platform::Value previous(platform::Value::Dictionary{});
  // Values unlike those of `next`, so the comparison below can tell which archive survived.
  previous.set("MAP1", platform::Value(platform::Value::Dictionary{{"pointX", 1}, {"pointY", 2}, {"scale", 3}}));
  const platform::Value next = archiveWithChains();
  using Step = platform::AtomicWriteStep;
  for (Step killAt : {Step::TemporaryCreated, Step::PartWritten, Step::TemporaryWritten, Step::TemporarySynced,
                      Step::TemporaryNamed, Step::Renamed}) {
    ASSERT_TRUE(writeStartupArchive(path, previous).ok());
    // The save runs in a child process, so the hook and the exit do not touch the test itself.
    // `_exit` runs no destructors, much like a kill. Code 3 proves that the step was reached; a
    // save that never met it would exit with 0.
    EXPECT_EXIT(
        {
          platform::setAtomicWriteHookForTesting([killAt](Step step, const fs::path&) {
            if (step == killAt) _exit(3);
            return true;
          });
          (void)writeStartupArchive(path, next);
          _exit(0);
        },
        ::testing::ExitedWithCode(3), "");
    std::optional<platform::Value> survived = readStartupArchive(path);
    ASSERT_TRUE(survived) << static_cast<int>(killAt);
    // The rename is the turning point: a kill at `TemporaryNamed` still leaves `previous`, one at
    // `Renamed` leaves `next`.
    EXPECT_EQ(*survived, killAt == Step::Renamed ? next : previous) << static_cast<int>(killAt);
    ASSERT_TRUE(writeStartupArchive(path, next).ok());
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"startup2.dat"}) << static_cast<int>(killAt);
  }
}

}  // namespace
